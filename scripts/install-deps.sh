#!/usr/bin/env bash
# Installs the Debian 12 packages Kundora needs:
#   scripts/install-deps.sh [run]   what building and running need (make build, make run)
#   scripts/install-deps.sh test    that, and what only the tests need (make test)
#   scripts/install-deps.sh --list [run|test]   prints the set's packages, installs nothing
# Does nothing (and needs no network) when all of them are installed already.
set -euo pipefail

list_only=false
if [[ "${1:-}" == --list ]]; then
    list_only=true
    shift
fi
set_name=${1:-run}

run_packages=(
    # Compiler, make and CMake. gcc-12 brings libasan8 and libubsan1 for the sanitizer build.
    build-essential
    cmake
    ninja-build
    # Qt 6 with the SQLite and PostgreSQL drivers and SQLite's headers; the PostgreSQL client
    # library comes with the driver, no server is installed.
    qt6-base-dev
    qt6-base-dev-tools
    libqt6sql6-sqlite
    libqt6sql6-psql
    libsqlite3-dev
    # libpq's headers: demo data goes to a server through libpq's pipeline on Qt's connection,
    # and the state and socket of a connection come from libpq.
    libpq-dev
    # The X connection's library: a fixed dialog tells the window manager which buttons it has.
    libxcb1-dev
    # libcsv: the CSV export and import read and write through it.
    libcsv-dev
    # Qt's own texts in German: "Ja"/"Nein" in message boxes, "Strg" in shortcuts.
    qt6-translations-l10n
)

test_packages=(
    # Server binaries (initdb, pg_ctl, postgres) for the throwaway test server, and psql.
    # Debian's package also sets up and starts a system cluster, which the tests leave alone.
    postgresql
    # A virtual display, for screenshots without a desktop.
    xvfb
    xauth
    # Checks the Debian package that the tests build.
    lintian
    # pdftotext and pdftoppm, to read back and look at the order confirmation's PDF.
    poppler-utils
    # Python's csv module reads the exported files back, as a reader independent of ours.
    python3
    # Format and lint, which the tests run too: clang-format 14 (the version .clang-format is
    # checked with), clang-tidy and clazy's Qt checks.
    clang-format
    clang-tidy
    clazy
    # clang with libFuzzer and its sanitizer runtimes, for the fuzz tree (build-fuzz/).
    clang
    libclang-rt-14-dev
)

case "$set_name" in
run)
    packages=("${run_packages[@]}")
    ;;
test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    ;;
*)
    echo "usage: $0 [--list] [run|test]" >&2
    exit 2
    ;;
esac

if [[ "$list_only" == true ]]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    if [[ "$status" != installed ]]; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: not root and no sudo; install as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi

# Through env, since sudo drops the caller's environment.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
