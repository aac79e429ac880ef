#!/usr/bin/env bash
# Builds build/ and runs every benchmark program in build/bench/. With KUNDORA_BENCH_PG_HOST set
# (and optionally KUNDORA_BENCH_PG_PORT) they run against that PostgreSQL server, otherwise
# against SQLite.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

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
