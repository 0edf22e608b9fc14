/*
 * Draws the widget records with Dear ImGui and prepares the fonts, style and textures this needs.
 * loadFonts and applyTheme set up the ImGui context that the drawing functions then read on every
 * call. Pixels go from decodePNG to squareIcon or uploadTexture, and the resulting texture to
 * drawImageFit. The widget functions share one pattern: push colours or fonts, emit the ImGui
 * item, pop in balance, and for buttons and selects run the callback only after that.
 */
#include "gui/toolkit.h"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui_stdlib.h>
#include <stb_image.h>
#include <stb_image_resize.h>

#include "base/embedded.h"

// Windows' own OpenGL header stops at version 1.1; the value is the same everywhere.
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace zel {
namespace {

constexpr float kFontSize = 15.0f;
// Oblique slant of the synthetic italic: DejaVu Sans Oblique is not built in, so italic text
// is the regular face sheared by about 11 degrees.
constexpr float kItalicSlant = 0.2f;

// An unknown name gives an empty view, which addFont turns into a null font and loadFonts into a
// fallback.
std::string_view embeddedFile(std::string_view name) {
  for (const EmbeddedFile& f : embeddedGUIFiles())
    if (f.name == name) return f.data;
  return {};
}

ImFont* addFont(std::string_view ttf, float size) {
  // Pairs of first and last code point, closed by 0. ImGui keeps only the pointer until the atlas
  // is built, so the table is static rather than on the stack.
  static const ImWchar ranges[] = {
      0x0020, 0x00FF,  // Basic Latin + Latin-1 (umlauts, "·", "ß")
      0x0100, 0x017F,  // Latin Extended-A (names in target labels)
      0x2010, 0x2027,  // dashes, quotes, "•", "…"
      0x2190, 0x2193,  // arrows
      0,
  };
  if (ttf.empty()) return nullptr;
  ImFontConfig cfg;
  // The bytes live in the executable's read-only data; the atlas must not free them.
  cfg.FontDataOwnedByAtlas = false;
  // Two samples across and one down: glyphs stay sharp at fractional x positions without doubling
  // the texture height as well.
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<char*>(ttf.data()),
                                                    static_cast<int>(ttf.size()), size, &cfg, ranges);
}

// Shears the vertices added to the draw list since `from`, line by line around each
// line's baseline, which turns upright text into an oblique one.
void slantSince(ImDrawList* dl, int from, float top, float lineHeight) {
  // Works on vertices already in the buffer, so `from` has to be taken before the text is emitted.
  for (int i = from; i < dl->VtxBuffer.Size; ++i) {
    ImVec2& p = dl->VtxBuffer[i].pos;
    // The line index comes from the vertex height, so each wrapped line is sheared around its own
    // lower edge. With lines of 15 units, a vertex at the top of a line moves 3 units right and
    // one 5 units above the lower edge moves 1. A single shared edge would push the upper lines
    // further right than the lower ones.
    float line = std::floor((p.y - top) / lineHeight);
    float baseline = top + (line + 1.0f) * lineHeight;
    p.x += (baseline - p.y) * kItalicSlant;
  }
}

ImFont* labelFont(const Label& l, const guiFonts& fonts) {
  return l.Bold && fonts.Bold ? fonts.Bold : fonts.Regular;
}

}  // namespace

bool loadFonts(guiFonts& fonts) {
  fonts.Regular = addFont(embeddedFile("DejaVuSans.ttf"), kFontSize);
  fonts.Bold = addFont(embeddedFile("DejaVuSans-Bold.ttf"), kFontSize);
  fonts.Cell = addFont(embeddedFile("DejaVuSans-Bold.ttf"), kCellTextSize);
  if (!fonts.Regular) {
    // Without the embedded faces fall back to ImGui's own (ASCII only) rather than no text.
    fonts.Regular = ImGui::GetIO().Fonts->AddFontDefault();
  }
  // The order matters: Bold may take over Regular, and Cell then takes over whatever Bold ended up
  // as, so one usable font is enough to fill all three.
  if (!fonts.Bold) fonts.Bold = fonts.Regular;
  if (!fonts.Cell) fonts.Cell = fonts.Bold;
  return fonts.Regular != nullptr;
}

