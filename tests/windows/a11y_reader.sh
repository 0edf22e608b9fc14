#!/bin/bash
# The Windows executable under Wine, used as a screen reader uses it: a reader built for Windows
# (a11y_reader.exe) reads the window's tree through MSAA and UI Automation, chooses a department
# and presses "Messung starten" and "Ende" through MSAA's default action, and checks the
# window's WinEvents reach its own process. The run goes against the stand-in world; the
# program must end with 0 after the reader's "Ende".
#
#   window  the executable (WINE_APP: wine-app.sh) against the stand-in world
#   host    a11y_host.exe: the adapter over a scripted tree in a plain window, no run
#
# Usage: a11y_reader.sh window|host APP READER OUTDIR   (WINEPREFIX: the test prefix)
# Runs on its own Xvfb, as the window tests.
set -u
MODE=$1 APPSH=$2 READER=$3 OUT=$4
TITLE="ZEL-Tool.iperf 1.8.6"
GUI="$(cd "$(dirname "$0")/../gui" && pwd)"

. "$GUI/lib.sh"
gui_isolate "$0" "$@"

mkdir -p "$OUT"
gui_workspace
fail() { echo "FAIL: $*" >&2; import -window root "$OUT/a11y-$MODE-fail.png" 2>/dev/null; exit 1; }

gui_start_xvfb "$WORK" 1280x1024 || exit 1
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK"
unset ZEL_IPERF_CLI ZEL_IPERF_TARGETS
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ "$MODE" = window ]; then
  eval "$(bash "$WORLD" start "$WORK/world" "$(dirname "$APPSH")")" || fail "stand-in world did not start"
  bash "$WORLD" exec "$WORK/world" "$APPSH" >"$OUT/a11y-$MODE-app.log" 2>&1 &
else
  . "$(dirname "$0")/desktop.sh"
  wine_desktop_ready || exit 1
  WINEDEBUG=-all /usr/lib/wine/wine64 "$APPSH" >"$OUT/a11y-$MODE-app.log" 2>&1 &
fi
APP=$!

# The reader in the same prefix and display; its own bound is 30 s for the window and 120 s
# for the run, this one covers both.
WINEDEBUG=-all timeout 240 /usr/lib/wine/wine64 "$READER" "$TITLE" >"$OUT/a11y-$MODE-reader.log" 2>&1
rc=$?
cat "$OUT/a11y-$MODE-reader.log"
[ "$rc" = 0 ] || fail "the reader ended with $rc"

gone() { ! kill -0 "$APP" 2>/dev/null; }
poll 100 gone || fail "process still running 10 s after the reader's \"Ende\""
wait "$APP"
rc=$?
APP=""
[ "$rc" = 0 ] || fail "exit code $rc after the reader's \"Ende\""
echo "PASS a11y reader ($MODE): MSAA and UI Automation trees read, department chosen, run started and ended through MSAA"
