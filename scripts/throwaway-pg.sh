# Sourced: a PostgreSQL server in a temporary folder of its own, reachable only through its
# socket, with the catalog KundoraSQL owned by the current user; stopped and removed when the
# sourcing script exits. After throwaway_pg_start NAME: THROWAWAY_PG_HOST (the socket folder)
# and THROWAWAY_PG_PORT.

throwaway_pg_pid=
throwaway_pg_tmp=

throwaway_pg_running() {
    local state
    [[ -r "/proc/$1/stat" ]] || return 1
    read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 1
    [[ "$state" != Z ]]
}

throwaway_pg_stop() {
    if [[ -n "$throwaway_pg_pid" ]]; then
        # SIGINT is PostgreSQL's fast shutdown.
        kill -INT "$throwaway_pg_pid" 2>/dev/null || true
        local tick
        for ((tick = 0; tick < 300; tick++)); do
            throwaway_pg_running "$throwaway_pg_pid" || break
            sleep 0.1
        done
        throwaway_pg_running "$throwaway_pg_pid" && kill -KILL "$throwaway_pg_pid" 2>/dev/null
        wait "$throwaway_pg_pid" 2>/dev/null || true
        throwaway_pg_pid=
    fi
    [[ -n "$throwaway_pg_tmp" ]] && rm -rf "$throwaway_pg_tmp"
    throwaway_pg_tmp=
}

throwaway_pg_start() {
    local name=${1:-kundora}
    local initdb_path pg_bin port
    initdb_path=$(printf "%s\n" /usr/lib/postgresql/*/bin/initdb | sort -V | tail -n 1)
    if [[ ! -x "$initdb_path" ]]; then
        echo "throwaway-pg: no PostgreSQL server binaries under /usr/lib/postgresql" >&2
        return 1
    fi
    pg_bin=$(dirname "$initdb_path")
    # A socket path may have at most 107 bytes.
    throwaway_pg_tmp=$(mktemp -d "/tmp/kundora-$name-pg.XXXXXXXX")
    trap throwaway_pg_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    local as_server_user=()
    if ((EUID == 0)); then
        as_server_user=(setpriv --reuid=postgres --regid=postgres --init-groups --)
        chown postgres: "$throwaway_pg_tmp"
    fi
    port=55329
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
        echo 'local all all trust' | "${as_server_user[@]}" tee "$throwaway_pg_tmp/data/pg_hba.conf" >/dev/null
    )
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
    unset PGUSER PGDATABASE PGSERVICE PGHOST PGPORT PGPASSWORD
    THROWAWAY_PG_HOST="$throwaway_pg_tmp/socket"
    THROWAWAY_PG_PORT=$port
    echo "throwaway-pg: PostgreSQL ($pg_bin) in $throwaway_pg_tmp, port $port"
}
