#!/usr/bin/env bash
# Cross-builds the Windows executable and its tests, and runs them under Wine with a private
# prefix made fresh for this run. Part of scripts/test.sh; usable on its own.
# Usage: bash scripts/test-windows.sh [BUILD_DIR]   (default build-windows-test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wbuild=${1:-${ZEL_WIN_BUILD_DIR:-$root/build-windows-test}}
case "$wbuild" in /*) ;; *) wbuild=$PWD/$wbuild ;; esac
mkdir -p "$wbuild"
export ZEL_WINEPREFIX=$wbuild/wineprefix

# The test build carries a payload as a deployment's does: iperf3.exe with cygwin1.dll beside
# it in a folder of the archive. There is no Windows iperf3 to build here, so iperf3.exe is the
# replaying stand-in (tests/windows/replay_tool.cc), which the tests point at a recorded iperf3
# report (FAKE_TOOL_STDOUT_IPERF3); the DLL is a stand-in file. It is built here, before the
# project, because the project embeds the archive.
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64-posix >/dev/null
fi
mkdir -p "$wbuild/payload"
x86_64-w64-mingw32-g++-posix -O2 -static -s -Wl,--no-insert-timestamp -o "$wbuild/payload/iperf3.exe" \
  "$root/tests/windows/replay_tool.cc" -lshell32
payload=$wbuild/test-payload.zip
/usr/bin/python3 - "$payload" "$wbuild/payload/iperf3.exe" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + ".part", "w", zipfile.ZIP_DEFLATED) as z:
    # Fixed entry times, so that an unchanged stand-in gives an unchanged archive.
    info = zipfile.ZipInfo("iperf3-3.12-win64/iperf3.exe", (2024, 1, 1, 0, 0, 0))
    info.external_attr = 0o755 << 16
    z.writestr(info, open(sys.argv[2], "rb").read(), zipfile.ZIP_DEFLATED)
    info = zipfile.ZipInfo("iperf3-3.12-win64/cygwin1.dll", (2024, 1, 1, 0, 0, 0))
    z.writestr(info, b"stand-in for the Cygwin runtime\n", zipfile.ZIP_DEFLATED)
PY
# Only a changed archive makes the executable relink.
if ! cmp -s "$payload.part" "$payload"; then mv "$payload.part" "$payload"; else rm -f "$payload.part"; fi

bash "$root/scripts/build-windows.sh" "$wbuild" -DBUILD_TESTING=ON -DZEL_SITE_IPERF_PAYLOAD="$payload"

export WINEPREFIX=$ZEL_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
# One server for the whole run, so that every test does not start its own (once the one that
# set up the prefix has gone: a second server for the same prefix refuses to start).
wineserver -w
wineserver -p
# The first program in a fresh prefix waits for Wine's services to come up; let that happen
# here, not inside the first test's time limit.
timeout 120 /usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true
# Wine has no tracert.exe, and the program starts it from the system folder only: the replaying
# stand-in (tests/windows/fake_tools.cmake) takes its place there in this private prefix.
cp -f "$wbuild/fake-tools/tracert.exe" "$WINEPREFIX/drive_c/windows/system32/tracert.exe"
# That program had no display, so the Wine desktop it began has none either; the tests that need
# a display wait for such a desktop to end themselves (tests/windows/desktop.sh).
trap 'wineserver -k 2>/dev/null || true' EXIT
cd "$wbuild"
ctest --output-on-failure -j"$(nproc)" --timeout 600
