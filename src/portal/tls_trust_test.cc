#include "portal/tls_trust.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <sys/stat.h>

#include <optional>

#include "platform/fs.h"
#include "portal/tls_test_pki.h"
#include "support/support.h"

namespace zel {
namespace {

using test::pkiCerts;
using test::pkiFile;
using test::ScopedEnv;
using test::subjectCN;
using test::TempDir;

class TLSTrust : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(test::tlsPKIDir().empty()) << "tls_pki.sh failed"; }

  // Stands in for the operating system's store: OpenSSL's default locations pointed at the
  // given root file and an empty folder.
  // The system's roots are OpenSSL's default files on POSIX, which the test points at its own
  // root; the Windows ROOT store is tested with its own platform tests, so here the same
  // root stands in for it as a plain pool.
  RootPool systemStoreWith(const std::string& rootName) {
#ifdef _WIN32
    return poolOf(pkiCerts({rootName}));
#else
    ScopedEnv file("SSL_CERT_FILE", pkiFile(rootName + ".pem"));
    ScopedEnv dir("SSL_CERT_DIR", emptyDir.path);
    return newSystemRootPool();
#endif
  }

  RootPool extraPoolFromFolder(const std::string& bundle, const std::string& dir, const std::string& caPath) {
    ScopedEnv file("SSL_CERT_FILE", pkiFile("os-root.pem"));
    ScopedEnv certDir("SSL_CERT_DIR", emptyDir.path);
    return buildExtraRootPool(bundle, dir, caPath);
  }

  TempDir emptyDir;
};

#ifndef _WIN32
unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
#endif

TEST(CertBundle, TakesPEMFilesInByteOrderEachEndingInALineFeed) {
  std::vector<EmbeddedFile> files = {
      {"z.pem", "Z\n"}, {"A.PEM", "a"}, {"readme.txt", "no"}, {"e.pem", ""}, {"x.pem.bak", "no"}};
  EXPECT_EQ(buildCertBundle(files), "a\n\nZ\n");
}

TEST(CertBundle, EmbeddedCertificatesAreTheBundlesCertificates) {
  EXPECT_FALSE(embeddedCerts().empty());
  EXPECT_EQ(embeddedCerts().size(), parsePEMCerts(certBundle()).size());
  EXPECT_EQ(certBundle().back(), '\n');
}

TEST_F(TLSTrust, ParsePEMCertsKeepsOnlyCertificateBlocksThatParse) {
  std::string root = test::slurp(pkiFile("own-root.pem"));
  std::string trusted = root;
  for (std::string from : {"BEGIN CERTIFICATE", "END CERTIFICATE"}) {
    trusted.replace(trusted.find(from), from.size(), from.substr(0, 4) + "TRUSTED " + from.substr(4));
  }
  std::string text = "leading text\n" + root + test::slurp(pkiFile("own-root.key")) +
                     "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" +
                     "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" + trusted + "between\n" +
                     test::slurp(pkiFile("own-inter.pem")) + "trailing";
  CertList certs = parsePEMCerts(text);
  ASSERT_EQ(certs.size(), 2u);
  EXPECT_EQ(subjectCN(certs[0].get()), "ZEL Test Own Root");
  EXPECT_EQ(subjectCN(certs[1].get()), "ZEL Test Own Intermediate");
  EXPECT_TRUE(parsePEMCerts("").empty());
  EXPECT_TRUE(parsePEMCerts("-----BEGIN CERTIFICATE-----\nMIIB").empty());
}

