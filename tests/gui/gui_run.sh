#!/bin/bash
# Drives the real window as a person would: pick a department, type a description, start,
# and then either let the run finish (MODE=finish: grid colours and countdown are checked on
# a screenshot, "Ende" must end the process with 0) or close the window during the run
# (MODE=close: the process must end at once with 0, and the tool the run was waiting for must
# end with it, together with what that tool started).
#
# Usage: gui_run.sh MODE EXE WMCLOSE OUTDIR
# Runs in a private network namespace (only loopback) with its own Xvfb, so the run's
# traffic stays inside the test. MODE=finish measures against the stand-in world (portal
# targets, report stored by the stand-in portal); MODE=close uses two iperf3 targets, and for
# the Linux executable the traceroute stand-in (first on PATH) hangs there after recording its
# pid and that of a process it leaves running. (The Windows build under Wine runs its own
# tracert stand-in, which records no pids.)
set -u
MODE=$1 EXE=$2 WMCLOSE=$3 OUT=$4
TITLE="ZEL-Tool.iperf 1.8.6"

. "$(dirname "$0")/lib.sh"
gui_isolate "$0" "$@"

mkdir -p "$OUT"
WORK=$(mktemp -d)
APP=""
IPERF=""
TREE=""
WORLD="$(cd "$(dirname "$0")/../fixtures" && pwd)/standin_world.sh"
cleanup() {
  [ -n "$APP" ] && kill -9 "$APP" 2>/dev/null
  [ -s "$WORK/tool-pids" ] && kill -9 $(cat "$WORK/tool-pids") 2>/dev/null
  [ -d "$WORK/world" ] && bash "$WORLD" stop "$WORK/world" >/dev/null 2>&1
  [ -n "$IPERF" ] && kill "$IPERF" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
gui_start_xvfb "$WORK" || exit 1
fail() { echo "FAIL: $*" >&2; import -window root "$OUT/$MODE-fail.png" 2>/dev/null; exit 1; }

export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK"
unset ZEL_IPERF_CLI ZEL_IPERF_TARGETS
if [ "$MODE" = finish ]; then
  eval "$(bash "$WORLD" start "$WORK/world" "$(dirname "$EXE")")" || fail "stand-in world did not start"
  bash "$WORLD" exec "$WORK/world" "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
else
  PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
  iperf3 -s -B 127.0.0.1 -p "$PORT" >"$WORK/iperf.log" 2>&1 &
  IPERF=$!
  export ZEL_IPERF_TARGETS="127.0.0.1:$PORT, localhost:$PORT" ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1
  case "$EXE" in
  *wine-app.sh) TREE="" ;;
  *) TREE=1 ;;
  esac
  if [ -n "$TREE" ]; then
    PATH="$(dirname "$WORLD")/fake_tools:$PATH" FAKE_TOOL_HANG=1 FAKE_TOOL_PIDS="$WORK/tool-pids" \
      "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
  else
    "$EXE" >"$OUT/$MODE-app.log" 2>&1 &
  fi
fi
APP=$!

