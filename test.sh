#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds, and runs the whole suite:
# the normal build, then (with --full, as CI runs it) the ASan+UBSan build and the fuzzers.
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
  libgtest-dev libbenchmark-dev tmux lhasa jlha-utils

jobs=$(nproc)

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAX_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "$full" = 1 ]; then
  echo "== sanitizer build (ASan + UBSan)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVAX_SANITIZE=ON -DKORVAX_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi

echo "== fuzzers (${fuzz_seconds} s each)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVAX_FUZZ=ON -DKORVAX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
FUZZ_SECONDS=$fuzz_seconds tests/fuzz/run_fuzzers.sh build-fuzz
