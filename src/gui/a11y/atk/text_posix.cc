// AtkText and AtkEditableText over the tree: the description entry, the log, the status line
// and the static labels. Offsets count characters (code points), as ATK's do. Lines are the
// text's own lines (the log's entries, the entry's typed breaks); a line the window wraps is
// one line here, as a reader reads it.
#include <glib.h>

#include <algorithm>
#include <string>

#include "base/text.h"
#include "gui/a11y/atk/adapter_posix.h"

namespace zel {

long atkCharCount(const std::string& s) {
  return g_utf8_strlen(s.data(), static_cast<gssize>(s.size()));
}

size_t atkByteOf(const std::string& s, long offset) {
  if (offset <= 0) return 0;
  const char* p = s.c_str();
  const char* end = p + s.size();
  // g_utf8_next_char would read GLib's skip table, a variable: the window's libraries are
  // loaded at run time and only their functions are reached (gui/window_libs.h).
  for (long i = 0; i < offset && p < end; ++i) {
    const char* next = g_utf8_find_next_char(p, end);
    p = next ? next : end;
  }
  return static_cast<size_t>(std::min(p, end) - s.c_str());
}

bool atkHasText(a11yRole role) {
  return role == a11yRole::Entry || role == a11yRole::Log || role == a11yRole::Status ||
         role == a11yRole::StaticText || role == a11yRole::Label;
}

std::string atkTextOf(const a11yNode& n) {
  return n.Role == a11yRole::Entry || n.Role == a11yRole::Log ? a11yTextOf(n) : n.Name;
}

namespace {

// The text of the object, and its code points for stepping.
struct textView {
  std::string Text;
  std::u32string Chars;
};

textView viewOf(AtkText* t) {
  textView v;
  if (const a11yNode* n = atkNodeOf(ATK_OBJECT(t))) v.Text = atkTextOf(*n);
  gunichar* u = g_utf8_to_ucs4_fast(v.Text.c_str(), static_cast<glong>(v.Text.size()), nullptr);
  if (u) v.Chars = reinterpret_cast<const char32_t*>(u);
  g_free(u);
  return v;
}

gchar* slice(const std::string& s, long start, long end) {
  size_t a = atkByteOf(s, start), b = end < 0 ? s.size() : atkByteOf(s, end);
  if (b < a) b = a;
  return g_strndup(s.data() + a, b - a);
}

bool isSpace(char32_t c) { return g_unichar_isspace(c); }

// The stretch [start, end) of the unit around offset: a line up to and with its line break,
// a word with the blanks that follow it, or one character.
void unitAt(const std::u32string& c, long offset, AtkTextGranularity g, long* start, long* end) {
  long n = static_cast<long>(c.size());
  long o = std::clamp(offset, 0L, n);
  switch (g) {
    case ATK_TEXT_GRANULARITY_CHAR:
      *start = o;
      *end = std::min(o + 1, n);
      return;
    case ATK_TEXT_GRANULARITY_WORD: {
      long s = o;
      while (s > 0 && !isSpace(c[s - 1]) && !(s < n && isSpace(c[s]))) --s;
      // On a blank: the word is the one before it, blanks included.
      if (s < n && isSpace(c[s])) {
        while (s > 0 && isSpace(c[s - 1])) --s;
        while (s > 0 && !isSpace(c[s - 1])) --s;
      }
      long e = s;
      while (e < n && !isSpace(c[e])) ++e;
      while (e < n && isSpace(c[e]) && c[e] != U'\n') ++e;
      *start = s;
      *end = e;
      return;
    }
    default: {  // sentence, line, paragraph: a line of its own
      long s = o;
      while (s > 0 && c[s - 1] != U'\n') --s;
      long e = o;
      while (e < n && c[e] != U'\n') ++e;
      if (e < n) ++e;
      *start = s;
      *end = e;
      return;
    }
  }
}

AtkTextGranularity granularityOf(AtkTextBoundary b) {
  switch (b) {
    case ATK_TEXT_BOUNDARY_CHAR: return ATK_TEXT_GRANULARITY_CHAR;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: return ATK_TEXT_GRANULARITY_WORD;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
    case ATK_TEXT_BOUNDARY_SENTENCE_END: return ATK_TEXT_GRANULARITY_SENTENCE;
    default: return ATK_TEXT_GRANULARITY_LINE;
  }
}

// The log's lines are looked up in its store, without reading the rest of the log.
const a11yNode* logNode(AtkText* t) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(t));
  return n && n->Role == a11yRole::Log ? n : nullptr;
}

