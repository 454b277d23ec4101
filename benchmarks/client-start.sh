#!/usr/bin/env bash
# The client's cold start: from the start of the process to its main window on screen and its tray
# icon's menu made (offscreen), with the service (application mode, emulated devices) and the device
# emulator running, in four columns side by side:
#   bare    a bare Qt Widgets program that shows one window and a tray icon with its menu
#   plain   a plain Qt program that builds the same first window and tray menu as the client
#           (PlainWindow, from a dump of the client's own window taken first, so that it follows the
#           skin; the script checks the copy against the client: class, name, visibility, font, text,
#           picture and style sheet of every widget)
#   libs    the same plain program with the libraries the client has loaded at that moment from its
#           own folder preloaded: loaded and initialised, never called
#   client  the client, with every plug-in a user's client loads
# They run in turn (after two warm-up runs each), and the script prints each one's median wall and
# CPU seconds and the medians of the pairs' ratios, to bare and to plain; the goal is client/plain
# <= 1.4 (CPU). The plain window's reading of its tree file is left out of its figures. A probe module preloaded into every program ends the process at that moment. Times
# come from the shell's own clock and the children's resource usage, so nothing else started per run
# is counted.
#   RUNS                timed runs of each (default 15)
#   LUNETRA_BENCH_BUILD a build folder used as it is (default: build-bench/, the bench preset, built first)
#   LUNETRA_BENCH_BASE  a second build folder whose client runs in the same pairs, for a before/after
#                       comparison; its figures and its ratio to this build's client are printed too
#   INSTRUCTIONS=1      count instructions instead (one run of each under callgrind): the totals, and
#                       the client's three phases: up to initialisation, initialisation (fonts, style
#                       sheet, script host, plug-ins), and from start to the first window. What comes
#                       before start is the least any first window can cost (with LUNETRA_BENCH_BASE,
#                       the base's client is counted too); beside them the dynamic linker's own share
#                       and the number of shared objects whose initialisers ran; and whether the
#                       client's window under callgrind (a run of its own) had the plain window's content
#   THREADS=1           instead of timing, read each thread's processor time at the probe's moment in
#                       RUNS runs of each column (untimed): per column the whole and its main thread,
#                       per thread of the client the median, and the pairs' ratios to plain of both
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-15}
case $runs in
  '' | *[!0-9]* | 0) echo "client-start: RUNS must be a whole number above 0, not '$runs'" >&2; exit 2 ;;
esac
if [ -n "${INSTRUCTIONS:-}" ] && [ -n "${THREADS:-}" ]; then
  echo "client-start: INSTRUCTIONS=1 and THREADS=1 are two modes; give one" >&2
  exit 2
fi
if [ -n "${LUNETRA_BENCH_BUILD:-}" ]; then
  build=$(cd "$LUNETRA_BENCH_BUILD" && pwd)
else
  build="$here/build-bench"
  [ -f "$build/build.ninja" ] || (cd "$here" && cmake --preset bench >/dev/null)
  cmake --build "$build" -j"${LUNETRA_JOBS:-4}" --target LunetraInternet Desk.UI.LNT LunetraInternetService \
    lunetra-service-host lunetra-reg ModemSdk ModemSdkDevices DeviceEmulator ClientStartProbe BareWindow PlainWindow \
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

# The plain same-content window: the client's window dumped at its first window, its resources
# compiled for the plain program, the copy dumped in turn and compared.
rcc=$(command -v rcc || echo /usr/lib/qt5/bin/rcc)
LUNETRA_WINDOW_DUMP="$root/tree" LD_PRELOAD="$probe" "$root/client/LunetraInternet" >/dev/null 2>&1
[ -f "$root/tree/tree.json" ] || { echo "client-start: the client wrote no window tree" >&2; exit 1; }
(cd "$root/tree" && "$rcc" -binary resources.qrc -o resources.rcc)
"$build/bin/PlainWindow" --prepare "$root/tree"
LUNETRA_WINDOW_DUMP="$root/plain-tree" LD_PRELOAD="$probe" "$build/bin/PlainWindow" "$root/tree" >/dev/null 2>&1
[ -f "$root/plain-tree/tree.json" ] || { echo "client-start: the plain window wrote no tree" >&2; exit 1; }
echo "plain window against the client's: $("$build/bin/PlainWindow" --compare "$root/tree/tree.json" \
  "$root/plain-tree/tree.json" | tail -n 1)"
"$build/bin/PlainWindow" --compare "$root/tree/tree.json" "$root/plain-tree/tree.json" >/dev/null || {
  "$build/bin/PlainWindow" --compare "$root/tree/tree.json" "$root/plain-tree/tree.json" | head -n 20 >&2; exit 1; }
# The client's libraries for the third column: those it had loaded from its own folder.
client_libraries=$(tr -d '\n ' <"$root/tree/tree.json" | grep -o '"libraries":\[[^]]*\]' | grep -o '"[^"]*"' | tr -d '"' |
  grep "^$root/client/" | grep -v '/LunetraInternet$' | paste -sd: -)
