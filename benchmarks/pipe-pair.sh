#!/usr/bin/env bash
# The remote-call benchmark (PipeBench) of two builds (or more), run in turn RUNS times in one run:
# prints the median over the runs of each build's ratios that PipeBench prints at its end: "remote
# call / raw AF_UNIX round trip" and CPU per call at each size, and the concurrent clients' p99, p50,
# CPU per call and calls per second, each followed by every run's ratio in run order (a goal must
# hold in each); then the remote call's own p50, p90, p99, mean, calls per second and CPU per call,
# to compare the builds with each other.
# PipeBench runs each benchmark quiet and again beside 8 spinning processes on the same processors
# (its lines "busy (8 spinning): ..."); PIPE_BENCH_ARGS passes it more: --busy=0, --clients=1,8,32
# (8 by default), --load=20 (spinning processes through the whole run: a machine loaded by other
# work), --think=200 (each concurrent client sleeps 200 us after each call),
# --benchmark_filter=Concurrent. The goals are at most 2 for the quiet round trip at every size, and
# at most 5 for the 8 clients' p99, quiet and busy.
#   pipe-pair.sh BUILD [BASE_BUILD...]   build folders holding bin/PipeBench
#   RUNS   runs of each build (default 5)
set -euo pipefail
case "${1:-}" in
  ''|-h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
runs=${RUNS:-5}
case $runs in
  '' | *[!0-9]* | 0) echo "pipe-pair: RUNS must be a whole number above 0, not '$runs'" >&2; exit 2 ;;
esac
builds=("$@")
for build in "${builds[@]}"; do
  [ -x "$build/bin/PipeBench" ] || { echo "pipe-pair: $build/bin/PipeBench is not built" >&2; exit 2; }
done
# Processors 0 and 1 are kept for a CI timing run (scripts/ci-times): run on the others this
# process may use, or on all of them where there are no others.
allowed=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
cpus=$(echo "$allowed" | tr ',' '\n' | awk -F- '{ hi = ($2 == "") ? $1 : $2
  for (c = $1 + 0; c <= hi; ++c) if (c >= 2) printf "%s%d", (n++ ? "," : ""), c }')
cpus=${cpus:-$allowed}
echo "pipe-pair: on processors $cpus" >&2
root=$(mktemp -d "${TMPDIR:-/tmp}/lunetra-pipe.XXXXXX")
trap 'rm -rf "$root"' EXIT
for run in $(seq "$runs"); do
  for i in "${!builds[@]}"; do
    # "<what> = <ratio> ..." becomes "<build> <ratio> <what>".
    # shellcheck disable=SC2086
    # Its stderr is the benchmark library's chatter, shown only when the run fails.
    LUNETRA_ROOT="$root" taskset -c "$cpus" "${builds[$i]}/bin/PipeBench" --benchmark_color=false ${PIPE_BENCH_ARGS:-} 2>"$root/stderr" |
      awk -v b="$i" '/ = [0-9.]+/ { gsub(/\033\[[0-9;]*m/, ""); at = index($0, " = ");
        split(substr($0, at + 3), rest, " "); print b, rest[1], substr($0, 1, at - 1) }' >>"$root/ratios" ||
      { echo "pipe-pair: ${builds[$i]}/bin/PipeBench failed:" >&2; tail -n 5 "$root/stderr" >&2; exit 1; }
  done
done
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cut -d' ' -f3- "$root/ratios" | awk '!seen[$0]++' | while IFS= read -r what; do
  line="$what:"
  for i in "${!builds[@]}"; do
    values=$(awk -v b="$i" -v w="$what" '$1 == b { k = $0; sub(/^[^ ]+ [^ ]+ /, "", k); if (k == w) print $2 }' "$root/ratios")
    line="$line  ${builds[$i]} $(echo "$values" | median) [$(echo $values)]"
  done
  echo "$line"
done
