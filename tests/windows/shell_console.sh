#!/usr/bin/env bash
# Console mode started from an interactive shell's console (played by zel_shell_console, code
# page 850) under Wine on a private Xvfb.
#   dialogue:   prompts on the keyboard: one line in the shell's console, the dialogue goes to a
#               console of its own, the shell's console keeps its code pages.
#   unattended: ZEL_IPERF_NOWAIT=1: the log is printed into the shell's console (the portal
#               refuses on loopback, so the run ends at once), code pages back at the end.
# Usage: shell_console.sh MODE BUILDDIR   (WINEPREFIX: the run's private prefix)
set -uo pipefail
mode=${1:?mode}
build=${2:?builddir}
: "${WINEPREFIX:?WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exe="$build/ZEL-Tool.iperf 1.8.6.exe"
. "$(dirname "$0")/../gui/lib.sh"
. "$(dirname "$0")/desktop.sh"
dir=$(mktemp -d /tmp/zel-wine-shell.XXXXXX)
trap '[ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null; rm -rf "$dir"' EXIT
gui_start_xvfb "$dir" 800x600 || exit 1
wine_desktop_ready || exit 1

# Status 7: Wine opened the stand-in shell a console without code pages (no window on the
# display). The shell has a display and no desktop without one stands in the way (desktop.sh),
# so that is a fault of this run.
launch() {
  /usr/lib/wine/wine64 "$build/tests/zel_shell_console.exe" "Z:$dir/screen" "Z:$exe" "$@" \
    >"$dir/wine.log" 2>&1 </dev/null
  local status=$?
  [ $status -eq 7 ] && { echo "FAIL: Wine gave the stand-in shell no console window"; exit 1; }
  return $status
}
fail() { echo "FAIL: $*"; echo "----- the shell's console -----"; cat "$dir/screen"; exit 1; }
note="ZEL-Tool.iperf läuft in einem eigenen Konsolenfenster weiter."
case "$mode" in
dialogue)
  ZEL_IPERF_CLI=1 launch "$note" "Nummer oder Kürzel" || fail "launcher status $?"
  grep -qxF "$note" "$dir/screen" || fail "no line about the own console"
  grep -qF "Fachbereich:" "$dir/screen" && fail "the dialogue stayed in the shell's console"
  ;;
unattended)
  ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 launch || fail "launcher status $?"
  grep -qxF "Lade Messziele vom Portal …" "$dir/screen" || fail "the log is not in the shell's console"
  grep -qF "$note" "$dir/screen" && fail "an unattended run left the shell's console"
  ;;
*) fail "unknown mode $mode" ;;
esac
head -1 "$dir/screen" | grep -qx "output code page 850, input code page 850" || fail "code pages not the shell's"
echo "ok: $mode"
