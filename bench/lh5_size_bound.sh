#!/usr/bin/env bash
# How far below jlha the -lh5- format can go on the 24 files of the benchmark corpus: the
# tighter packing's data as written, without its block headers, and with its codes at their
# exact entropy (build/bench/lh5_entropy), beside two formats with the same 8 KB window and
# more means than -lh5- has (zstd at its strongest: FSE and repeated offsets; LZMA: range
# coding with context models). Each as a total over the 24 files and its ratio to jlha's.
# Usage: bench/lh5_size_bound.sh [BUILD_DIR] [CORPUS_DIR]
#   (default: build; the corpus is built afresh by ../shared/bench/corpus.sh when not given)
set -euo pipefail
. "$(dirname "$0")/bench_support.sh"
bench_build "${1:-}"
bench_need_tool
entropy="$build/bench/lh5_entropy"
[ -x "$entropy" ] || { echo "no $entropy: build the lh5_entropy target first" >&2; exit 2; }
bench_need jlha zstd xz
bench_work
bench_corpus "${2:-}"
mkdir -p "$work/best" "$work/jlha"

packed_of() { od -An -tu4 -j7 -N4 "$1" | tr -d ' '; }
jlha_total=0
zstd_total=0
lzma_total=0
archives=()
for f in "$corpus"/s*.bin "$corpus"/m*.bin; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  "$tool" c --best "$f" "$work/best/$name.lzh"
  archives+=("$work/best/$name.lzh")
  mkdir -p "$work/jlha/$name.d" && cp "$f" "$work/jlha/$name.d/$name"
  (cd "$work/jlha/$name.d" && jlha c0o5q "$name.lzh" "$name" >/dev/null)
  jlha_total=$((jlha_total + $(packed_of "$work/jlha/$name.d/$name.lzh")))
  # zstd's frame header (a few bytes a file) is counted; the content checksum is left out.
  zstd_total=$((zstd_total + $(zstd -q -c --ultra -22 --zstd=wlog=13 --no-check "$f" | wc -c)))
  lzma_total=$((lzma_total + $(xz -q -c --format=raw --lzma1=preset=9e,dict=8KiB "$f" | wc -c)))
done
[ ${#archives[@]} -gt 0 ] || { echo "no corpus files in $corpus" >&2; exit 2; }

read -r best_bytes header_bytes code_bytes entropy_bytes < <("$entropy" "${archives[@]}" | awk '$1 == "total" {print $2, $3, $4, $5}')
ratio() { awk "BEGIN{printf \"%.4f\", $1 / $jlha_total}"; }
echo "== ${#archives[@]} files of the benchmark corpus, -lh5- data bytes and the ratio to jlha's"
printf '%-58s %10d\n' "jlha" "$jlha_total"
printf '%-58s %10d  %s\n' "korvax6-lzh c --best, as written" "$best_bytes" "$(ratio "$best_bytes")"
printf '%-58s %10.0f  %s\n' "  its codes alone (no block headers)" "$code_bytes" "$(ratio "$code_bytes")"
printf '%-58s %10.0f  %s\n' "  its codes at their exact entropy (no block headers)" "$entropy_bytes" "$(ratio "$entropy_bytes")"
printf '%-58s %10.0f\n' "  (its block headers)" "$header_bytes"
printf '%-58s %10d  %s\n' "zstd --ultra -22, 8 KB window" "$zstd_total" "$(ratio "$zstd_total")"
printf '%-58s %10d  %s\n' "LZMA (xz raw, preset 9e), 8 KB dictionary" "$lzma_total" "$(ratio "$lzma_total")"
echo "target of the tighter packing: 0.95"
