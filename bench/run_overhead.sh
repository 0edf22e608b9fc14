#!/usr/bin/env bash
# Whole runs of the client against the bare tools they use, in a network namespace of their
# own with the stand-in world on its loopback:
#   1. a console run whose portal lists no targets, against curl doing the same GET and POST;
#   2. a console run against one iperf3 target on loopback, against the same traceroute and the
#      two iperf3 runs with the client's arguments.
# Usage: bash bench/run_overhead.sh BUILD_DIR [PAIRS]   (as root; default 5 pairs)
set -euo pipefail
if [ -z "${ZEL_BENCH_INNER:-}" ]; then
  export ZEL_BENCH_INNER=1
  exec unshare -n sh -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
build=$(cd "${1:?build directory}" && pwd); n=${2:-5}
src=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target zel-tool-iperf >/dev/null
state=$(mktemp -d /tmp/zel-bench.XXXXXX)
world="$src/tests/fixtures/standin_world.sh"
trap 'bash "$world" stop "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
echo '{"ok":true,"targets":[]}' >"$state/no-targets.json"
eval "$(bash "$world" start "$state" "$build" "$state/no-targets.json")"
export XDG_CACHE_HOME=$state/cache ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_FB=info
# The system's trust store as a default installation has it: some environments name the bundle
# file in SSL_CERT_FILE, which makes OpenSSL (and so the client) parse all of it up front.
unset SSL_CERT_FILE SSL_CERT_DIR
# The real portal's certificate chains to an authority of the system store, so its first trust
# attempt decides. The stand-in's test authority joins a copy of the system's hashed folder for
# the same path; without it, every run would also build the fallback pool (ZEL_IPERF_CA), which
# a deployed client does not. ZEL_BENCH_FALLBACK=1 measures that path instead.
ca=$ZEL_IPERF_CA
if [ "${ZEL_BENCH_FALLBACK:-}" != 1 ]; then
  mkdir "$state/certs"
  cp -P /etc/ssl/certs/[0-9a-f]*.[0-9] "$state/certs/"
  cp "$ca" "$state/certs/$(openssl x509 -hash -noout -in "$ca").0"
  export SSL_CERT_DIR=$state/certs
  unset ZEL_IPERF_CA
fi
client=("$build/zel-tool-iperf")
url=https://localhost:8443/api/tools/iperf
# The token goes to curl from a file, never on a command line.
printf 'X-ZEL-Iperf-Token: %s\n' "$(cat "$build/standin-token")" >"$state/token-header"
chmod 600 "$state/token-header"
echo '{"ok":true,"error":"","fachbereich":"info","results":[]}' >"$state/report.json"
curl_get=(curl -sSf --cacert "$ca" -H "@$state/token-header" "$url/targets" -o /dev/null)
curl_post=(curl -sSf --cacert "$ca" -H "@$state/token-header" -H 'Content-Type: application/json'
           --data-binary "@$state/report.json" "$url/runs" -o /dev/null)
python3 "$src/bench/run_overhead.py" "$n" "run without targets vs. curl GET + POST" \
  -- "${client[@]}" -- "${curl_get[@]}" -- "${curl_post[@]}"

iperf=(iperf3 -c 127.0.0.1 -p 5201 -t 5 -P 1 -J --connect-timeout 5000)
ZEL_IPERF_TARGETS=127.0.0.1:5201 python3 "$src/bench/run_overhead.py" "$n" \
  "run against one loopback iperf3 target vs. bare traceroute + iperf3 up + down" \
  -- "${client[@]}" -- traceroute -n -m 20 -w 0.8 127.0.0.1 -- "${iperf[@]}" -- "${iperf[@]}" -R
