#!/usr/bin/env bash
# Builds build/ and runs every benchmark program in build/bench/, on SQLite and on PostgreSQL.
# The benchmarks replace the customers, articles and orders of the server they run on, so by
# default they get a throwaway server of their own that lives only as long as this script.
# A server of yours is used only with the explicit word:
#   KUNDORA_BENCH_PG_HOST=host [KUNDORA_BENCH_PG_PORT=5432] KUNDORA_BENCH_PG_WIPE=yes make bench
# KUNDORA_BENCH_RUNS sets the number of runs behind each figure (5 unless set). The SQLite files
# go to TMPDIR; KUNDORA_THROWAWAY_PG_DIR puts the throwaway server elsewhere than /tmp (the
# largest benchmarks need a few GB, which /dev/shm may have where the disk has not).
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
# Each benchmark's output is kept in build/bench/logs for the summary at the end.
logs=$root/build/bench/logs
rm -rf "$logs"
mkdir -p "$logs"
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
started=$SECONDS
# The benchmarks that measure on a database, and so run on SQLite and on the server.
database_benchmarks=" bench_demodata bench_customerlist bench_neuebestellung bench_bestellungen bench_artikel bench_csv "
failed=()
timings=()
# run LABEL PROGRAM ARGS...: runs it with its output shown and kept, and notes how long it took.
run() {
    local label=$1 begun=$SECONDS status=0
    shift
    "$@" | tee "$logs/$label.txt" || status=$?
    timings+=("$label: $((SECONDS - begun)) s")
    return "$status"
}
for program in "${benchmarks[@]}"; do
    name=$(basename "$program")
    if [[ "$database_benchmarks" != *" $name "* ]]; then
        echo "bench: $name"
        run "$name" "$program" || failed+=("$name")
        continue
    fi
    echo "bench: $name (SQLite, then PostgreSQL on $pg_host:$pg_port)"
    run "$name on SQLite" "$program" --runs "$runs" || failed+=("$name on SQLite")
    run "$name on PostgreSQL" "$program" --runs "$runs" --server "$pg_host" --port "$pg_port" ||
        failed+=("$name on PostgreSQL")
done

# By benchmark: how long it took, how many goals it met, and each line of a goal missed or
# without a verdict.
echo
echo "bench: summary, $runs runs each; load average at the start $load_at_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
for timing in "${timings[@]}"; do
    label=${timing%%: *}
    echo "== $timing; goals met: $(grep -ciw 'goal.*met' "$logs/$label.txt" || true)"
    # each such line under the heading of its part (a size, an engine), where there is one
    awk '/:$/ || /^==/ { heading = $0; next }
        tolower($0) ~ /goal/ && !/^bench_/ && tolower($0) !~ /(^|[^a-z])met([^a-z]|$)/ &&
            !/at the largest size/ {
            if (heading != "") print heading
            heading = ""
            print
        }' "$logs/$label.txt"
done
echo "bench: all benchmarks took $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"

if ((${#failed[@]} > 0)); then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi
