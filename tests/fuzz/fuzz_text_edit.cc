// The description entry's editing: typed characters, editing keys and pastes in any order, with
// the clipboard holding any bytes. After every step the text is valid UTF-8 within the entry's
// limit, caret and anchor lie inside it on character boundaries, and the rows cover it.
#include <fuzzer/FuzzedDataProvider.h>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "gui/widgets/text_edit.h"

using namespace zel;

namespace {

constexpr keyCode kKeys[] = {keyCode::None,     keyCode::Tab,    keyCode::Enter,     keyCode::Space, keyCode::Escape,
                             keyCode::Up,       keyCode::Down,   keyCode::Left,      keyCode::Right, keyCode::Home,
                             keyCode::End,      keyCode::PageUp, keyCode::PageDown,  keyCode::Backspace,
                             keyCode::Delete,   keyCode::Insert, keyCode::F4,        keyCode::A,     keyCode::C,
                             keyCode::V,        keyCode::X,      keyCode::Y,         keyCode::Z};

bool onBoundary(const std::string& text, size_t p) {
  return p == text.size() || (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string text;
  std::string clipboard;
  textEditState st;
  editContext ctx;
  // Narrow and wide characters, so that rows break inside words too.
  ctx.Advance = [](char32_t c) { return c < 0x80 ? 7.0f : 13.0f; };
  ctx.LayoutKey = 1;
  ctx.PageRows = 2;
  ctx.GetClipboard = [&] { return clipboard; };
  ctx.SetClipboard = [&](const std::string& s) { clipboard = s; };
  const float width = static_cast<float>(in.ConsumeIntegralInRange<int>(-1, 200));

  for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {  // a key with its modifiers
        keyEvent ev = keyPress(in.PickValueInArray(kKeys), in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool());
        (void)editKey(text, st, ev, ctx);
        break;
      }
      case 1:  // a typed character, any code point
        (void)editKey(text, st, typed(in.ConsumeIntegral<char32_t>()), ctx);
        break;
      case 2:  // the clipboard gets any bytes (another program put them there)
        clipboard = in.ConsumeRandomLengthString(64);
        break;
      default:  // a paste of many bytes at once, as a drop of text
        insertText(text, st, in.ConsumeRandomLengthString(1024));
        break;
    }
    fuzz::check(text.size() <= kEntryTextLimit, "the text stays within the limit");
    fuzz::check(isValidUTF8(text), "the text is valid UTF-8");
    fuzz::check(st.Caret <= text.size() && st.Anchor <= text.size(), "caret and anchor lie inside the text");
    fuzz::check(onBoundary(text, st.Caret) && onBoundary(text, st.Anchor), "caret and anchor lie on characters");
    const std::vector<wrapRow>& rows = layoutRows(text, st, width, ctx.LayoutKey, ctx.Advance);
    fuzz::check(!rows.empty() && rows.front().Begin == 0 && rows.back().End == text.size(), "the rows cover the text");
    fuzz::check(caretRow(rows, st) < rows.size(), "the caret is on a row");
  }
  return 0;
}
