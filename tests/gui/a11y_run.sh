#!/bin/bash
# The window as a screen reader meets it on Linux: under its own Xvfb, in a private D-Bus
# session with the accessibility bus, the real program against the stand-in world is read and
# driven by an AT-SPI client (tests/gui/a11y_reader.py says what it checks).
#
#   reader  the whole run, read and driven through the accessibility bus
#   nobus   a session bus that cannot start an accessibility bus: the window shows and closes
#           as without one, and says nothing about it
#
# Usage: a11y_run.sh MODE EXE WMCLOSE OUTDIR
set -u
MODE=$1 EXE=$2 WMCLOSE=$3 OUT=$4
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/lib.sh"
gui_isolate "$0" "$@"

mkdir -p "$OUT"
BUS_PID=""
gui_cleanup_extra() { [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null; }
gui_workspace
fail() { echo "FAIL: $*" >&2; exit 1; }

gui_start_xvfb "$WORK" || exit 1
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK" XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset ZEL_IPERF_CLI ZEL_IPERF_TARGETS DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
[ "$MODE" = nobus ] && export ZEL_IPERF_TARGETS=127.0.0.1:9
[ "$MODE" = reader ] && { eval "$(bash "$WORLD" start "$WORK/world" "$(dirname "$EXE")")" || fail "stand-in world did not start"; }

case "$MODE" in
reader)
  # dbus-run-session's bus starts the accessibility bus (org.a11y.Bus) when the program or
  # the reader first asks for it, as a desktop session does.
  dbus-run-session -- /usr/bin/python3 "$HERE/a11y_reader.py" "$OUT" bash "$WORLD" exec "$WORK/world" "$EXE" ||
    fail "the reader failed (events in $OUT/a11y-events.txt, program output in $OUT/a11y-app.log)"
  ;;
nobus)
  # A session bus that knows no services: asking it for the accessibility bus fails at once.
  cat >"$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$WORK</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
  dbus-daemon --config-file="$WORK/bus.conf" --print-address=3 --nofork 3>"$WORK/bus.addr" &
  BUS_PID=$!
  poll 100 test -s "$WORK/bus.addr" || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$WORK/bus.addr")"
  "$EXE" >"$OUT/a11y-nobus-app.log" 2>&1 &
  APP=$!
  findwin() { WIN=$(xdotool search --name "^ZEL-Tool.iperf 1.8.6\$" 2>/dev/null | head -1); [ -n "$WIN" ]; }
  poll 100 findwin || fail "window did not appear"
  "$WMCLOSE" "$WIN" || fail "could not send close"
  gone() { ! kill -0 "$APP" 2>/dev/null; }
  poll 100 gone || fail "process still running 10 s after the window closed"
  wait "$APP"; rc=$?; APP=""
  [ "$rc" = 0 ] || fail "exit code $rc after closing"
  if [ -s "$OUT/a11y-nobus-app.log" ]; then
    cat "$OUT/a11y-nobus-app.log" >&2
    fail "the program wrote to its output without an accessibility bus"
  fi
  echo "PASS nobus: window shown and closed with 0, nothing said about the missing bus"
  ;;
*)
  echo "usage: $0 reader|nobus EXE WMCLOSE OUTDIR" >&2
  exit 2
  ;;
esac
