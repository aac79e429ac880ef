# Sourced: a PostgreSQL server in a temporary folder of its own, reachable only through its
# socket, with the catalog KundoraSQL owned by the current user; stopped and removed when the
# sourcing script exits. After throwaway_pg_start NAME [FIRST_PORT]: THROWAWAY_PG_HOST (the
# socket folder), THROWAWAY_PG_PORT, THROWAWAY_PG_BIN (the server's programs) and
# THROWAWAY_PG_LOG (the server's log). A script with an EXIT trap of its own sets it after
# throwaway_pg_start and calls throwaway_pg_stop from it.

throwaway_pg_pid=
throwaway_pg_tmp=

# True while the process exists and has not yet exited (an exited child stays a zombie until
# it is waited for, and kill -0 still succeeds on a zombie).
throwaway_pg_running() {
    local state
    [[ -r "/proc/$1/stat" ]] || return 1
    read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 1
    [[ "$state" != Z ]]
}

# Sends the signal to the process group led by pid, gives it the seconds to end, then kills it.
throwaway_pg_stop_group() {
    local pid=$1 signal=$2 seconds=$3 tick
    kill "-$signal" -- "-$pid" 2>/dev/null || kill "-$signal" "$pid" 2>/dev/null || true
    for ((tick = 0; tick < seconds * 10; tick++)); do
        throwaway_pg_running "$pid" || break
        sleep 0.1
    done
    if throwaway_pg_running "$pid"; then
        echo "throwaway-pg: process $pid did not stop, killing it" >&2
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

throwaway_pg_stop() {
    if [[ -n "$throwaway_pg_pid" ]]; then
        # SIGINT is PostgreSQL's fast shutdown: it ends open sessions instead of waiting for them.
        throwaway_pg_stop_group "$throwaway_pg_pid" INT 30
        throwaway_pg_pid=
    fi
    [[ -n "$throwaway_pg_tmp" ]] && rm -rf "$throwaway_pg_tmp"
    throwaway_pg_tmp=
}

throwaway_pg_start() {
    local name=${1:-kundora} first_port=${2:-55329}
    local initdb_path pg_bin port
    initdb_path=$(printf "%s\n" /usr/lib/postgresql/*/bin/initdb | sort -V | tail -n 1)
    if [[ ! -x "$initdb_path" ]]; then
        echo "throwaway-pg: no PostgreSQL server binaries under /usr/lib/postgresql" >&2
        return 1
    fi
    pg_bin=$(dirname "$initdb_path")
    # The server's folder is in /tmp, not in TMPDIR: a Unix socket path may have at most 107
    # bytes, and under root the server runs as postgres, which cannot enter a private TMPDIR.
    # KUNDORA_THROWAWAY_PG_DIR names another such folder (/dev/shm where the disk is short).
    throwaway_pg_tmp=$(mktemp -d "${KUNDORA_THROWAWAY_PG_DIR:-/tmp}/kundora-$name-pg.XXXXXXXX")
    chmod 755 "$throwaway_pg_tmp"
    trap throwaway_pg_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    # The server and initdb refuse to run as root.
    local as_server_user=()
    if ((EUID == 0)); then
        as_server_user=(setpriv --reuid=postgres --regid=postgres --init-groups --)
        chown postgres: "$throwaway_pg_tmp"
    fi
    port=$first_port
    while [[ -e "/tmp/.s.PGSQL.$port" || -e "/var/run/postgresql/.s.PGSQL.$port" ]] ||
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
        port=$((port + 1))
    done
    (
        cd "$throwaway_pg_tmp"
        "${as_server_user[@]}" mkdir -m 700 "$throwaway_pg_tmp/socket"
        "${as_server_user[@]}" "$pg_bin/initdb" -D "$throwaway_pg_tmp/data" -U postgres -A trust -E UTF8 \
            --locale=C.UTF-8 --no-sync --no-instructions >"$throwaway_pg_tmp/initdb.log" 2>&1 ||
            { cat "$throwaway_pg_tmp/initdb.log" >&2; exit 1; }
        # Only the socket, and only local logins without password.
        echo 'local all all trust' | "${as_server_user[@]}" tee "$throwaway_pg_tmp/data/pg_hba.conf" >/dev/null
    )
    # setsid keeps a Ctrl-C on the terminal away from the server, so the trap decides when it
    # stops; the subshell, setsid and setpriv replace themselves, so $! is the postmaster itself.
    (cd "$throwaway_pg_tmp" && exec setsid "${as_server_user[@]}" "$pg_bin/postgres" -D "$throwaway_pg_tmp/data" \
        -k "$throwaway_pg_tmp/socket" -p "$port" -c listen_addresses= -c fsync=off \
        -c synchronous_commit=off -c full_page_writes=off \
        >"$throwaway_pg_tmp/postgres.log" 2>&1 </dev/null) &
    throwaway_pg_pid=$!
    local tick
    for ((tick = 0; ; tick++)); do
        "$pg_bin/pg_isready" -q -h "$throwaway_pg_tmp/socket" -p "$port" -U postgres -d postgres && break
        if ! throwaway_pg_running "$throwaway_pg_pid" || ((tick >= 300)); then
            echo "throwaway-pg: PostgreSQL did not come up; its log:" >&2
            cat "$throwaway_pg_tmp/postgres.log" >&2
            return 1
        fi
        sleep 0.1
    done
    local user quoted_user
    user=$(id -un)
    quoted_user="\"${user//\"/\"\"}\""
    local psql_admin=("$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$throwaway_pg_tmp/socket" -p "$port" -U postgres -d postgres)
    if [[ "$user" != postgres ]]; then
        "${psql_admin[@]}" -c "CREATE ROLE $quoted_user LOGIN SUPERUSER"
    fi
    "${psql_admin[@]}" -c "CREATE DATABASE \"KundoraSQL\" OWNER $quoted_user"
    # Clients log in as the operating-system user, as the program does.
    unset PGUSER PGDATABASE PGSERVICE PGHOST PGPORT PGPASSWORD
    THROWAWAY_PG_HOST="$throwaway_pg_tmp/socket"
    THROWAWAY_PG_PORT=$port
    THROWAWAY_PG_BIN=$pg_bin
    THROWAWAY_PG_LOG="$throwaway_pg_tmp/postgres.log"
    echo "throwaway-pg: PostgreSQL ($pg_bin) in $throwaway_pg_tmp, port $port"
}
