#!/usr/bin/env bash
# Whole-process comparison on one title list: our search (engine_filter: read, match, rank,
# print the best 256) against `fzf --filter` and `rofi -dmenu -filter`, same list, same queries.
# Usage: compare_fzf.sh RELEASE_BUILD_DIR [COUNT] [RUNS]
set -euo pipefail
build=${1:?release build folder}
count=${2:-100000}
runs=${3:-7}
filter=$(find "$build" -name engine_filter -type f | head -1)
lister=$(find "$build" -name engine_title_list -type f | head -1)
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$lister" "$count" >"$work/titles.txt"

# rofi needs a display even when it only filters, and it has no non-interactive filter mode:
# its figure is the time until the window with the filtered list is shown (then Escape).
display=${DISPLAY:-}
if [[ -z $display ]]; then
  display=:$((90 + RANDOM % 9))
  Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
fi

# Median wall time in milliseconds of `runs` runs of the command.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

queries=("n" "note" "notep" "ntpd" "studio visual" "记事" "qqxzjw")
printf '%-15s %9s %9s %9s %9s %11s %11s %11s\n' query ours_ms fzf_ms fzf1_ms rofi_ms ours/fzf ours/fzf1 ours/rofi
for q in "${queries[@]}"; do
  ours=$(median_ms "$filter" "$q" "$work/titles.txt")
  fzf=$(median_ms sh -c 'fzf --filter "$1" < "$2" | head -256' _ "$q" "$work/titles.txt")
  fzf1=$(median_ms sh -c 'taskset -c 0 fzf --filter "$1" < "$2" | head -256' _ "$q" "$work/titles.txt")
  rofi=$(median_ms sh -c 'export DISPLAY="$3"; rofi -dmenu -filter "$1" < "$2" >/dev/null & p=$!;
    xdotool search --sync --onlyvisible --class rofi >/dev/null; xdotool key Escape; wait $p' _ "$q" "$work/titles.txt" "$display")
  awk -v q="$q" -v o="$ours" -v f="$fzf" -v f1="$fzf1" -v r="$rofi" \
    'BEGIN {printf "%-15s %9.1f %9.1f %9.1f %9.1f %11.2f %11.2f %11.2f\n", q, o, f, f1, r, o/f, o/f1, o/r}'
done
echo "titles=$count runs=$runs (median); fzf1 = fzf pinned to one core; rofi = until its window shows;"
echo "ratio < 1 means ours is faster"
