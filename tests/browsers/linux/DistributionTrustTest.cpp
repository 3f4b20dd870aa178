// The distribution's trust store follows our machine ROOT store: the roots
// land in <trust store>/local/varnel, update-ca-certificates puts them into the
// bundle, where openssl (the machine's other programs) finds them; a root that
// leaves the store leaves the trust store; the installed varnel -i does it for
// the chain it installs. A folder of the test stands for the trust store
// (VARNEL_LOCAL_CA_DIR), inside the private mount namespace as well.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/DistributionTrust.h"
#include "tests/browsers/linux/ClientAuthSetup.h"
#include "tests/browsers/linux/Processes.h"
#include "tests/browsers/linux/StorePlacement.h"
#include "tests/support/FileContents.h"

namespace browsers {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ReadText;

// The folder that stands for the distribution's trust store in these tests.
std::string TrustStore(const ClientAuthSession& session) { return session.Dir("trust-store"); }
std::string Bundle(const ClientAuthSession& session) { return TrustStore(session) + "/etc-ssl-certs/ca-certificates.crt"; }

// openssl's own verdict on the server's certificate against the bundle update-ca-certificates made.
bool SystemTrusts(const ClientAuthSession& session) {
  Program openssl;
  int exitCode = -1;
  const std::string log = session.Dir("logs/verify.log");
  std::error_code ec;
  fs::remove(log, ec);
  return openssl.Start({"/usr/bin/openssl", "verify", "-CAfile", Bundle(session), session.Pki("server.pem")}, {}, log) &&
         openssl.Wait(std::chrono::seconds(20), &exitCode) && exitCode == 0;
}

std::string Thumbprint(const std::string& derFile) {
  Program openssl;
  int exitCode = -1;
  const std::string log = derFile + ".sha1";
  openssl.Start({"/usr/bin/openssl", "x509", "-inform", "DER", "-in", derFile, "-noout", "-fingerprint", "-sha1"}, {},
                log);
  openssl.Wait(std::chrono::seconds(20), &exitCode);
  std::string text = ReadText(log);
  std::string hex;
  for (char c : text.substr(text.find('=') + 1)) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
  }
  return hex;
}

