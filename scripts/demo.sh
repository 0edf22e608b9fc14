#!/usr/bin/env bash
# The main job: builds the client, starts the local stand-in world (HTTPS stand-in portal,
# iperf3 server, DNS server — all on loopback) and runs one real console measurement
# against it. The run's report is stored by the stand-in portal; its last row is shown.
# Usage: bash scripts/demo.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${ZEL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zel-tool-iperf -j"$(nproc)"

state=$(mktemp -d /tmp/zel-world.XXXXXX)
world="$root/tests/fixtures/standin_world.sh"
trap 'bash "$world" stop "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
eval "$(bash "$world" start "$state" "$build")"

set +e
ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_FB="${ZEL_IPERF_FB:-info}" \
  ZEL_IPERF_NOTE="${ZEL_IPERF_NOTE:-Demo-Lauf gegen die lokale Portal-Attrappe}" \
  bash "$world" exec "$state" "$build/zel-tool-iperf"
status=$?
set -e
echo
echo "Exit-Code: $status"
bash "$world" show "$state" || true
exit $status
