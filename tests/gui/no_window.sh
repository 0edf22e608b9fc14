#!/bin/bash
# Where no window can be made, the program says why and how to measure without one, and
# ends with status 1: never a silent exit.
#
#   linux  EXE OUTDIR          no display at all, then an X display without OpenGL (Xvfb
#                              without GLX): the reason and ZEL_IPERF_CLI=1 on standard error.
#   nolibs EXE OUTDIR          a PC without the window's libraries (GLFW, OpenGL, ATK and
#                              the rest, each hidden behind an empty file in a mount namespace
#                              of its own): the window names the missing library, status 1;
#                              a console run still starts and runs to its end.
#   wine   WINEAPP WMCLOSE OUTDIR
#                              the Windows build with its Direct3D DLLs made unavailable: a
#                              message box with the reason appears; once it is closed the
#                              process ends with 1.
set -u
MODE=$1
. "$(dirname "$0")/lib.sh"
TITLE="ZEL-Tool.iperf 1.8.6"
WORK=$(mktemp -d)
APP=""
cleanup() {
  [ -n "$APP" ] && kill -9 "$APP" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_CACHE_HOME="$WORK/cache" HOME="$WORK" ZEL_IPERF_TARGETS=127.0.0.1:9
unset ZEL_IPERF_CLI
gone() { ! kill -0 "$APP" 2>/dev/null; }
# ends_with_1 LOG REASON: the process ends within 10 s with status 1, its standard error
# naming the reason and the console mode.
ends_with_1() {
  poll 100 gone || fail "still running 10 s after start ($2)"
  wait "$APP"; local rc=$?; APP=""
  cat "$1"
  [ "$rc" = 1 ] || fail "exit status $rc, want 1 ($2)"
  grep -qF "Fenster kann nicht geöffnet werden ($2)" "$1" || fail "reason \"$2\" not told"
  grep -qF "ZEL_IPERF_CLI=1" "$1" || fail "console mode not named"
}

case "$MODE" in
linux)
  EXE=$2 OUT=$3
  mkdir -p "$OUT"
  env -u DISPLAY -u WAYLAND_DISPLAY "$EXE" >"$OUT/nowindow-nodisplay.log" 2>&1 &
  APP=$!
  ends_with_1 "$OUT/nowindow-nodisplay.log" "keine Anzeige"
  # An X server without the GLX extension: a display, but no OpenGL of any version.
  : >"$WORK/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -extension GLX 5>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  poll 100 test -s "$WORK/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$WORK/display")"
  "$EXE" >"$OUT/nowindow-noglx.log" 2>&1 &
  APP=$!
  ends_with_1 "$OUT/nowindow-noglx.log" "kein OpenGL"
  echo "PASS no window: reason and ZEL_IPERF_CLI=1 on standard error, exit status 1"
  ;;
nolibs)
  EXE=$2 OUT=$3
  mkdir -p "$OUT"
  if [ -z "${ZEL_NOLIBS_INNER:-}" ]; then
    # No network either: the console run below must not reach anything but loopback.
    rm -rf "$WORK"
    ZEL_NOLIBS_INNER=1 exec unshare -m -n sh -c 'ip link set lo up && exec bash "$0" "$@"' \
      "$0" "$@" || fail "cannot make a mount namespace"
  fi
  : >"$WORK/empty"
  for lib in libglfw.so.3 libOpenGL.so.0 libatk-1.0.so.0 libatk-bridge-2.0.so.0 libgio-2.0.so.0 \
             libgobject-2.0.so.0 libglib-2.0.so.0 libstb.so.0; do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ {print $NF; exit}')
    [ -n "$path" ] || fail "$lib not installed"
    mount --bind "$WORK/empty" "$(readlink -f "$path")" || fail "cannot hide $lib"
  done
  gui_start_xvfb "$WORK" 1280x1024 || exit 1
  "$EXE" >"$OUT/nowindow-nolibs.log" 2>&1 &
  APP=$!
  poll 100 gone || fail "still running 10 s after start (window without its libraries)"
  wait "$APP"; rc=$?; APP=""
  cat "$OUT/nowindow-nolibs.log"
  [ "$rc" = 1 ] || fail "exit status $rc, want 1 (window without its libraries)"
  grep -qE "Fenster kann nicht geöffnet werden \(.*libglfw\.so\.3.*\)" "$OUT/nowindow-nolibs.log" ||
    fail "the missing library is not named"
  grep -qF "ZEL_IPERF_CLI=1" "$OUT/nowindow-nolibs.log" || fail "console mode not named"
  # The console run: the tools fail on the closed port and no portal answers, so it ends with
  # status 1 after its table, as on any PC.
  ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_PUBLIC_DNS=127.0.0.1 ZEL_IPERF_TARGETS=127.0.0.1:1 \
    timeout 120 "$EXE" >"$OUT/nowindow-nolibs-console.log" 2>&1 </dev/null
  rc=$?
  cat "$OUT/nowindow-nolibs-console.log"
  [ "$rc" = 1 ] || fail "console run: exit status $rc, want 1"
  grep -qF "Auswertung" "$OUT/nowindow-nolibs-console.log" || fail "console run: no table"
  echo "PASS without the window's libraries: the window names the missing one; the console runs"
  ;;
wine)
  APPCMD=$2 WMCLOSE=$3 OUT=$4
  mkdir -p "$OUT"
  gui_start_xvfb "$WORK" 1280x1024 || exit 1
  # Wine takes a DLL that is disabled here as missing, as on a PC without it.
  ZEL_WINEDLLOVERRIDES="d3d11,dxgi,d3dcompiler_47=;mscoree,mshtml=" "$APPCMD" \
    >"$OUT/nowindow-wine.log" 2>&1 &
  APP=$!
  WIN=""
  findwin() { WIN=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$WIN" ]; }
  # The box shows its text: some dark ink on a light face (an X window not yet painted is
  # all black).
  dark() { convert "$1" -alpha off -colorspace gray -threshold 30% -negate \
             -format '%[fx:round(100*mean)] %[fx:round(mean*w*h)]' info: 2>/dev/null || echo "100 0"; }
  shown() { findwin && import -window "$WIN" "$OUT/nowindow-wine-box.png" 2>/dev/null &&
            read -r share ink <<<"$(dark "$OUT/nowindow-wine-box.png")" &&
            [ "$ink" -gt 200 ] && [ "$share" -lt 50 ]; }
  poll 300 shown || fail "no message box within 30 s"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  echo "message box: ${WIDTH}x$HEIGHT"
  [ "$WIDTH" -lt 860 ] || fail "a window ${WIDTH} wide: the main window, not the message box"
  gone && fail "the process ended while its message box was shown"
  "$WMCLOSE" "$WIN" || fail "could not close the message box"
  ends_with_1 "$OUT/nowindow-wine.log" "d3d11.dll fehlt"
  echo "PASS no window under Wine: message box, then exit status 1"
  ;;
*)
  echo "usage: $0 linux|nolibs EXE OUTDIR | wine WINEAPP WMCLOSE OUTDIR" >&2
  exit 2
  ;;
esac
