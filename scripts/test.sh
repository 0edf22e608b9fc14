#!/usr/bin/env bash
# Builds everything from scratch-or-incrementally and runs every test: the Linux build (unit,
# integration, end-to-end, window) and the Windows build under Wine (unit tests, console
# end-to-end runs, the window, the executable's own checks). Installs what it needs first.
# Usage: bash scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${ZEL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)

[ "${ZEL_SKIP_WINDOWS:-}" = 1 ] && exit 0
bash "$root/scripts/test-windows.sh"
