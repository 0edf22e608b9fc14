/*
 * Sets up the look of a Dear ImGui interface, prepares decoded images for use as textures, and
 * draws widgets anew in each frame from plain state structs. The drawing functions take a widget,
 * the fonts and a width or size, lay it out at ImGui's cursor, and write mouse results back into
 * the widget, so state such as an open list or a caret lives there between frames. Callbacks run
 * late, after the ImGui stacks are balanced again. Whatever needs one more frame to show, such as
 * a scroll, calls requestFrame, and takeFrameRequest hands that on to the caller. An ImGui context
 * must exist, and applyTheme must have run, before colours are asked for or widgets drawn.
 */
#include "gui/widgets/toolkit.h"

#include <algorithm>
#include <cmath>

#include <stb_image.h>
#include <stb_image_resize.h>
// For IsPopupOpen by ID: the department list is opened and closed from the keyboard.
#include <imgui_internal.h>

namespace zel {
namespace {

// Oblique slant of the synthetic italic: DejaVu Sans Oblique is not built in, so italic text
// is the regular face sheared by about 11 degrees.
constexpr float kItalicSlant = 0.2f;

// Plain bool without synchronisation: requestFrame and takeFrameRequest have to be called from the
// same thread.
bool gFrameRequested = false;

// Shears the vertices added to the draw list since `from`, line by line around each
// line's baseline, which turns upright text into an oblique one.
void slantSince(ImDrawList* dl, int from, float top, float lineHeight) {
  // Relies on vertices being appended to the same draw list: those from index `from` on belong to
  // the text just drawn.
  for (int i = from; i < dl->VtxBuffer.Size; ++i) {
    ImVec2& p = dl->VtxBuffer[i].pos;
    float line = std::floor((p.y - top) / lineHeight);
    float baseline = top + (line + 1.0f) * lineHeight;
    p.x += (baseline - p.y) * kItalicSlant;
  }
}

// Falls back to the regular face when no bold one is loaded.
ImFont* labelFont(const Label& l, const guiFonts& fonts) {
  return l.Bold && fonts.Bold ? fonts.Bold : fonts.Regular;
}

// Accepts a click while a popup blocks the window, so a click on the drop-down's field still
// counts while its list is open.
bool clickedIn(ImVec2 a, ImVec2 b) {
  return ImGui::IsMouseClicked(0) && ImGui::IsMouseHoveringRect(a, b) &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                ImGuiHoveredFlags_ChildWindows);
}

}  // namespace

