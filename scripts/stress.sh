#!/usr/bin/env bash
# The long runs behind make test's bounded ones (make stress): every fuzz target for
# STRESS_FUZZ_SECONDS (default 600) instead of 15 s, as many at once as there are cores. The
# inputs found are kept in build-fuzz/tests/fuzz/found/ for the next run; an input that fails is
# written to build-fuzz/tests/fuzz/crashes/<target>/ and named in the summary. Then the tests of
# tests/reliability/ (the real program killed, its server stopped and frozen, four programs at
# once, ...) with STRESS_RELIABILITY_TRIALS (default 100) trials each instead of make test's few,
# against SQLite and a throwaway PostgreSQL server; their logs go to build/stress-logs/.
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

# The reliability suite, many trials of each, while nothing else runs.
"$root/scripts/build.sh" release
# shellcheck source=scripts/throwaway-pg.sh
source "$root/scripts/throwaway-pg.sh"
throwaway_pg_start stress 54429
trap 'cleanup; throwaway_pg_stop' EXIT
export KUNDORA_TEST_PG_HOST="$THROWAWAY_PG_HOST"
export KUNDORA_TEST_PG_PORT="$THROWAWAY_PG_PORT"
export KUNDORA_TEST_REQUIRE_PG=1
export KUNDORA_RELIABILITY_TRIALS=${STRESS_RELIABILITY_TRIALS:-100}
reliability_logs="$root/build/stress-logs"
mkdir -p "$reliability_logs"
echo "stress: tests/reliability with $KUNDORA_RELIABILITY_TRIALS trials each, logs in $reliability_logs"
reliability_status=0
ctest --test-dir "$root/build" -L reliability -j "${KUNDORA_JOBS:-4}" --timeout 7200 \
    --output-on-failure --output-log "$reliability_logs/reliability.log" -V \
    >/dev/null || reliability_status=$?
grep -E 'QINFO|QWARN|FAIL!' "$reliability_logs/reliability.log" | sed 's/^[0-9]*: //' || true
if ((reliability_status == 0)); then
    echo "tests/reliability: passed"
else
    failed=1
    echo "tests/reliability: FAILED (see $reliability_logs/reliability.log)"
fi
echo "time: $((SECONDS - started)) s"
((failed == 0))
