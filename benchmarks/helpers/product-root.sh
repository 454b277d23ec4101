# Sourced by the benchmark scripts: a root for the whole product with no modem, as a user runs it.
# product_root BUILD ROOT: the service's settings (emulated devices on, logging on) and its install
# folder under ROOT, with the service program of BUILD.
product_root() {
  local build=$1 root=$2
  local reg="$build/bin/lunetra-reg"
  "$reg" set machine 'Software\Lunetra\Lunetra Internet' EmulationEnabled dword 1 >/dev/null
  "$reg" set machine 'Software\Lunetra\Lunetra Internet' LogEnabled dword 1 >/dev/null
  mkdir -p "$root/install"
  "$reg" set machine 'Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovik Lunetra Internet' \
    InstallLocation sz "$root/install/" >/dev/null
  for file in LunetraInternetService LunetraInternetService.version; do
    ln -s "$build/bin/$file" "$root/install/$file"
  done
}

# bench_builds NAME HELPER [BUILD...]: sets builds to the given build folders (each with a service
# program), or to this checkout's build-bench/ built first with the service's programs and HELPER.
bench_builds() {
  local name=$1 helper=$2 folder
  shift 2
  builds=()
  for folder in "$@"; do
    [ -x "$folder/bin/LunetraInternetService" ] || { echo "$name: $folder/bin has no service program" >&2; exit 2; }
    builds+=("$(cd "$folder" && pwd)")
  done
  if [ ${#builds[@]} -eq 0 ]; then
    local build="$here/build-bench"
    [ -f "$build/build.ninja" ] || (cd "$here" && cmake --preset bench >/dev/null)
    cmake --build "$build" -j"${LUNETRA_JOBS:-4}" --target LunetraInternetService lunetra-service-host lunetra-reg \
      ModemSdk ModemSdkDevices DeviceEmulator "$helper"
    builds=("$build")
  fi
}

# Ends the programs a measurement started (the caller's array pids) and removes its root (root).
bench_finish() {
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
  exec 3>&- 2>/dev/null || true
  [ -z "$root" ] || rm -rf "$root"
  root=""
}

rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# bench_service NAME BUILD PREFIX WARMUP: a fresh root (its path in root) with the device emulator
# on the FIFO emulator.in (held open on descriptor 3) and the service of BUILD in application mode,
# whose pid goes to service once it has run WARMUP seconds; the root is opened to other users.
bench_service() {
  local name=$1 build=$2 prefix=$3 warmup=$4
  root=$(mktemp -d "${TMPDIR:-/tmp}/$prefix.XXXXXX")
  export LUNETRA_ROOT="$root"
  product_root "$build" "$root"
  mkfifo "$root/emulator.in"
  exec 3<>"$root/emulator.in"
  "$build/bin/DeviceEmulator" <&3 >"$root/emulator.log" 2>&1 &
  pids+=($!)
  "$build/bin/LunetraInternetService" /app >/dev/null 2>&1 &
  service=$!
  pids+=("$service")
  sleep "$warmup"
  kill -0 "$service" 2>/dev/null || { echo "$name: the service ended early under $build" >&2; exit 1; }
  # Other users reach the pipe through the root.
  chmod 0755 "$root"
}
