#!/usr/bin/env bash
# Builds build/ and runs every benchmark program in build/bench/, on SQLite and on PostgreSQL.
# The benchmarks replace the customers, articles and orders of the server they run on, so by
# default they get a throwaway server of their own that lives only as long as this script.
# A server of yours is used only with the explicit word:
#   KUNDORA_BENCH_PG_HOST=host [KUNDORA_BENCH_PG_PORT=5432] KUNDORA_BENCH_PG_WIPE=yes make bench
# KUNDORA_BENCH_RUNS sets the number of runs behind each figure (5 unless set).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ -n "${KUNDORA_BENCH_PG_HOST:-}" && "${KUNDORA_BENCH_PG_WIPE:-}" != yes ]]; then
    echo "bench: refusing to run on $KUNDORA_BENCH_PG_HOST: the benchmarks delete every customer," >&2
    echo "bench: article and order there. Set KUNDORA_BENCH_PG_WIPE=yes if that is what you want," >&2
    echo "bench: or leave KUNDORA_BENCH_PG_HOST unset for a throwaway server." >&2
    exit 2
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release

shopt -s nullglob
benchmarks=()
for program in "$root"/build/bench/bench_*; do
    [[ -f "$program" && -x "$program" ]] && benchmarks+=("$program")
done
if ((${#benchmarks[@]} == 0)); then
    echo "bench: no benchmarks built (nothing named build/bench/bench_*)"
    exit 0
fi

if [[ -n "${KUNDORA_BENCH_PG_HOST:-}" ]]; then
    pg_host=$KUNDORA_BENCH_PG_HOST
    pg_port=${KUNDORA_BENCH_PG_PORT:-5432}
else
    # shellcheck source=scripts/throwaway-pg.sh
    source "$root/scripts/throwaway-pg.sh"
    throwaway_pg_start bench
    pg_host=$THROWAWAY_PG_HOST
    pg_port=$THROWAWAY_PG_PORT
    # Ours alone, so wiping it is what it is for.
    export KUNDORA_BENCH_PG_WIPE=yes
fi

runs=${KUNDORA_BENCH_RUNS:-5}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The benchmarks that measure on a database, and so run on SQLite and on the server.
database_benchmarks=" bench_demodata bench_customerlist bench_neuebestellung bench_bestellungen bench_artikel bench_csv "
failed=()
for program in "${benchmarks[@]}"; do
    name=$(basename "$program")
    if [[ "$database_benchmarks" != *" $name "* ]]; then
        echo "bench: $name"
        "$program" || failed+=("$name")
        continue
    fi
    echo "bench: $name (SQLite, then PostgreSQL on $pg_host:$pg_port)"
    "$program" --runs "$runs" || failed+=("$name on SQLite")
    "$program" --runs "$runs" --server "$pg_host" --port "$pg_port" || failed+=("$name on PostgreSQL")
done

if ((${#failed[@]} > 0)); then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi
