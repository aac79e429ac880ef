#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Kundora need.
# Does nothing (and needs no network) when all of them are installed already.
set -euo pipefail

packages=(
    # Compiler, make and CMake. gcc-12 brings libasan8 and libubsan1 for the sanitizer build.
    build-essential
    cmake
    ninja-build
    # Qt 6 with the SQLite and PostgreSQL drivers.
    qt6-base-dev
    qt6-base-dev-tools
    libqt6sql6-sqlite
    libqt6sql6-psql
    libsqlite3-dev
    # libpq's headers: demo data goes to a server through libpq's pipeline on Qt's connection,
    # and the state and socket of a connection come from libpq.
    libpq-dev
    # Qt's own texts in German: "Ja"/"Nein" in message boxes, "Strg" in shortcuts.
    qt6-translations-l10n
    # Server binaries (initdb, pg_ctl, postgres) for the throwaway test server, and psql.
    postgresql
    # A virtual display, for screenshots without a desktop.
    xvfb
    xauth
)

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

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
