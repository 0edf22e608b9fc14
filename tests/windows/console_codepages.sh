#!/usr/bin/env bash
# Runs the platform unit test that puts the console's code pages back on Ctrl+C on a private
# Xvfb: without a display Wine's consoles have no code pages and the test skips itself.
# Usage: console_codepages.sh TESTS_EXE   (WINEPREFIX: the run's private prefix)
set -uo pipefail
tests_exe=${1:?tests exe}
: "${WINEPREFIX:?WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. "$(dirname "$0")/../gui/lib.sh"
. "$(dirname "$0")/desktop.sh"
dir=$(mktemp -d /tmp/zel-wine-console.XXXXXX)
trap '[ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null; rm -rf "$dir"' EXIT
gui_start_xvfb "$dir" 640x480 || exit 1
wine_desktop_ready || exit 1
/usr/lib/wine/wine64 "$tests_exe" --gtest_filter='WinConsoleCodePages.*' >"$dir/out" 2>&1 </dev/null
status=$?
cat "$dir/out"
[ $status -eq 0 ] || exit 1
# The test skips itself when Wine opened no console window. Here it has a display and no
# desktop without one stands in the way (desktop.sh), so that is a fault of this run.
grep -q 'SKIPPED' "$dir/out" && { echo "FAIL: Wine opened no console window on the display"; exit 1; }
grep -q '^\[  PASSED  \] 1 test' "$dir/out" || { echo "FAIL: the test did not run"; exit 1; }
