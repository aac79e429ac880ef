#!/usr/bin/env bash
# Runs a test program against a PostgreSQL server of its own, which the test may stop, freeze
# and restart without disturbing the server the other tests share. The test finds it through
# KUNDORA_OWN_PG_HOST, _PORT, _BIN (pg_ctl), _DATA, _LOG and _AS (the command prefix that runs
# pg_ctl as the server's user); without PostgreSQL's binaries the test runs without them.
#   own-server.sh TEST [ARGUMENTS...]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/throwaway-pg.sh
source "$root/scripts/throwaway-pg.sh"

if ! throwaway_pg_start reliability 56500 >/dev/null; then
    echo "own-server: no PostgreSQL server of its own" >&2
    "$@"
    exit $?
fi
data="$throwaway_pg_tmp/data"
as_server_user=()
((EUID == 0)) && as_server_user=(setpriv --reuid=postgres --regid=postgres --init-groups --)

# Whatever state the test left it in: thawed, stopped, folder removed.
own_stop() {
    local pid
    if [[ -r "$data/postmaster.pid" ]]; then
        read -r pid <"$data/postmaster.pid"
        kill -CONT "$pid" 2>/dev/null
        for stat in /proc/[0-9]*/stat; do
            { read -r child _ _ parent _ <"$stat"; } 2>/dev/null || continue
            [[ "$parent" == "$pid" ]] && kill -CONT "$child" 2>/dev/null
        done
        "${as_server_user[@]}" "$THROWAWAY_PG_BIN/pg_ctl" stop -D "$data" -m immediate -w >/dev/null 2>&1
    fi
    throwaway_pg_stop
}
trap own_stop EXIT

export KUNDORA_OWN_PG_HOST="$THROWAWAY_PG_HOST"
export KUNDORA_OWN_PG_PORT="$THROWAWAY_PG_PORT"
export KUNDORA_OWN_PG_BIN="$THROWAWAY_PG_BIN"
export KUNDORA_OWN_PG_DATA="$data"
export KUNDORA_OWN_PG_LOG="$throwaway_pg_tmp/restarted.log"
export KUNDORA_OWN_PG_AS="${as_server_user[*]}"
"$@"
