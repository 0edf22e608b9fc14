#include "gui/widgets/text_edit.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Every character one unit wide, so widths count characters.
float unit(char32_t) { return 1.0f; }

std::vector<std::string> rowTexts(const std::string& text, float width) {
  std::vector<std::string> out;
  for (const wrapRow& r : wrapText(text, width, unit))
    out.push_back(text.substr(r.Begin, r.End - r.Begin));
  return out;
}

TEST(TextEdit, WrapsAtWordsAndBreaksOverlongWords) {
  struct row {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> want;
  } rows[] = {
      {"empty", "", 10, {""}},
      {"fits", "kurz", 10, {"kurz"}},
      {"break after the blank", "Raum zwei drei", 10, {"Raum zwei ", "drei"}},
      {"blanks hang at the row end", "ab    cd", 3, {"ab    ", "cd"}},
      {"a long word alone is cut at the edge", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"a long word moves down first", "ab cdefghij", 4, {"ab ", "cdef", "ghij"}},
      {"line breaks end rows", "eins\nzwei drei\n", 6, {"eins", "zwei ", "drei", ""}},
      {"no-break space holds words together", "ab\u00A0cd ef", 5, {"ab\u00A0cd ", "ef"}},
      {"multi-byte characters count once", "äöüäöü ß", 6, {"äöüäöü ", "ß"}},
      {"no wrapping at negative width", "Raum zwei drei", -1, {"Raum zwei drei"}},
      {"a tiny width still moves on", "abc", 0, {"a", "b", "c"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(rowTexts(r.text, r.width), r.want);
    // Rows cover the text exactly: wrapping never adds or drops a byte.
    std::string joined;
    std::vector<wrapRow> rs = wrapText(r.text, r.width, unit);
    for (size_t i = 0; i < rs.size(); ++i) {
      joined += r.text.substr(rs[i].Begin, rs[i].End - rs[i].Begin);
      if (i + 1 < rs.size() && rs[i + 1].Begin == rs[i].End + 1) joined += '\n';
    }
    EXPECT_EQ(joined, r.text);
  }
}

struct fixture {
  std::string Text;
  textEditState St;
  std::string Clipboard;
  editContext Ctx;
  explicit fixture(float width = 10) {
    Ctx.Advance = unit;
    Ctx.GetClipboard = [this] { return Clipboard; };
    Ctx.SetClipboard = [this](const std::string& s) { Clipboard = s; };
    St.LayoutWidth = width;
  }
  void type(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      char32_t cp = static_cast<unsigned char>(s[i]);
      size_t n = 1;
      if (cp >= 0xC0) {  // the tests type Latin-1 letters at most
        cp = ((cp & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        n = 2;
      }
      EXPECT_TRUE(editKey(Text, St, typed(cp), Ctx));
      i += n;
    }
  }
  bool key(keyCode k, bool shift = false, bool ctrl = false) {
    return editKey(Text, St, keyPress(k, shift, ctrl), Ctx);
  }
  std::string selected() const {
    size_t a = std::min(St.Caret, St.Anchor), b = std::max(St.Caret, St.Anchor);
    return Text.substr(a, b - a);
  }
};

TEST(TextEdit, TypingDeletingAndMovingByCharacterAndWord) {
  fixture f;
  f.type("Raum zwei");
  EXPECT_EQ(f.Text, "Raum zwei");
  f.key(keyCode::Left, false, true);  // Ctrl+Left: start of "zwei"
  f.type("ü");
  EXPECT_EQ(f.Text, "Raum üzwei");
  f.key(keyCode::Backspace);  // removes the whole two-byte "ü"
  EXPECT_EQ(f.Text, "Raum zwei");
  f.key(keyCode::End, false, true);
  f.key(keyCode::Backspace, false, true);  // Ctrl+Backspace: the word before
  EXPECT_EQ(f.Text, "Raum ");
  f.key(keyCode::Home, false, true);
  f.key(keyCode::Delete, false, true);  // Ctrl+Delete: the word and its blank
  EXPECT_EQ(f.Text, "");
  f.type("abc");
  f.key(keyCode::Left, true);
  f.key(keyCode::Left, true);
  EXPECT_EQ(f.selected(), "bc");
  f.key(keyCode::Left);  // collapses to the selection's start
  EXPECT_EQ(f.St.Caret, 1u);
  EXPECT_EQ(f.selected(), "");
  // Keys the entry has no use for go back to the window.
  EXPECT_FALSE(f.key(keyCode::Tab));
  EXPECT_FALSE(f.key(keyCode::Escape));
  EXPECT_FALSE(f.key(keyCode::Enter, false, true));
  EXPECT_FALSE(editKey(f.Text, f.St, keyPress(keyCode::Left, false, false, true), f.Ctx));
  EXPECT_EQ(f.Text, "abc");
  EXPECT_TRUE(f.key(keyCode::Enter));
  EXPECT_EQ(f.Text, "a\nbc");
}

TEST(TextEdit, VerticalKeysFollowTheWrappedRows) {
  fixture f(10);
  f.Text = "Raum zwei drei vier";  // rows "Raum zwei " / "drei vier"
  f.key(keyCode::Home, false, true);
  f.key(keyCode::Right);
  f.key(keyCode::Right);
  f.key(keyCode::Down);
  EXPECT_EQ(f.St.Caret, 12u);  // "dr|ei": same column on the next row
  f.key(keyCode::Up);
  EXPECT_EQ(f.St.Caret, 2u);
  // End of a soft row: the caret stays on that row, after its blank.
  f.key(keyCode::End);
  EXPECT_EQ(f.St.Caret, 10u);
  EXPECT_TRUE(f.St.CaretAtRowEnd);
  EXPECT_EQ(caretRow(f.St.Rows, f.St), 0u);
  f.key(keyCode::Home);
  EXPECT_EQ(f.St.Caret, 0u);
  f.key(keyCode::PageDown);
  EXPECT_EQ(caretRow(f.St.Rows, f.St), 1u);
  f.key(keyCode::Down);  // already on the last row
  EXPECT_EQ(caretRow(f.St.Rows, f.St), 1u);
}

TEST(TextEdit, ClipboardSelectAllAndCleanInput) {
  fixture f;
  f.type("eins zwei");
  f.key(keyCode::A, false, true);
  EXPECT_EQ(f.selected(), "eins zwei");
  f.key(keyCode::C, false, true);
  EXPECT_EQ(f.Clipboard, "eins zwei");
  f.key(keyCode::X, false, true);
  EXPECT_EQ(f.Text, "");
  // Pasted line ends become "\n"; other control characters and broken UTF-8 are dropped.
  f.Clipboard =
      "a\r\nb\rc\x01\x7F"
      "d\t\xC3";
  f.key(keyCode::V, false, true);
  EXPECT_EQ(f.Text, "a\nb\ncd\t");
  f.key(keyCode::Insert, true);  // Shift+Insert pastes too
  EXPECT_EQ(f.Text, "a\nb\ncd\ta\nb\ncd\t");
}

TEST(TextEdit, TextStaysWithinTheLimitAtACharacterBoundary) {
  fixture f;
  f.Text = std::string(kEntryTextLimit - 1, 'x');
  f.St.Caret = f.St.Anchor = f.Text.size();
  f.Clipboard = "ää";
  f.key(keyCode::V, false, true);
  EXPECT_EQ(f.Text.size(), kEntryTextLimit - 1);  // "ä" needs two bytes; one is left
  f.type("y");
  EXPECT_EQ(f.Text.size(), kEntryTextLimit);
  f.type("z");
  EXPECT_EQ(f.Text.size(), kEntryTextLimit);
}

TEST(TextEdit, UndoMergesTypingAndRedoRestores) {
  fixture f;
  f.type("eins");
  f.key(keyCode::Left);  // a move ends the typing step
  f.type("X");
  f.key(keyCode::Backspace);
  EXPECT_EQ(f.Text, "eins");
  f.key(keyCode::Z, false, true);
  EXPECT_EQ(f.Text, "einXs");
  f.key(keyCode::Z, false, true);
  EXPECT_EQ(f.Text, "eins");
  f.key(keyCode::Z, false, true);
  EXPECT_EQ(f.Text, "");
  f.key(keyCode::Y, false, true);
  EXPECT_EQ(f.Text, "eins");
  f.key(keyCode::Z, true, true);  // Ctrl+Shift+Z redoes as well
  EXPECT_EQ(f.Text, "einXs");
}

TEST(TextEdit, WordAtAndClampAfterOutsideChange) {
  std::string t = "Raum  zwei";
  EXPECT_EQ(wordAt(t, 1), (std::pair<size_t, size_t>{0, 4}));
  EXPECT_EQ(wordAt(t, 4), (std::pair<size_t, size_t>{4, 6}));    // the blanks
  EXPECT_EQ(wordAt(t, 10), (std::pair<size_t, size_t>{6, 10}));  // at the end: the last word
  textEditState st;
  st.Caret = 50;
  st.Anchor = 1;
  std::string u = "ä";
  clampEdit(u, st);
  EXPECT_EQ(st.Caret, 2u);
  EXPECT_EQ(st.Anchor, 0u);  // was inside "ä"
}

}  // namespace
}  // namespace zel
