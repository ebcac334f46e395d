#!/usr/bin/env bash
# Runs every built fuzz target for FUZZ_SECONDS each, in parallel; fails on a crash,
# a hang or a mismatch (libFuzzer's non-zero exit).
set -uo pipefail
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${FUZZ_SECONDS:-10}
shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets built"; exit 0; fi
status=0
pids=()
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  work=$(mktemp -d)
  (
    cd "$work" && "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 >"$work/log" 2>&1
    rc=$?
    tail -n 3 "$work/log" | sed "s/^/[$name] /"
    if [ $rc -ne 0 ]; then echo "[$name] FAILED (exit $rc)"; tail -n 40 "$work/log"; fi
    exit $rc
  ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
if [ $status -eq 0 ]; then echo "fuzzers: ${#pids[@]} passed, 0 failed"; fi
exit $status
