/*
 * Keeps an append-only text with two parallel indexes, the byte offset and the code point count at
 * each line's start, so a position is converted by a binary search for its line and a walk through
 * that line alone. appendLogLine is the one function here that changes a store. logNow records the
 * three current lengths as a part, and the functions that take a part bound their lookups by them.
 * Those functions lock the store themselves, while logNow and logCharOf do not.
 */
#include "gui/widgets/log_text.h"

#include <algorithm>

#include "base/text.h"

namespace zel {
namespace {

// Index of the line that holds byte offset `byte`, among the first `lines` lines.
size_t lineOfByte(const logStore& log, size_t lines, size_t byte) {
  auto end = log.LineStart.begin() + static_cast<std::ptrdiff_t>(lines);
  auto it = std::upper_bound(log.LineStart.begin(), end, byte);
  return it == log.LineStart.begin() ? 0 : static_cast<size_t>(it - log.LineStart.begin()) - 1;
}

size_t lineOfChar(const logStore& log, size_t lines, size_t at) {
  auto end = log.LineChars.begin() + static_cast<std::ptrdiff_t>(lines);
  auto it = std::upper_bound(log.LineChars.begin(), end, at);
  return it == log.LineChars.begin() ? 0 : static_cast<size_t>(it - log.LineChars.begin()) - 1;
}

// Byte offset of code point `at` within the first `lines` lines (the store's lock held or on
// the UI thread).
size_t byteOfChar(const logStore& log, const logPart& part, size_t at) {
  if (part.Lines == 0 || at >= part.Chars) return part.Bytes;
  size_t line = lineOfChar(log, part.Lines, at);
  size_t b = log.LineStart[line];
  for (size_t c = log.LineChars[line]; c < at && b < part.Bytes; ++c) {
    // One step per code point: the lead byte, then its continuation bytes (10xxxxxx), so "·" moves
    // b by two and c by one.
    ++b;
    while (b < part.Bytes && (static_cast<unsigned char>(log.Text[b]) & 0xC0) == 0x80) ++b;
  }
  return b;
}

}  // namespace

void appendLogLine(logStore& log, std::string_view line) {
  std::string safe = isValidUTF8(line) ? std::string(line) : replaceInvalidUTF8(line);
  std::lock_guard<std::mutex> lock(log.Mu);
  // The break goes in front of a new line, so the text does not end in a spare one. LineStart is
  // tested rather than Text because a first line may be empty.
  if (!log.LineStart.empty()) {
    log.Text += '\n';
    ++log.Chars;
  }
  log.LineStart.push_back(log.Text.size());
  log.LineChars.push_back(log.Chars);
  log.Text += safe;
  log.Chars += codePoints(safe);
}

logPart logNow(const std::shared_ptr<const logStore>& log) {
  if (!log) return {};
  return {log, log->Text.size(), log->Chars, log->LineStart.size()};
}

size_t logCharOf(const logStore& log, size_t byte) {
  byte = std::min(byte, log.Text.size());
  if (log.LineStart.empty()) return 0;
  size_t line = lineOfByte(log, log.LineStart.size(), byte);
  size_t start = log.LineStart[line];
  return log.LineChars[line] + codePoints(std::string_view(log.Text).substr(start, byte - start));
}

std::string logSlice(const logPart& part, size_t from, size_t to) {
  if (!part.Store || from >= to || from >= part.Chars) return {};
  const logStore& log = *part.Store;
  std::lock_guard<std::mutex> lock(log.Mu);
  // The mutex is not recursive, so byteOfChar leaves the locking to its caller.
  size_t a = byteOfChar(log, part, from), b = byteOfChar(log, part, std::min(to, part.Chars));
  return log.Text.substr(a, b - a);
}

std::string logTextOf(const logPart& part) { return logBytes(part, 0, part.Bytes); }

std::string logBytes(const logPart& part, size_t from, size_t to) {
  if (!part.Store) return {};
  to = std::min(to, part.Bytes);
  if (from >= to) return {};
  std::lock_guard<std::mutex> lock(part.Store->Mu);
  return part.Store->Text.substr(from, to - from);
}

void logLineAt(const logPart& part, size_t at, size_t* start, size_t* end) {
  *start = *end = std::min(at, part.Chars);
  if (!part.Store || part.Lines == 0) return;
  const logStore& log = *part.Store;
  std::lock_guard<std::mutex> lock(log.Mu);
  size_t line = lineOfChar(log, part.Lines, std::min(at, part.Chars));
  *start = log.LineChars[line];
  *end = line + 1 < part.Lines ? log.LineChars[line + 1] : part.Chars;
}

}  // namespace zel
