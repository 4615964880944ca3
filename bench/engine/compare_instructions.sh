#!/usr/bin/env bash
# Instructions per search (callgrind, the whole of QueryEngine::execute_search, three repetitions
# on one thread) of two builds of engine_real_lists on the same real lists, per list and query of
# the typing sequence, with B's change against A. Counts do not depend on the machine's load.
# Usage: compare_instructions.sh A_BINARY B_BINARY LIST_DIR [LIST...]   (lists: titles paths_100k)
set -euo pipefail
a=${1:?first engine_real_lists}
b=${2:?second engine_real_lists}
lists=${3:?folder of real_lists.sh}
shift 3
[[ $# -gt 0 ]] || set -- titles paths_100k
queries=(n no not note notep noet ntpd "studio visual" "open file" $'\xE6\x96\x87\xE4\xBB\xB6' qqxzjw)
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*QueryEngine::execute_search*' \
    "$1" --threads 1 "$2" "$3" 3 "$4" 2>&1 | sed -n 's/.*Collected : //p'
}
printf '%-12s %-15s %12s %12s %8s\n' list query A B change
for list in "$@"; do
  kind=titles
  [[ $list == paths* ]] && kind=paths
  for q in "${queries[@]}"; do
    ia=$(count "$a" "$kind" "$lists/$list.txt" "$q")
    ib=$(count "$b" "$kind" "$lists/$list.txt" "$q")
    awk -v l="$list" -v q="$q" -v a="$ia" -v b="$ib" 'BEGIN { printf "%-12s %-15s %12d %12d %+7.1f%%\n", l, q, a, b, (b - a) * 100 / a }'
  done
done