void applyTheme() {
  // Has to come first, as it sets the whole colour table and would overwrite the colours assigned
  // below.
  ImGui::StyleColorsLight();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(kPadding, kPadding);
  s.ItemSpacing = ImVec2(kPadding * 0.8f, 6.0f);
  s.FramePadding = ImVec2(8.0f, 5.0f);
  s.FrameRounding = 4.0f;
  s.ChildRounding = 4.0f;
  s.PopupRounding = 4.0f;
  s.GrabRounding = 4.0f;
  s.ScrollbarRounding = 4.0f;
  s.WindowBorderSize = 0.0f;
  s.ChildBorderSize = 1.0f;
  s.FrameBorderSize = 1.0f;
  ImVec4* c = s.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.97f, 0.97f, 0.98f, 1.0f);
  c[ImGuiCol_ChildBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  c[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  c[ImGuiCol_Border] = ImVec4(0.78f, 0.80f, 0.84f, 1.0f);
  c[ImGuiCol_Separator] = ImVec4(0.78f, 0.80f, 0.84f, 1.0f);
  c[ImGuiCol_Text] = ImVec4(0.11f, 0.12f, 0.14f, 1.0f);
  c[ImGuiCol_TextDisabled] = ImVec4(0.55f, 0.57f, 0.61f, 1.0f);
  ImGuiIO& io = ImGui::GetIO();
  // A steady cursor: a blinking one would need frames while nothing else changes.
  io.ConfigInputTextCursorBlink = false;
}

ImVec4 emphasisColor(Emphasis e) {
  // Byte values, so the drawn pixels carry exactly these colours.
  auto byteColor = [](int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); };
  switch (e) {
    case Emphasis::High:
      return byteColor(41, 98, 255);  // primary #2962FF
    case Emphasis::Warning:
      return byteColor(204, 115, 0);  // #CC7300
    case Emphasis::Danger:
      return byteColor(212, 41, 41);  // error colour #D42929
    case Emphasis::Success:
      return byteColor(23, 133, 64);  // #178540
    case Emphasis::Standard:
      break;
  }
  // Standard text follows the current style instead of a fixed value, so it changes along with
  // applyTheme.
  return ImGui::GetStyle().Colors[ImGuiCol_Text];
}

ImU32 toColor(rgb c) { return IM_COL32(c.R, c.G, c.B, 255); }

std::optional<rgbaImage> decodePNG(std::string_view png) {
  if (png.empty()) return std::nullopt;
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb_image deliver RGBA whatever channels the file has; the w * h * 4 bytes
  // copied below depend on it.
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                            static_cast<int>(png.size()), &w, &h, &n, 4);
  if (!px) return std::nullopt;
  rgbaImage img{w, h, std::vector<unsigned char>(px, px + static_cast<size_t>(w) * h * 4)};
  stbi_image_free(px);
  return img;
}

rgbaImage squareIcon(const rgbaImage& img, int side) {
  // Filled with zeros, so the margins beside the scaled image stay fully transparent.
  rgbaImage out{side, side, std::vector<unsigned char>(static_cast<size_t>(side) * side * 4, 0)};
  if (img.W <= 0 || img.H <= 0) return out;
  int w = side, h = side;
  // The longer side fills the square and the other follows in proportion: 200x100 into 64 gives
  // 64x32, placed at y0 = 16. The lower bound of 1 keeps a very thin image from rounding down to
  // zero pixels.
  if (img.W >= img.H)
    h = std::max(1, side * img.H / img.W);
  else
    w = std::max(1, side * img.W / img.H);
  std::vector<unsigned char> scaled(static_cast<size_t>(w) * h * 4);
  stbir_resize_uint8(img.Pixels.data(), img.W, img.H, 0, scaled.data(), w, h, 0, 4);
  int x0 = (side - w) / 2, y0 = (side - h) / 2;
  for (int y = 0; y < h; ++y)
    std::copy_n(&scaled[static_cast<size_t>(y) * w * 4], w * 4,
                &out.Pixels[(static_cast<size_t>(y0 + y) * side + x0) * 4]);
  return out;
}

// Needs a current OpenGL context, and leaves the new texture bound and the unpack alignment at 1.
// The caller owns the returned id.
texture uploadTexture(const rgbaImage& img) {
  texture t{0, img.W, img.H};
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // The default minifying filter expects mipmaps. None are uploaded here, so without this line the
  // texture would count as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.W, img.H, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               img.Pixels.data());
  t.Id = id;
  return t;
}

