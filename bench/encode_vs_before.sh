#!/usr/bin/env bash
# The one-pass encoder beside the encoder as it stood at an earlier commit (default: the
# one before its search tree and block writer were reworked), interleaved round by round
# on one CPU, on the 16 MiB big.bin of the benchmark corpus cut into 3.5 MB pieces (below
# the 4 MB from which the tool searches on several threads, which the earlier tool did
# whatever its CPU affinity). Checks that both wrote the same archives and prints how many
# times as fast the current one is: best over best, median over median and the per-round
# spread.
# Usage: bench/encode_vs_before.sh [BUILD_DIR] [ROUNDS]    (defaults: build, 9)
#   CORPUS=DIR   use a corpus already built by ../shared/bench/corpus.sh DIR
#   BEFORE=REV   the earlier commit (default f350e1a)
#   ONE_CPU=N    the CPU of the runs (default: the first this shell may use)
set -euo pipefail
. "$(dirname "$0")/bench_support.sh"
bench_build "${1:-}"
rounds=${2:-9}
before=${BEFORE:-f350e1a}
bench_need_tool
bench_need git cmake taskset split cmp
bench_work
bench_corpus "${CORPUS:-}"
big="$corpus/big.bin"
[ -f "$big" ] || { echo "no $big" >&2; exit 2; }
one_cpu=${ONE_CPU:-$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')}

# The earlier tool, built from its own sources with the current build's type.
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
mkdir -p "$work/before-src"
git -C "$here" archive "$before" | tar -x -C "$work/before-src"
cmake -S "$work/before-src" -B "$work/before-build" -DCMAKE_BUILD_TYPE="${type:-RelWithDebInfo}" >/dev/null
cmake --build "$work/before-build" -j 8 --target korvax6-lzh >/dev/null
old_tool="$work/before-build/tools/korvax6-lzh"

mkdir -p "$work/pieces" "$work/new" "$work/old"
split -b 3500000 -d "$big" "$work/pieces/p"
now() { date +%s.%N; }
# Wall time of packing every piece with tool $1 into folder $2.
pack_all() {
  local s e f
  s=$(now)
  for f in "$work"/pieces/p*; do taskset -c "$one_cpu" "$1" c "$f" "$2/$(basename "$f").lzh" >/dev/null; done
  e=$(now)
  awk "BEGIN{printf \"%.4f\", $e - $s}"
}
declare -a new_time old_time
for ((r = 0; r < rounds; ++r)); do
  if ((r % 2 == 0)); then
    new_time[r]=$(pack_all "$tool" "$work/new")
    old_time[r]=$(pack_all "$old_tool" "$work/old")
  else
    old_time[r]=$(pack_all "$old_tool" "$work/old")
    new_time[r]=$(pack_all "$tool" "$work/new")
  fi
done
for f in "$work"/new/*.lzh; do
  cmp -s "$f" "$work/old/$(basename "$f")" || { echo "$(basename "$f"): the two encoders wrote different archives" >&2; exit 1; }
done

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
per=()
for i in "${!new_time[@]}"; do per+=("$(awk "BEGIN{printf \"%.3f\", ${old_time[i]} / ${new_time[i]}}")"); done
mb=$(awk "BEGIN{print $(stat -c %s "$big") / 1000000}")
echo "== big.bin in $(ls "$work/pieces" | wc -l) pieces on CPU $one_cpu, $rounds rounds; earlier encoder: $before"
printf '%-28s best %.3f s (%.1f MB/s), median %.3f s\n' "korvax6-lzh c now" "$(best "${new_time[@]}")" \
  "$(awk "BEGIN{print $mb / $(best "${new_time[@]}")}")" "$(median "${new_time[@]}")"
printf '%-28s best %.3f s (%.1f MB/s), median %.3f s\n' "korvax6-lzh c at $before" "$(best "${old_time[@]}")" \
  "$(awk "BEGIN{print $mb / $(best "${old_time[@]}")}")" "$(median "${old_time[@]}")"
printf 'times as fast: best %.3f, median %.3f  (rounds %s .. %s; target >= 2)\n' \
  "$(awk "BEGIN{print $(best "${old_time[@]}") / $(best "${new_time[@]}")}")" \
  "$(awk "BEGIN{print $(median "${old_time[@]}") / $(median "${new_time[@]}")}")" \
  "$(printf '%s\n' "${per[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${per[@]}" | sort -g | tail -n 1)"
