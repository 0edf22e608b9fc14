#!/bin/bash
# The program's window against a bare Dear ImGui + GLFW + OpenGL 3 window (bench/bare_window.cc)
# on the same display, started alternately: the time to the first drawn frame and the resident
# memory right after it, per start, and the medians with their ratio. Under its own Xvfb in a
# private network namespace, like the window tests; the program shows its department form and
# starts no run.
#
# Usage: bench/start_pair.sh BUILD_DIR [PAIRS]
set -u
BUILD=$(cd "$1" && pwd); PAIRS=${2:-7}
EXE=${EXE:-$BUILD/zel-tool-iperf}
BARE=$BUILD/bench/bare_window
WAIT_DRAWN=$BUILD/tests/zel_gui_wait_drawn
. "$(dirname "$0")/../tests/gui/lib.sh"
gui_isolate "$0" "$@"
cmake --build "$BUILD" --target bare_window zel_gui_wait_drawn >/dev/null || exit 1

WORK=$(mktemp -d); APP=""
trap '[ -n "$APP" ] && kill -9 $APP 2>/dev/null; [ -n "${XVFB_PID:-}" ] && kill $XVFB_PID; rm -rf "$WORK"' EXIT
gui_start_xvfb "$WORK" 1920x1200 || exit 1
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK" ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1
unset ZEL_IPERF_CLI

# one TITLE ROW NEED COMMAND...: starts the window, waits for its first drawn frame (row ROW
# holds NEED white pixels), prints "ms kB", and ends it.
one() {
  local title=$1 row=$2 need=$3; shift 3
  "$WAIT_DRAWN" "$title" "$row" "$need" >"$WORK/ms" & local waiter=$!
  "$@" >"$WORK/app.log" 2>&1 & APP=$!
  wait $waiter || { echo "no frame from $*" >&2; cat "$WORK/app.log" >&2; exit 1; }
  local kb; kb=$(awk '/VmRSS/{print $2}' /proc/$APP/status)
  kill -9 "$APP" 2>/dev/null; wait "$APP" 2>/dev/null; APP=""
  echo "$(cat "$WORK/ms") $kb"
}
: >"$WORK/prog"; : >"$WORK/bare"
for i in $(seq "$PAIRS"); do
  p=$(one "ZEL-Tool.iperf 1.8.6" 112 400 "$EXE"); b=$(one "Bare ImGui" 200 400 "$BARE")
  echo "pair $i: program $p, bare $b  (ms to first frame, kB resident)"
  echo "$p" >>"$WORK/prog"; echo "$b" >>"$WORK/bare"
done
median() { sort -n | awk '{a[NR]=$1} END{print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
pm=$(cut -d' ' -f1 "$WORK/prog" | median); bm=$(cut -d' ' -f1 "$WORK/bare" | median)
pk=$(cut -d' ' -f2 "$WORK/prog" | median); bk=$(cut -d' ' -f2 "$WORK/bare" | median)
awk -v pm="$pm" -v bm="$bm" -v pk="$pk" -v bk="$bk" 'BEGIN {
  printf "median first frame: program %.0f ms, bare %.0f ms (%.2fx)\n", pm, bm, pm / bm
  printf "median resident:    program %.1f MB, bare %.1f MB (%.2fx)\n", pk / 1024, bk / 1024, pk / bk }'
