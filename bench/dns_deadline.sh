#!/usr/bin/env bash
# Runs bench/dns_deadline against a loopback DNS server that answers A and drops AAAA.
# Usage: bench/dns_deadline.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build directory}; n=${2:-5}
src=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target dns_deadline >/dev/null
port=$(/usr/bin/python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
/usr/bin/python3 "$src/tests/fixtures/dns/a_only.py" "$port" &
srv=$!
trap 'kill "$srv" 2>/dev/null || true' EXIT
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
"$build/bench/dns_deadline" "$n" "127.0.0.1:$port"
