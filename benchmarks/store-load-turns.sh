#!/usr/bin/env bash
# The message store's load at start in two builds, in turn on one file: each load in a fresh
# process (MessageStoreLoadBench load), RUNS pairs, the pair's order swapped each time. Prints each
# build's median thread CPU of the load and heap per message, then the median of the pairs' ratios
# (BUILD over BASE_BUILD, CPU) and the heap difference per message.
#   store-load-turns.sh BUILD BASE_BUILD COUNT   build folders holding bin/MessageStoreLoadBench
#   RUNS   pairs (default 7)
#   KINDS  the store's messages: of the first KINDS of its five kinds, in turn (default 5; 2 is
#          sent and received SMS only)
set -euo pipefail
case "${1:-}" in
  ''|-h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -eq 3 ] || { echo "store-load-turns: BUILD BASE_BUILD COUNT" >&2; exit 2; }
build=$1 base=$2 count=$3
runs=${RUNS:-7}
kinds=${KINDS:-5}
case $runs in
  '' | *[!0-9]* | 0) echo "store-load-turns: RUNS must be a whole number above 0, not '$runs'" >&2; exit 2 ;;
esac
case $count in
  '' | *[!0-9]* | 0) echo "store-load-turns: COUNT must be a whole number above 0, not '$count'" >&2; exit 2 ;;
esac
for b in "$build" "$base"; do
  [ -x "$b/bin/MessageStoreLoadBench" ] || { echo "store-load-turns: $b/bin/MessageStoreLoadBench is not built" >&2; exit 2; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/lunetra-store-load.XXXXXX")
trap 'rm -rf "$root"' EXIT
file="$root/Messages.bin"
# Written by the base build: a file both read as it is.
"$base/bin/MessageStoreLoadBench" make "$file" "$count" "$kinds"
load() { # build label
  "$1/bin/MessageStoreLoadBench" load "$file" | sed "s/^/$2 /"
}
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then
    load "$base" base; load "$build" build
  else
    load "$build" build; load "$base" base
  fi
done >"$root/loads"
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { # label name
  awk -v l="$1" -v n="$2" '$1 == l { for (i = 2; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == n) print kv[2] } }' "$root/loads"
}
for label in base build; do
  echo "$label: cpu_ms $(field $label cpu_ms | median) [$(echo $(field $label cpu_ms))]" \
    "heap_bytes_per_message $(field $label heap_bytes_per_message | median)"
done
# Pair i is the i-th load of each build.
ratios=$(paste <(field build cpu_ms) <(field base cpu_ms) | awk '{ printf "%.3f\n", $1 / $2 }')
heap=$(paste <(field build heap_bytes_per_message) <(field base heap_bytes_per_message) | awk '{ print $1 - $2 }')
echo "build / base cpu: $(echo "$ratios" | median) [$(echo $ratios)]"
echo "build - base heap per message: $(echo "$heap" | median)"
