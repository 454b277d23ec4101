#!/usr/bin/env bash
# Idle CPU of the service and of the client, as a user runs them with no modem: the service in
# application mode with the emulated devices and the device emulator, the client on an offscreen
# display with its main window shown (the emulated modem waits for its PIN) or started minimized to
# the tray (on a private Xvfb with the trayer notification area, since the offscreen display has
# none and the client would show its window there; the run fails unless the icon sits in the
# notification area and no window of the client is mapped), or with its window shown over a connection (the service connects on its own: automatic
# connection on, the emulated modem without a SIM to unlock). From WARMUP seconds after the start,
# the CPU time each process uses over WINDOW seconds, read from /proc/<pid>/stat, as a percentage of
# one core. The goals: the service below 0.3 %, the client below 0.3 % with its window shown and
# below 0.1 % in the tray; the connected client's figure is reported.
# Each build folder given runs in turn, RUNS times, so that two builds (before and after a change)
# are measured side by side in one run; the medians per build and their ratios to the first build
# are printed.
#   idle-cpu.sh [BUILD...]  build folders with the programs (default: build-bench/, the bench preset,
#                           built first)
#   WARMUP   seconds before the window opens (default 15)
#   WINDOW   seconds measured (default 60)
#   RUNS     runs of each build and client state (default 3)
#   STATES   client states measured: "shown", "tray", "connected", or "none" for the service alone
#            (default "shown tray")
set -euo pipefail

case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
warmup=${WARMUP:-15}
window=${WINDOW:-60}
runs=${RUNS:-3}
states=${STATES:-shown tray}
builds=()
for folder in "$@"; do
  [ -x "$folder/bin/LunetraInternetService" ] || { echo "idle-cpu: $folder/bin has no service program" >&2; exit 2; }
  [ "$states" = none ] || [ -x "$folder/bin/LunetraInternet" ] ||
    { echo "idle-cpu: $folder/bin has no client program" >&2; exit 2; }
  builds+=("$(cd "$folder" && pwd)")
