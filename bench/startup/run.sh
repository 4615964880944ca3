#!/usr/bin/env bash
# Start-up, hotkey latency, idle memory and threads of the real program, on a private display
# (Xvfb + openbox) with a temporary HOME. Prints medians.
#
#   bench/startup/run.sh [--build DIR] [--program PATH] [--apps generated|system|both]
#                        [--starts N] [--taps N] [--idle S] [--no-index-cache] [--rofi] [-- ENV=VALUE ...]
#
#   --build    build folder holding bench/startup/window_watch and the program (build/bench)
#   --program  the program started (default: DIR/tools/vemra, else DIR/src/app/vemra-inner)
#   --apps     generated: 10,000 generated desktop entries and no system ones;
#              system: the machine's own entries (XDG_DATA_DIRS as the system has it)
#   --starts   timed cold starts after one untimed first start that writes config and caches (10)
#   --taps     timed Ctrl double taps with the program resident and hidden (20)
#   --idle     seconds of idle before memory and threads are read (10)
#   --no-index-cache  every timed and the resident start begin without the application index cache
#              (deleted before each), so they scan the entries instead of restoring the index
#   --rofi     also time `rofi -show drun` and read its memory on the same entries
#   after --    extra environment for the program, e.g. QT_QUICK_BACKEND=software
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build/bench"
program=""
apps=both
starts=10
taps=20
idle=10
rofi=0
index_cache=1
extra_env=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --program) program=$2; shift 2 ;;
    --apps) apps=$2; shift 2 ;;
    --starts) starts=$2; shift 2 ;;
    --taps) taps=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --no-index-cache) index_cache=0; shift ;;
    --rofi) rofi=1; shift ;;
    --) shift; extra_env=("$@"); break ;;
    *) sed -n '2,18p' "$0" >&2; exit 2 ;;
  esac
done
. "$top/bench/startup/common.sh"
find_programs