TEST(DistributionTrust, FollowsTheMachineRootStore) {
  if (!g_namespaceProblem.empty()) GTEST_SKIP() << "no private mount namespace: " << g_namespaceProblem;
  if (::geteuid() != 0 || ::access("/usr/sbin/update-ca-certificates", X_OK) != 0) {
    GTEST_SKIP() << "needs root and update-ca-certificates (Debian package ca-certificates)";
  }
  ClientAuthSession session(TestClientAuthPaths(), g_workDir + "/trust");
  std::string why;
  ASSERT_TRUE(session.Prepare(&why)) << why;
  ::setenv("VARNEL_LOCAL_CA_DIR", TrustStore(session).c_str(), 1);
  const fs::path ours = TrustStore(session) + "/local/varnel";
  const fs::path file = ours / (Thumbprint(session.Pki("ca.der")) + ".crt");
  // Something an administrator put beside ours stays.
  fs::create_directories(ours);
  std::ofstream(ours / "admin-note.txt") << "not a root\n";

  ASSERT_TRUE(PlaceRoot(ReadBytes(session.Pki("ca.der")), &why)) << why;
  ASSERT_EQ(plat::PublishMachineRoots(), 0);
  EXPECT_NE(ReadText(Bundle(session)).find("-----BEGIN CERTIFICATE-----"), std::string::npos)
      << "update-ca-certificates made no bundle";
  EXPECT_NE(ReadText(file).find("-----BEGIN CERTIFICATE-----"), std::string::npos) << file;
  EXPECT_TRUE(SystemTrusts(session)) << ReadText(session.Dir("logs/verify.log"));
  // Nothing changed: nothing to do, the same file.
  ASSERT_EQ(plat::PublishMachineRoots(), 0);
  EXPECT_TRUE(fs::is_regular_file(file));

  // The authority retired: its root leaves our store, then the system's.
  ASSERT_TRUE(RemoveRoot(ReadBytes(session.Pki("ca.der")), &why)) << why;
  ASSERT_EQ(plat::PublishMachineRoots(), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(SystemTrusts(session));
  EXPECT_TRUE(fs::is_regular_file(ours / "admin-note.txt"));
}

// For the Debian package's scripts: the roots go into the package's own
// folder (VARNEL_PACKAGE_CA_DIR), nothing into the local one, and the trust
// store's update is left to the scripts, which own ca-certificates.conf.
TEST(DistributionTrust, PackagedRootsStayInThePackagesFolder) {
  if (!g_namespaceProblem.empty()) GTEST_SKIP() << "no private mount namespace: " << g_namespaceProblem;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ClientAuthSession session(TestClientAuthPaths(), g_workDir + "/packaged-trust");
  std::string why;
  ASSERT_TRUE(session.Prepare(&why)) << why;
  const fs::path packaged = session.Dir("usr-share-ca-certificates") + "/varnel";
  // The same test folder would take the roots without the package's folder.
  ::setenv("VARNEL_LOCAL_CA_DIR", TrustStore(session).c_str(), 1);
  ::setenv("VARNEL_PACKAGE_CA_DIR", packaged.c_str(), 1);
  const fs::path file = packaged / (Thumbprint(session.Pki("ca.der")) + ".crt");
  fs::create_directories(packaged.parent_path());

  ASSERT_TRUE(PlaceRoot(ReadBytes(session.Pki("ca.der")), &why)) << why;
  const std::int32_t placed = plat::PublishMachineRoots();
  ASSERT_TRUE(RemoveRoot(ReadBytes(session.Pki("ca.der")), &why)) << why;
  const bool keptWhileInStore = fs::is_regular_file(file);
  const std::string pem = ReadText(file);
  const std::int32_t removed = plat::PublishMachineRoots();
  ::unsetenv("VARNEL_PACKAGE_CA_DIR");
  ::unsetenv("VARNEL_LOCAL_CA_DIR");

  EXPECT_EQ(placed, 0);
  EXPECT_TRUE(keptWhileInStore) << file;
  EXPECT_NE(pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos) << file;
  EXPECT_EQ(removed, 0);
  EXPECT_FALSE(fs::exists(file)) << "a root that left the store stays in the package's folder";
  EXPECT_FALSE(fs::exists(TrustStore(session) + "/local/varnel")) << "the local folder was written";
  EXPECT_FALSE(fs::exists(Bundle(session))) << "update-ca-certificates ran: the scripts own it";
}

std::string Sha1Hex(const plat::BYTE* data, plat::DWORD size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data, size, digest, &n, EVP_sha1(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

// The real install mode of the installed varnel, run as root: the machine
// store's roots reach the distribution's trust store, and a root file of ours
// whose root is no longer in the machine's store goes.
TEST(DistributionTrust, InstallModeHandsTheMachinesRootsToTheSystem) {
  if (!g_namespaceProblem.empty()) GTEST_SKIP() << "no private mount namespace: " << g_namespaceProblem;
  if (::geteuid() != 0 || ::access("/usr/sbin/update-ca-certificates", X_OK) != 0) {
    GTEST_SKIP() << "needs root and update-ca-certificates (Debian package ca-certificates)";
  }
  const std::string varnel = VARNEL_INSTALL_PREFIX "/bin/varnel";
  ASSERT_TRUE(fs::is_regular_file(varnel)) << "browsers.install has not run";
  ClientAuthSession session(TestClientAuthPaths(), g_workDir + "/install-mode");
  std::string why;
  ASSERT_TRUE(session.Prepare(&why)) << why;
  const fs::path ours = TrustStore(session) + "/local/varnel";
  fs::create_directories(ours);
  const fs::path retired = ours / (std::string(40, 'A') + ".crt");
  fs::copy_file(session.Pki("ca.pem"), retired, fs::copy_options::overwrite_existing);
  // A root the machine's store holds already; install mode adds the chain's.
  ASSERT_TRUE(PlaceRoot(ReadBytes(session.Pki("ca.der")), &why)) << why;

  Program install;
  int exitCode = -1;
  std::vector<std::string> env = session.Environment("");
  env.push_back("VARNEL_LOCAL_CA_DIR=" + TrustStore(session));
  ASSERT_TRUE(install.Start({varnel, "-i"}, env, session.Dir("logs/install-mode.log")));
  ASSERT_TRUE(install.Wait(std::chrono::seconds(60), &exitCode));
  EXPECT_EQ(exitCode, 0);

  plat::UniqueCertStore root(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                 CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT"));
  ASSERT_TRUE(root);
  const std::string bundle = ReadText(Bundle(session));
  int roots = 0;
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(root.get(), c)) != nullptr;) {
    ++roots;
    const fs::path file = ours / (Sha1Hex(c->pbCertEncoded, c->cbCertEncoded) + ".crt");
    const std::string pem = ReadText(file);
    ASSERT_NE(pem.find("-----BEGIN CERTIFICATE-----\n"), std::string::npos) << file;
    // update-ca-certificates put it into the bundle the machine's programs read.
    EXPECT_NE(bundle.find(pem.substr(28, 64)), std::string::npos) << file;
  }
  EXPECT_GT(roots, 0);
  EXPECT_TRUE(SystemTrusts(session)) << ReadText(session.Dir("logs/verify.log"));
  EXPECT_FALSE(fs::exists(retired));
}

}  // namespace
}  // namespace browsers
