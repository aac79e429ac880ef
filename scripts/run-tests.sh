#!/usr/bin/env bash
# Checks the format of every C++ file, builds both trees, lints the sources with clang-tidy and
# clazy and runs every test twice (optimised build, then ASan/UBSan build), against SQLite and
# against a throwaway PostgreSQL server that lives only as long as this script; then the fuzz
# targets (build-fuzz/), each for a bounded time.
#   scripts/run-tests.sh          both trees and the fuzz targets (make test, CI)
#   scripts/run-tests.sh release  the optimised tree only (make check, the edit-compile-test loop)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
started=$SECONDS
trees=${1:-all}
case "$trees" in
all | release) ;;
*)
    echo "usage: $0 [all|release]" >&2
    exit 2
    ;;
esac

"$root/scripts/install-deps.sh" test
# First, as it takes seconds; a file that differs fails the run, but the tests still run.
format_status=0
"$root/scripts/format.sh" --check || format_status=$?
"$root/scripts/build.sh" release
if [[ "$trees" == all ]]; then
    "$root/scripts/build.sh" asan
    "$root/scripts/build.sh" fuzz
fi
# The whole tree: a few minutes on many cores. A finding fails the run; the tests still run.
lint_status=0
"$root/scripts/lint.sh" || lint_status=$?

# shellcheck source=scripts/throwaway-pg.sh
source "$root/scripts/throwaway-pg.sh"
throwaway_pg_start tests 54329
pg_bin=$THROWAWAY_PG_BIN
log_file=$THROWAWAY_PG_LOG
ctest_pid=

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [[ -n "$ctest_pid" ]]; then
        throwaway_pg_stop_group "$ctest_pid" TERM 10
    fi
    throwaway_pg_stop
    exit "$status"
}
# throwaway_pg_start has set the INT and TERM traps already; they end up here.
trap cleanup EXIT

# Every test program works in a schema of its own there (tests/common/TestSupport.cpp), so
# they run in parallel.
export KUNDORA_TEST_PG_HOST="$THROWAWAY_PG_HOST"
export KUNDORA_TEST_PG_PORT="$THROWAWAY_PG_PORT"
export KUNDORA_TEST_REQUIRE_PG=1

# ctest runs in a process group of its own, so the trap can end it and its tests together.
run_ctest() {
    local dir=$1 status=0
    setsid ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "${KUNDORA_JOBS:-$(nproc)}" </dev/null &
    ctest_pid=$!
    wait "$ctest_pid" || status=$?
    ctest_pid=
    return "$status"
}

echo "run-tests: tests of build/ (optimised)"
release_status=0
run_ctest "$root/build" || release_status=$?

asan_status=0
if [[ "$trees" == all ]]; then
    echo "run-tests: tests of build-asan/ (AddressSanitizer, UBSan)"
    ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_ctest "$root/build-asan" || asan_status=$?
fi

fuzz_status=0
if [[ "$trees" == all ]]; then
    echo "run-tests: fuzz targets of build-fuzz/"
    run_ctest "$root/build-fuzz" || fuzz_status=$?
fi

# The Debian package of the optimised tree: built, checked by lintian, its files listed.
echo "run-tests: Debian package"
package_status=0
"$root/scripts/package.sh" check || package_status=$?

if ((release_status != 0 || asan_status != 0)); then
    echo
    echo "run-tests: last lines of the PostgreSQL server log:"
    tail -n 30 "$log_file" || true
fi

verdict() { if (($1 == 0)); then echo passed; else echo "FAILED (exit $1)"; fi; }
echo
echo "=== Kundora test summary (PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') and SQLite) ==="
if ((format_status == 0)); then
    echo "format:                       passed"
else
    echo "format:                       FAILED (make format rewrites the files named above)"
fi
if ((lint_status == 0)); then
    echo "lint:                         passed"
else
    echo "lint:                         FAILED (findings above; make lint runs it alone)"
fi
echo "build/       optimised:       $(verdict "$release_status")"
if [[ "$trees" == all ]]; then
    echo "build-asan/  ASan and UBSan:  $(verdict "$asan_status")"
else
    echo "build-asan/  ASan and UBSan:  not run (make test runs it)"
fi
if [[ "$trees" == all ]]; then
    echo "build-fuzz/  libFuzzer:       $(verdict "$fuzz_status")"
else
    echo "build-fuzz/  libFuzzer:       not run (make test runs it)"
fi
echo "Debian package (lintian):    $(verdict "$package_status")"
echo "time: $((SECONDS - started)) s"

((format_status == 0 && lint_status == 0 && release_status == 0 && asan_status == 0 \
    && fuzz_status == 0 && package_status == 0))
