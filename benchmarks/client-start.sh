#!/usr/bin/env bash
# The client's cold start: from the start of the process to its main window on screen and its tray
# icon's menu made (offscreen), with the service (application mode, emulated devices) and the device
# emulator running, side by side with a bare Qt Widgets program that shows one window and a tray
# icon with its menu. The two run in turn (after two warm-up runs each), and the script prints each
# one's median wall and CPU seconds, and the median of the pairs' ratios client/bare; the goal is
# <= 2.5. The client loads every plug-in a user's client loads; a probe module preloaded into both
# programs ends the process at that moment. Times come from the shell's own clock and the children's
# resource usage, so nothing else started per run is counted.
#   RUNS                timed runs of each (default 15)
#   LUNETRA_BENCH_BUILD a build folder used as it is (default: build-bench/, the bench preset, built first)
#   LUNETRA_BENCH_BASE  a second build folder whose client runs in the same pairs, for a before/after
#                       comparison; its figures and its ratio to this build's client are printed too
#   INSTRUCTIONS=1      count instructions instead (one run of each under callgrind): the totals, and
#                       the client's three phases: up to initialisation, initialisation (fonts, style
#                       sheet, script host, plug-ins), and from start to the first window. What comes
#                       before start is the least any first window can cost (with LUNETRA_BENCH_BASE,
#                       the base's client is counted too); beside them the dynamic linker's own share
#                       and the number of shared objects whose initialisers ran
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-15}
if [ -n "${LUNETRA_BENCH_BUILD:-}" ]; then
  build=$(cd "$LUNETRA_BENCH_BUILD" && pwd)
else
  build="$here/build-bench"
  [ -f "$build/build.ninja" ] || (cd "$here" && cmake --preset bench >/dev/null)
  cmake --build "$build" -j"${LUNETRA_JOBS:-4}" --target LunetraInternet Desk.UI.LNT LunetraInternetService \
    lunetra-service-host lunetra-reg ModemSdk ModemSdkDevices DeviceEmulator ClientStartProbe BareWindow \
    Desk.Messages.Impl Desk.Update.Impl Desk.Summary.Impl
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/lunetra-client-start.XXXXXX")
export LUNETRA_ROOT="$root" QT_QPA_PLATFORM=offscreen
emulator_pid=""
service_pid=""
finish() {
  for pid in $service_pid $emulator_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  exec 3>&- 2>/dev/null || true
  rm -rf "$root"
}
trap finish EXIT

# Logging is on while the service starts, so that its log tells when it is ready; off for the
# client's runs.
. "$here/benchmarks/helpers/product-root.sh"
product_root "$build" "$root"
reg() { "$build/bin/lunetra-reg" set machine 'Software\Lunetra\Lunetra Internet' "$@" >/dev/null; }

mkfifo "$root/emulator.in"
exec 3<>"$root/emulator.in"
"$build/bin/DeviceEmulator" <&3 >"$root/emulator.log" 2>&1 &
emulator_pid=$!
"$build/bin/LunetraInternetService" /app >/dev/null 2>&1 &
service_pid=$!
for _ in $(seq 600); do
  ! grep -q 'ServiceStatisticsManager::Invoker_Start()' "$root/log/LunetraInternetService.log" 2>/dev/null || break
  sleep 0.1
done
reg LogEnabled dword 0

