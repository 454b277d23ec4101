#!/usr/bin/env bash
# The remote-call benchmark (PipeBench) of two builds, run in turn RUNS times in one run: prints, for
# each size, the median over the runs of each build's ratio "remote call / raw AF_UNIX round trip",
# which PipeBench prints at its end. The goal is at most 2 at every size.
#   pipe-pair.sh BUILD [BASE_BUILD]   build folders holding bin/PipeBench
#   RUNS   runs of each build (default 5)
set -euo pipefail
case "${1:-}" in
  ''|-h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
runs=${RUNS:-5}
builds=("$@")
for build in "${builds[@]}"; do
  [ -x "$build/bin/PipeBench" ] || { echo "pipe-pair: $build/bin/PipeBench is not built" >&2; exit 2; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/lunetra-pipe.XXXXXX")
trap 'rm -rf "$root"' EXIT
for run in $(seq "$runs"); do
  for i in "${!builds[@]}"; do
    LUNETRA_ROOT="$root" "${builds[$i]}/bin/PipeBench" --benchmark_color=false 2>/dev/null |
      awk -v b="$i" '/ bytes: median RemoteInvoker round trip/ { gsub(/\033\[[0-9;]*m/, ""); print b, $1, $NF }' >>"$root/ratios"
  done
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for size in $(awk '{ print $2 }' "$root/ratios" | sort -nu); do
  line="$size bytes:"
  for i in "${!builds[@]}"; do
    line="$line  ${builds[$i]} $(awk -v b="$i" -v s="$size" '$1 == b && $2 == s { print $3 }' "$root/ratios" | median)"
  done
  echo "$line"
done
