#!/bin/bash
# Measures the window process: time to the first drawn frame (median of several starts), CPU
# while waiting for input, during a run and during the closing countdown, peak memory, and
# the same once more with target names full of characters beyond the fonts' first glyph set
# (Greek, Cyrillic, arrows, mathematical and other symbols), which the atlas loads on demand.
# Runs under its own Xvfb in a private network namespace (loopback only), like the GUI tests.
#
# Usage: bench/gui_measure.sh BUILD_DIR [SECONDS] [DPI]
#   SECONDS  length of each CPU sample (10)
#   DPI      the display's Xft.dpi: 96 is scale 1, 144 is scale 1.5 (96)
#   EXE=...  measures another executable (an older build, say) with BUILD_DIR's helpers
#   STARTS=  how many starts the first-frame time is the median of (5)
set -u
BUILD=$(cd "$1" && pwd); SECS=${2:-10}; DPI=${3:-96}
EXE=${EXE:-$BUILD/zel-tool-iperf}
WAIT_DRAWN=$BUILD/tests/zel_gui_wait_drawn
TITLE="ZEL-Tool.iperf 1.8.6"
STARTS=${STARTS:-5}
. "$(dirname "$0")/../tests/gui/lib.sh"
gui_isolate "$0" "$@"

WORK=$(mktemp -d); APP=""; IPERF=""
trap '[ -n "$APP" ] && kill -9 $APP 2>/dev/null; [ -n "$IPERF" ] && kill $IPERF 2>/dev/null; [ -n "${XVFB_PID:-}" ] && kill $XVFB_PID; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
gui_start_xvfb "$WORK" 1920x1200 || exit 1
[ "$DPI" = 96 ] || gui_set_dpi "$DPI"
S=$(awk -v d="$DPI" 'BEGIN { print d / 96 }')
at() { awk -v v="$1" -v s="$S" 'BEGIN { printf "%d", v * s + 0.5 }'; }  # units to pixels
PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
iperf3 -s -B 127.0.0.1 -p "$PORT" >/dev/null 2>&1 & IPERF=$!
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK" ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1
unset ZEL_IPERF_CLI

HZ=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' /proc/$APP/stat; }             # user+system ticks of the process
now() { date +%s.%N; }
pct() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" -v hz="$HZ" 'BEGIN{printf "%.2f", 100*(b-a)/hz/(t1-t0)}'; }
sample() {  # CPU share of one core over SECS seconds
  local a b t0 t1; a=$(cpu); t0=$(now); sleep "$SECS"; b=$(cpu); t1=$(now); pct "$a" "$b" "$t0" "$t1"
}
mem() { awk '/VmHWM/{h=$2} /VmRSS/{r=$2} END{printf "peak %d kB, resident %d kB", h, r}' /proc/$APP/status; }
WIN=""
findwin() { WIN=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$WIN" ]; }
# start_app: starts the program; $WORK/ms gets the milliseconds to its first frame (the white
# department field drawn).
start_app() {
  "$WAIT_DRAWN" "$TITLE" "$(at 112)" "$(at 400)" >"$WORK/ms" & local waiter=$!
  "$EXE" >"$WORK/app.log" 2>&1 & APP=$!
  wait $waiter
  poll 50 findwin
}
stop_app() { kill -9 "$APP" 2>/dev/null; wait "$APP" 2>/dev/null; APP=""; }
# run_once: department, start (mouse, so an older build takes it too), and the run to its end.
run_once() {
  xdotool mousemove --window "$WIN" "$(at 450)" "$(at 112)" click 1; sleep 0.3
  xdotool mousemove --window "$WIN" "$(at 360)" "$(at 142)" click 1; sleep 0.3
  xdotool mousemove --window "$WIN" "$(at 78)" "$(at 210)" click 1
  a=$(cpu); r0=$(now)
  ended() {  # the red end button at the bottom
    import -window "$WIN" "$WORK/s.png" 2>/dev/null || return 1
    local h; h=$(identify -format %h "$WORK/s.png")
    [ "$(count "$WORK/s.png" '#CE2828' "$(at 840)x$(at 20)+$(at 10)+$((h - $(at 54)))")" -gt 2000 ]
  }
  poll 900 ended
  b=$(cpu); r1=$(now)
  echo "CPU during the run:          $(pct "$a" "$b" "$r0" "$r1") % of one core over $(awk -v a="$r0" -v b="$r1" 'BEGIN{printf "%.1f", b-a}') s (iperf3 itself runs in its own process)"
}

echo "executable: $EXE, display scale $S"
export ZEL_IPERF_TARGETS="127.0.0.1:$PORT, localhost:$PORT"
times=()
for i in $(seq $STARTS); do
  start_app
  times+=("$(cat "$WORK/ms")")
  [ "$i" = $STARTS ] || stop_app
done
echo "first frame after start:     $(printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END{printf "median %d ms (min %d, max %d, %d starts)", v[int((NR+1)/2)], v[1], v[NR], NR}')"
echo "CPU waiting for input:       $(sample) % of one core"
echo "memory waiting for input:    $(mem)"
run_once
echo "CPU during the countdown:    $(sample) % of one core"
echo "memory after the run:        $(mem)"
echo "threads now:                 $(awk '/Threads/{print $2}' /proc/$APP/status)"
stop_app

# Target names that need about 150 more glyphs per face (their lookups fail at once: there is
# no resolver in the namespace).
export ZEL_IPERF_TARGETS="αβγδεζηθικλμνξοπρστυφχψω-ΑΒΓΔΕΖΗΘ.test:9, абвгдежзийклмнопрстуфхцчшщъыьэюя-АБВГДЖЗ.test:9, ←↑→↓↔⇐⇒∀∂∃∅∇∈∉∏∑−√∝∞∧∨∩∪∫≈≠≡≤≥⊂⊃⊆⊇⊕⊗.test:9, ✓✗★☆♠♣♥♦☺☻♪♫☼►◄▲▼■□●○◆◇.test:9"
start_app
run_once
echo "memory after a run with them: $(mem) (names with $(echo "$ZEL_IPERF_TARGETS" | python3 -c 'import sys; print(len(set(c for c in sys.stdin.read() if ord(c) > 0x17F)))') characters beyond the first glyph set)"
stop_app
echo "executable size:             $(stat -c %s "$EXE") bytes ($(strip -o "$WORK/s" "$EXE" && stat -c %s "$WORK/s") stripped)"
