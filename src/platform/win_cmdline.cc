#include "platform/win_cmdline.h"

#include <cctype>

#include "base/text.h"

namespace zel {
namespace {

// Characters that end an unquoted argument or start quoting in the runtime's parser.
bool needsQuoting(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

bool isPathLike(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

// Whether the last element of the name has a "." in it ("tool.exe", not "dir.d\tool").
bool hasExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  size_t sep = name.find_last_of("\\/:");
  return sep == std::string_view::npos || dot > sep;
}

std::string extensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : toLower(name.substr(dot));
}

bool isProgramExtension(std::string_view ext) { return ext == ".exe" || ext == ".com"; }

// "C:\dir", "C:/dir" or a UNC path "\\server\share"; not "C:dir" (relative to the drive's
// current folder) nor "\dir" (on the current drive).
bool isAbsoluteDir(std::string_view dir) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' && sep(dir[2]))
    return true;
  return dir.size() >= 3 && sep(dir[0]) && sep(dir[1]) && !sep(dir[2]);
}

// Splits a search path at ";" outside double quotes and drops the quotes, as the shell does
// for entries like "C:\Program Files\Tool" that hold a ";" or are quoted out of habit.
std::vector<std::string> splitSearchPath(std::string_view path) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

std::string quoteWindowsArg(std::string_view arg) {
  if (!needsQuoting(arg)) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal except in front of a quote, where each pair stands for one.
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote follows: trailing backslashes must not escape it.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  // The runtime reads the program name up to the next quote or blank without any escapes (a
  // file name cannot hold a quote), so it is only wrapped in quotes.
  std::string line;
  if (program.empty() || program.find_first_of(" \t") != std::string_view::npos) {
    line = "\"" + std::string(program) + "\"";
  } else {
    line = std::string(program);
  }
  for (const std::string& a : args) {
    line += ' ';
    line += quoteWindowsArg(a);
  }
  return line;
}

std::vector<std::string> windowsExecutableExtensions(std::string_view pathext) {
  std::vector<std::string> exts;
  for (const std::string& part : split(pathext, ';')) {
    std::string e = toLower(trim(part));
    if (e.empty()) continue;
    if (e.front() != '.') e.insert(e.begin(), '.');
    exts.push_back(e);
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};
  return exts;
}

std::vector<std::string> windowsProgramCandidates(std::string_view name, std::string_view path,
                                                  std::string_view pathext) {
  std::vector<std::string> out;
  if (name.empty()) return out;
  // Only programs the system starts itself: a ".bat" or ".cmd" would run through an implied
  // cmd.exe that reads the script, and other PATHEXT types through whatever handles them.
  std::vector<std::string> exts;
  for (const std::string& e : windowsExecutableExtensions(pathext))
    if (isProgramExtension(e)) exts.push_back(e);
  if (exts.empty()) exts = {".com", ".exe"};
  auto addFile = [&](const std::string& file) {
    if (hasExtension(name) && isProgramExtension(extensionOf(name))) out.push_back(file);
    for (const std::string& e : exts) out.push_back(file + e);
  };
  if (isPathLike(name)) {
    addFile(std::string(name));
    return out;
  }
  // Unlike the system's own search, the current directory is not tried first, and neither is
  // any relative entry ("", ".", "bin", "C:tools", "\\tools"): each names a folder below
  // whatever folder is current, so a program dropped into the working folder would stand in
  // for the system's ping or cmd.
  for (const std::string& dir : splitSearchPath(path)) {
    if (!isAbsoluteDir(dir)) continue;
    const char last = dir.back();
    addFile(dir + (last == '\\' || last == '/' ? "" : "\\") + std::string(name));
  }
  return out;
}

std::string windowsSystemToolFile(std::string_view name, std::string_view systemDir) {
  if (systemDir.empty()) return "";
  std::string base;
  for (char c : name) base += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0) base.resize(base.size() - 4);
  if (base != "ping" && base != "tracert" && base != "cmd") return "";
  const char last = systemDir.back();
  return std::string(systemDir) + (last == '\\' || last == '/' ? "" : "\\") + base + ".exe";
}

}  // namespace zel
