#!/bin/bash
# Asks NetworkManager itself and the stand-in the same settings calls
# (compare_with_the_daemon.py) and shows where their answers differ; exits 1 when they do.
#   compare-with-the-daemon.sh [WORK]           the daemon and the stand-in
#   compare-with-the-daemon.sh --record [WORK]  also keeps the daemon's answers in daemon-answers.txt
#   compare-with-the-daemon.sh --recorded [WORK] the stand-in against daemon-answers.txt, without
#                                               the daemon (as CI runs it); exits 77 where the
#                                               stand-in cannot run
#
# The daemon runs as root, settings only: a network namespace of its own (no devices), a private
# mount namespace with tmpfs over its state and connection folders (the machine's own connections
# are neither read nor written), a private system bus, the keyfile plug-in and no polkit.
# Needs network-manager, dbus, util-linux (unshare), python3-dbus, python3-dbusmock,
# python3-gi and gir1.2-nm-1.0. Answers are left in the work folder (default: a new one in /tmp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=both
case "${1:-}" in
  --record) mode=record; shift ;;
  --recorded) mode=recorded; shift ;;
esac
recording="$here/daemon-answers.txt"
work=${1:-$(mktemp -d /tmp/nm-compare.XXXXXX)}
mkdir -p "$work"
python=/usr/bin/python3

bus_config() {
  cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
}

wait_for_name() {
  for _ in $(seq 100); do
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$1" $python -c "
import dbus, sys
sys.exit(0 if dbus.SystemBus().name_has_owner('org.freedesktop.NetworkManager') else 1)" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "NetworkManager did not appear on $1" >&2
  return 1
}

sides="daemon standin"
if [ "$mode" = recorded ]; then
  sides=standin
  for needed in dbus-daemon; do
    command -v $needed >/dev/null || { echo "skipped: $needed is not installed"; exit 77; }
  done
  $python -c "import dbus, dbusmock, gi; gi.require_version('NM', '1.0')" 2>/dev/null \
    || { echo "skipped: python3-dbus, python3-dbusmock or gir1.2-nm-1.0 is not installed"; exit 77; }
fi

# --- the daemon ---
if [ "$mode" != recorded ]; then
bus_config "$work/daemon.bus" >"$work/daemon-bus.conf"
cat >"$work/NetworkManager.conf" <<CONF
[main]
plugins=keyfile
auth-polkit=false
CONF
cat >"$work/daemon.sh" <<SCRIPT
set -e
for d in /run/NetworkManager /var/lib/NetworkManager /etc/NetworkManager/system-connections; do
  mkdir -p \$d; mount -t tmpfs none \$d
done
dbus-daemon --config-file="$work/daemon-bus.conf" --fork --print-pid >"$work/daemon-bus.pid"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path="$work/daemon.bus"
NetworkManager --no-daemon --config="$work/NetworkManager.conf" >"$work/daemon.log" 2>&1 &
echo \$! >"$work/daemon.pid"
# Lives as long as the namespaces are needed; restarts the daemon when asked, as a machine's
# service manager does (its connection files stay).
while [ ! -e "$work/done" ]; do
  if [ -e "$work/restart" ]; then
    kill \$(cat "$work/daemon.pid"); wait \$(cat "$work/daemon.pid") || true
    NetworkManager --no-daemon --config="$work/NetworkManager.conf" >>"$work/daemon.log" 2>&1 &
    echo \$! >"$work/daemon.pid"
    rm "$work/restart"
  fi
  sleep 0.2
done
kill \$(cat "$work/daemon.pid") \$(cat "$work/daemon-bus.pid") 2>/dev/null || true
SCRIPT
rm -f "$work/done" "$work/restart" "$work/daemon.bus" "$work/standin.bus"
unshare --mount --net --propagation private bash "$work/daemon.sh" &
namespaces=$!
fi

# --- the stand-in ---
bus_config "$work/standin.bus" >"$work/standin-bus.conf"
dbus-daemon --config-file="$work/standin-bus.conf" --fork --print-pid >"$work/standin-bus.pid"
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/standin.bus" \
  $python -m dbusmock --template "$here/networkmanager_validating.py" >"$work/standin.log" 2>&1 &
standin=$!

cleanup() {
  touch "$work/done"
  kill "$standin" "$(cat "$work/standin-bus.pid")" 2>/dev/null || true
  [ -z "${namespaces:-}" ] || wait "$namespaces" 2>/dev/null || true
}
trap cleanup EXIT

[ "$mode" = recorded ] || wait_for_name "$work/daemon.bus"
wait_for_name "$work/standin.bus"
owner() {
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$1" $python -c "
import dbus
print(dbus.SystemBus().get_name_owner('org.freedesktop.NetworkManager'))" 2>/dev/null || true
}

# The daemon restarts (the stand-in by its Restart method): which connection each old path names.
restart() {
  if [ "$1" = daemon ]; then
    local before; before=$(owner "$work/daemon.bus")
    touch "$work/restart"
    for _ in $(seq 150); do
      now=$(owner "$work/daemon.bus")
      [ -n "$now" ] && [ "$now" != "$before" ] && return 0
      sleep 0.2
    done
    echo "NetworkManager did not come back" >&2
    return 1
  fi
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/standin.bus" $python -c "
import dbus
dbus.Interface(dbus.SystemBus().get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager'),
               'org.freedesktop.DBus.Mock').Restart()"
}

for side in $sides; do
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/$side.bus"
  {
    $python "$here/compare_with_the_daemon.py"
    $python "$here/compare_with_the_daemon.py" restart_before "$work/$side.paths"
    # Restarted twice: which connection each path names after the first, and after the second.
    restart $side
    # The daemon takes a moment to load its connections after it has taken its name.
    [ $side = standin ] || sleep 2
    $python "$here/compare_with_the_daemon.py" restart_after "$work/$side.paths" "$work/$side.paths2"
    restart $side
    [ $side = standin ] || sleep 2
    $python "$here/compare_with_the_daemon.py" restart_after "$work/$side.paths2"
  } >"$work/$side.txt" 2>&1
done
unset DBUS_SYSTEM_BUS_ADDRESS
if [ "$mode" = recorded ]; then
  echo "the stand-in's answers in $work/standin.txt; the daemon's as recorded in $recording"
  cp "$recording" "$work/daemon.txt"
else
  echo "NetworkManager $(NetworkManager --version); answers in $work (daemon.txt, standin.txt)"
  if [ "$mode" = record ]; then
    { echo "# NetworkManager $(NetworkManager --version)'s answers to compare_with_the_daemon.py, made by"
      echo "# compare-with-the-daemon.sh --record; the stand-in's are compared with them in CI."
      cat "$work/daemon.txt"; } >"$recording"
  fi
fi
if diff <(grep -v '^#' "$work/daemon.txt") "$work/standin.txt"; then
  echo "the same answers: $(wc -l <"$work/standin.txt") lines"
else
  exit 1
fi
