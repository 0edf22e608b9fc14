// The logo for the window: the header's image and the window's icon, decoded from the PNG
// built into the executable while the window is being made.
#pragma once

#include <optional>
#include <thread>

#include "gui/widgets/toolkit.h"

namespace zel {

struct logoImages {
  std::optional<rgbaImage> Header;  // the whole logo, for the header
  std::optional<rgbaImage> Icon;    // square, for the window manager and the task bar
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

// Starts decoding on a thread of its own; where no thread can be started, takeLogo decodes.
void startLogoDecode(logoDecode* d);
// The images, once decoded (waits for the thread).
logoImages takeLogo(logoDecode* d);
// The header's image alone, decoded now (for a new graphics device).
std::optional<rgbaImage> decodeHeaderLogo();

}  // namespace zel
