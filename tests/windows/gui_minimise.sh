#!/bin/bash
# The Windows executable under Wine, minimised or maximised during a run as from its title
# bar's buttons: every result, and with them the grid's growth, arrives while it is held so.
#
#   minimise  meanwhile nothing moves or resizes the minimised window or the place it is
#             restored to.
#   maximise  meanwhile it stays maximised and keeps filling the work area: the growth neither
#             shrinks it nor takes it out of that state. (Without a window manager Wine keeps
#             the X window at its size meanwhile, so what it draws maximised cannot be seen;
#             the maximised state and rectangle it reports are those the program reads.)
#
# Restored as from the task bar or the title bar, it has the size those results ask for (the
# size it reaches when never minimised or maximised: the growth keeps the width the user gave
# it before), at the place it had, on the screen, and draws there. A second minimise or
# maximise and restore leaves it as it was.
#
# There is no window manager on the test's X server, and X11 tools cannot minimise or maximise
# a Wine window reliably: a helper built for Windows (window_state.cc) does that as the title
# bar's buttons do and reads its rectangles. The run is held at the first target's traceroute
# (the stand-in tracert waits for a gate file, FAKE_TOOL_GATE_TRACERT) until the window is
# minimised or maximised, so no result can come before.
#
# Usage: gui_minimise.sh MODE APP STATE WMCLOSE OUTDIR
#   MODE: minimise or maximise; APP: wine-app.sh; STATE: window_state.exe; WMCLOSE: the X
#   client that asks a window to close; WINEPREFIX: the test prefix.
set -u
MODE=$1 APPSH=$2 STATE=$3 WMCLOSE=$4 OUT=$5
case "$MODE" in minimise | maximise) ;; *) echo "usage: $0 minimise|maximise APP STATE WMCLOSE OUTDIR" >&2; exit 2 ;; esac
TITLE="ZEL-Tool.iperf 1.8.6"
GUI="$(cd "$(dirname "$0")/../gui" && pwd)"

. "$GUI/lib.sh"
gui_isolate "$0" "$@"

mkdir -p "$OUT"
gui_workspace
fail() { echo "FAIL: $*" >&2; import -window root "$OUT/$MODE-fail.png" 2>/dev/null; exit 1; }

SCREEN_W=1280 SCREEN_H=1024
gui_start_xvfb "$WORK" "${SCREEN_W}x$SCREEN_H" || exit 1
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK"
unset ZEL_IPERF_CLI

# Five targets (the same iperf3 server five times, throughput only): the grid asks for
# 420 + 5 * 44 + 86 = 726 units of height, more than the first 640, so the window grows with
# the fourth and the fifth result. Widened to 960 by the user first, it keeps that width: a
# window never minimised or maximised ends up 960 x 726.
TARGETS="127.0.0.1:5201, 127.0.0.1:5201, 127.0.0.1:5201, 127.0.0.1:5201, 127.0.0.1:5201"
WIDE=960 WANT_H=726
eval "$(bash "$WORLD" start "$WORK/world" "$(dirname "$APPSH")")" || fail "stand-in world did not start"
GATE="$WORK/gate"
ZEL_IPERF_TARGETS=$TARGETS FAKE_TOOL_GATE_TRACERT="Z:$GATE" \
  bash "$WORLD" exec "$WORK/world" "$APPSH" >"$OUT/$MODE-app.log" 2>&1 &
APP=$!

