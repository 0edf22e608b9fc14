#!/usr/bin/env bash
# Runs bench/probe_overhead against loopback HTTP/HTTPS listeners made for the run.
# Usage: bench/probe_overhead.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build directory}; n=${2:-20}
src=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target probe_overhead >/dev/null 2>&1
tmp=$(mktemp -d); trap 'kill "$srv" "$acc" 2>/dev/null || true; rm -rf "$tmp"' EXIT
"$src/tests/fixtures/make_certs.sh" "$tmp/pki" localhost
port() { /usr/bin/python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
http=$(port); https=$(port); tcp=$(port)
/usr/bin/python3 "$src/tests/fixtures/http_targets.py" --plain "$http" --tls "$https" \
  --cert "$tmp/pki/chain.pem" --key "$tmp/pki/server.key" 2>/dev/null &
srv=$!
# A bare accept-and-close listener with a deep backlog for the TCP rows: the HTTP fixture's
# short accept queue would make connects wait for SYN retransmissions.
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1024)
while True:
    c, _ = s.accept(); c.close()' "$tcp" &
acc=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$https") 2>/dev/null && break; sleep 0.05; done
ZEL_IPERF_CA="$tmp/pki/ca.pem" XDG_CACHE_HOME="$tmp/cache" \
  "$build/bench/probe_overhead" "$n" "$http" "$https" "$tmp/pki/ca.pem" "$tcp"
