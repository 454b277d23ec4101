#!/usr/bin/env bash
# Memory of the service while other local users hold many connections to its client pipe: USERS
# accounts (uids 60001 on) with CONNECTIONS connections each make their handshake and then either
# send requests and read nothing of the answers (MODE=unread), or send and read nothing at all, so
# that only what the service pushes on its own piles up for them (MODE=silent). The service runs as
# root in application mode beside the device emulator. Its resident size (VmRSS) is read WARMUP
# seconds after its start, every 5 seconds over the HOLD seconds the connections are held (the
# highest reading is reported), at the end of them, and AFTER seconds after the connections closed.
# FLOODS floods are made one after the other on the same service, each measured so; with REOPEN=1
# a connection the service closes is made again at once (the count of those is reported).
# The goals: all other users together hold at most 64 MB of queued frames, and the service is back
# within 16 MB of its start after each flood. Needs root.
#   others-queue.sh [BUILD...]  build folders with the programs (default: build-bench/, the bench
#                               preset, built first); each is measured in turn
#   MODE         unread or silent (default unread)
#   USERS        accounts (default 6)
#   CONNECTIONS  connections of each account (default 32)
#   HOLD         seconds the connections are held (default 60)
#   WARMUP       seconds from the service's start to the first reading (default 10)
#   AFTER        seconds from the close to the last reading (default 10)
#   FLOODS       floods made one after the other on one service (default 1)
#   REOPEN       1: a connection the service closes is made again (default 0)
set -euo pipefail

case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
[ "$(id -u)" = 0 ] || { echo "others-queue: needs root, to connect as other users" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${MODE:-unread}
users=${USERS:-6}
connections=${CONNECTIONS:-32}
hold=${HOLD:-60}
warmup=${WARMUP:-10}
after=${AFTER:-10}
floods_wanted=${FLOODS:-1}
reopen=${REOPEN:-0}
case "$mode" in unread|silent) ;; *) echo "others-queue: MODE is unread or silent" >&2; exit 2 ;; esac
case "$reopen" in 0|1) ;; *) echo "others-queue: REOPEN is 0 or 1" >&2; exit 2 ;; esac
for value in "$users" "$connections" "$hold" "$warmup" "$after" "$floods_wanted"; do
  [[ "$value" =~ ^[0-9]+$ ]] && [ "$value" -gt 0 ] ||
    { echo "others-queue: USERS, CONNECTIONS, HOLD, WARMUP, AFTER and FLOODS are whole numbers above 0" >&2; exit 2; }
done

. "$here/benchmarks/helpers/product-root.sh"
bench_builds others-queue QueueFlood "$@"
# The connections come from this checkout's helper, whichever service is measured.
flood="${FLOOD:-$here/build-bench/bin/QueueFlood}"
[ -x "$flood" ] || { echo "others-queue: no $flood (build the bench preset's QueueFlood)" >&2; exit 2; }


pids=()
root=""
trap bench_finish EXIT

# One run: prints a line "<flood> <start> <peak> <end of hold> <after close> <reopened>" (in MB)
# for each flood.
measure() {
  local build=$1
  trap bench_finish EXIT
  local service
  bench_service others-queue "$build" lunetra-queue "$warmup"
  local start peak now round
  start=$(rss_mb "$service")
  local version
  version=$(cat "$build/bin/LunetraInternetService.version")
  local extra=()
  [ "$reopen" = 0 ] || extra=(reopen)
  for ((round = 1; round <= floods_wanted; ++round)); do
    local floods=()
    for ((user = 0; user < users; ++user)); do
      "$flood" "$mode" $((60001 + user)) "$connections" "$version" "${extra[@]}" >"$root/flood.$user" 2>&1 &
      floods+=($!)
      pids+=($!)
    done
    for ((user = 0; user < users; ++user)); do
      local tries=0
      until grep -q '^ready' "$root/flood.$user"; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || { echo "others-queue: user $((60001 + user)) made no connections" >&2; exit 1; }
        sleep 0.1
      done
      grep -q "^ready $connections\$" "$root/flood.$user" ||
        echo "others-queue: user $((60001 + user)): $(head -c 300 "$root/flood.$user")" >&2
    done
    peak=$start
    local waited=0
    while [ "$waited" -lt "$hold" ]; do
      local step=$((hold - waited < 5 ? hold - waited : 5))
      sleep "$step"
      waited=$((waited + step))
      now=$(rss_mb "$service")
      peak=$(awk -v a="$peak" -v b="$now" 'BEGIN { print (b > a ? b : a) }')
    done
    local held
    held=$(rss_mb "$service")
    for pid in "${floods[@]}"; do
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
    local reopened=0 count
    for ((user = 0; user < users; ++user)); do
      count=$(awk '$1 == "reopened" { n = $2 } END { print n + 0 }' "$root/flood.$user")
      reopened=$((reopened + count))
    done
    sleep "$after"
    kill -0 "$service" 2>/dev/null || { echo "others-queue: the service ended under $build" >&2; exit 1; }
    echo "$round $start $peak $held $(rss_mb "$service") $reopened"
  done
  bench_finish
}

printf '%s, %s users x %s connections, %s flood(s) of %s s on one service%s (MB)\n' "$mode" "$users" \
  "$connections" "$floods_wanted" "$hold" "$([ "$reopen" = 0 ] || echo ', closed connections reopened')"
printf '%-40s %5s %8s %8s %8s %8s %8s %8s\n' build flood start peak held after growth reopened
for build in "${builds[@]}"; do
  while read -r round start peak held afterwards reopened; do
    growth=$(awk -v a="$afterwards" -v s="$start" 'BEGIN { printf "%+.1f", a - s }')
    printf '%-40s %5s %8s %8s %8s %8s %8s %8s\n' "$build" "$round" "$start" "$peak" "$held" "$afterwards" \
      "$growth" "$reopened"
  done < <(measure "$build")
done
