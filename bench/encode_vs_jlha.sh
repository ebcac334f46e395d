#!/usr/bin/env bash
# korvax6-lzh c beside jlha on the 16 MiB big.bin of the benchmark corpus, in one run and
# interleaved round by round: the one-pass encoder (the tool pinned to one CPU, so that it
# searches on one thread), the tool's parallel search on every CPU and pinned to two,
# against jlha's steady state (its time on big.bin less its time on a 2-byte file: the JVM
# start) and jlha's whole wall time. Prints the best of ROUNDS for each, the ratios of the
# best times with the spread of the per-round ratios, and the peak RSS of every mode.
# Usage: bench/encode_vs_jlha.sh [BUILD_DIR] [ROUNDS]    (defaults: build, 7)
#   CORPUS=DIR   use a corpus already built by ../shared/bench/corpus.sh DIR
#   ONE_CPU=N    the CPU of the one-pass runs (default: the first this shell may use)
#   TWO_CPUS=L   the CPUs of the two-CPU runs (default 0,1)
set -euo pipefail
. "$(dirname "$0")/bench_support.sh"
bench_build "${1:-}"
rounds=${2:-7}
bench_need_tool
bench_need jlha lhasa taskset /usr/bin/time
bench_work
bench_corpus "${CORPUS:-}"
big="$corpus/big.bin"
[ -f "$big" ] || { echo "no $big" >&2; exit 2; }
one_cpu=${ONE_CPU:-$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')}
two_cpus=${TWO_CPUS:-0,1}
mkdir -p "$work/jlha"
cp "$big" "$work/jlha/big.bin"
printf 'x\n' > "$work/jlha/tiny.bin"

now() { date +%s.%N; }
# Wall time of one run of the command, its output thrown away.
timed() { local s e; s=$(now); "$@" >/dev/null 2>&1; e=$(now); awk "BEGIN{printf \"%.4f\", $e-$s}"; }

declare -a one_pass tool_all tool_two jlha_wall jlha_start jlha_steady
for ((r = 0; r < rounds; ++r)); do
  one_pass[r]=$(timed taskset -c "$one_cpu" "$tool" c "$big" "$work/one.lzh")
  tool_all[r]=$(timed "$tool" c "$big" "$work/all.lzh")
  tool_two[r]=$(timed taskset -c "$two_cpus" "$tool" c "$big" "$work/two.lzh")
  jlha_start[r]=$(timed sh -c "cd '$work/jlha' && rm -f tiny.lzh && jlha c0o5q tiny.lzh tiny.bin")
  jlha_wall[r]=$(timed sh -c "cd '$work/jlha' && rm -f big.lzh && jlha c0o5q big.lzh big.bin")
  jlha_steady[r]=$(awk "BEGIN{printf \"%.4f\", ${jlha_wall[r]} - ${jlha_start[r]}}")
done
cmp "$work/one.lzh" "$work/all.lzh" && cmp "$work/one.lzh" "$work/two.lzh" || { echo "the modes wrote different archives" >&2; exit 1; }
(cd "$work" && lhasa -tq one.lzh) >/dev/null || { echo "lhasa rejects the archive" >&2; exit 1; }

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
# ratio NAME A[] B[]: best(A) / best(B), and the lowest and highest of A[r] / B[r].
ratio() {
  local name=$1 target=$2; shift 2
  local -n a=$1 b=$2
  local per=() i
  for i in "${!a[@]}"; do per+=("$(awk "BEGIN{printf \"%.3f\", ${a[i]} / ${b[i]}}")"); done
  local lo hi
  lo=$(printf '%s\n' "${per[@]}" | sort -g | head -n 1)
  hi=$(printf '%s\n' "${per[@]}" | sort -g | tail -n 1)
  printf '%-44s %.3f  (rounds %s .. %s; target <= %s)\n' "$name" \
    "$(awk "BEGIN{print $(best "${a[@]}") / $(best "${b[@]}")}")" "$lo" "$hi" "$target"
}
mb=$(awk "BEGIN{print $(stat -c %s "$big") / 1048576}")
rate() { awk "BEGIN{printf \"%.1f\", $mb / $1}"; }
echo "== big.bin: $(stat -c %s "$big") bytes; korvax6 $(stat -c %s "$work/one.lzh") bytes, jlha $(stat -c %s "$work/jlha/big.lzh") bytes; best of $rounds rounds"
printf '%-44s %7.3f s  %6s MiB/s\n' "korvax6-lzh c, one pass (CPU $one_cpu)" "$(best "${one_pass[@]}")" "$(rate "$(best "${one_pass[@]}")")"
printf '%-44s %7.3f s  %6s MiB/s\n' "korvax6-lzh c, every CPU ($(nproc))" "$(best "${tool_all[@]}")" "$(rate "$(best "${tool_all[@]}")")"
printf '%-44s %7.3f s  %6s MiB/s\n' "korvax6-lzh c, CPUs $two_cpus" "$(best "${tool_two[@]}")" "$(rate "$(best "${tool_two[@]}")")"
printf '%-44s %7.3f s\n' "jlha c, wall" "$(best "${jlha_wall[@]}")"
printf '%-44s %7.3f s\n' "jlha c on a 2-byte file (JVM start)" "$(best "${jlha_start[@]}")"
printf '%-44s %7.3f s  %6s MiB/s\n' "jlha c, steady state (wall - start)" "$(best "${jlha_steady[@]}")" "$(rate "$(best "${jlha_steady[@]}")")"
ratio "one pass / jlha steady state" 0.5 one_pass jlha_steady
ratio "tool, every CPU / jlha wall" 0.2 tool_all jlha_wall
ratio "tool, CPUs $two_cpus / jlha wall" 0.33 tool_two jlha_wall

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "== peak RSS (KB)"
echo "korvax6-lzh c, one pass:        $(rss taskset -c "$one_cpu" "$tool" c "$big" "$work/one.lzh")"
echo "korvax6-lzh c, every CPU:       $(rss "$tool" c "$big" "$work/all.lzh")"
echo "korvax6-lzh c, CPUs $two_cpus:        $(rss taskset -c "$two_cpus" "$tool" c "$big" "$work/two.lzh")"
head -c 131072 "$big" > "$work/module.bin"
echo "korvax6-lzh c, a 128 KB module: $(rss "$tool" c "$work/module.bin" "$work/module.lzh")"
echo "jlha c:                         $(rss sh -c "cd '$work/jlha' && rm -f big.lzh && jlha c0o5q big.lzh big.bin")"
