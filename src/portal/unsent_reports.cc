/*
 * Keeps reports that could not be delivered as JSON files in a per-user cache directory and limits
 * how many stay there. The file name carries all the bookkeeping: a UTC second, plus a counter
 * when several reports share that second. Saving tries names in counter order until one is free,
 * writes the body, then prunes the directory by parsing the names back. The code that builds
 * names, the check that recognises them and the key that sorts them must therefore agree on one
 * format.
 */
#include "portal/unsent_reports.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/product.h"
#include "base/text.h"
#include "platform/fs.h"
#include "report/result_lines.h"

namespace zel {
namespace {

constexpr std::string_view kPrefix = "bericht-";
constexpr std::string_view kSuffix = ".json";
constexpr size_t kStampLength = 16;  // 20261216T142501Z
// Same-second names tried before giving up; far more than one user can fail in a second.
constexpr int kMaxAttempts = 1000;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Order of kept reports: by their time, then by the same-second counter. Plain name order
// would put "...Z-2.json" before "...Z.json".
struct nameKey {
  std::string stamp;
  long counter = 1;
  std::string name;
};

// Requires a name that isUnsentReportName accepted, because the fixed offsets and the number
// parsing are not checked here. "bericht-20261216T142501Z-2.json" gives the stamp
// "20261216T142501Z" and counter 2; without a suffix the counter stays 1.
nameKey keyOf(const std::string& name) {
  nameKey k;
  k.name = name;
  k.stamp = name.substr(kPrefix.size(), kStampLength);
  std::string_view rest = std::string_view(name).substr(kPrefix.size() + kStampLength);
  rest.remove_suffix(kSuffix.size());
  if (!rest.empty()) k.counter = std::stol(std::string(rest.substr(1)));
  return k;
}

// Removes the oldest kept reports until at most kKeptUnsentReports remain; `keep` stays
// whatever its name says, so a clock set back cannot make the new report the first to go.
void pruneKept(const std::string& dir, const std::string& keep) {
  Result<std::vector<DirEntry>> entries = listDir(dir);
  if (!entries.ok()) return;
  std::vector<nameKey> kept;
  for (const DirEntry& e : entries.value)
    if (!e.isDir && isUnsentReportName(e.name)) kept.push_back(keyOf(e.name));
  if (kept.size() <= kKeptUnsentReports) return;
  std::sort(kept.begin(), kept.end(), [](const nameKey& a, const nameKey& b) {
    // Stamps have a fixed width with the largest unit first, so text order is time order. Counters
    // compare as numbers, which puts 10 after 2.
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.counter < b.counter;
  });
  size_t extra = kept.size() - kKeptUnsentReports;
  for (const nameKey& k : kept) {
    if (extra == 0) break;
    // Skipping does not lower `extra`, so the next oldest goes instead: with two too many and
    // `keep` oldest, the second and third oldest are removed.
    if (k.name == keep) continue;
    removeAll(joinPath({dir, k.name}));
    --extra;
  }
}

}  // namespace

Result<std::string> unsentReportDir() {
  Result<std::string> cache = userCacheDir();
  if (!cache.ok()) return cache;
  if (isBlank(cache.value)) return fail<std::string>("kein Benutzer-Cache-Verzeichnis");
  return ok(joinPath({cache.value, "Quellmark", std::string(kProductName), "unsent"}));
}

std::string unsentReportName(std::chrono::system_clock::time_point when, int attempt) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day non-negative even for times before 1970.
  const auto secs = floor<seconds>(when);
  const auto day = floor<days>(secs);
  const year_month_day ymd(day);
  const hh_mm_ss<seconds> hms(secs - day);
  std::string name = fmt::format("{}{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}Z", kPrefix, static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                 hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + std::string(kSuffix);
}

bool isUnsentReportName(std::string_view name) {
  // At least 8 + 16 + 5 = 29 characters, so the slices and indexes below stay in range and prefix
  // and suffix cannot overlap.
  if (name.size() < kPrefix.size() + kStampLength + kSuffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  std::string_view stamp = name.substr(kPrefix.size(), kStampLength);
  if (!allDigits(stamp.substr(0, 8)) || stamp[8] != 'T' || !allDigits(stamp.substr(9, 6)) || stamp[15] != 'Z')
    return false;
  std::string_view rest = name.substr(kPrefix.size() + kStampLength);
  rest.remove_suffix(kSuffix.size());
  if (rest.empty()) return true;
  // "-2" to "-1000": no leading zero, so each counter has one spelling.
  return rest.size() >= 2 && rest.size() <= 5 && rest[0] == '-' && allDigits(rest.substr(1)) && rest[1] != '0';
}

Result<std::string> keepUnsentReport(const std::string& dir, std::string_view body,
                                     std::chrono::system_clock::time_point now) {
  if (Err e = makeDirs(dir, 0700)) return fail<std::string>(e.text);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = unsentReportName(now, attempt);
    const std::string path = joinPath({dir, name});
    bool taken = false;
    Err e = writeNewFile(path, body, 0600, &taken);
    // Tested before `e`, so a name in use leads to the next counter, while any other failure ends
    // the attempts.
    if (taken) continue;
    if (e) return fail<std::string>(e.text);
    // Runs after the write so that the new report counts toward the limit; a pruning failure does
    // not change the result.
    pruneKept(dir, name);
    return ok(path);
  }
  return fail<std::string>("kein freier Dateiname in " + dir);
}

std::string unsentReportLine(const Result<std::string>& kept) {
  if (kept.ok()) return "Bericht gespeichert: " + kept.value;
  return oneLine("Bericht nicht gespeichert: " + kept.err.text);
}

}  // namespace zel