# Bounded polls: each waits for a condition, at most the given tenths of a second.
poll() {  # poll TENTHS COMMAND...
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
WIN=""
findwin() { WIN=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$WIN" ]; }
poll 100 findwin || fail "window did not appear"
shot() { rm -f "$1"; import -window "$WIN" "$1" 2>/dev/null; }
# Pixels of exactly one colour inside a region of a screenshot (x y w h of the window).
count() {  # count FILE COLOUR [GEOMETRY]
  local f=$1 c=$2 g=${3:-}
  [ -s "$f" ] || { echo 0; return; }
  if [ -n "$g" ]; then convert "$f" -crop "$g" +repage "$WORK/crop.png"; f="$WORK/crop.png"; fi
  convert "$f" -alpha off -fill black +opaque "$c" -fill white -opaque "$c" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
atleast() { [ "$(count "$@")" -ge "$N" ]; }
state() {  # state N FILE COLOUR [GEOMETRY]: fresh screenshot, then at least N pixels
  N=$1; shift; shot "$WORK/now.png"; atleast "$WORK/now.png" "$@"
}

PRIMARY="#2962FF"   # high emphasis (start button, progress bar, running status)
DANGER="#D42929"    # danger emphasis (end button, failed countdown)
SUCCESS="#178540"   # success emphasis (finished countdown)

poll 50 state 50 "#FFFFFF" "860x40+300+100" || fail "window not drawn"
# Department: open the drop-down, take its first entry; the start button turns primary.
xdotool mousemove --window "$WIN" 450 112 click 1
poll 30 state 20 "#FFFFFF" "500x30+300+135" || fail "drop-down did not open"
xdotool mousemove --window "$WIN" 360 142 click 1
poll 30 state 200 "$PRIMARY" "140x26+10+196" || fail "start button not enabled after choosing"
xdotool mousemove --window "$WIN" 450 163 click 1
xdotool type --delay 5 "Raum 2.14 WLAN Test"
xdotool mousemove --window "$WIN" 78 209 click 1
# Running: the progress bar animates in primary colour below the status line.
poll 50 state 200 "$PRIMARY" "840x12+10+90" || fail "progress bar not shown after start"
shot "$OUT/$MODE-running.png"

if [ "$MODE" = close ]; then
  if [ -n "$TREE" ]; then
    poll 200 test -s "$WORK/tool-pids" || fail "the run did not reach the traceroute"
    read -r TOOL GRANDCHILD <"$WORK/tool-pids"
  fi
  "$WMCLOSE" "$WIN" || fail "could not send close"
  poll 30 sh -c "! kill -0 $APP 2>/dev/null" || fail "process still running 3 s after the window closed"
  wait "$APP"; rc=$?; APP=""
  [ "$rc" = 0 ] || fail "exit code $rc after closing during the run"
  if [ -z "$TREE" ]; then
    echo "PASS close: process ended with 0"
    exit 0
  fi
  # Gone, or only an exit status left for whoever adopted it.
  ended() { st=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1); [ -z "$st" ] || [ "$st" = Z ]; }
  poll 30 ended "$TOOL" || fail "the traceroute $TOOL still runs after the window closed"
  poll 30 ended "$GRANDCHILD" || fail "the traceroute's child $GRANDCHILD still runs after the window closed"
  echo "PASS close: process ended with 0, its tool and the tool's child with it"
  exit 0
fi

# The run ends (the portal's two targets, then the report is posted): the end button appears
# at the bottom and the status line counts down in success emphasis.
geom() { eval "$(xdotool getwindowgeometry --shell "$WIN")"; }
geom
endvisible() { state 2000 "$DANGER" "840x20+10+$((HEIGHT - 54))"; }
poll 900 endvisible || fail "run did not finish within 90 s"
shot "$OUT/$MODE-countdown.png"
F="$OUT/$MODE-countdown.png"
N=1
green=$(count "$F" "#16753A"); grey=$(count "$F" "#4B5563"); orange=$(count "$F" "#C2410C")
greyBorder=$(count "$F" "#1F2937"); lightText=$(count "$F" "#F3F4F6"); greenBorder=$(count "$F" "#053B1C")
echo "cells: green=$green orange=$orange grey=$grey grey-border=$greyBorder light-grey-text=$lightText green-border=$greenBorder"
[ "$green" -ge 4000 ] || fail "green cells missing"
[ "$orange" -ge 1500 ] || fail "orange cell missing (DNS answers only private addresses)"
[ "$grey" -ge 10000 ] || fail "grey cells missing (untested columns)"
[ "$greyBorder" -ge 300 ] && [ "$greenBorder" -ge 200 ] || fail "cell borders missing"
[ "$lightText" -ge 20 ] || fail "light-grey text on grey cells missing"
# The status line shows the countdown in success emphasis: the portal took the report.
[ "$(count "$F" "$SUCCESS" "840x20+10+70")" -ge 100 ] || fail "success countdown not shown in the status line"
bash "$WORLD" show "$WORK/world" || fail "the stand-in portal stored no report"

# Under Wine without a window manager a click sometimes only makes the window active again
# (it lost activation to the tools the run started); ZEL_GUI_END_CLICKS allows more clicks.
ended=0
for _ in $(seq 1 "${ZEL_GUI_END_CLICKS:-1}"); do
  xdotool mousemove --window "$WIN" 430 $((HEIGHT - 44)) click 1
  if poll 30 sh -c "! kill -0 $APP 2>/dev/null"; then ended=1; break; fi
done
[ "$ended" = 1 ] || fail "process still running 3 s after Ende"
wait "$APP"; rc=$?; APP=""
[ "$rc" = 0 ] || fail "exit code $rc after Ende"
echo "PASS finish: grid coloured, countdown shown, Ende ended the process with 0"