work=$(mktemp -d /tmp/vemra-startup-bench.XXXXXX)
program=$(private_program_copy "$program")
cleanup() {
  stop_private_display
  rm -rf "$work"
}
trap cleanup EXIT
start_private_display

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) {print "-"; exit} m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m}'; }
range() { sort -n | awk 'NR==1{lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }

thread_count() { ls "/proc/$1/task" | wc -l; }
thread_names() { cat /proc/"$1"/task/*/comm | sort | uniq -c | sort -rn | awk '{n=$1; $1=""; sub(/^ /, ""); printf "%s%s x%s", (NR>1?", ":""), $0, n}'; }

generate_entries() {
  local folder=$1
  mkdir -p "$folder"
  awk -v folder="$folder" 'BEGIN {
    split("Alpha Bright Cedar Delta Ember Falcon Garnet Harbor Indigo Juniper Kestrel Lumen Meadow Nimbus Orchid Pilot Quartz Raven Summit Tundra", w, " ");
    split("Editor Viewer Player Manager Terminal Browser Studio Monitor Console Designer", k, " ");
    for (i = 0; i < 10000; i++) {
      f = sprintf("%s/bench-app-%05d.desktop", folder, i);
      a = w[i % 20 + 1]; b = w[int(i / 20) % 20 + 1]; c = k[int(i / 400) % 10 + 1];
      printf "[Desktop Entry]\nType=Application\nName=%s %s %s %d\nGenericName=%s\nComment=Generated entry %d for the start-up benchmark\nExec=/usr/bin/true --bench %d %%U\nIcon=bench-icon-%d\nCategories=Utility;Development;\nKeywords=%s;%s;bench;\nTerminal=false\n", a, b, c, i, c, i, i, i % 50, a, b > f;
      close(f);
    }
  }'
  local written
  written=$(find "$folder" -name 'bench-app-*.desktop' -size +0 | wc -l)
  [ "$written" -eq 10000 ] || { echo "only $written of 10000 entries written" >&2; exit 1; }
}

run_case() {
  local label=$1
  local home="$work/home-$label"
  mkdir -p "$home/.config" "$home/.local/share/applications" "$home/.cache" "$home/runtime" "$work/no-system-data"
  chmod 700 "$home/runtime"
  local data_dirs=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
  local count
  if [ "$label" = generated ]; then
    generate_entries "$home/.local/share/applications"
    data_dirs="$work/no-system-data"
    count=10000
  else
    count=$(find ${data_dirs//:/ } -path '*/applications/*.desktop' 2>/dev/null | wc -l)
  fi
  local envs=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
              XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_DIRS="$data_dirs"
              QT_QPA_PLATFORM=xcb "${extra_env[@]}")

  # The first start writes the cache; without it, each later start scans the entries again.
  drop_index_cache() { [ "$index_cache" = 1 ] || rm -f "$home/.cache/Vemra"/app-index-*.json; }
  local starts_ms=() cpu_ms=() line pid
  for i in $(seq 0 "$starts"); do
    [ "$i" -gt 0 ] && drop_index_cache
    line=$(env "${envs[@]}" "$watch" start -- "$program") || { echo "$label: start $i failed: $line" >&2; exit 1; }
    pid=${line##*pid=}
    if [ "$i" -gt 0 ]; then
      starts_ms+=("$(echo "$line" | sed 's/viewable_ms=\([0-9.]*\).*/\1/')")
      cpu_ms+=("$(echo "$line" | sed 's/.*cpu_ms=\([0-9.]*\).*/\1/')")
    fi
    sleep 1.5  # the run settles (index, plugins) before the next start
    stop_all "$pid"
  done

  # One more start for the resident figures: idle, read, then the hotkey.
  drop_index_cache
  line=$(env "${envs[@]}" "$watch" start -- "$program")
  pid=${line##*pid=}
  sleep "$idle"
  local rss threads names
  rss=$(rss_kb "$pid"); threads=$(thread_count "$pid"); names=$(thread_names "$pid")
  local breakdown
  breakdown=$(memory_breakdown "$pid")
  local taps_out
  taps_out=$("$watch" hotkey --pid "$pid" --taps "$taps" | sed -n 's/hotkey_ms=//p')
  sleep "$idle"
  local rss_after threads_after
  rss_after=$(rss_kb "$pid"); threads_after=$(thread_count "$pid")
  stop_all "$pid"

  local cache_note="index restored from its cache"
  [ "$index_cache" = 1 ] || cache_note="no index cache (entries scanned)"
  echo "== $label: $count desktop entries, $cache_note; program $program_shown ${extra_env[*]:-}"
  echo "cold start to viewable, ms: median $(printf '%s\n' "${starts_ms[@]}" | median) (range $(printf '%s\n' "${starts_ms[@]}" | range), $starts starts)"
  echo "CPU time to viewable, ms:   median $(printf '%s\n' "${cpu_ms[@]}" | median) (range $(printf '%s\n' "${cpu_ms[@]}" | range))"
  echo "hotkey to viewable, ms:     median $(echo "$taps_out" | median) (range $(echo "$taps_out" | range), $(echo "$taps_out" | wc -l) taps)"
  echo "idle ${idle}s after start:  VmRSS $((rss / 1024)) MB ($rss kB), threads $threads"
  echo "idle ${idle}s after taps:   VmRSS $((rss_after / 1024)) MB ($rss_after kB), threads $threads_after"
  echo "threads: $names"
  echo "memory at idle: $breakdown"
  echo "rss_kb[$label]=$rss count[$label]=$count" >>"$work/rss"

  if [ "$rofi" = 1 ]; then
    local rofi_ms=()
    for i in $(seq 1 "$starts"); do
      line=$(env "${envs[@]}" "$watch" start --title "" -- /usr/bin/rofi -show drun) || break
      rofi_ms+=("$(echo "$line" | sed 's/viewable_ms=\([0-9.]*\).*/\1/')")
      pid=${line##*pid=}
      if [ "$i" = "$starts" ]; then sleep "$idle"; rss=$(rss_kb "$pid"); fi
      kill -TERM "$pid" 2>/dev/null || true
      sleep 0.5
    done
    echo "rofi -show drun: median $(printf '%s\n' "${rofi_ms[@]}" | median) ms, VmRSS $((rss / 1024)) MB after ${idle}s"
  fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
case "$apps" in
  generated|system) run_case "$apps" ;;
  both) run_case system; run_case generated ;;
  *) echo "--apps generated|system|both" >&2; exit 2 ;;
esac
if [ "$apps" = both ]; then
  # Cost of one indexed application: the difference of the two resident figures.
  eval "$(sed 's/\[\([a-z]*\)\]/_\1/g' "$work/rss")"
  echo "per indexed application: $(( (rss_kb_generated - rss_kb_system) * 1024 / (count_generated - count_system) )) bytes"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
