# Sourced by the link tests (tests/link/link_netns.sh, tests/windows/wine_link.sh).
# gateway_ns C G ID: namespace G joined to the existing namespace C by the veth pair ID-a (in C,
# 10.77.0.2/24) and ID-b (in G, 10.77.0.1/24), C's default route through 10.77.0.1, and the
# target 10.78.0.1 on G's loopback behind it.
gateway_ns() {
  local c=$1 g=$2 id=$3
  ip netns add "$g" &&
    ip link add "$id-a" type veth peer name "$id-b" &&
    ip link set "$id-a" netns "$c" &&
    ip link set "$id-b" netns "$g" &&
    ip -n "$c" addr add 10.77.0.2/24 dev "$id-a" &&
    ip -n "$c" link set "$id-a" up &&
    ip -n "$g" link set lo up &&
    ip -n "$g" addr add 10.77.0.1/24 dev "$id-b" &&
    ip -n "$g" addr add 10.78.0.1/32 dev lo &&
    ip -n "$g" link set "$id-b" up &&
    ip -n "$c" route add default via 10.77.0.1
}
