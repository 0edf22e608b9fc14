#include "gui/window_logo.h"

#include <system_error>
#include <utility>

namespace zel {
namespace {

constexpr int kIconSide = 64;

logoImages decodeLogo() {
  logoImages out;
  out.Header = decodeHeaderLogo();
  if (out.Header) out.Icon = squareIcon(*out.Header, kIconSide);
  return out;
}

}  // namespace

logoDecode::~logoDecode() {
  if (Worker.joinable()) Worker.join();
}

void startLogoDecode(logoDecode* d) {
  try {
    d->Worker = std::thread([d] { d->Out = decodeLogo(); });
  } catch (const std::system_error&) {
  }
}

logoImages takeLogo(logoDecode* d) {
  if (d->Worker.joinable())
    d->Worker.join();
  else
    d->Out = decodeLogo();
  return std::move(d->Out);
}

std::optional<rgbaImage> decodeHeaderLogo() { return decodePNG(embeddedGUIFile("zel-logo.png")); }

}  // namespace zel
