#!/usr/bin/env bash
# The long runs behind make test's bounded ones (make stress): every fuzz target for
# STRESS_FUZZ_SECONDS (default 600) instead of 15 s, as many at once as there are cores. The
# inputs found are kept in build-fuzz/tests/fuzz/found/ for the next run; an input that fails is
# written to build-fuzz/tests/fuzz/crashes/<target>/ and named in the summary.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${STRESS_FUZZ_SECONDS:-600}
started=$SECONDS

"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" fuzz

fuzz_dir="$root/build-fuzz/tests/fuzz"
log_dir="$fuzz_dir/stress-logs"
mkdir -p "$log_dir"
targets=(fuzz_numberparser fuzz_datetext fuzz_fieldvalue fuzz_sortablecollection fuzz_csvfile)

pids=()
cleanup() {
    trap - EXIT INT TERM
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# One process per target; with fewer cores than targets they share them, each still for its time.
echo "stress: ${#targets[@]} fuzz targets, ${seconds} s each, logs in $log_dir"
for target in "${targets[@]}"; do
    mkdir -p "$fuzz_dir/found/$target" "$fuzz_dir/crashes/$target"
    "$fuzz_dir/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$fuzz_dir/crashes/$target/" \
        "$fuzz_dir/found/$target" "$root/tests/fuzz/corpus/$target" \
        >"$log_dir/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
echo
echo "=== Kundora stress summary ==="
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log_dir/$target.log" | grep -o '[0-9]*$' || echo "?")
    if ((status == 0)); then
        echo "$target: passed, $runs inputs"
    else
        failed=1
        echo "$target: FAILED (exit $status): $(grep -o 'Test unit written to .*' "$log_dir/$target.log" || echo "see $log_dir/$target.log")"
    fi
done
pids=()
echo "time: $((SECONDS - started)) s"
((failed == 0))
