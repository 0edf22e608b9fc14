// The Wi-Fi connection of a Linux interface from the kernel's nl80211 interface, through
// libnl-genl-3. The library is opened when it is first needed: a computer without it (or
// without Wi-Fi support in the kernel) simply has no Wi-Fi facts.
#pragma once

#include <netlink/attr.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <optional>

#include "platform/link.h"

namespace zel {

// The libnl functions this program calls, found in the library at run time.
struct nlApi {
#define ZEL_NL_FUNCTIONS(X)                                                                        \
  X(nl_socket_alloc) X(nl_socket_free) X(genl_connect) X(genl_ctrl_resolve) X(nlmsg_alloc)        \
  X(nlmsg_free) X(genlmsg_put) X(nla_put) X(nl_send_auto) X(nl_socket_modify_cb)                  \
  X(nl_socket_modify_err_cb) X(nl_recvmsgs_default) X(nlmsg_hdr) X(genlmsg_attrdata)              \
  X(genlmsg_attrlen) X(nla_parse) X(nla_parse_nested) X(nla_get_u32) X(nla_get_u16) X(nla_get_u8) \
  X(nla_data) X(nla_len) X(nla_nest_start) X(nla_nest_end) X(nlmsg_data)
#define ZEL_NL_MEMBER(name) decltype(&::name) name = nullptr;
  ZEL_NL_FUNCTIONS(ZEL_NL_MEMBER)
#undef ZEL_NL_MEMBER
};

// The functions of the system's libnl-genl-3 (and libnl-3 beneath it), loaded once; nullptr
// when the library or one of its functions is missing.
const nlApi* loadNlApi();

// Reads one nl80211 reply into *w: an interface reply (SSID, frequency) or a station reply
// (signal, transmit rate and the standard it uses). Other attributes are ignored.
void readNl80211Reply(const nlApi& nl, nl_msg* msg, wifiFacts* w);

// The Wi-Fi connection of the interface with that index: nullopt where nl80211 does not know
// the interface (it is no Wi-Fi interface) or cannot be asked.
std::optional<wifiFacts> queryWifi(int ifindex);

}  // namespace zel
