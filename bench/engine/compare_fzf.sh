#!/usr/bin/env bash
# Whole-process comparison on real lists: our filter (engine_filter: read the list, match, rank,
# print the best 256) against `fzf --filter` (read, match, sort, print every match) on the same
# list file and query. Runs are paired, ours then fzf, RUNS times (A B A B ...), so that both
# sides see the same load; prints the median of each side and their ratio (below 1: ours is
# faster), and the load average before each list.
# Before timing, each query's output of engine_filter is checked against execute_search's own
# answer (engine_real_lists print titles), so that the figures are of the same answer.
# What still differs from fzf: fzf prints every match, ours the best 256 (the launcher's
# answer); both use every core; the paths lists are given to both as plain lines, each line a
# title (not as file records with a file name and a path).
# Usage: compare_fzf.sh RELEASE_BUILD_DIR LIST_DIR [RUNS [LIST...]]   (LIST_DIR from real_lists.sh;
#        LIST one of titles words paths_100k paths_1m, all four by default)
set -euo pipefail
build=${1:?release build folder}
lists=${2:?folder of real_lists.sh}
runs=${3:-11}
shift $(($# < 3 ? $# : 3))
names=("$@")
((${#names[@]})) || names=(titles words paths_100k paths_1m)
filter=$(find "$build" -name engine_filter -type f | head -1)
engine=$(find "$build" -name engine_real_lists -type f | head -1)

queries=("n" "no" "not" "note" "notep" "noet" "ntpd" "studio visual" "open file" "文件" "qqxzjw")

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

printf '%-12s %-15s %9s %9s %7s\n' list query ours_ms fzf_ms ratio
for list in "${names[@]}"; do
  file="$lists/$list.txt"
  echo "# $list: $(wc -l <"$file") lines; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for q in "${queries[@]}"; do
    if ! cmp -s <("$filter" "$q" "$file") <("$engine" print titles "$file" "$q"); then
      echo "engine_filter and execute_search differ on $list \"$q\"" >&2
      exit 1
    fi
    ours=()
    theirs=()
    for ((i = 0; i < runs; i++)); do
      # The shell's own clock (no process started to read it), so only the two programs are timed.
      t0=${EPOCHREALTIME/[.,]/}
      "$filter" "$q" "$file" >/dev/null
      t1=${EPOCHREALTIME/[.,]/}
      fzf --filter "$q" <"$file" >/dev/null || true
      t2=${EPOCHREALTIME/[.,]/}
      ours+=($((t1 - t0)))
      theirs+=($((t2 - t1)))
    done
    o=$(printf '%s\n' "${ours[@]}" | median)
    f=$(printf '%s\n' "${theirs[@]}" | median)
    awk -v l="$list" -v q="$q" -v o="$o" -v f="$f" \
      'BEGIN {printf "%-12s %-15s %9.1f %9.1f %7.2f\n", l, q, o / 1000, f / 1000, o / f}'
  done
done
echo "runs=$runs paired (ours, fzf) per query; medians; every line of a list is a title"
