#!/usr/bin/env bash
# Builds both trees and runs every test twice (optimised build, then ASan/UBSan build), against
# SQLite and against a throwaway PostgreSQL server that lives only as long as this script.
#   scripts/run-tests.sh          both trees (make test, CI)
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
"$root/scripts/build.sh" release
if [[ "$trees" == all ]]; then
    "$root/scripts/build.sh" asan
fi

initdb_path=$(printf "%s\n" /usr/lib/postgresql/*/bin/initdb | sort -V | tail -n 1)
[[ -x "$initdb_path" ]] || initdb_path=
if [[ -z "$initdb_path" ]]; then
    echo "run-tests: no PostgreSQL server binaries under /usr/lib/postgresql" >&2
    exit 1
fi
pg_bin=$(dirname "$initdb_path")

# The server's folder is in /tmp, not in TMPDIR: a Unix socket path may have at most 107 bytes,
# and under root the server runs as postgres, which cannot enter a private TMPDIR.
tmp=$(mktemp -d /tmp/kundora-pg.XXXXXXXX)
chmod 755 "$tmp"
data_dir="$tmp/data"
socket_dir="$tmp/socket"
log_file="$tmp/postgres.log"
pg_pid=
ctest_pid=

# True while the process exists and has not yet exited (an exited child stays a zombie until
# it is waited for, and kill -0 still succeeds on a zombie).
is_running() {
    local state
    [[ -r "/proc/$1/stat" ]] || return 1
    read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 1
    [[ "$state" != Z ]]
}

# Sends the signal to the process group led by pid, gives it the seconds to end, then kills it.
stop_group() {
    local pid=$1 signal=$2 seconds=$3 tick
    kill "-$signal" -- "-$pid" 2>/dev/null || kill "-$signal" "$pid" 2>/dev/null || true
    for ((tick = 0; tick < seconds * 10; tick++)); do
        is_running "$pid" || break
        sleep 0.1
    done
    if is_running "$pid"; then
        echo "run-tests: process $pid did not stop, killing it" >&2
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [[ -n "$ctest_pid" ]]; then
        stop_group "$ctest_pid" TERM 10
    fi
    if [[ -n "$pg_pid" ]]; then
        # SIGINT is PostgreSQL's fast shutdown: it ends open sessions instead of waiting for them.
        stop_group "$pg_pid" INT 30
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server and initdb refuse to run as root.
as_server_user=()
if ((EUID == 0)); then
    as_server_user=(setpriv --reuid=postgres --regid=postgres --init-groups --)
    chown postgres: "$tmp"
fi

port_in_use() {
    local port=$1
    [[ -e "/tmp/.s.PGSQL.$port" || -e "/var/run/postgresql/.s.PGSQL.$port" ]] && return 0
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

port=54329
while port_in_use "$port"; do
    port=$((port + 1))
done

echo "run-tests: starting PostgreSQL ($pg_bin) in $tmp, port $port"
(
    cd "$tmp"
    "${as_server_user[@]}" mkdir -m 700 "$socket_dir"
    "${as_server_user[@]}" "$pg_bin/initdb" -D "$data_dir" -U postgres -A trust -E UTF8 \
        --locale=C.UTF-8 --no-sync --no-instructions >"$tmp/initdb.log" 2>&1 ||
        { cat "$tmp/initdb.log" >&2; exit 1; }
    # Only the socket, and only local logins without password.
    echo 'local all all trust' | "${as_server_user[@]}" tee "$data_dir/pg_hba.conf" >/dev/null
)

# setsid keeps a Ctrl-C on the terminal away from the server, so the trap decides when it stops;
# setsid and setpriv replace themselves, so $! is the postmaster itself.
cd "$tmp"
setsid "${as_server_user[@]}" "$pg_bin/postgres" -D "$data_dir" -k "$socket_dir" -p "$port" \
    -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
    >"$log_file" 2>&1 </dev/null &
pg_pid=$!
cd "$root"

for ((tick = 0; ; tick++)); do
    if "$pg_bin/pg_isready" -q -h "$socket_dir" -p "$port" -U postgres -d postgres; then
        break
    fi
    if ! is_running "$pg_pid" || ((tick >= 300)); then
        echo "run-tests: PostgreSQL did not come up; its log:" >&2
        cat "$log_file" >&2
        exit 1
    fi
    sleep 0.1
done

user=$(id -un)
quoted_user="\"${user//\"/\"\"}\""
psql_admin=("$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$socket_dir" -p "$port" -U postgres -d postgres)
if [[ "$user" != postgres ]]; then
    "${psql_admin[@]}" -c "CREATE ROLE $quoted_user LOGIN SUPERUSER"
fi
"${psql_admin[@]}" -c "CREATE DATABASE \"KundoraSQL\" OWNER $quoted_user"
# Every test program works in a schema of its own there (tests/common/TestSupport.cpp), so
# they run in parallel.

export KUNDORA_TEST_PG_HOST="$socket_dir"
export KUNDORA_TEST_PG_PORT="$port"
export KUNDORA_TEST_REQUIRE_PG=1
# The tests log in as the operating-system user, as the program does.
unset PGUSER PGDATABASE PGSERVICE PGHOST PGPORT PGPASSWORD

# ctest runs in a process group of its own, so the trap can end it and its tests together.
run_ctest() {
    local dir=$1 status=0
    setsid ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)" </dev/null &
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

if ((release_status != 0 || asan_status != 0)); then
    echo
    echo "run-tests: last lines of the PostgreSQL server log:"
    tail -n 30 "$log_file" || true
fi

verdict() { if (($1 == 0)); then echo passed; else echo "FAILED (ctest exit $1)"; fi; }
echo
echo "=== Kundora test summary (PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') and SQLite) ==="
echo "build/       optimised:       $(verdict "$release_status")"
if [[ "$trees" == all ]]; then
    echo "build-asan/  ASan and UBSan:  $(verdict "$asan_status")"
else
    echo "build-asan/  ASan and UBSan:  not run (make test runs it)"
fi
echo "time: $((SECONDS - started)) s"

((release_status == 0 && asan_status == 0))
