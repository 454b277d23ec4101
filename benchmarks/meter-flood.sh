#!/usr/bin/env bash
# Root's statistics store and the service's memory under floods of service-meter dismissals. The
# service runs as root in application mode beside the device emulator; root's connection enters the
# modem's PIN and connects (a dismissal is recorded only while connected), then another local user
# (uid 60001) sends COUNT NotifyUserDiscardsServiceMeter calls on one connection, and then root the
# same COUNT. The service's resident size (VmRSS) is read before the floods and after each, and the
# size of its RawStatistics.bin once it has stopped. The goals: the file under 1 MB and the service
# within 8 MB of its size before the floods. Needs root.
#   meter-flood.sh [BUILD...]  build folders with the programs (default: build-bench/, the bench
#                              preset, built first); each is measured in turn
#   COUNT   calls of each flood (default 200000)
#   WARMUP  seconds from the service's start to root's connection (default 10)
#   FLOOD   the connection helper (default: build-bench/bin/MeterFlood of this checkout)
set -euo pipefail

case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
[ "$(id -u)" = 0 ] || { echo "meter-flood: needs root, to connect as another user" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${COUNT:-200000}
warmup=${WARMUP:-10}
for value in "$count" "$warmup"; do
  [[ "$value" =~ ^[0-9]+$ ]] && [ "$value" -gt 0 ] || { echo "meter-flood: COUNT and WARMUP are whole numbers above 0" >&2; exit 2; }
done

. "$here/benchmarks/helpers/product-root.sh"
bench_builds meter-flood MeterFlood "$@"
flood="${FLOOD:-$here/build-bench/bin/MeterFlood}"
[ -x "$flood" ] || { echo "meter-flood: no $flood (build the bench preset's MeterFlood)" >&2; exit 2; }

# A sanitizer build otherwise holds freed memory back for a while (256 MB by default).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"

pids=()
root=""
trap bench_finish EXIT

# One run: prints "<start> <after the other user's> <after root's> <file KB> <other's s> <root's s>".
measure() {
  local build=$1
  trap bench_finish EXIT
  local service
  bench_service meter-flood "$build" lunetra-meter "$warmup"
  local version
  version=$(cat "$build/bin/LunetraInternetService.version")
  # The emulated modem's PIN.
  "$flood" 0 1 "$version" 6284 >"$root/connect.out" 2>&1 ||
    { echo "meter-flood: root's connection: $(head -c 300 "$root/connect.out")" >&2; exit 1; }
  local start other mine
  start=$(rss_mb "$service")
  "$flood" 60001 "$count" "$version" >"$root/other.out" 2>&1 ||
    { echo "meter-flood: the other user's flood: $(head -c 300 "$root/other.out")" >&2; exit 1; }
  other=$(rss_mb "$service")
  "$flood" 0 "$count" "$version" >"$root/root.out" 2>&1 ||
    { echo "meter-flood: root's flood: $(head -c 300 "$root/root.out")" >&2; exit 1; }
  mine=$(rss_mb "$service")
  kill -INT "$service"
  wait "$service" || true
  local file size
  file=$(find "$root" -name RawStatistics.bin | head -1)
  size=$([ -n "$file" ] && echo $(( $(stat -c %s "$file") / 1024 )) || echo none)
  echo "$start $other $mine $size $(awk '{ print $4 }' "$root/other.out") $(awk '{ print $4 }' "$root/root.out")"
  bench_finish
}

printf '%s calls of NotifyUserDiscardsServiceMeter each, while connected\n' "$count"
printf '%-40s %8s %8s %8s %10s %8s %8s\n' build 'start MB' 'other MB' 'root MB' 'file KB' 'other s' 'root s'
for build in "${builds[@]}"; do
  read -r start other mine size otherSeconds rootSeconds < <(measure "$build")
  printf '%-40s %8s %8s %8s %10s %8s %8s\n' "$build" "$start" "$other" "$mine" "$size" "$otherSeconds" "$rootSeconds"
done