# state ACTION: runs the helper; its state line in $WORK/state, parsed into ICONIC, ZOOMED,
# WX WY WW WH (window), CW CH (client), NX NY NW NH (where it is restored to) and AX AY AW AH
# (the work area).
state() {
  WINEDEBUG=-all timeout 60 /usr/lib/wine/wine64 "$STATE" "$TITLE" "$@" >"$WORK/state" 2>"$WORK/state.err" ||
    { cat "$WORK/state" "$WORK/state.err" >&2; return 1; }
  local n='(-?[0-9]+)'
  local re="^iconic=([01]) zoomed=([01]) window=$n,$n,$n,$n client=([0-9]+)x([0-9]+) normal=$n,$n,$n,$n work=$n,$n,$n,$n"
  [[ $(head -1 "$WORK/state") =~ $re ]] || { echo "unreadable state: $(cat "$WORK/state")" >&2; return 1; }
  read -r ICONIC ZOOMED WX WY WW WH CW CH NX NY NW NH AX AY AW AH <<<"${BASH_REMATCH[*]:1}"
  echo "$*: $(cat "$WORK/state")"
}

WIN=""
findwin() { WIN=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$WIN" ]; }
drawn() { rm -f "$WORK/now.png"; import -window "$WIN" "$WORK/now.png" 2>/dev/null && [ "$(count "$WORK/now.png" "#FFFFFF" "860x40+300+100")" -ge 50 ]; }
poll 100 findwin || fail "window did not appear"
poll 50 drawn || fail "window not drawn"

# Start the run from the keyboard (department, description, start button), as the copy test
# of gui_run.sh does.
xdotool mousemove --window "$WIN" 4 300
xdotool windowfocus --sync "$WIN"
for k in Down Tab Tab Return; do xdotool key "$k"; sleep 0.15; done
poll 600 test -e "$GATE.waiting" || fail "the run did not reach the first target's traceroute"

state show || fail "no state of the window"
[ "$ICONIC$ZOOMED" = 00 ] && [ "$CW" = 860 ] && [ "$CH" = 640 ] || fail "before the $MODE: want a shown window of 860x640"
# The user has made it wider: the growth keeps that width, so a window that grew from the
# minimised size (0 x 0) comes back 860 wide, and one that grew from the maximised size as
# wide as the screen. The widened window has drawn a frame of its own
# (the growth rule reads the size it draws at) once the header's first line sits where it sat:
# the old frame stretched to the new width would have moved and widened it.
orgline() {
  rm -f "$WORK/now.png"; import -window "$WIN" "$WORK/now.png" 2>/dev/null &&
    [ "$(identify -format %w "$WORK/now.png")" = "$1" ] && ink "$WORK/now.png" "#2962FF" "600x40+195+0"
}
ORG=$(orgline 860) || fail "no screenshot of the window"
state size $WIDE 640 || fail "the window could not be widened"
widened() { [ "$(orgline $WIDE)" = "$ORG" ]; }
poll 50 widened || fail "the widened window did not draw"
read -r X0 Y0 W0 H0 <<<"$WX $WY $WW $WH"

# Minimised, Windows puts the window at -32000, -32000 with a client area of 0 x 0. (Where it
# will be restored to is printed too; Wine reports the minimised or maximised rectangle there.)
# Maximised, the window covers the work area of its monitor (its frame's borders reach past
# the edges).
state "$MODE" || fail "the window was not ${MODE}d"
if [ "$MODE" = maximise ]; then
  [ "$WX" -le "$AX" ] && [ "$WY" -le "$AY" ] && [ $((WX + WW)) -ge $((AX + AW)) ] &&
    [ $((WY + WH)) -ge $((AY + AH)) ] && [ "$CW" -gt "$WIDE" ] ||
    fail "maximised, the window at $WX,$WY ${WW}x$WH does not fill the work area $AX,$AY ${AW}x$AH"
fi
HELD="$ICONIC,$ZOOMED $WX,$WY,$WW,$WH ${CW}x$CH $NX,$NY,$NW,$NH"

# Every result comes now; the run ends once the portal has the report.
touch "$GATE"
stored() { bash "$WORLD" show "$WORK/world" >"$WORK/show" 2>&1; }
poll 900 stored || fail "the run did not finish within 90 s"
grep -q 'ziele=5' "$WORK/show" || fail "the report does not have the five targets: $(cat "$WORK/show")"
# The results were queued for the window's thread before the report went out, each with a
# wake-up; the thread empties its queue each time it comes back from its messages. Once it has
# answered three sent messages it has been back, and has taken them all while held.
state sync || fail "the window's thread does not answer"
NOW="$ICONIC,$ZOOMED $WX,$WY,$WW,$WH ${CW}x$CH $NX,$NY,$NW,$NH"
if [ "$MODE" = minimise ]; then
  [ "$ICONIC" = 1 ] || fail "the results brought the window back from the task bar"
  [ "$NOW" = "$HELD" ] ||
    fail "the results moved or resized the minimised window, or where it is restored to (was: $HELD)"
else
  [ "$ZOOMED" = 1 ] || fail "the results took the window out of the maximised state"
  [ "$NOW" = "$HELD" ] ||
    fail "the results moved or resized the maximised window, or where it is restored to (was: $HELD)"
fi

# Restored, the growth applies: the client area the results ask for, the frame as before, the
# top-left corner where it was, all of it on the work area. Where the grown window would reach
# past the work area (a small screen), it is moved back onto it by just that much, as the
# program places a grown window.
state restore || fail "the window was not restored"
grown() { state show >/dev/null && [ "$ICONIC$ZOOMED" = 00 ] && [ "$CW" = "$WIDE" ] && [ "$CH" = "$WANT_H" ]; }
poll 100 grown || fail "restored, the client area is ${CW}x$CH, want ${WIDE}x$WANT_H"
state show
EX=$X0 EY=$Y0 EH=$((H0 + WANT_H - 640))
[ $((EX + W0)) -le $((AX + AW)) ] || EX=$((AX + AW - W0))
[ "$EX" -ge "$AX" ] || EX=$AX
[ $((EY + EH)) -le $((AY + AH)) ] || EY=$((AY + AH - EH))
[ "$EY" -ge "$AY" ] || EY=$AY
[ "$WX,$WY" = "$EX,$EY" ] || fail "restored at $WX,$WY, not at $EX,$EY (it was at $X0,$Y0; work area $AX,$AY ${AW}x$AH)"
[ "$WW" = "$W0" ] && [ "$WH" = "$EH" ] || fail "restored window ${WW}x$WH: the frame changed"
[ "$WX" -ge "$AX" ] && [ "$WY" -ge "$AY" ] && [ $((WX + WW)) -le $((AX + AW)) ] && [ $((WY + WH)) -le $((AY + AH)) ] ||
  fail "restored window reaches off the work area"
read -r X1 Y1 W1 H1 <<<"$WX $WY $WW $WH"
# It draws at that size: the end button spans the bottom of the grown window.
endshown() {
  rm -f "$WORK/now.png"; import -window "$WIN" "$WORK/now.png" 2>/dev/null &&
    [ "$(count "$WORK/now.png" "#CE2828" "$((WIDE - 20))x20+10+$((WANT_H - 54))")" -ge 2000 ]
}
poll 100 endshown || fail "restored, the window does not draw the end button at its grown bottom"
cp "$WORK/now.png" "$OUT/$MODE-restored.png"

# Once more, with nothing arriving meanwhile: it comes back exactly where it was.
state "$MODE" || fail "the window was not ${MODE}d a second time"
state restore || fail "the window was not restored a second time"
same() { state show >/dev/null && [ "$ICONIC$ZOOMED,$WX,$WY,$WW,$WH" = "00,$X1,$Y1,$W1,$H1" ]; }
poll 50 same || fail "after a second $MODE and restore the window is at $WX,$WY ${WW}x$WH, was $X1,$Y1 ${W1}x$H1"

"$WMCLOSE" "$WIN" || fail "could not send close"
gone() { ! kill -0 "$APP" 2>/dev/null; }
poll 100 gone || fail "process still running 10 s after the close request"
wait "$APP"
rc=$?
APP=""
[ "$rc" = 0 ] || fail "exit code $rc after the close request"
echo "PASS $MODE: results and growth while ${MODE}d, restored ${CW}x$CH at $X1,$Y1, a second cycle kept it"