// Builds the style from a fresh ImGuiStyle and assigns it whole, so calling it again with another
// scale does not multiply the scales. Changes made to the global style before the call are lost.
void applyTheme(float scale) {
  ImGuiStyle s;
  ImGui::StyleColorsLight(&s);
  s.WindowPadding = ImVec2(kPadding, kPadding);
  s.ItemSpacing = ImVec2(kPadding * 0.8f, 6.0f);
  s.FramePadding = ImVec2(8.0f, 5.0f);
  s.FrameRounding = 4.0f;
  s.ChildRounding = 4.0f;
  s.PopupRounding = 4.0f;
  s.GrabRounding = 4.0f;
  s.ScrollbarRounding = 4.0f;
  // The sizes above are in unscaled units and must be set before this call; anything set after it
  // has to include the scale itself, as the borders do.
  s.ScaleAllSizes(scale);
  // ScaleAllSizes leaves the borders alone; they are sizes too.
  s.WindowBorderSize = 0.0f;
  s.ChildBorderSize = scale;
  s.FrameBorderSize = scale;
  s.PopupBorderSize = scale;
  ImVec4* c = s.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.97f, 0.97f, 0.98f, 1.0f);
  c[ImGuiCol_ChildBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  c[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  // Borders of the drop-down and the entry reach 3:1 against the window (WCAG 1.4.11, the
  // boundary of a control); the separator stays light, it is decoration.
  c[ImGuiCol_Border] = ImVec4(0.53f, 0.55f, 0.59f, 1.0f);
  c[ImGuiCol_Separator] = ImVec4(0.78f, 0.80f, 0.84f, 1.0f);
  c[ImGuiCol_Text] = ImVec4(0.11f, 0.12f, 0.14f, 1.0f);
  // Placeholders are drawn in this colour on white: 4.5:1 (WCAG 1.4.3) like any other text,
  // with the margin every text colour has (emphasisColor).
  c[ImGuiCol_TextDisabled] = ImVec4(106 / 255.0f, 111 / 255.0f, 122 / 255.0f, 1.0f);  // #6A6F7A
  ImGui::GetStyle() = s;
}

// Several requests before the next takeFrameRequest count as one.
void requestFrame() { gFrameRequested = true; }

// Reading clears the flag, so a caller that gets true must draw the frame: a second call returns
// false. Clear it before drawing, so that a request raised while drawing survives.
bool takeFrameRequest() {
  bool r = gFrameRequested;
  gFrameRequested = false;
  return r;
}

// Standard takes its colour from the current ImGui style and so follows applyTheme; the other
// levels are fixed values.
ImVec4 emphasisColor(Emphasis e) {
  // Byte values, so the drawn pixels carry exactly these colours. A text colour reaches 4.5:1
  // at 95 % of its strength: anti-aliased glyphs are drawn lighter than their colour, their
  // darkest pixels at 98-100 % of it (theme_contrast_test.cc measures them).
  auto byteColor = [](int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); };
  switch (e) {
    case Emphasis::High:
      return byteColor(41, 98, 255);  // primary #2962FF
    case Emphasis::Warning:
      return byteColor(158, 89, 0);  // #9E5900
    case Emphasis::Danger:
      return byteColor(206, 40, 40);  // error colour #CE2828
    case Emphasis::Success:
      return byteColor(21, 122, 59);  // #157A3B
    case Emphasis::Standard:
      break;
  }
  return ImGui::GetStyle().Colors[ImGuiCol_Text];
}

ImU32 toColor(rgb c) { return IM_COL32(c.R, c.G, c.B, 255); }

// Returns nullopt for empty or undecodable data. The last argument of the load asks for four
// channels, so the pixels are RGBA whatever the source holds; its own channel count in n is not
// used.
std::optional<rgbaImage> decodePNG(std::string_view png) {
  if (png.empty()) return std::nullopt;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                            static_cast<int>(png.size()), &w, &h, &n, 4);
  if (!px) return std::nullopt;
  // Copies the pixels, because the buffer belongs to stb_image and is freed on the next line.
  // Widening w first keeps the product from being computed in int.
  rgbaImage img{w, h, std::vector<unsigned char>(px, px + static_cast<size_t>(w) * h * 4)};
  stbi_image_free(px);
  return img;
}

// Scales the image to fill the longer side and centres it on a transparent square. A 200x100 image
// at side 64 becomes 64x32 with 16 empty rows above and below. The lower bound of 1 keeps very
// thin images visible: 1000x10 would otherwise get height 0. An image without area gives an empty
// square.
rgbaImage squareIcon(const rgbaImage& img, int side) {
  rgbaImage out{side, side, std::vector<unsigned char>(static_cast<size_t>(side) * side * 4, 0)};
  if (img.W <= 0 || img.H <= 0) return out;
  int w = side, h = side;
  if (img.W >= img.H)
    h = std::max(1, side * img.H / img.W);
  else
    w = std::max(1, side * img.W / img.H);
  std::vector<unsigned char> scaled(static_cast<size_t>(w) * h * 4);
  // A stride of 0 tells stb the rows are tightly packed.
  stbir_resize_uint8(img.Pixels.data(), img.W, img.H, 0, scaled.data(), w, h, 0, 4);
  int x0 = (side - w) / 2, y0 = (side - h) / 2;
  for (int y = 0; y < h; ++y)
    std::copy_n(&scaled[static_cast<size_t>(y) * w * 4], w * 4,
                &out.Pixels[(static_cast<size_t>(y0 + y) * side + x0) * 4]);
  return out;
}

