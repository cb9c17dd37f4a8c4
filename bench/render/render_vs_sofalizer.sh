#!/usr/bin/env bash
# Renders 600 s of mono pink noise with `cirrane render` (static source and an
# orbit of 10 s) and with ffmpeg's sofalizer filter (static source, frequency-
# domain convolution, Debian's KEMAR set), alternately in one run, at 48 and
# 44.1 kHz, and prints the throughput of each and the ratios.
#   bench/render/render_vs_sofalizer.sh [--seconds S] [--rounds R]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=600
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "render_vs_sofalizer: unknown option '$1'" >&2; exit 2 ;;
  esac
done

scripts/install-deps --bench >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target cirrane >/dev/null
cirrane=build/tools/cirrane/cirrane
sofa=/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak resident kB of one command.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

for rate in 48000 44100; do
  in="$work/pink-$rate.wav"
  "$cirrane" signal "$in" --kind pink --seconds "$seconds" --rate "$rate"
  : > "$work/static" ; : > "$work/orbit" ; : > "$work/sofa"
  for ((r = 0; r < rounds; r++)); do
    read -r t m < <(measure "$cirrane" render "$in" "$work/out.wav" --quiet)
    echo "$t" >> "$work/static"; echo "$m" > "$work/mem-static"
    read -r t m < <(measure "$cirrane" render "$in" "$work/out.wav" --quiet --orbit 10)
    echo "$t" >> "$work/orbit"; echo "$m" > "$work/mem-orbit"
    read -r t m < <(measure ffmpeg -nostdin -y -loglevel error -i "$in" \
      -af "sofalizer=sofa=$sofa:type=freq" -c:a pcm_f32le "$work/sofa.wav")
    echo "$t" >> "$work/sofa"; echo "$m" > "$work/mem-sofa"
  done
  s=$(median < "$work/static"); o=$(median < "$work/orbit"); f=$(median < "$work/sofa")
  awk -v rate="$rate" -v sec="$seconds" -v s="$s" -v o="$o" -v f="$f" \
      -v ms="$(cat "$work/mem-static")" -v mo="$(cat "$work/mem-orbit")" -v mf="$(cat "$work/mem-sofa")" 'BEGIN {
    printf "%d Hz, %d s mono pink noise (median of rounds)\n", rate, sec
    printf "  cirrane static : %7.2f s  %7.1fx real time  peak %6.1f MB\n", s, sec / s, ms / 1024
    printf "  cirrane orbit  : %7.2f s  %7.1fx real time  peak %6.1f MB\n", o, sec / o, mo / 1024
    printf "  sofalizer      : %7.2f s  %7.1fx real time  peak %6.1f MB\n", f, sec / f, mf / 1024
    printf "  orbit vs sofalizer: %.2fx   static vs sofalizer: %.2fx\n", f / o, f / s
  }'
done
