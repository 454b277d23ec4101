#!/usr/bin/env bash
# The client's cold start: from the start of the process to its main window on screen and its tray
# icon's menu made (offscreen), with the service (application mode, emulated devices) and the device
# emulator running, side by side with a bare Qt Widgets program that shows one window. The two run
# in turn (after two warm-up runs each), and the script prints each one's median wall and CPU
# seconds and peak memory, and the median of the pairs' ratios client/bare; the goal is <= 1.5.
# The client runs with a probe in place of one plug-in that ends the process at that moment.
#   RUNS                timed runs of each (default 15)
#   LUNETRA_BENCH_BUILD a build folder used as it is (default: build-bench/, the bench preset, built first)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-15}
if [ -n "${LUNETRA_BENCH_BUILD:-}" ]; then
  build=$(cd "$LUNETRA_BENCH_BUILD" && pwd)
else
  build="$here/build-bench"
  [ -f "$build/build.ninja" ] || (cd "$here" && cmake --preset bench >/dev/null)
  cmake --build "$build" -j"${LUNETRA_JOBS:-4}" --target LunetraInternet Desk.UI.LNT LunetraInternetService \
    lunetra-service-host lunetra-reg ModemSdk ModemSdkDevices DeviceEmulator ClientStartProbe BareWindow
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

reg() { "$build/bin/lunetra-reg" set machine 'Software\Lunetra\Lunetra Internet' "$@" >/dev/null; }
reg EmulationEnabled dword 1
# On while the service starts, so that its log tells when it is ready; off for the client's runs.
reg LogEnabled dword 1
mkdir -p "$root/install"
"$build/bin/lunetra-reg" set machine 'Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovik Lunetra Internet' \
  InstallLocation sz "$root/install/" >/dev/null
for file in LunetraInternetService LunetraInternetService.version; do
  ln -s "$build/bin/$file" "$root/install/$file"
done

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

# The client from a program folder of its own, with the probe as its summary plug-in.
program="$root/client"
mkdir -p "$program"
cp "$build/bin/LunetraInternet" "$program/"
for file in "$build"/bin/*.so; do
  case "$(basename "$file")" in
    Desk.*.Impl.so|ClientStartProbe.so) ;;
    *) ln -s "$file" "$program/$(basename "$file")" ;;
  esac
done
ln -s "$build"/bin/*.so.* "$program/" 2>/dev/null || true
ln -s "$build/bin/ClientStartProbe.so" "$program/Desk.Summary.Impl.so"
[ ! -d "$build/bin/DravoSeamless" ] || ln -s "$build/bin/DravoSeamless" "$program/DravoSeamless"

# One timed run: wall seconds, CPU seconds, peak KiB.
timed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -o "$root/time" -f '%U %S %M' "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v wall=$(((end - start) / 1000)) 'END { printf "%.4f %.3f %s\n", wall / 1e6, $1 + $2, $3 }' "$root/time"
}
for _ in 1 2; do
  timed "$program/LunetraInternet" >/dev/null
  timed "$build/bin/BareWindow" >/dev/null
done
samples="$root/samples"
for _ in $(seq "$runs"); do
  echo "$(timed "$program/LunetraInternet") $(timed "$build/bin/BareWindow")" >>"$samples"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for column in 1:client 4:bare; do
  at=${column%%:*}
  printf '%-7s wall %s s  cpu %s s  peak %s KiB\n' "${column#*:}" \
    "$(cut -d' ' -f"$at" "$samples" | median)" "$(cut -d' ' -f"$((at + 1))" "$samples" | median)" \
    "$(cut -d' ' -f"$((at + 2))" "$samples" | median)"
done
printf 'ratio   wall %s  cpu %s  (median of %s pairs)\n' \
  "$(awk '{ print $1 / $4 }' "$samples" | median)" "$(awk '{ print ($5 > 0) ? $2 / $5 : 0 }' "$samples" | median)" "$runs"