[ -n "$client_libraries" ] || { echo "client-start: the client's tree names no library of its own" >&2; exit 1; }

# Each program of a column: its preloads, and its command line (into the array cmd).
preload_of() { case $1 in libs) echo "$probe:$client_libraries" ;; *) echo "$probe" ;; esac; }
command_of() {
  case $1 in
    bare) cmd=("$build/bin/BareWindow") ;;
    plain | libs) cmd=("$build/bin/PlainWindow" "$root/tree") ;;
    client) cmd=("$root/client/LunetraInternet") ;;
    base) cmd=("$root/base/LunetraInternet") ;;
  esac
}
columns=(bare plain libs client)
[ -z "$base" ] || columns+=(base)

if [ -n "${INSTRUCTIONS:-}" ]; then
  command -v valgrind >/dev/null || { echo "client-start: INSTRUCTIONS=1 needs valgrind" >&2; exit 1; }
  # The instruction counts of one run of a column, a number per part callgrind dumped, in the order
  # they ran.
  counted() {
    local name=$1 out=$root/$1.cg i=1 skip=()
    shift
    # The plain window's reading of its tree is not counted.
    case $name in plain | libs) skip=(--toggle-collect='(anonymous namespace)::Read(*' --collect-atstart=yes) ;; esac
    command_of "$name"
    LD_PRELOAD="$(preload_of "$name")" valgrind --tool=callgrind --callgrind-out-file="$out" "${skip[@]}" "$@" \
      "${cmd[@]}" >/dev/null 2>&1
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
    command_of "$1"
    LD_DEBUG=files LD_PRELOAD="$(preload_of "$1")" "${cmd[@]}" 2>&1 >/dev/null | grep -c 'calling init:' || true
  }
  declare -A total
  for name in "${columns[@]}"; do
    case $name in
      client | base)
        read -r before init rest < <(counted "$name" --dump-before='Tovik::VozidApplication::initialize(*' \
          --dump-before='Tovik::VozidApplication::start(*')
        [ -n "$rest" ] || { echo "client-start: callgrind gave no phase counts for the $name" >&2; exit 1; }
        total[$name]=$((before + init + rest))
        phases=$(awk -v before="$before" -v init="$init" -v rest="$rest" -v bare="${total[bare]}" 'BEGIN {
          m = 1000000
          printf "up to initialisation %.1fM  initialisation %.1fM  start to first window %.1fM  before start %.2f x bare",
            before / m, init / m, rest / m, (before + init) / bare }') ;;
      *)
        read -r "total[$name]" < <(counted "$name")
        [ -n "${total[$name]}" ] || { echo "client-start: callgrind gave no count for $name" >&2; exit 1; }
        phases="" ;;
    esac
    awk -v name="$name" -v n="${total[$name]}" -v bare="${total[bare]}" -v plain="${total[plain]:-0}" \
      -v loader="$(loader "$name")" -v objects="$(initialised "$name")" -v phases="$phases" 'BEGIN {
      m = 1000000
      printf "instructions %-6s %6.1fM  %.2f x bare", name, n / m, n / bare
      if (plain > 0) printf "  %.2f x plain", n / plain
      printf "  dynamic linker %.1fM  %d objects initialised\n", loader / m, objects
      if (phases != "") printf "             %-6s %s\n", name, phases
    }'
    case $name in
      client | base)
        # Under callgrind the client is slow enough for the service's later reports to reach its
        # first window; a run of its own (not counted) tells whether the counted window was the
        # plain one's.
        command_of "$name"
        LUNETRA_WINDOW_DUMP="$root/$name-cg-tree" LD_PRELOAD="$probe" valgrind --tool=callgrind \
          --callgrind-out-file=/dev/null "${cmd[@]}" >/dev/null 2>&1 || true
        content="no window tree written"
        [ ! -f "$root/$name-cg-tree/tree.json" ] || content=$("$build/bin/PlainWindow" --compare \
          "$root/$name-cg-tree/tree.json" "$root/plain-tree/tree.json" | tail -n 1 || true)
        printf '             %-6s content under callgrind against the plain window: %s\n' "$name" "$content" ;;
    esac
  done
  exit 0
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
if [ -n "${THREADS:-}" ]; then
  # Each run appends its threads to its column's file, then the plain window's reading of its tree
  # (on its main thread) and a line "--".
  for _ in $(seq "$runs"); do
    for name in "${columns[@]}"; do
      command_of "$name"
      rm -f "$root/read-cpu"
      LUNETRA_THREAD_CPU="$root/$name.threads" LUNETRA_PLAIN_READ_CPU="$root/read-cpu" LD_PRELOAD="$(preload_of "$name")" \
        "${cmd[@]}" >/dev/null 2>&1
      { [ ! -s "$root/read-cpu" ] || echo "read $(awk '{ printf "%.0f", $1 * 1e9 }' "$root/read-cpu")"; echo "--"; } \
        >>"$root/$name.threads"
    done
  done
  for name in "${columns[@]}"; do
    [ -s "$root/$name.threads" ] || { echo "client-start: the $name wrote no thread times" >&2; exit 1; }
  done
  # Processor milliseconds: one line per run with its whole and its main thread, in the order run.
  runs_of() { awk '$1 == "--" { printf "%.3f %.3f\n", (all - read) / 1e6, (main - read) / 1e6; all = main = read = 0; next }
                   $1 == "read" { read = $2; next } { all += $2 } $1 == "main" { main = $2 }' "$root/$1.threads"; }
  printf '%-7s %12s %12s   (processor ms, medians of %s runs)\n' "" whole "main thread" "$runs"
  for name in "${columns[@]}"; do
    printf '%-7s %12s %12s\n' "$name" "$(runs_of "$name" | cut -d' ' -f1 | median)" \
      "$(runs_of "$name" | cut -d' ' -f2 | median)"
  done
  for name in "${columns[@]}"; do
    case $name in client | base) ;; *) continue ;; esac
    echo "$name threads by name (median ms of the runs with one; runs with one):"
    # Threads of one name in one run count as one.
    awk '$1 == "--" { for (t in ms) print t, ms[t]; delete ms; next } $1 != "read" { ms[$1] += $2 / 1e6 }' \
      "$root/$name.threads" >"$root/$name.by-name"
    for thread in $(cut -d' ' -f1 "$root/$name.by-name" | sort -u); do
      awk -v t="$thread" '$1 == t { print $2 }' "$root/$name.by-name" >"$root/$name.one"
      printf '  %-20s %8.3f  %d/%d\n' "$thread" "$(median <"$root/$name.one")" "$(wc -l <"$root/$name.one")" "$runs"
    done
    printf '%-26s whole %s  main thread %s\n' "$name/plain, median of pairs" \
      "$(paste -d' ' <(runs_of "$name") <(runs_of plain) | awk '{ print $1 / $3 }' | median)" \
      "$(paste -d' ' <(runs_of "$name") <(runs_of plain) | awk '{ print $2 / $4 }' | median)"
  done
  exit 0
