#!/usr/bin/env bash
# The tighter packing (`korvax6-lzh c --best`) beside the standard encoder (`c`: the one
# pass, or for 4 MB and more the parallel search of the same bytes) and jlha on the
# benchmark corpus: the -lh5- data size of every file and its ratio to jlha's, the totals
# over the 24 files, big.bin and all 25, the time and peak memory of each mode.
# Usage: bench/lzh_best_vs_jlha.sh [BUILD_DIR] [CORPUS_DIR]
#   (default: build; the corpus is built afresh by ../shared/bench/corpus.sh when not given)
set -euo pipefail
. "$(dirname "$0")/bench_support.sh"
bench_build "${1:-}"
bench_need_tool
bench_need jlha lhasa /usr/bin/time
bench_work
bench_corpus "${2:-}"
mkdir -p "$work/best" "$work/std" "$work/jlha"

packed_of() { od -An -tu4 -j7 -N4 "$1" | tr -d ' '; }
method_of() { dd if="$1" bs=1 skip=2 count=5 status=none; }
# Runs the command under /usr/bin/time; sets secs (wall time to the nanosecond: the
# standard encoder packs a 128 KB file in a few milliseconds, below /usr/bin/time's
# hundredths) and peak_kb.
measure() {
  local log="$work/time.log" start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$log" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  read -r peak_kb < "$log"
  secs=$(awk "BEGIN{printf \"%.4f\", $end - $start}")
}

declare -A total_best total_std total_jlha time_best time_std time_jlha peak_best peak_std peak_jlha input_bytes
for g in files big; do
  input_bytes[$g]=0
  total_best[$g]=0; total_std[$g]=0; total_jlha[$g]=0
  time_best[$g]=0; time_std[$g]=0; time_jlha[$g]=0
  peak_best[$g]=0; peak_std[$g]=0; peak_jlha[$g]=0
done
add() { awk "BEGIN{print $1 + $2}"; }
max() { awk "BEGIN{print ($1 > $2) ? $1 : $2}"; }

printf '%-30s %9s %9s %9s %7s %7s %8s %5s\n' file best standard jlha best/j std/j best-s method
for f in "$corpus"/s*.bin "$corpus"/m*.bin "$corpus"/big.bin; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  g=files; [ "$name" = big.bin ] && g=big
  input_bytes[$g]=$((input_bytes[$g] + $(stat -c %s "$f")))
  measure "$tool" c --best "$f" "$work/best/$name.lzh"
  time_best[$g]=$(add "${time_best[$g]}" "$secs"); peak_best[$g]=$(max "${peak_best[$g]}" "$peak_kb"); best_secs=$secs
  measure "$tool" c "$f" "$work/std/$name.lzh"
  time_std[$g]=$(add "${time_std[$g]}" "$secs"); peak_std[$g]=$(max "${peak_std[$g]}" "$peak_kb")
  mkdir -p "$work/jlha/$name.d" && cp "$f" "$work/jlha/$name.d/$name"
  measure sh -c "cd '$work/jlha/$name.d' && jlha c0o5q '$name.lzh' '$name'"
  time_jlha[$g]=$(add "${time_jlha[$g]}" "$secs"); peak_jlha[$g]=$(max "${peak_jlha[$g]}" "$peak_kb")
  # Every --best archive must give the input back.
  lhasa -pq "$work/best/$name.lzh" | cmp -s - "$f" || { echo "lhasa does not give $name back" >&2; exit 1; }
  b=$(packed_of "$work/best/$name.lzh"); s=$(packed_of "$work/std/$name.lzh")
  j=$(packed_of "$work/jlha/$name.d/$name.lzh")
  rm -f "$work/jlha/$name.d/$name"
  total_best[$g]=$((total_best[$g] + b)); total_std[$g]=$((total_std[$g] + s)); total_jlha[$g]=$((total_jlha[$g] + j))
  printf '%-30s %9d %9d %9d %7.4f %7.4f %8.2f %5s\n' "$name" "$b" "$s" "$j" \
    "$(awk "BEGIN{print $b/$j}")" "$(awk "BEGIN{print $s/$j}")" "$best_secs" "$(method_of "$work/best/$name.lzh")"
done

summary() {  # label best std jlha
  printf '%-22s best %9d  standard %9d  jlha %9d  best/jlha %.4f  standard/jlha %.4f\n' "$1" "$2" "$3" "$4" \
    "$(awk "BEGIN{print $2/$4}")" "$(awk "BEGIN{print $3/$4}")"
}
echo
summary "24 files" "${total_best[files]}" "${total_std[files]}" "${total_jlha[files]}"
summary "big.bin" "${total_best[big]}" "${total_std[big]}" "${total_jlha[big]}"
summary "all 25" $((total_best[files] + total_best[big])) $((total_std[files] + total_std[big])) \
  $((total_jlha[files] + total_jlha[big]))
echo "target: best/jlha <= 0.95"
echo
# MB/s: input bytes (10^6) per second of wall time, process start included.
speed() { awk "BEGIN{print ($2 > 0) ? $1 / 1000000 / $2 : 0}"; }
for g in files big; do
  label="24 files"; [ $g = big ] && label="big.bin (16 MiB)"
  printf '%-18s time: best %7.2f s, standard %6.2f s, jlha %6.2f s (best / jlha %.1fx); peak RSS KB: best %s, standard %s, jlha %s\n' \
    "$label" "${time_best[$g]}" "${time_std[$g]}" "${time_jlha[$g]}" \
    "$(awk "BEGIN{print ${time_best[$g]}/${time_jlha[$g]}}")" "${peak_best[$g]}" "${peak_std[$g]}" "${peak_jlha[$g]}"
  printf '%-18s speed MB/s: best %.2f, standard %.2f, jlha %.2f (best %.1fx slower than standard)\n' "" \
    "$(speed "${input_bytes[$g]}" "${time_best[$g]}")" "$(speed "${input_bytes[$g]}" "${time_std[$g]}")" \
    "$(speed "${input_bytes[$g]}" "${time_jlha[$g]}")" "$(awk "BEGIN{print ${time_best[$g]}/${time_std[$g]}}")"
done
