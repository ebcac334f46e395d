#!/usr/bin/env bash
# The decoder side by side in one run, on the benchmark corpus's 16 MiB big.bin: in process
# beside libdeflate's inflate (bench/lzh_vs_inflate), and `korvax6-lzh x` beside `lhasa`
# as whole processes; ratios of the best times with the spread of the per-round ratios, and
# the peak RSS of each decoder.
# Usage: bench/lzh_decode_vs.sh [BUILD_DIR [ROUNDS]]   (default: build, 15 rounds)
# Installs libdeflate-dev and lhasa when missing (tools/install-packages.sh), builds the
# corpus with ../shared/bench/corpus.sh (KORVAX_BENCH_CORPUS=DIR reuses a built one).
set -euo pipefail
. "$(dirname "$0")/bench_support.sh"
bench_build "${1:-}"
rounds=${2:-15}
"$here/tools/install-packages.sh" libdeflate-dev lhasa time
# Configured each time (quick): libdeflate may have come just now, and a search that found
# nothing before is made again. Only the two programs are built, from the current sources.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DKORVAX_BENCH=ON >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAX_BENCH=ON >/dev/null
fi
cmake --build "$build" -j 8 --target lzh_vs_inflate korvax6-lzh >/dev/null

bench_work
bench_corpus "${KORVAX_BENCH_CORPUS:-}"
big="$corpus/big.bin"
[ -r "$big" ] || { echo "no $big" >&2; exit 2; }

echo "== in process: decode of $(basename "$big") beside libdeflate"
"$build/bench/lzh_vs_inflate" "$big" "$rounds"

echo "== whole processes: korvax6-lzh x beside lhasa -x (16 MiB, best of $rounds, interleaved)"
"$tool" c "$big" "$work/big.lzh"
mkdir -p "$work/lhasa"
now() { date +%s.%N; }
ours=(); theirs=()
for _ in $(seq "$rounds"); do
  s=$(now); "$tool" x "$work/big.lzh" "$work/out.bin"; e=$(now)
  ours+=("$(awk "BEGIN{print $e-$s}")")
  s=$(now); (cd "$work/lhasa" && lhasa -xfq ../big.lzh); e=$(now)
  theirs+=("$(awk "BEGIN{print $e-$s}")")
done
cmp "$work/out.bin" "$big"
cmp "$work/lhasa/$(basename "$big")" "$big"
printf '%s\n' "${ours[@]}" > "$work/ours.txt"
printf '%s\n' "${theirs[@]}" > "$work/theirs.txt"
paste "$work/ours.txt" "$work/theirs.txt" | awk -v mib="$(awk "BEGIN{print $(stat -c %s "$big")/1048576}")" '
  { r[NR] = $1 / $2
    if (NR == 1 || $1 < bo) bo = $1; if (NR == 1 || $2 < bt) bt = $2 }
  END { n = NR
        for (i = 2; i <= n; ++i) { v = r[i]; for (j = i - 1; j >= 1 && r[j] > v; --j) r[j + 1] = r[j]; r[j + 1] = v }
        printf "korvax6-lzh x %.1f MB/s, lhasa %.1f MB/s (best times %.3f s, %.3f s)\n", mib / bo, mib / bt, bo, bt
        ratio = bo / bt
        printf "decode time korvax6-lzh x / lhasa: %.3f  (rounds %.3f .. %.3f, median %.3f)  target <= 0.15: %s\n",
               ratio, r[1], r[n], r[int(n / 2) + 1], ratio <= 0.15 ? "met" : "NOT met" }'

rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'; }
echo "peak RSS of korvax6-lzh x on 16 MiB: $(rss "$tool" x "$work/big.lzh" "$work/out.bin") KB"
echo "peak RSS of korvax6-lzh t on 16 MiB: $(rss "$tool" t "$work/big.lzh") KB"
echo "peak RSS of lhasa -x on 16 MiB: $(cd "$work/lhasa" && rss lhasa -xfq ../big.lzh) KB"