ImVec2 fitKeepingAspect(float w, float h, ImVec2 area, ImVec2 minSize) {
  if (w <= 0 || h <= 0) return minSize;
  // The box is raised to minSize on each axis before scaling, so the minimum applies to the box
  // and the shorter side of the image may still end up below it. An image of 200x100 in a 100x100
  // box gets scale 0.5 and becomes 100x50.
  float bw = std::max(area.x, minSize.x), bh = std::max(area.y, minSize.y);
  float scale = std::min(bw / w, bh / h);
  return ImVec2(w * scale, h * scale);
}

std::string fitWithEllipsis(std::string_view text, ImFont* font, float width) {
  float size = font->FontSize;
  auto widthOf = [&](std::string_view s) {
    return font->CalcTextSizeA(size, 1e9f, 0.0f, s.data(), s.data() + s.size()).x;
  };
  if (widthOf(text) <= width) return std::string(text);
  const std::string_view ellipsis = "…";
  // Goes negative when the ellipsis alone is wider than the column; the first character then fails
  // the test and only the ellipsis is returned.
  float room = width - widthOf(ellipsis);
  // Walk whole UTF-8 characters: never cut inside one.
  size_t fit = 0, i = 0;
  while (i < text.size()) {
    size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    // Measures the whole prefix each time, not the single character, and leaves `fit` at the last
    // prefix that still had room.
    if (widthOf(text.substr(0, next)) > room) break;
    fit = i = next;
  }
  return std::string(text.substr(0, fit)) + std::string(ellipsis);
}

float labelHeight(const Label& l, const guiFonts& fonts, float width) {
  if (!l.Visible) return 0.0f;
  ImFont* f = labelFont(l, fonts);
  // Without wrapping the height is one row and `width` plays no part.
  if (!l.Wrap) return f->FontSize;
  return f->CalcTextSizeA(f->FontSize, 1e9f, width, l.Text.data(), l.Text.data() + l.Text.size()).y;
}

