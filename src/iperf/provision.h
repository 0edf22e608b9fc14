// Making the iperf3 client runnable: unpack the embedded payload into the per-user work
// directory (or a temporary one), or find an installed iperf3 when there is no payload.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/err.h"

namespace zel {

struct IperfProvision {
  std::string workDir;            // empty for an installed client
  std::string iperfPath;          // full path of the client; empty on failure
  std::function<void()> cleanup;  // only for a temporary directory: removes it with its content
  Err err;
};

// Provisions the client from the payload built into the executable.
IperfProvision prepareIperf();
// The same with a given payload (tests). An empty payload means: use "iperf3" or
// "iperf3.exe" from the search path (a hit in a relative search-path entry does not count).
IperfProvision prepareIperfWith(std::string_view payload);

struct WorkDir {
  std::string path;
  bool perUser = false;  // false: a fresh temporary "zel-iperf-*" directory
  Err err;
};
// <user cache dir>/Quellmark/ZEL-Tool.iperf/<first 12 bytes of SHA-256(payload) in hex>,
// created 0700; a temporary directory when there is no usable cache directory.
WorkDir iperfWorkDir(std::string_view payload);
// Whether dir already holds the unpacked client (and, for a ZIP payload, "cygwin1.dll").
bool embedExtracted(const std::string& dir, std::string_view payload);
// Unpacks every file entry of the ZIP archive directly into dir under its last name
// element (files 0700). Each file is written under a temporary name beside it and moved into
// place only when it is complete and its CRC-32 checked, so a file under its own name is never
// a partial one. The archive library's error texts are returned unchanged.
Err extractEmbedZip(std::string_view zipBytes, const std::string& dir);
// dir/"iperf3.exe" or dir/"iperf3", whichever exists first and is not a directory; else "".
std::string findIperfBinary(const std::string& dir);

// True for a ZIP payload: at least 4 bytes beginning with "PK".
bool isZipPayload(std::string_view payload);
// The file name an archive entry is unpacked to: its last name element, with backslashes
// counting as separators and a drive prefix dropped; "" when the entry is skipped (the
// name is empty, ".", ".." or only separators).
std::string zipEntryFileName(std::string_view entryName);

}  // namespace zel
