/*
 * Lays out the growing log as wrapped rows and draws the visible ones, once per frame. LogArea
 * carries what must last between frames: the cached rows, the selection, the glyph progress and
 * the scrolls still to be done. drawLog first brings the rows up to date, because mouse positions,
 * selection and painting all index into them. Drag and keyboard scrolling then collect in one
 * target, which is applied last and gives way to a pending jump to the newest line.
 */
#include "gui/widgets/log_view.h"

#include <algorithm>
#include <cmath>

namespace zel {

const std::vector<wrapRow>& logRowsAt(const std::string& text, LogArea& area, float width,
                                      unsigned long long key, const advanceFunc& advance) {
  // Rows hold offsets into the text for one width and one set of glyph advances, so a change of
  // either, or a text shorter than the one laid out, makes all of them useless.
  if (area.Rows.empty() || area.LayoutWidth != width || area.LayoutKey != key ||
      text.size() < area.LaidOut) {
    area.Rows = wrapText(text, width, advance);
  } else if (text.size() > area.LaidOut) {
    // The log only grows: the rows before its last line stay, the last line is wrapped again
    // with what joined it.
    size_t last = area.LaidOut == 0 ? std::string::npos : text.rfind('\n', area.LaidOut - 1);
    // For "ab\ncd" with LaidOut 5 the break is at byte 2, so from is 3: the row beginning there is
    // dropped and wrapped again, while the row of "ab" stays.
    size_t from = last == std::string::npos ? 0 : last + 1;
    while (!area.Rows.empty() && area.Rows.back().Begin >= from) area.Rows.pop_back();
    wrapTextFrom(text, from, width, advance, area.Rows);
  }
  area.LaidOut = text.size();
  area.LayoutWidth = width;
  area.LayoutKey = key;
  return area.Rows;
}

logShown drawLog(const logStore& log, LogArea& area, bool* toBottom, ImVec2 size,
                 const guiFonts& fonts, bool focused) {
  logShown out;
  const std::string& text = log.Text;
  if (area.GlyphsNoted < text.size()) {
    noteGlyphs(std::string_view(text).substr(area.GlyphsNoted));
    area.GlyphsNoted = text.size();
  }
  textEditState& st = area.Selection;
  clampEdit(text, st);
  ImFont* font = fonts.Regular;
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float lineH = font->FontSize;

  ImGui::BeginChild("##log", size, true);
  const float innerW = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const advanceFunc advance = advanceOf(font);
  // The font generation serves as the layout key, so new fonts force a full layout even at the
  // same width.
  const std::vector<wrapRow>& rows = logRowsAt(text, area, innerW, fonts.Generation, advance);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Reserves the height of all rows, which gives the child window its full scroll range although
  // only the rows in view are drawn.
  ImGui::Dummy(ImVec2(innerW, lineH * static_cast<float>(rows.size())));
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // The mouse selects as in the entry; the scroll bar keeps its own clicks.
  const ImVec2 winPos = ImGui::GetWindowPos();
  const float winH = ImGui::GetWindowHeight();
  const float textRight =
      winPos.x + ImGui::GetWindowWidth() - (ImGui::GetScrollMaxY() > 0.0f ? style.ScrollbarSize : 0.0f);
  const bool overText = ImGui::IsWindowHovered() && io.MousePos.x < textRight;
  auto posAtMouse = [&](bool* atEnd) {
    float r = std::floor((io.MousePos.y - origin.y) / lineH);
    // Clamped while still a float, since converting a negative value to size_t is undefined. A
    // drag above the text lands on row 0, one below it on the last row.
    size_t row = static_cast<size_t>(std::clamp(r, 0.0f, static_cast<float>(rows.size() - 1)));
    return posInRow(text, rows, row, io.MousePos.x - origin.x, advance, atEnd);
  };
  if (overText) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (ImGui::IsMouseClicked(0)) {
      out.Clicked = true;
      bool atEnd = false;
      size_t pos = posAtMouse(&atEnd);
      // A double click leaves MouseSelecting unset, so moving the mouse with the button still down
      // does not change the selected word.
      if (ImGui::IsMouseDoubleClicked(0)) {
        auto [w0, w1] = wordAt(text, pos);
        st.Anchor = w0;
        placeCaret(st, w1, true);
      } else {
        placeCaret(st, pos, io.KeyShift, atEnd);
        st.MouseSelecting = true;
      }
    }
  }
  float scroll = ImGui::GetScrollY(), target = scroll;
  const float maxScroll = ImGui::GetScrollMaxY();
  // Checked apart from overText, so a drag keeps selecting after the pointer has left the log,
  // until the button is released.
  if (st.MouseSelecting) {
    if (ImGui::IsMouseDown(0)) {
      bool atEnd = false;
      size_t pos = posAtMouse(&atEnd);
      if (pos != st.Caret) placeCaret(st, pos, true, atEnd);
      // Dragged past the top or bottom edge: the log scrolls on, a row a frame.
      if (io.MousePos.y < winPos.y) target -= lineH;
      if (io.MousePos.y > winPos.y + winH) target += lineH;
    } else {
      st.MouseSelecting = false;
    }
  }
  st.ScrollToCaret = false;  // the log follows its newest line, not a caret

  const float clipTop = dl->GetClipRectMin().y, clipBottom = dl->GetClipRectMax().y;
  // With rows 20 high and the clip area reaching from 50 to 250 below the origin, first is 2 and
  // last is 14, so partly visible rows at both edges are drawn.
  size_t first = static_cast<size_t>(std::max(0.0f, std::floor((clipTop - origin.y) / lineH)));
  size_t last = std::min(rows.size(),
                         static_cast<size_t>(std::max(0.0f, std::ceil((clipBottom - origin.y) / lineH))) + 1);
  const size_t s0 = std::min(st.Caret, st.Anchor), s1 = std::max(st.Caret, st.Anchor);
  const ImU32 selColor = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  const ImU32 textColor = ImGui::GetColorU32(emphasisColor(Emphasis::Standard));
  for (size_t r = first; r < last; ++r) {
    const wrapRow& row = rows[r];
    float y = origin.y + lineH * static_cast<float>(r);
    if (focused && s0 != s1 && s0 <= row.End && s1 >= row.Begin) {
      float x0 = xInRow(text, row, std::max(s0, row.Begin), advance);
      float x1 = xInRow(text, row, std::min(s1, row.End), advance);
      // This also makes a selected blank line visible, whose own text has no width.
      if (s1 > row.End) x1 += font->GetCharAdvance(' ');  // the selection goes on past the row
      dl->AddRectFilled(ImVec2(origin.x + x0, y), ImVec2(origin.x + x1, y + lineH), selColor);
    }
    dl->AddText(font, font->FontSize, ImVec2(origin.x, y), textColor, text.data() + row.Begin,
                text.data() + row.End);
  }

  // Keys scroll by rows and by the page in view (less one row, so a line stays for context).
  const float page = std::max(lineH, winH - 2.0f * style.WindowPadding.y - lineH);
  // Queued scrolls are applied in order on top of the drag's target: two RowDown move two rows,
  // while Top and Bottom override what came before them.
  for (logScroll s : area.Scrolls) {
    switch (s) {
      case logScroll::RowUp: target -= lineH; break;
      case logScroll::RowDown: target += lineH; break;
      case logScroll::PageUp: target -= page; break;
      case logScroll::PageDown: target += page; break;
      case logScroll::Top: target = 0.0f; break;
      case logScroll::Bottom: target = maxScroll; break;
    }
  }
  area.Scrolls.clear();
  target = std::clamp(target, 0.0f, maxScroll);
  // A jump to the bottom wins over scrolls of the same frame, which are already cleared by now.
  if (*toBottom) {
    // Applied at the next frame's Begin, against this frame's content height.
    ImGui::SetScrollHereY(1.0f);
    *toBottom = false;
    out.Again = true;
  } else if (std::fabs(target - scroll) > 0.5f) {
    ImGui::SetScrollY(target);
    out.Again = true;
  }
  ImGui::EndChild();
  // After EndChild the last item is the child window itself, so the mark frames the whole log
  // area.
  if (focused) drawFocusMark(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), fonts);
  return out;
}

}  // namespace zel