# Each client from a program folder of its own, with every plug-in of the build.
install_client() {
  local from=$1 program=$2
  mkdir -p "$program"
  cp "$from/bin/LunetraInternet" "$program/"
  for file in "$from"/bin/*.so; do
    case "$(basename "$file")" in
      ClientStartProbe.so) ;;
      *) ln -s "$file" "$program/$(basename "$file")" ;;
    esac
  done
  # Versioned names, if the build made any (an unmatched pattern would be linked as it stands).
  for file in "$from"/bin/*.so.*; do
    [ ! -e "$file" ] || ln -s "$file" "$program/$(basename "$file")"
  done
  [ ! -d "$from/bin/DravoSeamless" ] || ln -s "$from/bin/DravoSeamless" "$program/DravoSeamless"
  for plugin in Messages Update Summary; do
    [ -e "$program/Desk.$plugin.Impl.so" ] || { echo "client-start: $from has no Desk.$plugin.Impl.so" >&2; exit 1; }
  done
}
install_client "$build" "$root/client"
base=""
if [ -n "${LUNETRA_BENCH_BASE:-}" ]; then
  base=$(cd "$LUNETRA_BENCH_BASE" && pwd)
  install_client "$base" "$root/base"
fi
probe="$build/bin/ClientStartProbe.so"

if [ -n "${INSTRUCTIONS:-}" ]; then
  command -v valgrind >/dev/null || { echo "client-start: INSTRUCTIONS=1 needs valgrind" >&2; exit 1; }
  # The instruction counts of one run, a number per part callgrind dumped, in the order they ran.
  counted() {
    local out=$root/$1.cg i=1
    shift
    LD_PRELOAD="$probe" valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
    while [ -f "$out.$i" ]; do
      awk '/^summary:/ { printf "%s ", $2 }' "$out.$i"
      i=$((i + 1))
    done
    awk '/^summary:/ { print $2 }' "$out"
  }
  # The instructions run inside the dynamic linker itself in every part of a run counted above
  # (loading, relocating, binding, and the look-ups of names asked for at run time). Objects are
  # named once per file, by ob= or cob=; a cost line right after a calls= line is the callee's
  # inclusive cost, not the caller's own.
  loader() {
    awk '
      FNR == 1 { delete names }
      /^c?ob=/ { id = $0; sub(/^c?ob=/, "", id); name = id; sub(/^\([0-9]+\) ?/, "", name); sub(/ .*/, "", id)
                 if (name != "") names[id] = name
                 if ($0 ~ /^ob=/) current = names[id]
                 next }
      /^calls=/ { inclusive = 1; next }
      /^[0-9+*-]/ { if (inclusive) { inclusive = 0; next } if (current ~ /\/ld-linux[^\/]*$/) sum += $2 }
      END { print sum + 0 }
    ' "$root/$1.cg"*
  }
  # Shared objects whose initialisers ran, the program's own included.
  initialised() {
    LD_DEBUG=files LD_PRELOAD="$probe" "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true
  }
  read -r bare < <(counted bare "$build/bin/BareWindow")
  [ -n "$bare" ] || { echo "client-start: callgrind gave no count for the bare window" >&2; exit 1; }
  echo "instructions  bare window $(awk -v n="$bare" -v l="$(loader bare)" \
    'BEGIN { printf "%.1fM  dynamic linker %.1fM", n / 1000000, l / 1000000 }')  $(initialised "$build/bin/BareWindow") objects initialised"
  # The client of this build, and the base's when one is given, each in its three phases.
  clients=("client:$root/client/LunetraInternet")
  [ -z "$base" ] || clients+=("base:$root/base/LunetraInternet")
  for entry in "${clients[@]}"; do
    name=${entry%%:*}
    read -r before init rest < <(counted "$name" --dump-before='Tovik::VozidApplication::initialize(*' \
      --dump-before='Tovik::VozidApplication::start(*' "${entry#*:}")
    [ -n "$rest" ] || { echo "client-start: callgrind gave no phase counts for the $name" >&2; exit 1; }
    awk -v name="$name" -v bare="$bare" -v before="$before" -v init="$init" -v rest="$rest" \
      -v loader="$(loader "$name")" -v objects="$(initialised "${entry#*:}")" 'BEGIN {
      m = 1000000; total = before + init + rest
      printf "%-7s total %.1fM (%.2f x bare)  up to initialisation %.1fM  initialisation %.1fM  start to first window %.1fM  before start %.2f x bare\n",
        name, total / m, total / bare, before / m, init / m, rest / m, (before + init) / bare
      printf "%-7s dynamic linker %.1fM  %d objects initialised\n", name, loader / m, objects
    }'
  done
  exit 0
fi

# One timed run: wall seconds and CPU seconds of the program alone.
timed() {
  local TIMEFORMAT='%3R %3U %3S'
  { time LD_PRELOAD="$probe" "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}
programs=("$root/client/LunetraInternet" "$build/bin/BareWindow")
[ -z "$base" ] || programs+=("$root/base/LunetraInternet")
for _ in 1 2; do
  for program in "${programs[@]}"; do timed "$program" >/dev/null; done
done
samples="$root/samples"
for _ in $(seq "$runs"); do
  line=""
  for program in "${programs[@]}"; do line="$line $(timed "$program")"; done
  echo "$line" >>"$samples"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
names=(client bare base)
for i in "${!programs[@]}"; do
  at=$((2 * i + 1))
  printf '%-7s wall %s s  cpu %s s\n' "${names[$i]}" \
    "$(cut -d' ' -f"$((at + 1))" "$samples" | median)" "$(cut -d' ' -f"$((at + 2))" "$samples" | median)"
done
# awk's fields: 1-2 client, 3-4 bare, 5-6 base (wall, CPU).
ratio() { awk -v a="$1" -v b="$2" '{ print ($b > 0) ? $a / $b : 0 }' "$samples" | median; }
printf 'ratio   client/bare wall %s  cpu %s  (median of %s pairs)\n' "$(ratio 1 3)" "$(ratio 2 4)" "$runs"
if [ -n "$base" ]; then
  printf 'ratio   base/bare   wall %s  cpu %s\n' "$(ratio 5 3)" "$(ratio 6 4)"
  printf 'ratio   client/base wall %s  cpu %s\n' "$(ratio 1 5)" "$(ratio 2 6)"
fi
