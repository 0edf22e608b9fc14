#include "platform/nl80211_posix.h"

#include <dlfcn.h>
#include <linux/nl80211.h>

#include <memory>
#include <mutex>

namespace zel {
namespace {

nlApi load() {
  nlApi api;
  // By soname, so the loader's own search finds it; libnl-3 comes in as its dependency and
  // dlsym on this handle finds its functions too.
  void* h = ::dlopen("libnl-genl-3.so.200", RTLD_LAZY | RTLD_LOCAL);
  if (!h) return {};
  bool all = true;
#define ZEL_NL_LOOKUP(name)                                                   \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(h, #name));           \
  all = all && api.name != nullptr;
  ZEL_NL_FUNCTIONS(ZEL_NL_LOOKUP)
#undef ZEL_NL_LOOKUP
  if (!all) return {};
  return api;  // the library stays loaded for the process's life
}

// The standard a transmit rate was sent with; legacy rates tell 802.11b (DSSS/CCK: 1, 2, 5.5
// and 11 Mbit/s) from the OFDM rates of 802.11a (5 GHz) and g (2.4 GHz).
std::optional<std::string> phyOf(nlattr** rate, std::optional<int> freq, int rate100k) {
  if (rate[NL80211_RATE_INFO_EHT_MCS]) return "be";
  if (rate[NL80211_RATE_INFO_HE_MCS]) return "ax";
  if (rate[NL80211_RATE_INFO_VHT_MCS]) return "ac";
  if (rate[NL80211_RATE_INFO_MCS]) return "n";
  if (!freq || rate100k <= 0) return std::nullopt;
  if (wifiBand(*freq) == "2,4") {
    return (rate100k == 10 || rate100k == 20 || rate100k == 55 || rate100k == 110) ? "b" : "g";
  }
  if (wifiBand(*freq) == "5") return "a";
  return std::nullopt;
}

// The attributes whose values are read, with their types: libnl then refuses a reply in which
// one is shorter than its type (nla_get_u32 on two bytes would read past them). Attributes
// that are only looked for, and all others, are taken as they come.
struct replyPolicies {
  nla_policy Top[NL80211_ATTR_MAX + 1] = {};
  nla_policy Station[NL80211_STA_INFO_MAX + 1] = {};
  nla_policy Rate[NL80211_RATE_INFO_MAX + 1] = {};
  replyPolicies() {
    Top[NL80211_ATTR_WIPHY_FREQ].type = NLA_U32;
    Station[NL80211_STA_INFO_SIGNAL].type = NLA_U8;
    Rate[NL80211_RATE_INFO_BITRATE32].type = NLA_U32;
    Rate[NL80211_RATE_INFO_BITRATE].type = NLA_U16;
  }
};
const replyPolicies kPolicies;

void readStation(const nlApi& nl, nlattr* info, wifiFacts* w) {
  nlattr* sta[NL80211_STA_INFO_MAX + 1] = {};
  if (nl.nla_parse_nested(sta, NL80211_STA_INFO_MAX, info, kPolicies.Station) != 0) return;
  if (sta[NL80211_STA_INFO_SIGNAL]) {
    // An 8-bit value that holds a signed dBm figure.
    const int dbm = static_cast<int8_t>(nl.nla_get_u8(sta[NL80211_STA_INFO_SIGNAL]));
    if (dbm < 0) {
      w->RssiDbm = dbm;
      w->SignalPct = signalQualityOf(dbm);
    }
  }
  if (sta[NL80211_STA_INFO_TX_BITRATE]) {
    nlattr* rate[NL80211_RATE_INFO_MAX + 1] = {};
    if (nl.nla_parse_nested(rate, NL80211_RATE_INFO_MAX, sta[NL80211_STA_INFO_TX_BITRATE],
                            kPolicies.Rate) != 0)
      return;
    int rate100k = 0;  // units of 100 kbit/s
    if (rate[NL80211_RATE_INFO_BITRATE32]) {
      rate100k = static_cast<int>(nl.nla_get_u32(rate[NL80211_RATE_INFO_BITRATE32]));
    } else if (rate[NL80211_RATE_INFO_BITRATE]) {
      rate100k = nl.nla_get_u16(rate[NL80211_RATE_INFO_BITRATE]);
    }
    if (rate100k > 0) w->TxMbps = rate100k / 10;
    if (auto phy = phyOf(rate, w->FreqMHz, rate100k)) w->Phy = *phy;
  }
}

struct SockDeleter {
  const nlApi* nl;
  void operator()(nl_sock* s) const { nl->nl_socket_free(s); }
};
struct MsgDeleter {
  const nlApi* nl;
  void operator()(nl_msg* m) const { nl->nlmsg_free(m); }
};

struct Exchange {
  const nlApi* nl;
  wifiFacts* w;
  bool done = false;
  int error = 0;
  bool any = false;
};

int onValid(nl_msg* msg, void* arg) {
  auto* x = static_cast<Exchange*>(arg);
  x->any = true;
  readNl80211Reply(*x->nl, msg, x->w);
  return NL_OK;
}
int onFinish(nl_msg*, void* arg) {
  static_cast<Exchange*>(arg)->done = true;
  return NL_STOP;
}
int onError(sockaddr_nl*, nlmsgerr* err, void* arg) {
  auto* x = static_cast<Exchange*>(arg);
  x->error = err->error;
  x->done = true;
  return NL_STOP;
}

// Sends one nl80211 request for the interface and reads every reply into *w. False when the
// kernel refuses it (for an interface without Wi-Fi: "no such device").
bool ask(const nlApi& nl, nl_sock* sock, int family, uint8_t cmd, int flags, int ifindex, wifiFacts* w) {
  std::unique_ptr<nl_msg, MsgDeleter> msg(nl.nlmsg_alloc(), MsgDeleter{&nl});
  if (!msg) return false;
  if (!nl.genlmsg_put(msg.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, cmd, 0)) return false;
  const uint32_t idx = static_cast<uint32_t>(ifindex);
  if (nl.nla_put(msg.get(), NL80211_ATTR_IFINDEX, sizeof idx, &idx) != 0) return false;
  Exchange x{&nl, w};
  nl.nl_socket_modify_cb(sock, NL_CB_VALID, NL_CB_CUSTOM, onValid, &x);
  nl.nl_socket_modify_cb(sock, NL_CB_FINISH, NL_CB_CUSTOM, onFinish, &x);
  nl.nl_socket_modify_cb(sock, NL_CB_ACK, NL_CB_CUSTOM, onFinish, &x);
  nl.nl_socket_modify_err_cb(sock, NL_CB_CUSTOM, onError, &x);
  if (nl.nl_send_auto(sock, msg.get()) < 0) return false;
  // Every reply ends in an acknowledgement, the end of a dump, or an error; a receive error
  // ends it too. Bounded as well, for a kernel that would go on sending.
  for (int i = 0; i < 64 && !x.done; ++i) {
    if (nl.nl_recvmsgs_default(sock) < 0) return false;
  }
  return x.error == 0 && x.any;
}

}  // namespace

const nlApi* loadNlApi() {
  static std::once_flag once;
  static nlApi api;
  std::call_once(once, [] { api = load(); });
  return api.nl_socket_alloc ? &api : nullptr;
}

void readNl80211Reply(const nlApi& nl, nl_msg* msg, wifiFacts* w) {
  auto* gnlh = static_cast<genlmsghdr*>(nl.nlmsg_data(nl.nlmsg_hdr(msg)));
  nlattr* tb[NL80211_ATTR_MAX + 1] = {};
  if (nl.nla_parse(tb, NL80211_ATTR_MAX, nl.genlmsg_attrdata(gnlh, 0), nl.genlmsg_attrlen(gnlh, 0),
                   kPolicies.Top) != 0)
    return;
  if (tb[NL80211_ATTR_SSID]) {
    const int n = std::min(nl.nla_len(tb[NL80211_ATTR_SSID]), 32);
    if (n > 0) w->SSID = std::string(static_cast<const char*>(nl.nla_data(tb[NL80211_ATTR_SSID])), static_cast<size_t>(n));
  }
  if (tb[NL80211_ATTR_WIPHY_FREQ]) {
    const int f = static_cast<int>(nl.nla_get_u32(tb[NL80211_ATTR_WIPHY_FREQ]));
    if (!wifiBand(f).empty()) {
      w->FreqMHz = f;
      w->Channel = wifiChannel(f);
    }
  }
  if (tb[NL80211_ATTR_STA_INFO]) readStation(nl, tb[NL80211_ATTR_STA_INFO], w);
}

std::optional<wifiFacts> queryWifi(int ifindex) {
  const nlApi* nl = loadNlApi();
  if (!nl || ifindex <= 0) return std::nullopt;
  std::unique_ptr<nl_sock, SockDeleter> sock(nl->nl_socket_alloc(), SockDeleter{nl});
  if (!sock || nl->genl_connect(sock.get()) != 0) return std::nullopt;
  const int family = nl->genl_ctrl_resolve(sock.get(), "nl80211");
  if (family < 0) return std::nullopt;
  wifiFacts w;
  // The interface first: its frequency decides how a legacy station rate is read.
  if (!ask(*nl, sock.get(), family, NL80211_CMD_GET_INTERFACE, 0, ifindex, &w)) return std::nullopt;
  ask(*nl, sock.get(), family, NL80211_CMD_GET_STATION, NLM_F_DUMP, ifindex, &w);
  return w;
}

}  // namespace zel
