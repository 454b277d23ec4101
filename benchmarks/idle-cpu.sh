#!/usr/bin/env bash
# Idle CPU of the service as scripts/run starts it (application mode, emulated devices, no modem):
# the CPU time the service process uses from WARMUP seconds after its start over WINDOW seconds,
# read from /proc/<pid>/stat, as a percentage of one core. The goal is below 0.5 %.
#   WARMUP   seconds before the window opens (default 15)
#   WINDOW   seconds measured (default 60)
# Prints one line: "idle CPU: <percent> % of one core over <window> s (<ticks> ticks)".
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
warmup=${WARMUP:-15}
window=${WINDOW:-60}
root=$(mktemp -d "${TMPDIR:-/tmp}/lunetra-idle.XXXXXX")
out="$root.run.log"

LUNETRA_ROOT="$root" bash "$here/scripts/run" >"$out" 2>&1 &
run_pid=$!
finish() {
  kill -TERM "$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
}
trap finish EXIT

# The service is the run script's child of that name; the build before it may take a while.
service_pid=""
for _ in $(seq 6000); do
  for child in $(pgrep -P "$run_pid" || true); do
    if [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$here/build-run/bin/LunetraInternetService" ]; then
      service_pid=$child
    fi
  done
  [ -n "$service_pid" ] && break
  kill -0 "$run_pid" 2>/dev/null || { echo "idle-cpu: scripts/run ended early; see $out" >&2; exit 1; }
  sleep 0.1
done
[ -n "$service_pid" ] || { echo "idle-cpu: the service did not start; see $out" >&2; exit 1; }

# utime and stime are fields 14 and 15; the command name (field 2) may hold blanks, so count
# from the closing parenthesis.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

sleep "$warmup"
kill -0 "$service_pid" 2>/dev/null || { echo "idle-cpu: the service ended; see $out" >&2; exit 1; }
start=$(cpu_ticks "$service_pid")
sleep "$window"
end=$(cpu_ticks "$service_pid")
hz=$(getconf CLK_TCK)
ticks=$((end - start))
awk -v t="$ticks" -v hz="$hz" -v w="$window" \
  'BEGIN { printf "idle CPU: %.2f %% of one core over %d s (%d ticks)\n", 100 * t / hz / w, w, t }'
