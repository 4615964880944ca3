#!/usr/bin/env bash
# Per-keystroke figures of two builds of engine_real_lists on the same real lists, run in pairs
# (A B A B ...) so that both see the same machine load. Prints, per list and query, the median
# over the pairs of each build's median and 95th percentile (ms).
# Usage: compare_builds.sh A_BINARY B_BINARY LIST_DIR CPUS [PAIRS [REPETITIONS]]
#   CPUS as taskset takes it: "3" for one core, "3-6" for four.
set -euo pipefail
a=${1:?first engine_real_lists}
b=${2:?second engine_real_lists}
lists=${3:?folder of real_lists.sh}
cpus=${4:?cpus for taskset}
pairs=${5:-3}
reps=${6:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for list in paths_100k titles words paths_1m; do
  kind=titles
  [[ $list == paths* ]] && kind=paths
  r=$reps
  [[ $list == paths_1m ]] && r=$(((reps + 1) / 2))
  for ((p = 0; p < pairs; p++)); do
    taskset -c "$cpus" "$a" "$kind" "$lists/$list.txt" "$r" >"$work/a.$p"
    taskset -c "$cpus" "$b" "$kind" "$lists/$list.txt" "$r" >"$work/b.$p"
  done
  head -1 "$work/b.0"
  # Query lines: name (possibly two words), results, p50, p95.
  awk -v pairs="$pairs" '
    FNR == 1 || /^query|^repetitions/ { next }
    {
      n = NF; p95 = $n; p50 = $(n - 1); res = $(n - 2); q = $1; for (i = 2; i <= n - 3; i++) q = q " " $i
      side = FILENAME ~ /\/a\.[0-9]+$/ ? "a" : "b"
      if (!(q in seen)) { seen[q] = 1; order[++count] = q }
      k = q SUBSEP side; c[k]++; m50[k, c[k]] = p50; m95[k, c[k]] = p95; results[q] = res
    }
    function med(arr, k, n,   i, j, t, v) {
      for (i = 1; i <= n; i++) v[i] = arr[k, i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return v[int((n + 1) / 2)]
    }
    END {
      printf "  %-15s %7s %9s %9s %9s %9s\n", "query", "results", "A_p50", "A_p95", "B_p50", "B_p95"
      for (i = 1; i <= count; i++) {
        q = order[i]; ka = q SUBSEP "a"; kb = q SUBSEP "b"
        printf "  %-15s %7s %9.2f %9.2f %9.2f %9.2f\n", q, results[q], med(m50, ka, c[ka]), med(m95, ka, c[ka]),
          med(m50, kb, c[kb]), med(m95, kb, c[kb])
      }
    }' "$work"/a.* "$work"/b.*
done
echo "pairs=$pairs repetitions=$reps (half for paths_1m) cpus=$cpus; A=$a B=$b"