// Shrinks the image until both sides fit maxSide, never enlarging it, then pads right and below to
// powers of two unless anySize is set. U and V tell which part of the texture is picture. 300x200
// without anySize becomes 512x256 with U about 0.586 and V about 0.781.
textureImage fitForTexture(const rgbaImage& img, bool anySize, int maxSide) {
  textureImage out;
  if (img.W <= 0 || img.H <= 0 || maxSide <= 0) return out;
  int w = img.W, h = img.H;
  if (w > maxSide || h > maxSide) {
    // The longer side sets the factor for both. With maxSide 2048, 4096x1024 gives 0.5 and
    // 2048x512; 4096x1 would truncate to height 0 and is clamped to 1.
    double f = static_cast<double>(maxSide) / std::max(w, h);
    w = std::clamp(static_cast<int>(w * f), 1, maxSide);
    h = std::clamp(static_cast<int>(h * f), 1, maxSide);
  }
  // Points at the input until scaling is really needed, which spares a copy of the pixels.
  const rgbaImage* src = &img;
  rgbaImage scaled;
  if (w != img.W || h != img.H) {
    scaled = rgbaImage{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 4)};
    stbir_resize_uint8(img.Pixels.data(), img.W, img.H, 0, scaled.Pixels.data(), w, h, 0, 4);
    src = &scaled;
  }
  // Rounds up to a power of two: 300 gives 512, 256 stays 256.
  auto pow2 = [](int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
  };
  int tw = anySize ? w : pow2(w), th = anySize ? h : pow2(h);
  if (tw == w && th == h) {
    // The scaled copy is local and can be moved out; the caller's image has to be copied. U and V
    // keep their defaults, as there is no padding.
    out.Image = src == &scaled ? std::move(scaled) : img;
    return out;
  }
  // Padding is zero-filled, thus transparent. Rows are copied one by one because source and target
  // differ in row length.
  out.Image = rgbaImage{tw, th, std::vector<unsigned char>(static_cast<size_t>(tw) * th * 4, 0)};
  for (int y = 0; y < h; ++y)
    std::copy_n(&src->Pixels[static_cast<size_t>(y) * w * 4], static_cast<size_t>(w) * 4,
                &out.Image.Pixels[static_cast<size_t>(y) * tw * 4]);
  out.U = static_cast<float>(w) / tw;
  out.V = static_cast<float>(h) / th;
  return out;
}

// The box to fit is the larger of area and minSize on each axis, so the result can exceed the
// area. A 200x100 picture with area 50x50 and minimum 100x100 comes out as 100x50: the aspect wins
// over the minimum on the other axis.
ImVec2 fitKeepingAspect(float w, float h, ImVec2 area, ImVec2 minSize) {
  if (w <= 0 || h <= 0) return minSize;
  float bw = std::max(area.x, minSize.x), bh = std::max(area.y, minSize.y);
  float scale = std::min(bw / w, bh / h);
  return ImVec2(w * scale, h * scale);
}

// Returns the text unchanged if it fits, else the longest prefix that leaves room for the
// ellipsis. With every character and the ellipsis one unit wide, "abcdefgh" at width 5 has room 4
// and becomes "abcd…". If not even one character fits, the ellipsis alone is returned, even when
// it is wider than the width.
std::string fitWithEllipsis(std::string_view text, ImFont* font, float width) {
  float size = font->FontSize;
  auto widthOf = [&](std::string_view s) {
    return font->CalcTextSizeA(size, 1e9f, 0.0f, s.data(), s.data() + s.size()).x;
  };
  if (widthOf(text) <= width) return std::string(text);
  const std::string_view ellipsis = "…";
  float room = width - widthOf(ellipsis);
  // Walk whole UTF-8 characters: never cut inside one.
  size_t fit = 0, i = 0;
  while (i < text.size()) {
    // Skips continuation bytes (10xxxxxx), so next lands on the start of the following character.
    // Measuring the whole prefix keeps the comparison the same as for the full text.
    size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (widthOf(text.substr(0, next)) > room) break;
    fit = i = next;
  }
  return std::string(text.substr(0, fit)) + std::string(ellipsis);
}

