// A thin toolkit over Dear ImGui: the widget records of widgets/widgets.h drawn in immediate mode,
// fonts and images from the bytes built into the executable, and the theme's colours.
// Everything here runs on the UI thread; the draw functions between ImGui::NewFrame and
// ImGui::Render, buildFonts outside a frame.
//
// Sizes are device-independent units; drawing multiplies them by the display scale
// (guiFonts::Scale), and the fonts are rasterised at the scaled size.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/widgets/drawn_rect.h"
#include "gui/widgets/grid_model.h"
#include "gui/widgets/text_edit.h"
#include "gui/widgets/widgets.h"

namespace zel {

struct guiFonts {
  ImFont* Regular = nullptr;
  ImFont* Bold = nullptr;
  ImFont* Cell = nullptr;             // bold, 14 units: the text of the grid's cells
  float Scale = 1.0f;                 // pixels per unit
  unsigned long long Generation = 0;  // counts atlas builds: glyph widths may change with each
  float px(float units) const { return units * Scale; }
};

// One of the files built into the executable for the window (logo, fonts); empty if absent.
std::string_view embeddedGUIFile(std::string_view name);

// Builds the font atlas for the display scale: DejaVu Sans and Sans Bold from the embedded
// bytes at 15 units (the cells' bold at 14), with Latin-1, Latin Extended-A, the punctuation
// block, "€", arrows and every character noted so far that a face has. Every other character
// is drawn as a replacement box. Reads no file. The caller uploads the texture again.
bool buildFonts(guiFonts& fonts, float scale);
// Notes the characters of a text that is drawn; quick for ASCII.
void noteGlyphs(std::string_view text);
// True when texts drawn since the last call hold characters that a face has but the atlas
// lacks: build the fonts again and draw the frame anew before showing it.
bool glyphsMissing();

// Theme spacing (padding of the window content and between widgets), in units.
inline constexpr float kPadding = 10.0f;
// Applies the light theme, its spacing and sizes at the display scale to ImGui's style.
void applyTheme(float scale);
ImVec4 emphasisColor(Emphasis e);
ImU32 toColor(rgb c);

// Asks for one more frame after this one (a scroll that ImGui applies at the next frame).
void requestFrame();
// True, once, when a frame was asked for since the last call.
bool takeFrameRequest();

struct rgbaImage {
  int W = 0, H = 0;
  std::vector<unsigned char> Pixels;  // W*H*4 bytes, RGBA, not premultiplied
};
// Decodes PNG bytes to RGBA; nothing when they are no image.
std::optional<rgbaImage> decodePNG(std::string_view png);
// The image scaled into a transparent square of side×side, keeping its aspect ratio.
rgbaImage squareIcon(const rgbaImage& img, int side);

// An image on the graphics card, as the renderer made it (render/renderer.h). W and H are the
// image's own size; U and V how much of the texture it fills (less than 1 when the card
// wanted larger sides).
struct texture {
  ImTextureID Id = nullptr;
  int W = 0, H = 0;
  float U = 1.0f, V = 1.0f;
};

// The pixels to upload for an image on a card whose texture sides must be powers of two
// (unless anySize) and at most maxSide: scaled down to fit maxSide keeping its aspect ratio,
// then set in the top-left corner of a transparent power-of-two block. U and V tell the part
// the image fills.
struct textureImage {
  rgbaImage Image;
  float U = 1.0f, V = 1.0f;
};
textureImage fitForTexture(const rgbaImage& img, bool anySize, int maxSide);

// The largest size of aspect w:h that fits inside area, but never below minSize.
ImVec2 fitKeepingAspect(float w, float h, ImVec2 area, ImVec2 minSize);

// text when it fits into width with font, else its longest prefix of whole characters
// followed by "…".
std::string fitWithEllipsis(std::string_view text, ImFont* font, float width);

// The width of one character in font, as the entry lays text out and ImGui draws it.
advanceFunc advanceOf(const ImFont* font);

// Draws a label into the current layout at the full available width.
void drawLabel(const Label& l, const guiFonts& fonts);
// Draws a button; runs its action when clicked while enabled. Hidden buttons take no space.
// A focused button carries the focus mark. True when it was clicked.
bool drawButton(Button& b, const guiFonts& fonts, ImVec2 size, bool focused);
// A drawn rectangle in ImGui's coordinates (the window's client area, pixels).
inline drawnRect rectOf(ImVec2 a, ImVec2 b) { return drawnRect{a.x, a.y, b.x - a.x, b.y - a.y}; }
// The rectangle of the item drawn last.
drawnRect lastItemRect();

// Where a drop-down was drawn: the field and, while open, its list and the list's options.
struct selectDrawn {
  drawnRect Field, List;
  std::vector<drawnRect> Options;
};

// Drop-down select; runs OnChanged with the chosen option's text. Opens and closes with the
// mouse or through s.Open (keyboard). True when it was clicked. Where it was drawn goes to
// *drawn when given.
bool drawSelect(Select& s, const char* id, float width, const guiFonts& fonts, bool focused,
                selectDrawn* drawn = nullptr);
// Multi-line entry, MinRows rows high, wrapping its text at word boundaries; placeholder
// while empty; caret and selection from the mouse here and from the keys in widgets/keyboard.h.
// True when it was clicked.
bool drawEntry(Entry& e, const char* id, float width, const guiFonts& fonts, bool focused);
// Indefinite progress bar: a segment sweeping over the track while Animating.
void drawProgress(const ProgressBar& p, float width, double seconds, const guiFonts& fonts);
// The texture scaled to fit area keeping its aspect ratio, never below minSize.
void drawImageFit(const texture& t, ImVec2 area, ImVec2 minSize);
// The keyboard focus mark: a ring in the primary colour around the rectangle a..b.
void drawFocusMark(ImVec2 a, ImVec2 b, const guiFonts& fonts);

}  // namespace zel
