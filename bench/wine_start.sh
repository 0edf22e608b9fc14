#!/usr/bin/env bash
# Start to exit of the Windows executable under Wine against a hello-world executable in the
# same prefix, as pairs of whole processes (median of N). The run has a blank target variable
# and no portal to reach, so it starts, fails to load its targets and ends.
# Usage: bash bench/wine_start.sh EXE [PAIRS]   (default 7 pairs; a prefix of its own in /tmp)
set -euo pipefail
exe=$(realpath "${1:?the Windows executable}"); n=${2:-7}
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/zel-wine-bench.XXXXXX)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$tmp/hello.c"
x86_64-w64-mingw32-gcc-posix -O2 -s -o "$tmp/hello.exe" "$tmp/hello.c"
cp "$exe" "$tmp/zel.exe"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
wineserver -w
# One server for all runs, as a user's session has; the first program waits for Wine's services.
wineserver -p
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true
ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS=" " python3 "$src/bench/run_overhead.py" "$n" \
  "Windows executable under Wine vs. hello-world, start to exit" \
  -- /usr/lib/wine/wine64 "$tmp/zel.exe" -- /usr/lib/wine/wine64 "$tmp/hello.exe"
