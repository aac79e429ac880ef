#!/usr/bin/env bash
# Builds build/ and runs every benchmark program in build/bench/. With KUNDORA_BENCH_PG_HOST set
# (and optionally KUNDORA_BENCH_PG_PORT) they run against that PostgreSQL server, otherwise
# against SQLite. On a server they delete every customer, article and order of its database
# KundoraSQL, so they refuse unless KUNDORA_BENCH_PG_WIPE=yes is set as well.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ -n "${KUNDORA_BENCH_PG_HOST:-}" && "${KUNDORA_BENCH_PG_WIPE:-}" != yes ]]; then
    echo "bench: not run on the PostgreSQL server $KUNDORA_BENCH_PG_HOST: the benchmarks delete every" >&2
    echo "bench: customer, article and order in its database KundoraSQL. Set KUNDORA_BENCH_PG_WIPE=yes" >&2
    echo "bench: to allow that." >&2
    exit 2
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release

server_args=()
if [[ -n "${KUNDORA_BENCH_PG_HOST:-}" ]]; then
    server_args=(--server "$KUNDORA_BENCH_PG_HOST" --port "${KUNDORA_BENCH_PG_PORT:-5432}")
fi

shopt -s nullglob
benchmarks=()
for program in "$root"/build/bench/bench_*; do
    [[ -f "$program" && -x "$program" ]] && benchmarks+=("$program")
done

if ((${#benchmarks[@]} == 0)); then
    echo "bench: no benchmarks built (nothing named build/bench/bench_*)"
    exit 0
fi

failed=()
for program in "${benchmarks[@]}"; do
    echo "bench: $(basename "$program") ${server_args[*]}"
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "${server_args[@]}" ||
        failed+=("$(basename "$program")")
done

if ((${#failed[@]} > 0)); then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi
