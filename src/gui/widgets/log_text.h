// The run's log as the window keeps it: lines that are only ever appended, so that one more
// line costs that line and not the whole log. The window's drawing and keys read the text on
// the UI thread, the only writer; accessibility snapshots share the same store and read it on
// the readers' threads, each only up to the length the log had when the snapshot was taken,
// which no later line changes.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct logStore {
  // Held by the writer while the text grows (it may move in memory then) and by readers on
  // other threads while they copy from it; the UI thread reads without it.
  mutable std::mutex Mu;
  std::string Text;                // the lines joined by "\n"; always valid UTF-8
  std::vector<size_t> LineStart;   // byte offset of each line
  std::vector<size_t> LineChars;   // code points before each line
  size_t Chars = 0;                // code points in Text
};

// The log as it stood at one moment: its first Bytes bytes, Chars code points, Lines lines.
struct logPart {
  std::shared_ptr<const logStore> Store;
  size_t Bytes = 0, Chars = 0, Lines = 0;
  bool operator==(const logPart&) const = default;
};

// Appends one line (UI thread). Bytes that are not valid UTF-8 become U+FFFD, as the drawing
// shows them, so that every reader of the log gets text it can decode.
void appendLogLine(logStore& log, std::string_view line);

// The log as it stands now (UI thread).
logPart logNow(const std::shared_ptr<const logStore>& log);

// Code points before byte offset `byte` of the log's text (UI thread).
size_t logCharOf(const logStore& log, size_t byte);

// The text of part between code points [from, to), clamped to the part (any thread).
std::string logSlice(const logPart& part, size_t from, size_t to);
// The whole text of part (any thread).
std::string logTextOf(const logPart& part);
// The text of part between bytes [from, to) (any thread).
std::string logBytes(const logPart& part, size_t from, size_t to);

// The line of part that holds code point `at` (the last one past the end): [*start, *end) in
// code points, the line break that ends it included (any thread).
void logLineAt(const logPart& part, size_t at, size_t* start, size_t* end);

}  // namespace zel
