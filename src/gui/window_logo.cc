/*
 * Scales the embedded PNG down for the header and makes the icon from the result. The worker
 * writes Out and takeLogo joins it before reading, so Out needs no lock as long as nobody touches
 * it in between.
 */
#include "gui/window_logo.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

#include "gui/main_view.h"

namespace zel {
namespace {

constexpr int kIconSide = 64;

std::optional<rgbaImage> decodeWhole() { return decodePNG(embeddedGUIFile("zel-logo.png")); }

rgbaImage forHeader(rgbaImage whole, float scale) {
  const int w = static_cast<int>(std::ceil(2.0f * kLogoWidth * std::max(scale, 0.25f)));
  if (whole.W <= w || whole.H <= 0) return whole;
  // Keeps the proportions: 1000 by 300 pixels brought to a width of 500 become 150 high, and a
  // very flat image keeps one row.
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(whole.H) * w / whole.W)));
  rgbaImage out{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 4)};
  stbir_resize_uint8(whole.Pixels.data(), whole.W, whole.H, 0, out.Pixels.data(), w, h, 0, 4);
  return out;
}

logoImages decodeLogo(float scale) {
  logoImages out;
  out.Scale = scale;
  std::optional<rgbaImage> whole = decodeWhole();
  if (!whole) return out;
  // The icon from the header's image: scaling the whole PNG twice would cost as much again.
  out.Header = forHeader(std::move(*whole), scale);
  out.Icon = squareIcon(*out.Header, kIconSide);
  return out;
}

}  // namespace

logoDecode::~logoDecode() {
  // Destroying a joinable std::thread ends the process, and the worker still writes through the
  // pointer to this object.
  if (Worker.joinable()) Worker.join();
}

void startLogoDecode(logoDecode* d, float scale) {
  // Stored before the thread starts, because takeLogo needs the scale if starting it throws.
  d->Out.Scale = scale;
  try {
    d->Worker = std::thread([d, scale] { d->Out = decodeLogo(scale); });
  } catch (const std::system_error&) {
  }
}

logoImages takeLogo(logoDecode* d) {
  if (d->Worker.joinable())
    d->Worker.join();
  else
    d->Out = decodeLogo(d->Out.Scale);
  return std::move(d->Out);
}

std::optional<rgbaImage> decodeHeaderLogo(float scale) {
  std::optional<rgbaImage> whole = decodeWhole();
  if (!whole) return std::nullopt;
  return forHeader(std::move(*whole), scale);
}

}  // namespace zel
