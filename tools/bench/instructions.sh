#!/bin/sh
# Host instructions (callgrind) of whole headless runs of the sample issue, side by side in one
# run with independent decoders of the same files:
#   play demo.anm     (ESC after 3 virtual seconds)  against  ffmpeg -i demo.anm -f null -
#   vumex rings.gif   (ESC after the picture)        against  gif2rgb -1 -o /dev/null rings.gif
# Usage: tools/bench/instructions.sh [BUILD]   (after `make build`; needs valgrind, ffmpeg, gif2rgb)
set -e
build=$(cd "${1:-build}" && pwd)
for tool in valgrind ffmpeg gif2rgb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "instructions.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '3 key esc\n' >"$work/play.script"
printf '1 key esc\n2 key esc\n' >"$work/vumex.script"
# The instructions of one command, counted by callgrind over the whole process.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" >/dev/null 2>"$work/log" </dev/null || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}
cd "$build/issue"
play=$(VPC_DISPLAY=none VPC_SCRIPT="$work/play.script" count "$build/bin/play" demo.anm)
ffmpeg=$(count ffmpeg -nostdin -loglevel error -i demo.anm -f null -)
vumex=$(VPC_DISPLAY=none VPC_SCRIPT="$work/vumex.script" count "$build/bin/vumex" rings.gif)
gif2rgb=$(count gif2rgb -1 -o /dev/null rings.gif)
awk -v p="$play" -v f="$ffmpeg" -v v="$vumex" -v g="$gif2rgb" 'BEGIN {
  printf "play demo.anm   %6.1f M   ffmpeg  %6.1f M   %.2fx (goal 0.35x)\n", p / 1e6, f / 1e6, p / f
  printf "vumex rings.gif %6.1f M   gif2rgb %6.1f M   %.2fx (goal 6x)\n", v / 1e6, g / 1e6, v / g
}'