// The function keeps the font pointer, so it must not outlive the font. Advances are at the font's
// own size, which is the size drawEntry draws with.
advanceFunc advanceOf(const ImFont* font) {
  return [font](char32_t c) {
    // ImGui draws every character beyond 16 bits as U+FFFD.
    return font->GetCharAdvance(static_cast<ImWchar>(c < 0x10000 ? c : 0xFFFD));
  };
}

// A hidden label takes no space. Truncation comes before centring, as the centred width is that of
// the shortened text.
void drawLabel(const Label& l, const guiFonts& fonts) {
  if (!l.Visible) return;
  noteGlyphs(l.Text);
  ImFont* f = labelFont(l, fonts);
  ImGui::PushFont(f);
  ImGui::PushStyleColor(ImGuiCol_Text, emphasisColor(l.Importance));
  float avail = ImGui::GetContentRegionAvail().x;
  std::string shown = l.Truncate ? fitWithEllipsis(l.Text, f, avail) : l.Text;
  if (l.Alignment == Align::Center && !l.Wrap) {
    float w = ImGui::CalcTextSize(shown.c_str()).x;
    if (w < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) / 2.0f);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Start index and top are taken before the text is drawn, so slantSince shears this label's
  // vertices and no earlier ones.
  int from = dl->VtxBuffer.Size;
  float top = ImGui::GetCursorScreenPos().y;
  // Position 0 wraps at the right end of the window's content area.
  if (l.Wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  if (l.Wrap) ImGui::PopTextWrapPos();
  if (l.Italic) slantSince(dl, from, top, f->FontSize);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// Draws into the current window's list, so call it after a child window has ended or the child
// would clip it. The corner radius grows with the gap to run parallel to the widget's corners.
void drawFocusMark(ImVec2 a, ImVec2 b, const guiFonts& fonts) {
  float gap = fonts.px(2.0f), width = std::max(1.0f, fonts.px(2.0f));
  // Around the widget, inside the window's padding (which the window's clipping keeps).
  ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - gap, a.y - gap), ImVec2(b.x + gap, b.y + gap),
                                      ImGui::GetColorU32(emphasisColor(Emphasis::High)),
                                      ImGui::GetStyle().FrameRounding + gap, 0, width);
}