bool byLines(AtkTextGranularity g) {
  return g == ATK_TEXT_GRANULARITY_LINE || g == ATK_TEXT_GRANULARITY_SENTENCE ||
         g == ATK_TEXT_GRANULARITY_PARAGRAPH;
}

gchar* logLine(const logPart& log, long at, gint* start, gint* end) {
  size_t s = 0, e = 0;
  logLineAt(log, static_cast<size_t>(std::max(0L, at)), &s, &e);
  *start = static_cast<gint>(s);
  *end = static_cast<gint>(e);
  return g_strdup(logSlice(log, s, e).c_str());
}

gchar* stringAt(AtkText* t, gint offset, AtkTextGranularity g, gint* start, gint* end) {
  if (const a11yNode* n = logNode(t); n && byLines(g)) return logLine(n->Log, offset, start, end);
  textView v = viewOf(t);
  long s = 0, e = 0;
  unitAt(v.Chars, offset, g, &s, &e);
  *start = static_cast<gint>(s);
  *end = static_cast<gint>(e);
  return slice(v.Text, s, e);
}

gchar* textAt(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
  return stringAt(t, offset, granularityOf(b), start, end);
}

// The unit before the one at offset, and the one after it.
gchar* textBefore(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
  if (const a11yNode* n = logNode(t); n && byLines(granularityOf(b))) {
    size_t s = 0, e = 0;
    logLineAt(n->Log, static_cast<size_t>(std::max(0, offset)), &s, &e);
    if (s == 0) {
      *start = *end = 0;
      return g_strdup("");
    }
    return logLine(n->Log, static_cast<long>(s) - 1, start, end);
  }
  textView v = viewOf(t);
  long s = 0, e = 0;
  unitAt(v.Chars, offset, granularityOf(b), &s, &e);
  if (s == 0) {
    *start = *end = 0;
    return g_strdup("");
  }
  unitAt(v.Chars, s - 1, granularityOf(b), &s, &e);
  *start = static_cast<gint>(s);
  *end = static_cast<gint>(e);
  return slice(v.Text, s, e);
}

gchar* textAfter(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
  if (const a11yNode* n = logNode(t); n && byLines(granularityOf(b))) {
    size_t s = 0, e = 0;
    logLineAt(n->Log, static_cast<size_t>(std::max(0, offset)), &s, &e);
    if (e >= n->Log.Chars) {
      *start = *end = static_cast<gint>(n->Log.Chars);
      return g_strdup("");
    }
    return logLine(n->Log, static_cast<long>(e), start, end);
  }
  textView v = viewOf(t);
  long s = 0, e = 0;
  unitAt(v.Chars, offset, granularityOf(b), &s, &e);
  long n = static_cast<long>(v.Chars.size());
  if (e >= n) {
    *start = *end = static_cast<gint>(n);
    return g_strdup("");
  }
  unitAt(v.Chars, e, granularityOf(b), &s, &e);
  *start = static_cast<gint>(s);
  *end = static_cast<gint>(e);
  return slice(v.Text, s, e);
}

gchar* textGet(AtkText* t, gint start, gint end) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(t));
  if (n && n->Role == a11yRole::Log) {
    size_t to = end < 0 ? n->Log.Chars : static_cast<size_t>(end);
    return g_strdup(logSlice(n->Log, static_cast<size_t>(std::max(0, start)), to).c_str());
  }
  return n ? slice(atkTextOf(*n), start, end) : g_strdup("");
}