// A block that is cut off, or opened twice, spoils only itself: every complete certificate
// block of the text is read, whatever broken lines stand before or between them.
TEST_F(TLSTrust, ParsePEMCertsReadsEveryCompleteBlock) {
  const std::string root = test::slurp(pkiFile("own-root.pem"));
  const std::string inter = test::slurp(pkiFile("own-inter.pem"));
  const std::string begin = "-----BEGIN CERTIFICATE-----\n";
  const std::string end = "-----END CERTIFICATE-----\n";
  const std::string body = root.substr(begin.size(), root.size() - begin.size() - end.size());
  auto crlf = [](std::string t) {
    for (size_t p = 0; (p = t.find('\n', p)) != std::string::npos; p += 2) t.insert(p, "\r");
    return t;
  };
  const std::vector<std::string> both = {"ZEL Test Own Root", "ZEL Test Own Intermediate"};
  struct Case {
    std::string name, text;
    std::vector<std::string> cns;
  } cases[] = {
      {"begin without end before", begin + "MIIB\n" + root + inter, both},
      {"begin without end between", root + begin + body + inter, both},
      {"begin without end at the end", root + inter + begin + body, both},
      {"begin line twice", begin + root + inter, both},
      {"bare begin lines", begin + begin + begin + root, {"ZEL Test Own Root"}},
      {"end of another kind", begin + "MIIB\n-----END PRIVATE KEY-----\n" + inter, {"ZEL Test Own Intermediate"}},
      {"end without begin", end + root + end + inter, both},
      {"other block left open", "-----BEGIN PRIVATE KEY-----\nMIIB\n" + root + inter, both},
      {"line feeds with carriage returns", crlf(begin + "MIIB\n" + root + inter), both},
      {"no line feed after the last end", root + inter.substr(0, inter.size() - 1), both},
      {"begin inside a line", "x" + begin + body + end + inter, {"ZEL Test Own Intermediate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const CertPtr& cert : parsePEMCerts(c.text)) got.push_back(subjectCN(cert.get()));
    EXPECT_EQ(got, c.cns);
  }
}

TEST_F(TLSTrust, SelectLeafTakesTheFirstServerCertificate) {
  struct Case {
    std::vector<std::string> sent;
    std::string leafCN;
    std::vector<std::string> othersCN;
  } cases[] = {
      {{"own-leaf", "own-inter"}, "localhost", {"ZEL Test Own Intermediate"}},
      // An authority sent first: the certificate with DNS names is the leaf.
      {{"own-inter", "own-leaf"}, "localhost", {"ZEL Test Own Intermediate"}},
      // No DNS names: a common name on a certificate that is no authority.
      {{"own-root", "name-cn", "own-inter"}, "Host.Example.Test", {"ZEL Test Own Root", "ZEL Test Own Intermediate"}},
      // Nothing qualifies: the first one.
      {{"own-root", "own-inter"}, "ZEL Test Own Root", {"ZEL Test Own Intermediate"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.front() + "," + c.sent.back());
    LeafChoice lc = selectLeaf(pkiCerts(c.sent));
    ASSERT_TRUE(lc.leaf);
    EXPECT_EQ(subjectCN(lc.leaf.get()), c.leafCN);
    std::vector<std::string> others;
    for (const auto& o : lc.others) others.push_back(subjectCN(o.get()));
    EXPECT_EQ(others, c.othersCN);
  }
}

TEST_F(TLSTrust, ChainAttemptsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> sent;
    std::vector<std::string> embedded;
    std::optional<std::vector<std::string>> extra;  // nullopt: no extra pool
    std::string want;                               // empty: accepted
  } cases[] = {
      {"system store, intermediate carried", {"os-leaf"}, {"os-inter"}, std::nullopt, ""},
      {"system store, intermediate neither sent nor carried", {"os-leaf"}, {}, std::nullopt,
       "TLS Kette für localhost (eingebettete CAs: 0, Aussteller: ZEL Test OS Intermediate): "
       "unable to get local issuer certificate"},
      {"without extra pool the first attempt decides", {"own-leaf", "own-inter"}, {"own-root"}, std::nullopt,
       "TLS Kette für localhost (eingebettete CAs: 1, Aussteller: ZEL Test Own Intermediate): "
       "self-signed certificate in certificate chain"},
      {"extra pool", {"own-leaf", "own-inter"}, {}, std::vector<std::string>{"own-root"}, ""},
      {"authority first, leaf second", {"own-inter", "own-leaf"}, {}, std::vector<std::string>{"own-root"}, ""},
      {"bundle alone", {"own-leaf", "own-inter"}, {"own-root"}, std::vector<std::string>{}, ""},
      // Every member of a root pool is an anchor, the bundle's intermediates included.
      {"bundle alone, carried intermediate", {"own-leaf"}, {"own-inter"}, std::vector<std::string>{}, ""},
      {"carried intermediate is no anchor", {"own-leaf"}, {"own-inter"}, std::nullopt,
       "TLS Kette für localhost (eingebettete CAs: 1, Aussteller: ZEL Test Own Intermediate): "
       "unable to get local issuer certificate"},
      {"no attempt trusts it", {"user-leaf"}, {"own-root"}, std::vector<std::string>{"own-root"},
       "TLS Kette für localhost (eingebettete CAs: 1, Aussteller: ZEL Test User Root): "
       "unable to get local issuer certificate"},
      {"client certificate", {"client-leaf"}, {"own-root"}, std::vector<std::string>{"own-root"},
       "TLS Kette für localhost (eingebettete CAs: 1, Aussteller: ZEL Test Own Root): "
       "unsuitable certificate purpose"},
  };
  RootPool system = systemStoreWith("os-root");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPool extra = c.extra ? poolOf(pkiCerts(*c.extra)) : nullptr;
    Err e = verifyZELConnectionWith({pkiCerts(c.sent), "localhost"}, pkiCerts(c.embedded), system.get(), extra.get());
    EXPECT_EQ(e.failed, !c.want.empty());
    EXPECT_EQ(e.text, c.want);
  }
}

// The later attempts only anchor a chain the first could not place. A root the first
// attempt's store holds but refuses for servers (OpenSSL's trust settings; on Windows the
// Disallowed store) stays refused, although the extra pool would anchor it.
TEST_F(TLSTrust, FirstAttemptsRefusalOfAKnownChainIsFinal) {
  CertList refused = pkiCerts({"own-root"});
  ASSERT_EQ(refused.size(), 1u);
  X509_add1_reject_object(refused[0].get(), OBJ_nid2obj(NID_server_auth));
  RootPool system = poolOf(refused);
  RootPool extra = poolOf(pkiCerts({"own-root"}));
  const ConnectionState cs{pkiCerts({"own-leaf", "own-inter"}), "localhost"};
  EXPECT_EQ(verifyZELConnectionWith(cs, {}, system.get(), extra.get()).text,
            "TLS Kette für localhost (eingebettete CAs: 0, Aussteller: ZEL Test Own Intermediate): "
            "certificate rejected");
  // The same chain whose root the first attempt does not know goes on to the extra pool.
  RootPool none = poolOf({});
  EXPECT_FALSE(verifyZELConnectionWith(cs, {}, none.get(), extra.get()));

  struct Case {
    const char* name;
    std::vector<std::string> sent;
    std::vector<std::string> roots;
    bool placeable;
  } cases[] = {
      {"unknown root", {"own-leaf", "own-inter"}, {}, true},
      {"missing intermediate", {"own-leaf"}, {"own-root"}, true},
      {"refused root", {"own-leaf", "own-inter"}, {}, false},
      {"wrong usage", {"client-leaf"}, {"own-root"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CertList sent = pkiCerts(c.sent);
    RootPool pool = std::string(c.name) == "refused root" ? system : poolOf(pkiCerts(c.roots));
    chainVerdict v = chainVerdictWith(sent[0], CertList(sent.begin() + 1, sent.end()), {}, pool.get());
    EXPECT_TRUE(v.Error);
    EXPECT_EQ(v.Placeable, c.placeable) << v.Error.text;
  }
}

TEST_F(TLSTrust, NameCheck) {
  struct Case {
    std::string cert, host, want;
  } cases[] = {
      {"os-leaf", "LocalHost", ""},
      {"name-san", "OTHER.example", ""},
      {"name-san", "localhost",
       "TLS: Name localhost passt nicht (CN=other.example SAN=other.example Aussteller=ZEL Test Own Root)"},
      {"name-cn", "host.example.test", ""},
      {"name-cn", "other.test", "TLS: Name other.test passt nicht (CN=Host.Example.Test SAN=— Aussteller=ZEL Test Own Root)"},
      {"name-wild", "a.example.test", ""},
      {"name-wild", "a.b.example.test",
       "TLS: Name a.b.example.test passt nicht (CN=*.example.test SAN=— Aussteller=ZEL Test Own Root)"},
  };
  RootPool anchors = poolOf(pkiCerts({"own-root", "os-root"}));
  RootPool none = poolOf({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert + " " + c.host);
    Err e = verifyZELConnectionWith({pkiCerts({c.cert}), c.host}, pkiCerts({"os-inter"}), none.get(), anchors.get());
    EXPECT_EQ(e.text, c.want);
    EXPECT_EQ(e.failed, !c.want.empty());
  }
}

TEST(HostMatchesCN, CommonNameFallback) {
  struct Case {
    const char* cn;
    const char* host;
    bool want;
  } cases[] = {
      {"portal.example.org", "PORTAL.Example.org", true},
      {" portal.example.org ", "portal.example.org\t", true},
      {"", "portal", false},
      {"portal", "  ", false},
      {"*.example.org", "a.example.org", true},
      {"*.example.org", "A.EXAMPLE.ORG", true},
      {"*.example.org", "a.b.example.org", false},
      {"*.example.org", "example.org", false},
      {"*.example.org", ".example.org", false},
      {"*.example.org", "nodot", false},
      {"a*.example.org", "ab.example.org", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cn) + " / " + c.host);
    EXPECT_EQ(hostMatchesCN(c.cn, c.host), c.want);
  }
}

TEST_F(TLSTrust, RefusalsBeforeAnyChainWork) {
  EXPECT_EQ(verifyZELConnection({{}, ""}).text, "TLS: keine Serverzertifikate");
  EXPECT_EQ(verifyZELConnection({{}, "localhost"}).text, "TLS: keine Serverzertifikate");
  Err e = verifyZELConnection({pkiCerts({"own-leaf"}), ""});
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(e.text, "TLS: ServerName fehlt");
}

// The user cache folder is redirected through XDG_CACHE_HOME; on Windows it is the profile's
// local application data folder, tested with the platform's own tests.
#ifndef _WIN32
TEST_F(TLSTrust, PortalCertDirUnderTheUserCache) {
  TempDir cache;
  {
    ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
    EXPECT_EQ(portalCertDir(), cache.path + "/Quellmark/ZEL-Tool.iperf/certs");
  }
  ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(portalCertDir(), "");
  ensureExtractedCerts();  // no folder, nothing to do
}

TEST_F(TLSTrust, BundleFileIsKeptEqualToTheBundle) {
  TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path);
  std::string dir = portalCertDir();
  ensureExtractedCerts();
  std::string file = dir + "/harica-geant.pem";
  EXPECT_EQ(test::slurp(file), certBundle());
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(cache.path + "/Quellmark"), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);

  // A user's edit does not last: making the pool writes the bundle again.
  ASSERT_FALSE(writeFile(file, "edited\n", 0644));
  RootPool pool = extraPoolFromFolder(certBundle(), dir, "");
  EXPECT_EQ(test::slurp(file), certBundle());
  EXPECT_EQ(modeOf(file), 0600u);
}
#endif

