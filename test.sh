#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds, and runs the whole suite:
# the normal build, then (with --full, as CI runs it) the ASan+UBSan build and the fuzzers.
# Missing Debian packages are installed with apt-get (through sudo when not root).
set -euo pipefail
cd "$(dirname "$0")"

full=0
fuzz_seconds=${FUZZ_SECONDS:-}
for arg in "$@"; do
  case "$arg" in
    --full) full=1 ;;
    --quick) full=0 ;;
    *) echo "usage: ./test.sh [--full|--quick]" >&2; exit 2 ;;
  esac
done
if [ "${CI:-}" = "true" ]; then full=1; fi
if [ -z "$fuzz_seconds" ]; then
  if [ "$full" = 1 ]; then fuzz_seconds=60; else fuzz_seconds=10; fi
fi

tools/install-packages.sh cmake ninja-build g++ clang libclang-rt-14-dev libncurses-dev \
  libgtest-dev libbenchmark-dev tmux strace lhasa jlha-utils man-db

jobs=${JOBS:-$(nproc)}  # JOBS=N: at most N compilers and tests at a time
started=$(date +%s)
summary=()
passed_total=0
failed_total=0
status=0

# ctest in BUILD_DIR with the environment given; its count joins the summary.
run_ctest() {
  local label=$1 dir=$2
  shift 2
  local log
  log=$(mktemp)
  local rc=0
  env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log" || rc=$?
  local line total failed
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/')
    total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  else
    failed=1
    total=1
    rc=1
  fi
  summary+=("$label: $((total - failed)) passed, $failed failed")
  passed_total=$((passed_total + total - failed))
  failed_total=$((failed_total + failed))
  [ "$rc" = 0 ] || status=1
}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAX_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
run_ctest "normal build" build

if [ "$full" = 1 ]; then
  echo "== sanitizer build (ASan + UBSan)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVAX_SANITIZE=ON -DKORVAX_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  run_ctest "sanitizer build" build-asan ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

echo "== fuzzers (${fuzz_seconds} s each)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVAX_FUZZ=ON -DKORVAX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_log=$(mktemp)
fuzz_rc=0
FUZZ_SECONDS=$fuzz_seconds tests/fuzz/run_fuzzers.sh build-fuzz 2>&1 | tee "$fuzz_log" || fuzz_rc=$?
fuzz_line=$(grep -E '^fuzzers: ' "$fuzz_log" | tail -n 1 || true)
fuzz_targets=$(grep -c 'FAILED (exit' "$fuzz_log" || true)
rm -f "$fuzz_log"
if [ "$fuzz_rc" != 0 ]; then
  status=1
  summary+=("fuzzers: ${fuzz_targets} failed")
  failed_total=$((failed_total + (fuzz_targets > 0 ? fuzz_targets : 1)))
elif [ -n "$fuzz_line" ]; then
  summary+=("$fuzz_line (${fuzz_seconds} s each)")
  n=$(echo "$fuzz_line" | sed -E 's/fuzzers: ([0-9]+) passed.*/\1/')
  passed_total=$((passed_total + n))
fi

echo
echo "== summary ($(( $(date +%s) - started )) s)"
for line in "${summary[@]}"; do echo "$line"; done
echo "total: $passed_total passed, $failed_total failed"
exit $status
