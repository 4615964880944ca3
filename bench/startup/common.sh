# Sourced by the scripts beside it: the programs, a private display and the real program's process
# figures. The caller sets `work` (a temporary folder it removes) before start_private_display.

# From `build` and `program` (empty: the build's launcher, else its inner program): sets `watch`,
# `program` and `program_shown` (the path as given), and checks both exist.
find_programs() {
  watch="$build/bench/startup/window_watch"
  if [ -z "$program" ]; then
    program="$build/tools/vemra"
    [ -x "$program" ] || program="$build/src/app/vemra-inner"
  fi
  [ -x "$watch" ] || { echo "no $watch (build the bench kind)" >&2; exit 2; }
  [ -x "$program" ] || { echo "no program $program" >&2; exit 2; }
  program_shown=$program
}

xvfb_pid=""
wm_pid=""
stop_private_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

# Xvfb (it picks a free number and writes it to the pipe) and openbox; exports DISPLAY.
start_private_display() {
  local display_number
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display_number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
  exec 3>&-
  export DISPLAY=":$display_number"
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

# Ends a program that quits on SIGTERM and waits until it is gone (or reaped).
stop_program() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 200); do
    [ -d "/proc/$pid" ] || return 0
    grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}
# Every process of the program: the window's owner and, for the single-file launcher, its parent.
stop_all() {
  local pid=$1
  local parent
  parent=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null || echo 1)
  stop_program "$pid"
  if [ "$parent" -gt 1 ] && grep -q vemra "/proc/$parent/comm" 2>/dev/null; then stop_program "$parent"; fi
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Where the resident memory is: anonymous (heap, stacks) against file-backed (libraries, fonts), and
# the largest mappings (libraries summed over their segments).
memory_breakdown() {
  awk '/^(RssAnon|RssFile|RssShmem):/ {printf "%s%s %d MB", (n++?", ":""), $1, $2/1024} END {print ""}' "/proc/$1/status"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name=($6==""?"[anon]":$6)} /^Rss:/ {rss[name]+=$2}
       END {for (m in rss) if (rss[m] >= 1024) printf "%d %s\n", rss[m], m}' "/proc/$1/smaps" |
    sort -rn | head -"${2:-12}" | awk '{n=split($2, p, "/"); printf "%s%s %.1f MB", (NR>1?", ":""), p[n], $1/1024} END {print ""}'
}

# A private copy of the program under $work, marked as an ordinary (not portable) install so that
# no first-run question shows; prints its path.
private_program_copy() {
  mkdir -p "$work/bin"
  cp "$1" "$work/bin/"
  touch "$work/bin/.vemra-portable-skipped"
  echo "$work/bin/$(basename "$1")"
}