// Text is measured and emitted with the same font, so truncation and centring agree with what
// appears.
void drawLabel(const Label& l, const guiFonts& fonts) {
  if (!l.Visible) return;
  ImFont* f = labelFont(l, fonts);
  ImGui::PushFont(f);
  ImGui::PushStyleColor(ImGuiCol_Text, emphasisColor(l.Importance));
  float avail = ImGui::GetContentRegionAvail().x;
  std::string shown = l.Truncate ? fitWithEllipsis(l.Text, f, avail) : l.Text;
  // Wrapped text starts at the left edge, since its lines have different widths and one shift
  // could not centre them all.
  if (l.Alignment == Align::Center && !l.Wrap) {
    float w = ImGui::CalcTextSize(shown.c_str()).x;
    if (w < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) / 2.0f);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The vertex count and the top edge are recorded after centring and before the text, so that
  // slantSince touches this label's glyphs alone.
  int from = dl->VtxBuffer.Size;
  float top = ImGui::GetCursorScreenPos().y;
  if (l.Wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  if (l.Wrap) ImGui::PopTextWrapPos();
  if (l.Italic) slantSince(dl, from, top, f->FontSize);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void drawButton(Button& b, const guiFonts& fonts, ImVec2 size) {
  if (!b.Visible) return;
  int colors = 0;
  if (b.Importance != Emphasis::Standard) {
    ImVec4 c = emphasisColor(b.Importance);
    // Darkens the base colour for hovered and pressed: a red of 212 becomes about 187 and then
    // 159. Alpha stays at 1.
    auto shade = [&c](float k) { return ImVec4(c.x * k, c.y * k, c.z * k, 1.0f); };
    ImGui::PushStyleColor(ImGuiCol_Button, c);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shade(0.88f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, shade(0.75f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    // Must equal the number of colours pushed above; a Standard button pushes none and pops 0.
    colors = 4;
  }
  ImGui::PushFont(fonts.Bold);
  ImGui::BeginDisabled(!b.Enabled);
  bool tapped = ImGui::Button(b.Text.c_str(), size);
  ImGui::EndDisabled();
  ImGui::PopFont();
  ImGui::PopStyleColor(colors);
  if (tapped && b.Enabled && b.OnTapped) {
    // Copy first: the action may replace the button's own action.
    auto action = b.OnTapped;
    action();
  }
}

void drawSelect(Select& s, const char* id, float width) {
  ImGui::BeginDisabled(!s.Enabled);
  ImGui::SetNextItemWidth(width);
  // An index outside the options, such as -1 or one left from a longer list, counts as no choice
  // and shows the placeholder.
  bool none = s.Selected < 0 || s.Selected >= static_cast<int>(s.Options.size());
  const std::string& preview = none ? s.Placeholder : s.Options[s.Selected];
  if (none) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  bool open = ImGui::BeginCombo(id, preview.c_str(), ImGuiComboFlags_HeightLargest);
  // Popped before the options are drawn, so that they don't inherit the dimmed placeholder colour.
  if (none) ImGui::PopStyleColor();
  int chosen = -1;
  if (open) {
    for (int i = 0; i < static_cast<int>(s.Options.size()); ++i) {
      // The index makes each row's ID distinct, so two options with the same text still work
      // separately.
      ImGui::PushID(i);
      if (ImGui::Selectable(s.Options[i].c_str(), i == s.Selected)) chosen = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  // Applied after the popup and the disabled block are closed, so the callback runs with ImGui's
  // stacks balanced. Selected is already updated by then, and picking the current option again
  // also calls OnChanged.
  if (chosen >= 0 && s.Enabled) {
    s.Selected = chosen;
    if (s.OnChanged) s.OnChanged(s.Options[chosen]);
  }
}

void drawEntry(Entry& e, const char* id, float width) {
  // Three rows of 15 units with a vertical padding of 5 give 55; a MinRows of 0 or less counts as
  // one row.
  float h = ImGui::GetTextLineHeight() * static_cast<float>(std::max(e.MinRows, 1)) +
            ImGui::GetStyle().FramePadding.y * 2.0f;
  ImGui::BeginDisabled(!e.Enabled);
  ImGui::InputTextMultiline(id, &e.Text, ImVec2(width, h),
                            e.Enabled ? 0 : ImGuiInputTextFlags_ReadOnly);
  // Refers to the item emitted last, so nothing may be drawn between the entry and this query.
  bool active = ImGui::IsItemActive();
  ImGui::EndDisabled();
  // ImGui has no hint for multi-line entries: draw the placeholder over the empty frame.
  if (e.Text.empty() && !active && !e.Placeholder.empty()) {
    ImVec2 p = ImGui::GetItemRectMin();
    ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + pad.x, p.y + pad.y),
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                        e.Placeholder.c_str());
  }
}

void drawProgress(const ProgressBar& p, float width, double seconds) {
  if (!p.Visible) return;
  float h = 8.0f;
  ImVec2 a = ImGui::GetCursorScreenPos();
  ImVec2 b(a.x + width, a.y + h);
  ImGui::Dummy(ImVec2(width, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec4 c = emphasisColor(Emphasis::High);
  dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 0.18f)), 4.0f);
  if (!p.Animating) return;
  // A segment of a third of the track sweeps from left to right every 1.5 s.
  float seg = width / 3.0f;
  float t = static_cast<float>(std::fmod(seconds, 1.5) / 1.5);
  // Starts one segment left of the track and ends at its right edge. For a width of 300, seg is
  // 100 and at t = 0.5 the segment begins at 100; the clip rectangle hides what sticks out at
  // either end.
  float x0 = a.x - seg + t * (width + seg);
  dl->PushClipRect(a, b, true);
  dl->AddRectFilled(ImVec2(x0, a.y), ImVec2(x0 + seg, b.y), ImGui::GetColorU32(c), 4.0f);
  dl->PopClipRect();
}

void drawImageFit(const texture& t, ImVec2 area, ImVec2 minSize) {
  ImVec2 size = fitKeepingAspect(static_cast<float>(t.W), static_cast<float>(t.H), area, minSize);
  ImVec2 pos = ImGui::GetCursorScreenPos();
  // The area is reserved even when there is no texture, so the layout doesn't shift once one is
  // available.
  ImGui::Dummy(area);
  if (t.Id == 0) return;
  // Offsets turn negative where minSize exceeds the area: a 60 high image in a 40 high area starts
  // 10 above it and overlaps evenly.
  ImVec2 a(pos.x + (area.x - size.x) / 2.0f, pos.y + (area.y - size.y) / 2.0f);
  ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.Id)), a,
                                       ImVec2(a.x + size.x, a.y + size.y));
}

}  // namespace zel
