// The logo for the window: the header's image and the window's icon, decoded from the PNG
// built into the executable while the window is being made.
#pragma once

#include <optional>
#include <thread>

#include "gui/widgets/toolkit.h"

namespace zel {

struct logoImages {
  std::optional<rgbaImage> Header;  // for the header at the scale asked for
  std::optional<rgbaImage> Icon;    // square, for the window manager and the task bar
  float Scale = 0.0f;               // the scale Header was made for
};

// The decoding under way. Decoding the PNG and scaling the icon take some 75 ms; making the
// window keeps one core busy and leaves the other mostly idle, so the logo is decoded there
// meanwhile.
struct logoDecode {
  std::thread Worker;
  logoImages Out;
  logoDecode() = default;
  logoDecode(const logoDecode&) = delete;
  logoDecode& operator=(const logoDecode&) = delete;
  ~logoDecode();
};

// Starts decoding on a thread of its own, the header's image for the display's scale; where no
// thread can be started, takeLogo decodes.
void startLogoDecode(logoDecode* d, float scale);
// The images, once decoded (waits for the thread).
logoImages takeLogo(logoDecode* d);
// The header's image alone, decoded now for scale (a new graphics device, another monitor).
// The PNG is far larger than the header draws it (1965 pixels for at most kLogoWidth units):
// the image is scaled down to twice the widest drawing, which the card then samples without
// skipping pixels, at a thirtieth of the memory.
std::optional<rgbaImage> decodeHeaderLogo(float scale);

}  // namespace zel
