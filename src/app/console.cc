#include "app/console.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "app/departments.h"
#include "base/text.h"
#include "platform/console.h"
#include "platform/os.h"
#include "report/summary.h"

namespace zel {
namespace {

constexpr size_t kDescriptionLimit = 800;
constexpr int kFinalWaitSeconds = 180;

// Both prompts read through one buffered reader, so it may take in more than the line it
// returns; the final wait reads standard input directly and then sees what is left.
struct LineReader {
  explicit LineReader(const std::function<long(char*, unsigned long)>& r) : read(r) {}
  std::string readLine() {
    std::string line;
    for (;;) {
      if (pos == buf.size()) {
        buf.resize(4096);
        long n = read(buf.data(), buf.size());
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        pos = 0;
        if (buf.empty()) return line;
      }
      size_t nl = buf.find('\n', pos);
      if (nl == std::string::npos) {
        line.append(buf, pos, std::string::npos);
        pos = buf.size();
        continue;
      }
      line.append(buf, pos, nl - pos + 1);
      pos = nl + 1;
      return line;
    }
  }
  const std::function<long(char*, unsigned long)>& read;
  std::string buf;
  size_t pos = 0;
};

}  // namespace

void cliLog(const std::string& line) {
  std::string s = line;
  s += '\n';
  writeStdout(s);
}

ConsoleIO processConsole() {
  return {readStdin, writeStdout, getEnv};
}

runMeta collectMetaCLI() { return collectMetaWith(processConsole()); }

runMeta collectMetaWith(const ConsoleIO& io) {
  runMeta m;
  m.Fachbereich = normalizeFachbereich(io.env("ZEL_IPERF_FB"));
  m.Description = cutBytes(trim(io.env("ZEL_IPERF_NOTE")), kDescriptionLimit);
  if (io.env("ZEL_IPERF_NOWAIT") == "1") return m;

  LineReader in(io.read);
  if (m.Fachbereich.empty()) {
    io.write("Fachbereich:\n");
    const auto& table = departmentTable();
    for (size_t i = 0; i < table.size(); ++i) {
      char num[16];
      std::snprintf(num, sizeof num, "%2d", static_cast<int>(i + 1));
      io.write(std::string("  ") + num + "  " + table[i].label + "\n");
    }
    io.write("Nummer oder Kürzel: ");
    const std::string answer = trim(in.readLine());
    auto n = parseLeadingInt(answer);
    if (n && *n >= 1 && *n <= static_cast<int64_t>(table.size())) {
      m.Fachbereich = table[static_cast<size_t>(*n - 1)].code;
    } else {
      m.Fachbereich = fachbereichCode(answer);
    }
    if (m.Fachbereich.empty()) io.write("Kein gültiger Fachbereich — Lauf ohne FB-Angabe.\n");
  }
  if (m.Description.empty()) {
    io.write("Beschreibung (optional): ");
    m.Description = cutBytes(trim(in.readLine()), kDescriptionLimit);
  }
  return m;
}

bool waitForEnter(const std::function<long(char*, unsigned long)>& read, std::chrono::milliseconds limit) {
  struct Signal {
    std::mutex mu;
    std::condition_variable cv;
    bool fired = false;
  };
  auto sig = std::make_shared<Signal>();
  // The reader may block forever; it is abandoned (detached) when the wait ends.
  std::thread([sig, read] {
    char c;
    for (;;) {
      long n = read(&c, 1);
      if (n <= 0 || c == '\n' || !(c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f')) break;
    }
    std::lock_guard<std::mutex> g(sig->mu);
    sig->fired = true;
    sig->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(sig->mu);
  return sig->cv.wait_for(g, limit, [&] { return sig->fired; });
}

int runCLI() {
  runMeta meta = collectMetaCLI();
  std::vector<serverResult> latest;
  int status = runMeasurement(cliLog, meta, [&](std::vector<serverResult> list) { latest = std::move(list); });
  std::string table = formatSummaryTable(latest);
  if (!table.empty()) {
    cliLog("");
    cliLog(table);
  }
  if (envSwitch("ZEL_IPERF_NOWAIT")) return status;
  cliLog("");
  writeStdout("Ende mit Eingabe-Taste, sonst Schliessen in " + std::to_string(kFinalWaitSeconds) + " s.\n");
  waitForEnter(readStdin, std::chrono::seconds(kFinalWaitSeconds));
  return status;
}

}  // namespace zel
