// A thin toolkit over Dear ImGui: the widget records of widgets.h drawn in immediate mode,
// fonts and images from the bytes built into the executable, and the theme's colours.
// Everything here runs on the UI thread between ImGui::NewFrame and ImGui::Render.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/grid_model.h"
#include "gui/widgets.h"

namespace zel {

struct guiFonts {
  ImFont* Regular = nullptr;
  ImFont* Bold = nullptr;
  ImFont* Cell = nullptr;  // bold, 14 units: the text of the grid's cells
};

// Adds DejaVu Sans and Sans Bold from the embedded bytes to the font atlas, with glyphs for
// Latin-1, Latin Extended-A and the punctuation block (dashes, "…", quotes). Reads no file.
bool loadFonts(guiFonts& fonts);

// Theme spacing (padding of the window content and between widgets).
inline constexpr float kPadding = 10.0f;
// Applies the light theme and its spacing to the current ImGui context.
void applyTheme();
ImVec4 emphasisColor(Emphasis e);
ImU32 toColor(rgb c);

struct rgbaImage {
  int W = 0, H = 0;
  std::vector<unsigned char> Pixels;  // W*H*4 bytes, RGBA, not premultiplied
};
// Decodes PNG bytes to RGBA; nothing when they are no image.
std::optional<rgbaImage> decodePNG(std::string_view png);
// The image scaled into a transparent square of side×side, keeping its aspect ratio.
rgbaImage squareIcon(const rgbaImage& img, int side);

struct texture {
  unsigned Id = 0;
  int W = 0, H = 0;
};
texture uploadTexture(const rgbaImage& img);

// The largest size of aspect w:h that fits inside area, but never below minSize.
ImVec2 fitKeepingAspect(float w, float h, ImVec2 area, ImVec2 minSize);

// text when it fits into width with font, else its longest prefix of whole characters
// followed by "…".
std::string fitWithEllipsis(std::string_view text, ImFont* font, float width);

// Height a label takes at the given width.
float labelHeight(const Label& l, const guiFonts& fonts, float width);
// Draws a label into the current layout at the full available width.
void drawLabel(const Label& l, const guiFonts& fonts);
// Draws a button; runs its action when tapped while enabled. Hidden buttons take no space.
void drawButton(Button& b, const guiFonts& fonts, ImVec2 size = ImVec2(0, 0));
// Drop-down select; runs OnChanged with the chosen option's text.
void drawSelect(Select& s, const char* id, float width);
// Multi-line entry at least MinRows rows high, with its placeholder drawn while empty.
void drawEntry(Entry& e, const char* id, float width);
// Indefinite progress bar: a segment sweeping over the track while Animating.
void drawProgress(const ProgressBar& p, float width, double seconds);
// The texture scaled to fit area keeping its aspect ratio, never below minSize.
void drawImageFit(const texture& t, ImVec2 area, ImVec2 minSize);

}  // namespace zel