TEST_F(TLSTrust, UserAuthoritiesFromTheFolder) {
  struct Case {
    const char* fileName;
    bool trusted;
  } cases[] = {
      {"campus.crt", true}, {"CAMPUS.CER", true}, {"campus.Pem", true}, {"campus.txt", false}, {"campus.crt.old", false},
  };
  RootPool none = poolOf({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    TempDir dir;
    ASSERT_FALSE(writeFile(dir.file(c.fileName), test::slurp(pkiFile("user-root.pem")), 0600));
    ASSERT_FALSE(makeDirs(dir.file("folder.pem"), 0700));  // folders are not read
    RootPool pool = extraPoolFromFolder("", dir.path, "");
    Err e = verifyZELConnectionWith({pkiCerts({"user-leaf"}), "localhost"}, {}, none.get(), pool.get());
    EXPECT_EQ(e.failed, !c.trusted) << e.text;
  }
}

// The certificate folder's files and the ZEL_IPERF_CA file keep an authority that follows a
// block without its end line.
TEST_F(TLSTrust, CutBlockDoesNotHideTheNextAuthority) {
  const std::string cut = "-----BEGIN CERTIFICATE-----\nMIIBdTCCARugAwIBAgI\n";
  const std::string user = cut + test::slurp(pkiFile("user-root.pem"));
  RootPool none = poolOf({});
  TempDir dir, caDir;
  ASSERT_FALSE(writeFile(dir.file("campus.crt"), user, 0600));
  ASSERT_FALSE(writeFile(caDir.file("ca.pem"), cut + test::slurp(pkiFile("own-root.pem")), 0600));
  RootPool pool = extraPoolFromFolder("", dir.path, caDir.file("ca.pem"));
  Err fromFolder = verifyZELConnectionWith({pkiCerts({"user-leaf"}), "localhost"}, {}, none.get(), pool.get());
  EXPECT_FALSE(fromFolder) << fromFolder.text;
  Err fromCA =
      verifyZELConnectionWith({pkiCerts({"own-leaf", "own-inter"}), "localhost"}, {}, none.get(), pool.get());
  EXPECT_FALSE(fromCA) << fromCA.text;
}

TEST_F(TLSTrust, ExtraPoolHoldsSystemRootsBundleAndCAFile) {
  TempDir dir;
  std::string bundle = test::slurp(pkiFile("own-root.pem"));
  RootPool none = poolOf({});
  auto accepted = [&](const RootPool& pool, const std::vector<std::string>& sent) {
    return !verifyZELConnectionWith({pkiCerts(sent), "localhost"}, {}, none.get(), pool.get()).failed;
  };

  RootPool withCA = extraPoolFromFolder(bundle, dir.path, pkiFile("user-root.pem"));
  EXPECT_TRUE(accepted(withCA, {"user-leaf"}));
  EXPECT_TRUE(accepted(withCA, {"own-leaf", "own-inter"}));
#ifndef _WIN32  // the system's roots: see systemStoreWith
  EXPECT_TRUE(accepted(withCA, {"os-leaf", "os-inter"}));
#endif

  // A ZEL_IPERF_CA that names a missing file changes nothing.
  RootPool missing = extraPoolFromFolder(bundle, dir.path, dir.file("missing.pem"));
  EXPECT_FALSE(accepted(missing, {"user-leaf"}));
  EXPECT_TRUE(accepted(missing, {"own-leaf", "own-inter"}));
#ifndef _WIN32
  EXPECT_TRUE(accepted(missing, {"os-leaf", "os-inter"}));
#endif
  EXPECT_EQ(test::slurp(dir.file("harica-geant.pem")), bundle);
}

// The extra pool (a copy of the system's roots and more) is asked for only when the first
// attempt cannot place the chain, and then finds what the fallback needs.
TEST_F(TLSTrust, ExtraPoolOnlyWhenTheFirstAttemptFails) {
  RootPool system = systemStoreWith("os-root");
  RootPool extra = poolOf(pkiCerts({"user-root"}));
  int asked = 0;
  auto source = [&]() -> X509_STORE* {
    ++asked;
    return extra.get();
  };
  Err first = verifyZELConnectionWithSource({pkiCerts({"os-leaf", "os-inter"}), "localhost"}, {}, system.get(), source);
  EXPECT_FALSE(first) << first.text;
  EXPECT_EQ(asked, 0);
  Err fallback = verifyZELConnectionWithSource({pkiCerts({"user-leaf"}), "localhost"}, {}, system.get(), source);
  EXPECT_FALSE(fallback) << fallback.text;
  EXPECT_EQ(asked, 1);
}

#ifndef _WIN32
// Without SSL_CERT_FILE the system's roots are looked up in the hashed folder when a chain asks
// for them: the store starts empty and still anchors the chain. A folder without hashed links
// (a distribution that ships only the bundle file) makes the file count.
TEST_F(TLSTrust, SystemRootsFromTheHashedFolderOnDemand) {
  TempDir hashed;
  CertList root = pkiCerts({"os-root"});
  ASSERT_EQ(root.size(), 1u);
  char name[32];
  std::snprintf(name, sizeof name, "%08lx.0", X509_NAME_hash_ex(X509_get_subject_name(root[0].get()), nullptr, nullptr, nullptr));
  ASSERT_FALSE(writeFile(hashed.file(name), test::slurp(pkiFile("os-root.pem")), 0600));
  TempDir bundleOnly;
  ASSERT_FALSE(writeFile(bundleOnly.file("ca-bundle.crt"), "not read", 0600));

  struct Case {
    const char* name;
    std::string dir;
    bool fileNamed;
    size_t loadedAtStart;
  } cases[] = {
      {"hashed folder, file not named", hashed.path, false, 0},
      {"folder without hashed links", bundleOnly.path, false, 1},
      {"file named", hashed.path, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Unset, the default file is the distribution's bundle, which must not be read while the
    // folder serves.
    ScopedEnv file("SSL_CERT_FILE",
                   c.fileNamed ? std::optional<std::string>(pkiFile("os-root.pem")) : std::nullopt);
    ScopedEnv dir("SSL_CERT_DIR", c.dir);
    RootPool pool = newSystemRootPool();
    size_t loaded = static_cast<size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(pool.get())));
    if (c.loadedAtStart == 0) {
      EXPECT_EQ(loaded, 0u);
      RootPool none = poolOf({});
      Err e = verifyZELConnectionWith({pkiCerts({"os-leaf", "os-inter"}), "localhost"}, {}, pool.get(), none.get());
      EXPECT_FALSE(e) << e.text;
    } else {
      EXPECT_GE(loaded, c.loadedAtStart);
    }
  }
}
#endif

}  // namespace
}  // namespace zel
