#!/usr/bin/env bash
# Resident memory of the real program across rescans of its applications, on a private display
# (Xvfb + openbox) with a temporary HOME: generated desktop entries named after this machine's
# manual pages (name, one-line description), besides the system's own entries.
#
#   bench/startup/rescan_memory.sh [--build DIR] [--program PATH] [--apps N] [--rescans N] [--periodic]
#                                  [-- ENV=VALUE ...]
#
#   --build    build folder holding bench/startup/window_watch and the program (build/bench)
#   --program  the program started (default: DIR/tools/vemra, else DIR/src/app/vemra-inner)
#   --apps     generated entries (10000)
#   --rescans  rescans after the start (4): odd ones find the records as they were (an entry
#              rewritten unchanged, as most periodic rescans find them), even ones one changed name
#   --periodic  nothing is touched: each rescan is the periodic one, awaited (15 minutes apart)
#   after --    extra environment for the program
# Without --periodic a rescan is the one the applications folder watcher asks for: the
# applications and the settings panels, the two sources the periodic check rescans, through the
# same refresh. Each figure is taken once the stage has settled (RssAnon steady within 256 kB for
# 3 s); a rescan is over when the index cache file has been written again.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build/bench"
program=""
apps=10000
rescans=4
periodic=0
extra_env=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --program) program=$2; shift 2 ;;
    --apps) apps=$2; shift 2 ;;
    --rescans) rescans=$2; shift 2 ;;
    --periodic) periodic=1; shift ;;
    --) shift; extra_env=("$@"); break ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
. "$top/bench/startup/common.sh"
find_programs

work=$(mktemp -d /tmp/vemra-rescan-memory.XXXXXX)
program=$(private_program_copy "$program")
pid=""
cleanup() {
  [ -n "$pid" ] && stop_all "$pid"
  stop_private_display
  rm -rf "$work"
}
trap cleanup EXIT
start_private_display

home="$work/home"
applications="$home/.local/share/applications"
mkdir -p "$home/.config" "$applications" "$home/.cache" "$home/runtime"
chmod 700 "$home/runtime"
# Manual page names and descriptions, each name once, the same way every run.
man -k . 2>/dev/null | sed -n 's/^\([^ ]*\) ([^)]*) *- \(.*\)$/\1\t\2/p' | LC_ALL=C sort -u -t "$(printf '\t')" -k1,1 \
  >"$work/names.tsv"
[ -s "$work/names.tsv" ] || { echo "no manual page names (man -k .)" >&2; exit 1; }
awk -F '\t' -v folder="$applications" -v want="$apps" '{ name[n] = $1; text[n++] = $2 } END {
  for (i = 0; i < want; i++) {
    round = int(i / n)
    f = sprintf("%s/man-%05d.desktop", folder, i)
    printf "[Desktop Entry]\nType=Application\nName=%s%s\nComment=%s\nExec=/usr/bin/man %s\nIcon=%s\nCategories=Utility;\nTerminal=false\n",
      name[i % n], (round ? " " round + 1 : ""), text[i % n], name[i % n], name[i % n] > f
    close(f)
  }
}' "$work/names.tsv"
written=$(find "$applications" -name 'man-*.desktop' -size +0 | wc -l)
[ "$written" -eq "$apps" ] || { echo "only $written of $apps entries written" >&2; exit 1; }
data_dirs=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
system_entries=$( (find ${data_dirs//:/ } -path '*/applications/*.desktop' 2>/dev/null || true) | wc -l)
envs=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb "${extra_env[@]}")
cache="$home/.cache/Vemra/app-index-v11.json"

# Waits until RssAnon (the heap; file pages come and go with the machine's memory pressure) has
# been steady for 3 s (at most 120 s), then prints the stage's figures.
settled() {
  local label=$1 samples=() now
  for _ in $(seq 240); do
    now=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status")
    samples+=("$now")
    if [ "${#samples[@]}" -ge 7 ]; then
      local recent=("${samples[@]: -7}")
      local span
      span=$(printf '%s\n' "${recent[@]}" | sort -n | awk 'NR==1{lo=$1} {hi=$1} END {print hi-lo}')
      [ "$span" -le 256 ] && break
    fi
    sleep 0.5
  done
  awk -v label="$label" -v at="$(date -u +%H:%M:%S)" '/^VmRSS:/ {rss=$2} /^RssAnon:/ {anon=$2}
    END {printf "%s  %-38s VmRSS %6.1f MB   RssAnon %6.1f MB\n", at, label, rss/1024, anon/1024}' "/proc/$pid/status"
}
cache_stamp() { stat -c '%i %.9Y' "$cache" 2>/dev/null || echo none; }
# Waits until the index cache is written again after `before` (at most $2 s, default 60).
cache_rewritten() {
  local before=$1 limit=${2:-60}
  for _ in $(seq $((limit * 10))); do
    [ "$(cache_stamp)" != "$before" ] && return 0
    sleep 0.1
  done
  echo "the index cache was not written again within $limit s" >&2
  exit 1
}
start() {
  local line
  line=$(env "${envs[@]}" "$watch" start -- "$program" 2>>"$work/program.log") || {
    echo "start failed: $line" >&2
    cat "$work/program.log" >&2
    exit 1
  }
  pid=${line##*pid=}
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo "== $apps generated desktop entries + $system_entries of the system; program $program_shown ${extra_env[*]:-}"
start
cache_rewritten none
settled "start-up, no cache (full discovery)"
stop_all "$pid"
pid=""

start
settled "start-up from the cache"
for query in fire term "edit conf" zzqx; do
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 40 "$query"
done
xdotool key --clearmodifiers ctrl+a BackSpace
settled "idle after typing"
for i in $(seq "$rescans"); do
  entry="$applications/man-00000.desktop"
  before=$(cache_stamp)
  if [ "$periodic" = 1 ]; then
    cache_rewritten "$before" 1200
    settled "after rescan $i (periodic)"
    continue
  fi
  if [ $((i % 2)) = 1 ]; then
    cp "$entry" "$work/entry" && mv "$work/entry" "$entry"
    kind="records unchanged"
  else
    sed -i "s/^Name=.*/Name=Renamed entry $i/" "$entry"
    kind="one name changed"
  fi
  cache_rewritten "$before"
  settled "after rescan $i ($kind)"
done
echo "memory at the end: $(memory_breakdown "$pid" 8 | tr '\n' ' ')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
