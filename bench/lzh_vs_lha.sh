#!/usr/bin/env bash
# korvax6-lzh beside lhasa (decoding) and jlha (encoding) in one run: -lh5- sizes on 128 KB
# slices of system binaries, throughputs on one 16 MB concatenation (which korvax6-lzh
# encodes with its parallel match search), peak memory of `c`.
# Usage: bench/lzh_vs_lha.sh [BUILD_DIR]   (default: build)
set -euo pipefail
. "$(dirname "$0")/bench_support.sh"
bench_build "${1:-}"
bench_need_tool
bench_need lhasa jlha /usr/bin/time
bench_work
mkdir -p "$work/slices" "$work/ours" "$work/jlha" "$work/big"

sources=(/usr/bin/bash /usr/bin/cmake /usr/bin/perl /usr/bin/tar /usr/bin/ls
         /usr/lib/x86_64-linux-gnu/libc.so.6 /usr/lib/x86_64-linux-gnu/libstdc++.so.6
         /usr/lib/x86_64-linux-gnu/libm.so.6 /usr/bin/ctest /usr/bin/gpg /usr/bin/python3)
slice=131072
n=0
for src in "${sources[@]}"; do
  [ -r "$src" ] || continue
  size=$(stat -L -c %s "$src")
  for part in 0 1 2; do
    offset=$(( (size - slice) * part / 2 / 4096 * 4096 ))
    [ "$offset" -ge 0 ] || continue
    name=$(basename "$src")_$part.bin
    dd if="$src" of="$work/slices/$name" bs=4096 skip=$((offset / 4096)) count=$((slice / 4096)) status=none
    [ "$(stat -c %s "$work/slices/$name")" -eq "$slice" ] && n=$((n + 1)) || rm -f "$work/slices/$name"
  done
done
echo "== $n slices of 128 KB"

# Fields of the first member: method and compressed size (level 0 and 1 headers).
method_of() { dd if="$1" bs=1 skip=2 count=5 status=none; }
packed_of() { od -An -tu4 -j7 -N4 "$1" | tr -d ' '; }

ours_total=0; theirs_total=0; compared=0; aside=0
printf '%-28s %9s %9s %8s\n' slice korvax6 jlha diff%
for f in "$work"/slices/*.bin; do
  name=$(basename "$f")
  "$tool" c "$f" "$work/ours/$name.lzh"
  ( cd "$work/jlha" && cp "$f" . && jlha c0o5q "$name.lzh" "$name" >/dev/null 2>&1 && rm -f "$name" )
  ours=$(packed_of "$work/ours/$name.lzh"); theirs=$(packed_of "$work/jlha/$name.lzh")
  om=$(method_of "$work/ours/$name.lzh"); tm=$(method_of "$work/jlha/$name.lzh")
  if [ "$tm" != "-lh5-" ] || [ "$om" != "-lh5-" ]; then
    aside=$((aside + 1)); printf '%-28s %9s %9s   (%s / %s, set aside)\n' "$name" "$ours" "$theirs" "$om" "$tm"
    continue
  fi
  ours_total=$((ours_total + ours)); theirs_total=$((theirs_total + theirs)); compared=$((compared + 1))
  printf '%-28s %9d %9d %8s\n' "$name" "$ours" "$theirs" "$(awk "BEGIN{printf \"%+.2f\", ($ours-$theirs)*100/$theirs}")"
done
size_ratio=$(awk "BEGIN{printf \"%.4f\", $ours_total/$theirs_total}")
echo "total -lh5- of $compared slices ($aside set aside): korvax6 $ours_total, jlha $theirs_total, ratio $size_ratio (target <= 1.01)"

# One 16 MB file: the sources one after the other, repeated as needed.
big="$work/big/big.bin"
while [ "$(stat -c %s "$big" 2>/dev/null || echo 0)" -lt 16777216 ]; do
  for src in "${sources[@]}"; do [ -r "$src" ] && cat "$src" >> "$big"; done
done
truncate -s 16777216 "$big"
mb=16

now() { date +%s.%N; }
best_of() {  # best wall time of 5 runs of the command (the machine may be shared)
  local best=""
  for _ in 1 2 3 4 5; do
    local s e t; s=$(now); "$@" >/dev/null 2>&1; e=$(now)
    t=$(awk "BEGIN{print $e-$s}")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}
enc_ours=$(best_of "$tool" c "$big" "$work/big/ours.lzh")
enc_jlha=$(best_of sh -c "cd '$work/big' && rm -f theirs.lzh && jlha c0o5q theirs.lzh big.bin")
dec_ours=$(best_of "$tool" x "$work/big/ours.lzh" "$work/big/out_ours.bin")
dec_lhasa=$(best_of sh -c "mkdir -p '$work/big/lhasa' && cd '$work/big/lhasa' && lhasa -xfq ../ours.lzh")
cmp "$work/big/out_ours.bin" "$big"
cmp "$work/big/lhasa/big.bin" "$big"
echo "16 MB file: korvax6 $(stat -c %s "$work/big/ours.lzh") bytes, jlha $(stat -c %s "$work/big/theirs.lzh") bytes"
rate() { awk "BEGIN{printf \"%.1f\", $mb/$1}"; }
echo "encode: korvax6 $(rate "$enc_ours") MB/s, jlha $(rate "$enc_jlha") MB/s, ratio $(awk "BEGIN{printf \"%.2f\", $enc_jlha/$enc_ours}") (target >= 3)"
echo "decode: korvax6 $(rate "$dec_ours") MB/s, lhasa $(rate "$dec_lhasa") MB/s, ratio $(awk "BEGIN{printf \"%.2f\", $dec_lhasa/$dec_ours}") (target >= 5)"

head -c 1048576 "$big" > "$work/big/mega.bin"
rss=$(/usr/bin/time -v "$tool" c "$work/big/mega.bin" "$work/big/mega.lzh" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
echo "peak RSS of korvax6-lzh c on 1 MB: $rss KB (target < 8192 KB)"
rss=$(/usr/bin/time -v "$tool" c "$big" "$work/big/again.lzh" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
echo "peak RSS of korvax6-lzh c on 16 MB (read whole, parallel search): $rss KB"
cmp "$work/big/again.lzh" "$work/big/ours.lzh" && echo "16 MB archive the same on every run"