fi

# One timed run of a column: wall seconds and CPU seconds of the program alone; the plain window's
# reading of its tree, which no client does, is taken off both.
timed() {
  local TIMEFORMAT='%3R %3U %3S' preload read=0 times
  preload=$(preload_of "$1")
  command_of "$1"
  rm -f "$root/read-cpu"
  times=$({ time LUNETRA_PLAIN_READ_CPU="$root/read-cpu" LD_PRELOAD="$preload" "${cmd[@]}" >/dev/null 2>&1; } 2>&1)
  [ ! -s "$root/read-cpu" ] || read=$(cat "$root/read-cpu")
  echo "$times" | awk -v read="$read" '{ printf "%.4f %.4f\n", $1 - read, $2 + $3 - read }'
}
for _ in 1 2; do
  for name in "${columns[@]}"; do timed "$name" >/dev/null; done
done
samples="$root/samples"
for _ in $(seq "$runs"); do
  line=""
  for name in "${columns[@]}"; do line="$line $(timed "$name")"; done
  echo "$line" >>"$samples"
done
# A column's fields in a sample line: wall, then CPU.
field() { for i in "${!columns[@]}"; do [ "${columns[$i]}" != "$1" ] || echo $((2 * i + 1)); done; }
for name in "${columns[@]}"; do
  at=$(field "$name")
  printf '%-7s wall %s s  cpu %s s\n' "$name" \
    "$(cut -d' ' -f"$((at + 1))" "$samples" | median)" "$(cut -d' ' -f"$((at + 2))" "$samples" | median)"
done
# The median over the pairs of one column's figure to another's (wall, or CPU with cpu).
ratio() {
  local a b
  a=$(field "$1") b=$(field "$2")
  [ "${3:-}" != cpu ] || { a=$((a + 1)) b=$((b + 1)); }
  awk -v a="$a" -v b="$b" '{ print ($b > 0) ? $a / $b : 0 }' "$samples" | median
}
printf '\n%-26s' "medians of $runs pairs"
for name in "${columns[@]}"; do printf '%10s' "$name"; done
echo
for against in bare plain; do
  for kind in cpu wall; do
    printf '%-26s' "$kind, ratio to $against"
    for name in "${columns[@]}"; do printf '%10.2f' "$(ratio "$name" "$against" "$kind")"; done
    echo
  done
done
echo "goal: client/plain cpu <= 1.4"
if [ -n "$base" ]; then
  printf 'ratio   client/base wall %s  cpu %s\n' "$(ratio client base)" "$(ratio client base cpu)"
fi
