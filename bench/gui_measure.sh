#!/bin/bash
# Measures the window process: time to the first drawn frame, CPU while waiting for input,
# during a run and during the closing countdown, peak memory and executable size.
# Runs under its own Xvfb in a private network namespace (loopback only), like the GUI tests.
#
# Usage: bench/gui_measure.sh BUILD_DIR [SECONDS]   (SECONDS: length of each idle sample, 10)
set -u
BUILD=$(cd "$1" && pwd); SECS=${2:-10}
EXE=$BUILD/zel-tool-iperf
TITLE="ZEL-Tool.iperf 1.8.6"
. "$(dirname "$0")/../tests/gui/lib.sh"
gui_isolate "$0" "$@"

WORK=$(mktemp -d); APP=""; IPERF=""
trap '[ -n "$APP" ] && kill -9 $APP 2>/dev/null; [ -n "$IPERF" ] && kill $IPERF 2>/dev/null; [ -n "${XVFB_PID:-}" ] && kill $XVFB_PID; rm -rf "$WORK"' EXIT
gui_start_xvfb "$WORK" || exit 1
PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
iperf3 -s -B 127.0.0.1 -p "$PORT" >/dev/null 2>&1 & IPERF=$!
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK" ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1
export ZEL_IPERF_TARGETS="127.0.0.1:$PORT, localhost:$PORT"
unset ZEL_IPERF_CLI

HZ=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' /proc/$APP/stat; }             # user+system ticks of the process
now() { date +%s.%N; }
pct() { awk -v a="$1" -v b="$2" -v t0="$3" -v t1="$4" -v hz="$HZ" 'BEGIN{printf "%.2f", 100*(b-a)/hz/(t1-t0)}'; }
sample() {  # CPU share of one core over SECS seconds
  local a b t0 t1; a=$(cpu); t0=$(now); sleep "$SECS"; b=$(cpu); t1=$(now); pct "$a" "$b" "$t0" "$t1"
}
drawn() {  # the window shows its white entry frame
  local w; w=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$w" ] || return 1
  WIN=$w; import -window "$w" "$WORK/s.png" 2>/dev/null || return 1
  [ "$(convert "$WORK/s.png" -crop 500x30+330+130 +repage -alpha off -fill black +opaque '#FFFFFF' \
        -fill white -opaque '#FFFFFF' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)" -gt 1000 ]
}
t0=$(now)
"$EXE" >"$WORK/app.log" 2>&1 & APP=$!
for _ in $(seq 500); do drawn && break; sleep 0.01; done
t1=$(now)
cat "$WORK/app.log"
echo "first frame after start:     $(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.0f ms", (b-a)*1000}') (includes screenshot polling)"
echo "CPU waiting for input:       $(sample) % of one core"
xdotool mousemove --window "$WIN" 450 112 click 1; sleep 0.3
xdotool mousemove --window "$WIN" 360 142 click 1; sleep 0.3
xdotool mousemove --window "$WIN" 78 209 click 1
a=$(cpu); r0=$(now)
# The run ends when the red end button shows at the bottom.
ended() {
  import -window "$WIN" "$WORK/s.png" 2>/dev/null || return 1
  local h; h=$(identify -format %h "$WORK/s.png")
  [ "$(convert "$WORK/s.png" -crop 840x20+10+$((h - 54)) +repage -alpha off -fill black +opaque '#D42929' \
        -fill white -opaque '#D42929' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)" -gt 2000 ]
}
for _ in $(seq 900); do ended && break; sleep 0.1; done
b=$(cpu); r1=$(now)
echo "CPU during the run:          $(pct "$a" "$b" "$r0" "$r1") % of one core over $(awk -v a="$r0" -v b="$r1" 'BEGIN{printf "%.1f", b-a}') s (iperf3 itself runs in its own process)"
echo "CPU during the countdown:    $(sample) % of one core"
echo "peak memory (VmHWM):         $(awk '/VmHWM/{print $2, $3}' /proc/$APP/status)"
echo "threads now:                 $(awk '/Threads/{print $2}' /proc/$APP/status)"
kill -9 $APP; APP=""
echo "executable size:             $(stat -c %s "$EXE") bytes ($(strip -o "$WORK/s" "$EXE" && stat -c %s "$WORK/s") stripped)"
