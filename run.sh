#!/usr/bin/env bash
# Builds the editor when needed and starts it on the bundled demo image: the working
# directory demo/ (not in git) gets DEMO.BIN the first time, then the editor runs there.
# Missing Debian packages are installed with apt-get (through sudo when not root).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

tools/install-packages.sh cmake ninja-build g++ libncurses-dev
if [ ! -f "$build/build.ninja" ]; then
  echo "Configuring $build ..."
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAX_TESTS=OFF -DKORVAX_BENCH=OFF >/dev/null
fi
if [ ! -x "$build/app/korvax6" ]; then echo "Building the editor in $build ..."; fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --target korvax6 korvax6-lzh korvax6-dump make-demo-image >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

mkdir -p demo
if [ ! -f demo/DEMO.BIN ]; then
  "$build/tools/make-demo-image" demo >/dev/null
  echo "Made demo/DEMO.BIN"
fi

rm -f "$log"
trap - EXIT
cd demo
exec "$build/app/korvax6"