// Returns whether the button was tapped in this frame, after running its action. A hidden button
// takes no space and returns false.
bool drawButton(Button& b, const guiFonts& fonts, ImVec2 size, bool focused) {
  if (!b.Visible) return false;
  noteGlyphs(b.Text);
  int colors = 0;
  if (b.Importance != Emphasis::Standard) {
    ImVec4 c = emphasisColor(b.Importance);
    auto shade = [&c](float k) { return ImVec4(c.x * k, c.y * k, c.z * k, 1.0f); };
    ImGui::PushStyleColor(ImGuiCol_Button, c);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shade(0.88f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, shade(0.75f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    // Must match the number of colours pushed above; it stays 0 for a standard button, and
    // PopStyleColor then pops nothing.
    colors = 4;
  }
  ImGui::PushFont(fonts.Bold);
  ImGui::BeginDisabled(!b.Enabled);
  // ImGui derives the button's ID from its text, so buttons with equal text need different ID
  // scopes.
  bool tapped = ImGui::Button(b.Text.c_str(), size);
  ImGui::EndDisabled();
  ImGui::PopFont();
  ImGui::PopStyleColor(colors);
  // The item rectangle is that of the last item submitted, so no other item may come between the
  // button and this call.
  if (focused) drawFocusMark(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), fonts);
  // Runs with fonts and colours already popped, and b is not touched afterwards.
  if (tapped && b.Enabled && b.OnTapped) {
    // Copy first: the action may replace the button's own action.
    auto action = b.OnTapped;
    action();
  }
  return tapped;
}

drawnRect lastItemRect() { return rectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// Keeps s.Open, which the keyboard handling may change, in step with ImGui's own popup state. The
// result says whether the field was clicked, not whether the choice changed; that is reported
// through OnChanged. If drawn is given, it receives the rectangles of the field and, while the
// list shows, of the list and its options.
bool drawSelect(Select& s, const char* id, float width, const guiFonts& fonts, bool focused,
                selectDrawn* drawn) {
  noteGlyphs(s.Placeholder);
  for (const std::string& o : s.Options) noteGlyphs(o);
  // Taken before the combo is submitted, which moves the cursor on.
  ImVec2 a = ImGui::GetCursorScreenPos();
  ImVec2 b(a.x + width, a.y + ImGui::GetFrameHeight());
  bool clicked = s.Enabled && clickedIn(a, b);
  if (drawn) *drawn = selectDrawn{rectOf(a, b), {}, {}};

  // The combo's list is the popup "##ComboPopup" inside the combo's own ID.
  ImGui::PushID(id);
  // Has to be computed in the window and ID scope BeginCombo is called in, or the two IDs differ
  // and the popup is not found.
  ImGuiID popup = ImGui::GetID("##ComboPopup");
  ImGui::PopID();
  // Read before BeginCombo, which opens the popup itself on a click. A list that shows while
  // s.Open is false was opened by the mouse if the popup was closed here, and closed from the
  // keyboard if it was already open.
  bool popupWas = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  if (s.Open && !popupWas && s.Enabled) {
    ImGui::OpenPopup(popup);  // opened from the keyboard
    popupWas = true;
  }

  ImGui::BeginDisabled(!s.Enabled);
  ImGui::SetNextItemWidth(width);
  // An index out of range on either side counts as no selection and shows the placeholder.
  bool none = s.Selected < 0 || s.Selected >= static_cast<int>(s.Options.size());
  const std::string& preview = none ? s.Placeholder : s.Options[s.Selected];
  if (none) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  bool shown = ImGui::BeginCombo(id, preview.c_str(), ImGuiComboFlags_HeightLargest);
  if (none) ImGui::PopStyleColor();
  // The choice is only noted inside the list and applied after EndCombo, so OnChanged does not run
  // in the middle of the popup.
  int chosen = -1;
  if (shown) {
    if (!s.Open && !popupWas) {  // opened by the mouse
      s.Open = true;
      s.Highlighted = none ? 0 : s.Selected;
    } else if (!s.Open) {  // closed from the keyboard
      // The list is still submitted in this frame, since EndCombo must follow a BeginCombo that
      // returned true.
      ImGui::CloseCurrentPopup();
    }
    // Without this test a mouse resting on the list would pull the highlight back in each frame
    // and the arrow keys could not move it.
    bool mouseMoved = ImGui::GetIO().MouseDelta.x != 0.0f || ImGui::GetIO().MouseDelta.y != 0.0f;
    for (int i = 0; i < static_cast<int>(s.Options.size()); ++i) {
      // Gives options with the same text different IDs.
      ImGui::PushID(i);
      if (ImGui::Selectable(s.Options[i].c_str(), i == s.Highlighted)) chosen = i;
      if (drawn) drawn->Options.push_back(lastItemRect());
      if (mouseMoved && ImGui::IsItemHovered()) s.Highlighted = i;  // the keys go on from there
      // One-shot request: clearing it leaves the user free to scroll away from the highlighted
      // option.
      if (i == s.Highlighted && s.ScrollToHighlight) {
        ImGui::SetScrollHereY(0.5f);
        s.ScrollToHighlight = false;
      }
      ImGui::PopID();
    }
    if (drawn) {
      // Between BeginCombo and EndCombo the current window is the list, so this is the list's
      // rectangle.
      ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize();
      drawn->List = rectOf(p, ImVec2(p.x + sz.x, p.y + sz.y));
    }
    ImGui::EndCombo();
  } else if (s.Open) {  // closed by a click elsewhere
    s.Open = false;
    s.Highlighted = -1;
  }
  ImGui::EndDisabled();
  if (focused) drawFocusMark(a, b, fonts);
  // Choosing the current option again closes the list without calling OnChanged. Selected is set
  // first, so the callback sees the new state.
  if (chosen >= 0 && s.Enabled) {
    s.Open = false;
    s.Highlighted = -1;
    if (chosen != s.Selected) {
      s.Selected = chosen;
      if (s.OnChanged) s.OnChanged(s.Options[chosen]);
    }
  }
  return clicked;
}

// Draws a multi-line entry in a child window: lay out the rows, apply the mouse, paint selection,
// text and caret, then settle the scroll position. The mouse comes before painting so that a click
// shows in the same frame. Returns whether the text was clicked in this frame.
bool drawEntry(Entry& e, const char* id, float width, const guiFonts& fonts, bool focused) {
  noteGlyphs(e.Text);
  noteGlyphs(e.Placeholder);
  textEditState& st = e.Edit;
  // The text may have been changed from outside since the last frame; caret and anchor must be
  // valid offsets before anything below uses them.
  clampEdit(e.Text, st);
  ImFont* font = fonts.Regular;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float lineH = font->FontSize;
  // Three rows at font size 16 with vertical padding 5 give 58.
  const float height =
      lineH * static_cast<float>(std::max(e.MinRows, 1)) + style.FramePadding.y * 2.0f;
  const ImGuiIO& io = ImGui::GetIO();

  // Gives the child window the look of a frame. The three variables and the colour stay pushed
  // until after EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.FramePadding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, style.FrameBorderSize);
  ImGui::PushStyleColor(ImGuiCol_ChildBg,
                        style.Colors[e.Enabled ? ImGuiCol_FrameBg : ImGuiCol_WindowBg]);
  // ImGui's wheel scrolling is off because the wheel is handled below in whole rows.
  ImGui::BeginChild(id, ImVec2(width, height), true,
                    ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  // A negative width would switch wrapping off, so it is kept at 1 or more.
  const float innerW = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  advanceFunc advance = advanceOf(font);
  // Held by reference, with offsets into e.Text: the text must not change until drawing is done.
  const std::vector<wrapRow>& rows = layoutRows(e.Text, st, innerW, fonts.Generation, advance);
  // Includes the scroll offset, so row r lies at origin.y + r * lineH however far the text is
  // scrolled.
  ImVec2 origin = ImGui::GetCursorScreenPos();
  // Text painted through the draw list does not count as content; this item gives the child its
  // scroll height.
  ImGui::Dummy(ImVec2(innerW, lineH * static_cast<float>(rows.size())));
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Mouse: a click places the caret (Shift extends the selection), a drag selects, a double
  // click selects the word. The scroll bar keeps its own clicks.
  ImVec2 winPos = ImGui::GetWindowPos();
  float textRight = winPos.x + ImGui::GetWindowWidth() -
                    (ImGui::GetScrollMaxY() > 0.0f ? style.ScrollbarSize : 0.0f);
  bool overText = ImGui::IsWindowHovered() && io.MousePos.x < textRight;
  auto posAtMouse = [&](bool* atEnd) {
    // Clamped while still a float, as a negative value must not be cast to size_t. A mouse above
    // or below the text thus maps to the first or last row. The upper bound needs at least one
    // row, which wrapText gives even for an empty text.
    float r = std::floor((io.MousePos.y - origin.y) / lineH);
    size_t row = static_cast<size_t>(std::clamp(r, 0.0f, static_cast<float>(rows.size() - 1)));
    return posInRow(e.Text, rows, row, io.MousePos.x - origin.x, advance, atEnd);
  };
  bool clicked = false;
  if (e.Enabled && overText) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (ImGui::IsMouseClicked(0)) {
      clicked = true;
      bool atEnd = false;
      size_t pos = posAtMouse(&atEnd);
      if (ImGui::IsMouseDoubleClicked(0)) {
        auto [w0, w1] = wordAt(e.Text, pos);
        // Anchor at the word's start, caret at its end. MouseSelecting is not set here, so a
        // slight movement does not undo the word selection.
        st.Anchor = w0;
        placeCaret(st, w1, true);
      } else {
        placeCaret(st, pos, io.KeyShift, atEnd);
        st.MouseSelecting = true;
      }
    }
  }
  // Does not ask for overText: a drag goes on outside the entry until the button is released.
  if (st.MouseSelecting) {
    if (ImGui::IsMouseDown(0) && e.Enabled) {
      bool atEnd = false;
      size_t pos = posAtMouse(&atEnd);
      if (pos != st.Caret) placeCaret(st, pos, true, atEnd);
    } else {
      st.MouseSelecting = false;
    }
  }

  // The text stays inside the frame's padding (ImGui would show scrolled rows in it), so the
  // rows in view are always whole; only those are drawn.
  ImVec2 pad = style.FramePadding;
  dl->PushClipRect(ImVec2(winPos.x + pad.x, winPos.y + pad.y),
                   ImVec2(textRight - pad.x / 2.0f, winPos.y + ImGui::GetWindowHeight() - pad.y),
                   true);
  const float clipTop = dl->GetClipRectMin().y, clipBottom = dl->GetClipRectMax().y;
  // With 16-pixel rows and a clip from 32 to 80 below origin, first is 2 and last is 6, capped at
  // the row count. The extra row is harmless because it is clipped.
  size_t first = static_cast<size_t>(std::max(0.0f, std::floor((clipTop - origin.y) / lineH)));
  size_t last =
      std::min(rows.size(),
               static_cast<size_t>(std::max(0.0f, std::ceil((clipBottom - origin.y) / lineH))) + 1);
  size_t s0 = std::min(st.Caret, st.Anchor), s1 = std::max(st.Caret, st.Anchor);
  ImU32 selColor = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  ImU32 textColor = ImGui::GetColorU32(e.Enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
  for (size_t r = first; r < last; ++r) {
    const wrapRow& row = rows[r];
    float y = origin.y + lineH * static_cast<float>(r);
    // In "eins\nzwei" with 2 to 7 selected, row 0 marks "ns" plus one blank for the line break,
    // row 1 marks "zw". The blank also makes an empty row inside a selection visible.
    if (focused && s0 != s1 && s0 <= row.End && s1 >= row.Begin) {  // shown while focused
      float x0 = xInRow(e.Text, row, std::max(s0, row.Begin), advance);
      float x1 = xInRow(e.Text, row, std::min(s1, row.End), advance);
      if (s1 > row.End) x1 += font->GetCharAdvance(' ');  // the selection goes on past the row
      dl->AddRectFilled(ImVec2(origin.x + x0, y), ImVec2(origin.x + x1, y + lineH), selColor);
    }
    dl->AddText(font, font->FontSize, ImVec2(origin.x, y), textColor, e.Text.data() + row.Begin,
                e.Text.data() + row.End);
  }
  if (e.Text.empty() && !e.Placeholder.empty())
    dl->AddText(font, font->FontSize, origin, ImGui::GetColorU32(ImGuiCol_TextDisabled),
                e.Placeholder.c_str());

  // An offset at a soft wrap belongs to two rows; st.CaretAtRowEnd decides for the upper one, so
  // the row is not derived from the offset alone.
  size_t cr = caretRow(rows, st);
  float caretY = lineH * static_cast<float>(cr);
  if (focused && e.Enabled) {
    // Blanks at a soft wrap may hang past the edge; the limit keeps the caret in view there.
    float cx = std::min(xInRow(e.Text, rows[cr], st.Caret, advance), innerW - 1.0f);
    float w = std::max(1.0f, std::round(fonts.Scale));
    dl->AddRectFilled(ImVec2(origin.x + cx, origin.y + caretY),
                      ImVec2(origin.x + cx + w, origin.y + caretY + lineH), textColor);
  }
  dl->PopClipRect();

  // Scrolling goes by whole rows: the wheel moves one row, a scroll bar drag ends on a row,
  // and the caret's row is brought into view. ImGui applies a scroll at the next frame.
  float scroll = ImGui::GetScrollY(), target = scroll;
  // Moves one row per frame whatever the wheel's amount: from 32 with 16-pixel rows, up gives 16
  // and down gives 48.
  if (overText && io.MouseWheel != 0.0f)
    target = std::round(scroll / lineH) * lineH - (io.MouseWheel > 0.0f ? lineH : -lineH);
  // Takes precedence over the wheel and scrolls no further than needed. With three visible rows of
  // 16 and scroll 0, a caret in row 4 ends at 80, so the target is 80 - 48 = 32.
  if (st.ScrollToCaret) {
    float view = lineH * static_cast<float>(std::max(e.MinRows, 1));
    if (caretY < scroll)
      target = caretY;
    else if (caretY + lineH > scroll + view)
      target = caretY + lineH - view;
    st.ScrollToCaret = false;
  }
  // Snaps to a row only once the button is up, or it would work against a scroll bar drag.
  if (target == scroll && !ImGui::IsMouseDown(0)) target = std::round(scroll / lineH) * lineH;
  target = std::clamp(target, 0.0f,
                      std::max(0.0f, lineH * static_cast<float>(rows.size()) -
                                         lineH * static_cast<float>(std::max(e.MinRows, 1))));
  // The tolerance ignores differences below a pixel's half, which would otherwise keep requesting
  // frames.
  if (std::fabs(target - scroll) > 0.5f) {
    ImGui::SetScrollY(target);
    requestFrame();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  // After EndChild the parent is current again and the child is its last item, so the mark
  // surrounds the whole entry without being clipped by it.
  if (focused) drawFocusMark(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), fonts);
  return clicked;
}

// Draws a pale track and, while Animating, a moving segment. The position depends on seconds
// alone, so no state is kept between frames. A hidden bar takes no space.
void drawProgress(const ProgressBar& p, float width, double seconds, const guiFonts& fonts) {
  if (!p.Visible) return;
  float h = fonts.px(8.0f), rounding = fonts.px(4.0f);
  ImVec2 a = ImGui::GetCursorScreenPos();
  ImVec2 b(a.x + width, a.y + h);
  ImGui::Dummy(ImVec2(width, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec4 c = emphasisColor(Emphasis::High);
  dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 0.18f)), rounding);
  if (!p.Animating) return;
  // A segment of a third of the track sweeps from left to right every 1.5 s.
  float seg = width / 3.0f;
  // The remainder is taken in double, so a long running time does not cost precision. At 2.25 s, t
  // is 0.5; on a track of 300 the segment of 100 then starts at 100, in the middle.
  float t = static_cast<float>(std::fmod(seconds, 1.5) / 1.5);
  float x0 = a.x - seg + t * (width + seg);
  // The segment starts and ends its sweep outside the track and has to be cut at both ends.
  dl->PushClipRect(a, b, true);
  dl->AddRectFilled(ImVec2(x0, a.y), ImVec2(x0 + seg, b.y), ImGui::GetColorU32(c), rounding);
  dl->PopClipRect();
}

// Reserves the area even without a texture, so the layout does not jump when one appears. The
// picture is centred and, with a larger minSize, may reach beyond the area. Sampling ends at U and
// V; with the values from fitForTexture the padding stays out of view.
void drawImageFit(const texture& t, ImVec2 area, ImVec2 minSize) {
  ImVec2 size = fitKeepingAspect(static_cast<float>(t.W), static_cast<float>(t.H), area, minSize);
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(area);
  if (!t.Id) return;
  ImVec2 a(pos.x + (area.x - size.x) / 2.0f, pos.y + (area.y - size.y) / 2.0f);
  ImGui::GetWindowDrawList()->AddImage(t.Id, a, ImVec2(a.x + size.x, a.y + size.y), ImVec2(0, 0),
                                       ImVec2(t.U, t.V));
}

}  // namespace zel
