#include "iperf/provision.h"

#include <openssl/evp.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <random>

#include "base/embedded.h"
#include "base/text.h"
#include "platform/file_stream.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace zel {
namespace {

constexpr unsigned kOwnerOnly = 0700;
constexpr const char* kRuntimeLibrary = "cygwin1.dll";

struct ZipCloser {
  // Read-only: nothing to write back, so discard rather than close.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string zipErrorText(zip_error_t* e) { return zip_error_strerror(e); }

std::string zipCodeText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string t = zip_error_strerror(&e);
  zip_error_fini(&e);
  return t;
}

// Directories are marked by a trailing "/" or by the mode in the external attributes
// (Unix and macOS: S_IFDIR in the upper half; DOS/NTFS/VFAT: the directory attribute bit).
// Classic Mac OS (ZIP_OPSYS_MACINTOSH) keeps no Unix mode there, macOS (ZIP_OPSYS_OS_X) does.
bool isDirEntry(zip_t* za, zip_uint64_t i, std::string_view name) {
  if (!name.empty() && name.back() == '/') return true;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
  switch (opsys) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_OS_X:
      return ((attr >> 16) & 0170000u) == 0040000u;
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      return (attr & 0x10u) != 0;
    default:
      return false;
  }
}

// The work-directory name: the first 12 bytes of the payload's SHA-256 in lower-case hex.
Result<std::string> payloadDirName(std::string_view payload) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(payload.data(), payload.size(), md, &n, EVP_sha256(), nullptr) != 1 || n < 12)
    return fail<std::string>("sha256 failed");
  static const char* hex = "0123456789abcdef";
  std::string name;
  for (int i = 0; i < 12; ++i) {
    name += hex[md[i] >> 4];
    name += hex[md[i] & 0xF];
  }
  return ok(std::move(name));
}

// A name for the file beside `path` that is written before it is moved into place. The random
// part keeps two programs that unpack into the same folder at once out of each other's files.
std::string partialName(const std::string& path) {
  static const char* hex = "0123456789abcdef";
  std::random_device rd;
  std::string tag;
  for (int i = 0; i < 2; ++i) {
    for (unsigned v = rd(), k = 0; k < 8; ++k, v >>= 4) tag += hex[v & 0xF];
  }
  return path + "." + tag + ".part";
}

// Writes `path` through `write` under a temporary name in the same folder and moves it into place
// only when the write succeeded; on any failure the temporary file is removed. So a file under
// its final name is always complete, and an interrupted unpack is seen as not done.
Err writeThenRename(const std::string& path, const std::function<Err(const std::string& tmp)>& write) {
  const std::string tmp = partialName(path);
  Err e = write(tmp);
  if (!e) e = renameReplace(tmp, path);
  if (e) removeAll(tmp);
  return e;
}

}  // namespace

bool isZipPayload(std::string_view payload) {
  return payload.size() >= 4 && payload[0] == 'P' && payload[1] == 'K';
}

std::string zipEntryFileName(std::string_view entryName) {
  std::string s(entryName);
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
    s.erase(0, 2);
  while (!s.empty() && s.back() == '/') s.pop_back();
  size_t p = s.find_last_of('/');
  if (p != std::string::npos) s.erase(0, p + 1);
  if (s == "." || s == "..") return "";
  return s;
}

std::string findIperfBinary(const std::string& dir) {
  for (const char* name : {"iperf3.exe", "iperf3"}) {
    std::string p = joinPath({dir, name});
    if (isRegularOrOther(p)) return p;
  }
  return "";
}

bool embedExtracted(const std::string& dir, std::string_view payload) {
  if (findIperfBinary(dir).empty()) return false;
  if (!isZipPayload(payload)) return true;
  // Only presence counts: the directory name already stands for this payload.
  return pathExists(joinPath({dir, kRuntimeLibrary}));
}

