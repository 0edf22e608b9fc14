#!/usr/bin/env bash
# The log's lines about the local link, read from real interfaces: a client namespace joined to a
# gateway namespace by a veth pair, a TUN device that carries the route to the target, and
# loopback. The program runs in console mode as a user runs it; there is no portal in these
# namespaces, so its post fails at once and the run ends with status 1.
# Usage: link_netns.sh CASE BUILDDIR
set -uo pipefail
case_name=${1:?case}
build=${2:?builddir}
here=$(cd "$(dirname "$0")" && pwd)
peers="$here/../fixtures/link_peers.py"
. "$here/gateway_ns.sh"
exe="$build/zel-tool-iperf"
id="zl$$"
c="$id-c" g="$id-g"
state=$(mktemp -d /tmp/zel-link.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  ip netns del "$c" 2>/dev/null
  ip netns del "$g" 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "----- output -----"; cat "$state/out" 2>/dev/null; exit 1; }
expect_line() { grep -qxF -- "$1" "$state/out" || fail "missing line: $1"; }
expect_match() { grep -qxE -- "$1" "$state/out" || fail "no line matching: $1"; }
no_line() { grep -qE -- "$1" "$state/out" && fail "unexpected line: $(grep -E -- "$1" "$state/out")"; return 0; }

ip netns add "$c" || fail "cannot make a network namespace"
ip -n "$c" link set lo up

# Starts a peer in namespace NS and waits until it says it receives (its first line).
start_peer() {
  local ns=$1; shift
  mkfifo "$state/ready.$ns"
  ip netns exec "$ns" python3 "$peers" "$@" >"$state/ready.$ns" 2>"$state/peer.$ns.log" &
  pids+=($!)
  local line=""
  read -r -t 30 line <"$state/ready.$ns"
  [ "$line" = ready ] || fail "peer $* did not start: $(cat "$state/peer.$ns.log")"
}

with_gateway() { gateway_ns "$c" "$g" "$id" || fail "cannot join a gateway namespace"; }

run_client() {  # target, then env assignments
  local target=$1; shift
  ip netns exec "$c" env ZEL_IPERF_CLI=1 ZEL_IPERF_NOWAIT=1 ZEL_IPERF_TARGETS="$target" \
    ZEL_IPERF_PUBLIC_DNS=127.0.0.1:1 XDG_CACHE_HOME="$state/cache" HTTPS_PROXY= https_proxy= "$@" \
    "$exe" >"$state/out" 2>&1 </dev/null
  grep -qxF "Sende Ergebnis an das VKR-Portal …" "$state/out" || fail "the run did not reach its end"
}

case "$case_name" in
gateway)
  with_gateway
  run_client 10.78.0.1:5201
  expect_line "Quell-IP: 10.77.0.2"
  expect_line "Netz:     Kabel „$id-a“ · 10000 Mbit/s · MTU 1500"
  expect_match "Gateway:  10\.77\.0\.1 · 3/3 · [0-9]+\.[0-9] ms"
  no_line "^(WLAN|Proxy):|^Hinweis:"
  # In their place: after the source address, before the first target.
  awk '/^Quell-IP: /{q=NR} /^Netz: /{n=NR} /^Gateway: /{gw=NR} /^Ziel 1\//{z=NR}
       END{exit !(q && q<n && n<gw && gw<z)}' "$state/out" || fail "lines out of order"
  ;;
gateway_silent)
  with_gateway
  ip netns exec "$g" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
  run_client 10.78.0.1:5201
  expect_line "Gateway:  10.77.0.1 · keine Antwort"
  no_line "^Hinweis:"
  ;;
gateway_slow)
  with_gateway
  ip netns exec "$g" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
  start_peer "$g" echo-late 10.77.0.1 40
  run_client 10.78.0.1:5201
  expect_match "Gateway:  10\.77\.0\.1 · 3/3 · (4[0-9]|[5-9][0-9]|[1-9][0-9]{2,})\.[0-9] ms"
  expect_line "Hinweis: Das Gateway antwortet verzögert oder unvollständig — eine Störung im lokalen Netz ist wahrscheinlich."
  ;;
tunnel)
  start_peer "$c" tun "$id-t"
  ip -n "$c" addr add 10.79.0.2/32 dev "$id-t"
  ip -n "$c" link set "$id-t" up
  ip -n "$c" route add 10.80.0.0/24 dev "$id-t"
  run_client 10.80.0.1:5201
  expect_line "Quell-IP: 10.79.0.2"
  expect_match "Netz:     VPN „$id-t“( · [0-9]+ Mbit/s)? · MTU 1500"
  expect_line "Hinweis: Der Weg zum ersten Ziel führt durch ein VPN — die Werte gelten für den Tunnel."
  no_line "^Gateway:"
  ;;
loopback_proxy)
  run_client 127.0.0.1:1 HTTPS_PROXY="http://zel-user:pr0xy-s3cret@127.0.0.1:3128"
  expect_line "Netz:     Loopback „lo“ · MTU 65536"
  expect_line "Proxy:    Portal über 127.0.0.1:3128"
  no_line "^Gateway:|^Hinweis:"
  grep -qF "pr0xy-s3cret" "$state/out" && fail "the proxy's password was shown"
  grep -qF "zel-user" "$state/out" && fail "the proxy's user name was shown"
  ;;
*)
  fail "unknown case $case_name";;
esac
echo "ok: $case_name"