done
if [ ${#builds[@]} -eq 0 ]; then
  build="$here/build-bench"
  [ -f "$build/build.ninja" ] || (cd "$here" && cmake --preset bench >/dev/null)
  cmake --build "$build" -j"${LUNETRA_JOBS:-4}" --target LunetraInternet Desk.UI.LNT LunetraInternetService \
    lunetra-service-host lunetra-reg ModemSdk ModemSdkDevices DeviceEmulator Desk.Messages.Impl Desk.Update.Impl \
    Desk.Summary.Impl
  builds=("$build")
fi

. "$here/benchmarks/helpers/product-root.sh"
hz=$(getconf CLK_TCK)
# utime and stime are fields 14 and 15; the command name (field 2) may hold blanks, so count
# from the closing parenthesis.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

# The client's icon is embedded in trayer's panel, and none of its top-level windows is mapped.
in_tray() {
  local tree
  tree=$(xwininfo -root -tree 2>/dev/null) || return 1
  awk '/"panel": \("panel" "trayer"\)/ { panel = 1; next }
       panel && /^     0x/ { panel = 0 }
       panel && /"LunetraInternet": \("LunetraInternet"/ { found = 1 }
       END { exit !found }' <<<"$tree" || return 1
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"LunetraInternet"' || continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && return 1
  done
  return 0
}

pids=()
root=""
finish() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  pids=()
  exec 3>&- 4<&- 2>/dev/null || true
  [ -z "$root" ] || rm -rf "$root"
  root=""
}
trap finish EXIT

# One run: prints "<service %> <client %>".
measure() {
  local build=$1 state=$2
  # A command substitution's shell: its own clean-up.
  trap finish EXIT
  root=$(mktemp -d "${TMPDIR:-/tmp}/lunetra-idle.XXXXXX")
  export LUNETRA_ROOT="$root" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$root/client-runtime"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  product_root "$build" "$root"
  local scenario=()
  if [ "$state" = connected ]; then
    "$build/bin/lunetra-reg" set machine 'Software\Lunetra\Lunetra Internet' AutoConnect dword 1 >/dev/null
    echo 'set Supports3gpp false' >"$root/connected.scenario"
    scenario=(--scenario "$root/connected.scenario")
  fi
  mkfifo "$root/emulator.in"
  exec 3<>"$root/emulator.in"
  "$build/bin/DeviceEmulator" "${scenario[@]}" <&3 >"$root/emulator.log" 2>&1 &
  pids+=($!)
  "$build/bin/LunetraInternetService" /app >/dev/null 2>&1 &
  local service=$!
  pids+=("$service")
  # Without a client the service's own figure is measured against itself in the client's column.
  local client=$service
  if [ "$state" = tray ]; then
    exec 4< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 800x600x24 2>/dev/null)
    local display=""
    read -r -t 20 display <&4 || { echo "idle-cpu: Xvfb did not start" >&2; exit 1; }
    pids+=($!)
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    trayer --edge bottom >/dev/null 2>&1 &
    pids+=($!)
    local tries=0
    until xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")'; do
      tries=$((tries + 1))
      [ "$tries" -lt 200 ] || { echo "idle-cpu: trayer did not open its panel" >&2; exit 1; }
      sleep 0.1
    done
  fi
  if [ "$state" != none ]; then
    local arguments=()
    [ "$state" = shown ] || arguments=(/minimized)
    "$build/bin/LunetraInternet" "${arguments[@]}" >/dev/null 2>&1 &
    client=$!
    pids+=("$client")
  fi
  sleep "$warmup"
  kill -0 "$service" 2>/dev/null && kill -0 "$client" 2>/dev/null ||
    { echo "idle-cpu: the service or the client ended early under $build" >&2; exit 1; }
  [ "$state" != tray ] || in_tray ||
    { echo "idle-cpu: the client is not in the notification area under $build" >&2; exit 1; }
  local service_start client_start
  service_start=$(cpu_ticks "$service")
  client_start=$(cpu_ticks "$client")
  sleep "$window"
  local service_ticks=$(($(cpu_ticks "$service") - service_start))
  local client_ticks=$(($(cpu_ticks "$client") - client_start))
  if [ "$state" = connected ] && [ "$(grep '^<< SetMainState ' "$root/emulator.log" | tail -n 1)" != '<< SetMainState Connected' ]; then
    echo "idle-cpu: the modem was not connected at the end under $build" >&2
    exit 1
  fi
  finish
  awk -v s="$service_ticks" -v c="$client_ticks" -v hz="$hz" -v w="$window" \
    'BEGIN { printf "%.3f %.3f\n", 100 * s / hz / w, 100 * c / hz / w }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "idle CPU in % of one core, medians of $runs runs of ${window} s from ${warmup} s after the start"
for state in $states; do
  samples=$(mktemp)
  for _ in $(seq "$runs"); do
    line=""
    for build in "${builds[@]}"; do line="$line $(measure "$build" "$state")"; done
    echo "$line" >>"$samples"
  done
  for i in "${!builds[@]}"; do
    service=$(awk -v f=$((2 * i + 1)) '{ print $f }' "$samples" | median)
    client=$(awk -v f=$((2 * i + 2)) '{ print $f }' "$samples" | median)
    ratios=""
    if [ "$i" -gt 0 ]; then
      first_service=$(awk '{ print $1 }' "$samples" | median)
      first_client=$(awk '{ print $2 }' "$samples" | median)
      ratios=$(awk -v a="$service" -v b="$first_service" -v c="$client" -v d="$first_client" \
        'BEGIN { printf "  (to the first: service %s, client %s)", (b > 0) ? sprintf("%.2f", a / b) : "-", (d > 0) ? sprintf("%.2f", c / d) : "-" }')
    fi
    printf 'client %-5s service %6s %%  client %6s %%  %s%s\n' "$state" "$service" "$client" "${builds[$i]}" "$ratios"
  done
  rm -f "$samples"
done