Err extractEmbedZip(std::string_view zipBytes, const std::string& dir) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &zerr);
  if (!src) {
    Err e = Err::of(zipErrorText(&zerr));
    zip_error_fini(&zerr);
    return e;
  }
  ZipPtr za(zip_open_from_source(src, ZIP_RDONLY, &zerr));
  if (!za) {
    zip_source_free(src);
    Err e = Err::of(zipErrorText(&zerr));
    zip_error_fini(&zerr);
    return e;
  }
  zip_error_fini(&zerr);

  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), idx, 0);
    if (!raw) return Err::of(zipErrorText(zip_get_error(za.get())));
    std::string_view entryName = raw;
    if (isDirEntry(za.get(), idx, entryName)) continue;
    // Whatever folders or ".." steps the name holds, the file lands directly in dir.
    std::string name = zipEntryFileName(entryName);
    if (name.empty()) continue;

    ZipFilePtr zf(zip_fopen_index(za.get(), idx, 0));
    if (!zf) return Err::of(zipErrorText(zip_get_error(za.get())));
    Err e = writeThenRename(joinPath({dir, name}), [&](const std::string& tmp) {
      Err copyErr = writeFileFrom(tmp, kOwnerOnly, [&](char* buf, size_t cap) {
        zip_int64_t n = zip_fread(zf.get(), buf, cap);
        // The CRC-32 check happens when the end of the entry is read, so a damaged entry
        // fails only after its bytes were written (to the temporary file).
        if (n < 0) return fail<size_t>(zipErrorText(zip_file_get_error(zf.get())));
        return ok(static_cast<size_t>(n));
      });
      if (copyErr) return copyErr;
      int rc = zip_fclose(zf.release());
      return rc == 0 ? Err::none() : Err::of(zipCodeText(rc));
    });
    if (e) return e;
  }
  return Err::none();
}

WorkDir iperfWorkDir(std::string_view payload) {
  Result<std::string> cache = userCacheDir();
  if (cache.ok() && !isBlank(cache.value)) {
    Result<std::string> name = payloadDirName(payload);
    if (name.ok()) {
      std::string dir = joinPath({cache.value, "Quellmark", "ZEL-Tool.iperf", name.value});
      // A failure here is not reported: the temporary directory stands in.
      if (!makeDirs(dir, kOwnerOnly)) return {dir, true, Err::none()};
    }
  }
  Result<std::string> tmp = makeTempDir("zel-iperf-*");
  return {tmp.value, false, tmp.err};
}

IperfProvision prepareIperfWith(std::string_view payload) {
  IperfProvision res;
  if (payload.empty()) {
    for (const char* name : {"iperf3", "iperf3.exe"}) {
      std::string p = lookPath(name);
      // A hit through a relative search-path entry ("." or "") would run whatever lies in
      // the current directory; only an absolute location counts as installed.
      if (!p.empty() && isAbsolutePath(p)) {
        res.iperfPath = p;
        return res;
      }
    }
    res.err = Err::of("weder eingebettetes noch installiertes iperf3 gefunden");
    return res;
  }

  WorkDir wd = iperfWorkDir(payload);
  if (wd.err) {
    res.err = wd.err;
    return res;
  }
  res.workDir = wd.path;
  if (!wd.perUser) {
    std::string tmp = wd.path;
    res.cleanup = [tmp] { removeAll(tmp); };
  }

  if (!embedExtracted(wd.path, payload)) {
    Err e = isZipPayload(payload)
                ? extractEmbedZip(payload, wd.path)
                : writeThenRename(joinPath({wd.path, "iperf3.exe"}),
                                  [&](const std::string& tmp) { return writeFile(tmp, payload, kOwnerOnly); });
    if (e) {
      res.err = e;
      return res;
    }
  }
  res.iperfPath = findIperfBinary(wd.path);
  if (res.iperfPath.empty()) res.err = Err::of("iperf3 nicht im eingebetteten Paket");
  return res;
}

IperfProvision prepareIperf() { return prepareIperfWith(embeddedIperfPayload()); }

}  // namespace zel
