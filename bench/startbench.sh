#!/usr/bin/env bash
# Runs orvalo_start_bench on a desktop of its own, like the one the tests
# use: Xvfb, the openbox window manager, a tray host (trayer) and a private
# PulseAudio server, all stopped at the end.
#   bench/startbench.sh [RUNS] [PROGRAM]
#   bench/startbench.sh --run COMMAND...   runs COMMAND on that desktop instead
#                                          (to trace or profile one start)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
TMP=$(mktemp -d /tmp/orvalo-startbench.XXXXXX)
PIDS=()
finish() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap finish EXIT
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -ac >"$TMP/xvfb.log" 2>&1 &
PIDS+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$TMP/openbox.log" 2>&1 &
PIDS+=($!)
trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 >"$TMP/trayer.log" 2>&1 &
PIDS+=($!)
export XDG_RUNTIME_DIR="$TMP/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A session bus, as every desktop has: without one, each Qt program's first
# D-Bus use (the accessibility bridge, the tray) forks to look for one.
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$TMP/dbus.log" 2>&1 &
PIDS+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=orvalo_bench" \
  --load="module-always-sink" >"$TMP/pulse.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1 # the window manager and the tray host settle
if [ "${1:-}" = --run ]; then
  shift
  "$@"
else
  build/bench/orvalo_start_bench "$@"
fi
