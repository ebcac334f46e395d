#!/usr/bin/env bash
# Builds the editor when needed and starts it on the bundled demo image.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -x build/app/korvax6 ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target korvax6 >/dev/null
echo "The editor is not built yet; this command starts it once the main screen exists."