gunichar charAt(AtkText* t, gint offset) {
  if (const a11yNode* n = logNode(t)) {
    if (offset < 0) return 0;
    std::string c = logSlice(n->Log, static_cast<size_t>(offset), static_cast<size_t>(offset) + 1);
    char32_t cp = 0;
    return decodeUTF8(c, 0, &cp) ? cp : 0;
  }
  textView v = viewOf(t);
  return offset >= 0 && static_cast<size_t>(offset) < v.Chars.size() ? v.Chars[offset] : 0;
}

gint charCount(AtkText* t) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(t));
  if (n && n->Role == a11yRole::Log) return static_cast<gint>(n->Log.Chars);
  return n ? static_cast<gint>(atkCharCount(atkTextOf(*n))) : 0;
}

gint caretOf(AtkText* t) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(t));
  return n ? n->Caret : -1;
}

gint selectionCount(AtkText* t) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(t));
  return n && n->SelectionStart >= 0 && n->SelectionEnd > n->SelectionStart ? 1 : 0;
}

gchar* selectionGet(AtkText* t, gint k, gint* start, gint* end) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(t));
  if (k != 0 || !selectionCount(t)) {
    *start = *end = 0;
    return nullptr;
  }
  *start = n->SelectionStart;
  *end = n->SelectionEnd;
  return slice(atkTextOf(*n), n->SelectionStart, n->SelectionEnd);
}

// Where each character is drawn is not kept in the tree: the whole object's box stands for it.
void charExtents(AtkText* t, gint, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  atk_component_get_extents(ATK_COMPONENT(t), x, y, w, h, coords);
}

// ---- Editing: the whole new text goes to the UI thread, which takes it by the rules of
// typing (length limit, read-only after the start).

bool postText(AtkEditableText* e, std::string text) {
  return atkPost(a11yRequest{atkIdOf(ATK_OBJECT(e)), a11yAction::SetText, -1, std::move(text)});
}

void editSet(AtkEditableText* e, const gchar* s) { postText(e, s ? s : ""); }

void editInsert(AtkEditableText* e, const gchar* s, gint length, gint* position) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(e));
  if (!n || !s || !position) return;
  std::string add = length < 0 ? std::string(s) : std::string(s, static_cast<size_t>(length));
  std::string text = n->Value;
  text.insert(atkByteOf(text, *position), add);
  *position += static_cast<gint>(atkCharCount(add));
  postText(e, std::move(text));
}

void editDelete(AtkEditableText* e, gint start, gint end) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(e));
  if (!n) return;
  std::string text = n->Value;
  size_t a = atkByteOf(text, start), b = end < 0 ? text.size() : atkByteOf(text, end);
  if (b <= a) return;
  text.erase(a, b - a);
  postText(e, std::move(text));
}

}  // namespace

void atkInitText(AtkTextIface* i) {
  i->get_text = textGet;
  i->get_text_at_offset = textAt;
  i->get_text_before_offset = textBefore;
  i->get_text_after_offset = textAfter;
  i->get_string_at_offset = stringAt;
  i->get_character_at_offset = charAt;
  i->get_character_count = charCount;
  i->get_caret_offset = caretOf;
  i->get_n_selections = selectionCount;
  i->get_selection = selectionGet;
  i->get_character_extents = charExtents;
  i->get_offset_at_point = [](AtkText*, gint, gint, AtkCoordType) -> gint { return -1; };
  i->set_caret_offset = [](AtkText*, gint) -> gboolean { return FALSE; };
  // One run of plain text: the window draws no styles inside a text.
  i->get_run_attributes = [](AtkText* t, gint, gint* start, gint* end) -> AtkAttributeSet* {
    *start = 0;
    *end = charCount(t);
    return nullptr;
  };
}

void atkInitEditableText(AtkEditableTextIface* i) {
  i->set_text_contents = editSet;
  i->insert_text = editInsert;
  i->delete_text = editDelete;
}

}  // namespace zel
