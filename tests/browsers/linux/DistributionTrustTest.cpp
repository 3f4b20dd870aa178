// The distribution's trust store follows our machine ROOT store: the roots
// land in /usr/local/share/ca-certificates/varnel, update-ca-certificates puts
// them into /etc/ssl/certs, where openssl (the machine's other programs) finds
// them; a root that leaves the store leaves the trust store. Runs in the
// private mount namespace: /etc is an overlay, the local folder the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

constexpr char kBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// openssl's own verdict on the server's certificate against the system bundle.
bool SystemTrusts(const ClientAuthSession& session) {
  Program openssl;
  int exitCode = -1;
  const std::string log = session.Dir("logs/verify.log");
  std::error_code ec;
  fs::remove(log, ec);
  return openssl.Start({"/usr/bin/openssl", "verify", "-CAfile", kBundle, session.Pki("server.pem")}, {}, log) &&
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
  const fs::path ours = "/usr/local/share/ca-certificates/varnel";
  const fs::path file = ours / (Thumbprint(session.Pki("ca.der")) + ".crt");
  ASSERT_FALSE(SystemTrusts(session)) << "the test root is trusted before it was placed";
  // Something an administrator put beside ours stays.
  fs::create_directories(ours);
  std::ofstream(ours / "admin-note.txt") << "not a root\n";

  ASSERT_TRUE(PlaceRoot(ReadBytes(session.Pki("ca.der")), &why)) << why;
  ASSERT_EQ(plat::PublishMachineRoots(), 0);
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

}  // namespace
}  // namespace browsers
