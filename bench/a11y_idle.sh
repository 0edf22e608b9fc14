#!/bin/bash
# The accessibility layer's cost on Linux: time to the first drawn frame and CPU while the
# window waits for input, (1) without any session bus, (2) with a session bus that offers no
# accessibility bus, (3) with the accessibility bus and no reader, and (4) with a reader
# connected that has read the whole tree and listens to every event. Runs under its own Xvfb
# in a private network namespace, like the GUI tests.
#
# Usage: bench/a11y_idle.sh BUILD_DIR [SECONDS]
set -u
BUILD=$(cd "$1" && pwd); SECS=${2:-10}
EXE=$BUILD/zel-tool-iperf
WAIT_DRAWN=$BUILD/tests/zel_gui_wait_drawn
TITLE="ZEL-Tool.iperf 1.8.6"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/gui/lib.sh"
gui_isolate "$0" "$@"

WORK=$(mktemp -d); APP=""; OTHER=()
trap '[ -n "$APP" ] && kill -9 $APP 2>/dev/null; for p in "${OTHER[@]}"; do kill $p 2>/dev/null; done; [ -n "${XVFB_PID:-}" ] && kill $XVFB_PID; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
gui_start_xvfb "$WORK" || exit 1
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK" XDG_RUNTIME_DIR="$WORK/run" ZEL_IPERF_TARGETS=127.0.0.1:9
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset ZEL_IPERF_CLI DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE

HZ=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' /proc/$1/stat; }
pct() { awk -v a="$1" -v b="$2" -v s="$SECS" -v hz="$HZ" 'BEGIN{printf "%.2f", 100*(b-a)/hz/s}'; }
# After 3 s of settling (fonts, the first frames, the bus handshakes), SECS seconds of idling.
sample() { local a b; sleep 3; a=$(cpu "$1"); sleep "$SECS"; b=$(cpu "$1"); pct "$a" "$b"; }
start_app() {  # sets APP; $WORK/ms gets the milliseconds to the first frame
  "$WAIT_DRAWN" "$TITLE" 112 400 >"$WORK/ms" & local waiter=$!
  "$EXE" >"$WORK/app.log" 2>&1 & APP=$!
  wait $waiter
}
stop_app() { kill -9 "$APP" 2>/dev/null; wait "$APP" 2>/dev/null; APP=""; }

start_app; echo "no session bus:            first frame $(cat "$WORK/ms") ms, idle CPU $(sample $APP) %"; stop_app

cat >"$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$WORK</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$WORK/bus.conf" --print-address=3 --nofork 3>"$WORK/bus.addr" 2>/dev/null &
OTHER+=($!)
poll 100 test -s "$WORK/bus.addr"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus.addr") start_app
echo "bus without a11y service:  first frame $(cat "$WORK/ms") ms, idle CPU $(sample $APP) %"; stop_app

# The rest inside one session with the accessibility bus (started on demand, as on a desktop).
export -f start_app stop_app sample cpu pct poll
export WAIT_DRAWN TITLE EXE WORK SECS HZ
dbus-run-session -- bash -c '
  # Start the accessibility bus before the program, so its start is not what is timed.
  /usr/bin/python3 -c "import pyatspi; pyatspi.Registry.getDesktop(0)" 2>/dev/null
  start_app
  echo "a11y bus, no reader:       first frame $(cat "$WORK/ms") ms, idle CPU $(sample $APP) %"
  /usr/bin/python3 - "$TITLE" >"$WORK/reader.log" 2>&1 <<PY &
import sys, pyatspi
from gi.repository import GLib
n = [0]
def seen(e): n[0] += 1
for k in ("object", "window", "focus"):
    pyatspi.Registry.registerEventListener(seen, k)
# Read the whole tree once, as a reader does when it meets a window.
def walk(a):
    for i in range(a.childCount):
        c = a.getChildAtIndex(i)
        if c is not None: c.name; c.getState(); walk(c)
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == sys.argv[1]: walk(app)
print("ready", flush=True)
GLib.MainLoop().run()
PY
  READER=$!
  poll 100 grep -q ready "$WORK/reader.log"
  echo "a11y bus, reader on it:    idle CPU $(sample $APP) % (reader $(sample $READER) %)"
  kill $READER; stop_app
' 2>&1 | grep -v dbus-daemon
