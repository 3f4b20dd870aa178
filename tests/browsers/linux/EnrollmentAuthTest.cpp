// A certificate enrolled through the installed varnel authenticates in
// headless Chromium: the page's requests over varnel's pipes (a request, the
// test authority's signing certificate, its installation), and with it varnel
// registers our module in the user's NSS database by itself; the browser then
// offers the certificate to openssl's s_server, which verifies it against the
// authority's root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Process.h"
#include "tests/browsers/linux/ClientAuthSetup.h"
#include "tests/browsers/linux/Json.h"
#include "tests/browsers/linux/Processes.h"
#include "tests/browsers/linux/StorePlacement.h"
#include "tests/browsers/linux/TlsServer.h"
#include "tests/support/FileContents.h"
#include "tools/nmclient/FrameClient.h"

namespace browsers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ReadText;

constexpr char kEnrolledCn[] = "Varnel Enrolled User";
constexpr char kAuthorityRootCn[] = "Varnel Test Root";  // test_ca.sh's root

// The value of "key" in a response object, as text (a string or a number).
std::string Field(const std::string& response, const char* key) {
  Json root = ParseJson(response);
  const cJSON* item = Member(root.get(), key);
  if (cJSON_IsString(item)) return item->valuestring;
  return cJSON_IsNumber(item) ? std::to_string(static_cast<long long>(item->valuedouble)) : "";
}

bool RunAuthority(const ClientAuthSession& session, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/bash", VARNEL_TEST_CA_SCRIPT, session.Dir("authority")};
  argv.insert(argv.end(), args.begin(), args.end());
  Program ca;
  int exitCode = -1;
  return ca.Start(argv, {"PATH=/usr/bin:/bin"}, session.Dir("logs/test_ca.log")) && ca.Wait(60s, &exitCode) &&
         exitCode == 0;
}

TEST(Enrollment, CertificateInstalledByVarnelAuthenticatesInChromium) {
  const ClientAuthPaths paths = TestClientAuthPaths();
  const std::string varnel = VARNEL_INSTALL_PREFIX "/bin/varnel";
  const std::string module = VARNEL_INSTALL_PREFIX "/" VARNEL_INSTALLED_MODULE;
  if (!g_namespaceProblem.empty()) GTEST_SKIP() << "no private network and mount namespace: " << g_namespaceProblem;
  if (::access(paths.chromium.c_str(), X_OK) != 0) GTEST_SKIP() << "Chromium is not installed";
  ASSERT_TRUE(fs::is_regular_file(varnel) && fs::is_regular_file(module)) << "browsers.install has not run";
  ClientAuthSession session(paths, g_workDir + "/enroll");
  std::string why;
  ASSERT_TRUE(session.Prepare(&why) && session.WriteBrowserPolicies(kAuthorityRootCn, &why)) << why;
  ASSERT_TRUE(RunAuthority(session, {"init"})) << ReadText(session.Dir("logs/test_ca.log"));
  // Only the server's root comes from the test; the user's certificate comes from varnel.
  ASSERT_TRUE(PlaceRoot(testing_support::ReadBytes(session.Pki("ca.der")), &why)) << why;

  {
    plat::ChildProcess host;
    ASSERT_TRUE(host.Start(varnel, {}));
    auto call = [&host](const std::string& function, const std::string& params) {
      std::string body;
      frame_client::SendFrame(host, R"({"function":")" + function + R"(","params":)" + params + "}");
      frame_client::ReceiveFrame(host, &body);
      return body;
    };
    ASSERT_EQ(Field(call("ZUVO_SetCSPInfo", R"([2048,"Microsoft Enhanced Cryptographic Provider v1.0"])"), "errorcode"),
              "0");
    ASSERT_EQ(Field(call("ZUVO_SetKeyAlgorithm", R"(["RSA"])"), "errorcode"), "0");
    std::string request = call("ZUVO_PKCS10CertRequisition",
                               std::string(R"([")") + "CN=" + kEnrolledCn + R"(,O=Varnel Browser Test,C=CN",1,0])");
    ASSERT_EQ(Field(request, "errorcode"), "0") << request;
    const std::string container = Field(call("ZUVO_GetContainer", "[]"), "result");
    std::ofstream(session.Dir("request.b64")) << Field(request, "result");
    ASSERT_TRUE(RunAuthority(session, {"sign", session.Dir("request.b64"),
                                       std::string("CN=") + kEnrolledCn + ",O=Varnel Browser Test,C=CN",
                                       session.Dir("enrolled")}))
        << ReadText(session.Dir("logs/test_ca.log"));
    std::string certificate = ReadText(session.Dir("enrolled.b64"));
    while (!certificate.empty() && (certificate.back() == '\n' || certificate.back() == '\r')) certificate.pop_back();
    std::string installed = call("ZUVO_ImportSignCert", "[1,\"" + certificate + "\",\"" + container + "\"]");
    ASSERT_EQ(Field(installed, "errorcode"), "0") << installed << "\n" << call("GetLastErrorDesc", "[]");
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
  }
  // varnel registered the installed module for the user, in the database Chromium reads.
  const std::string modules = ReadText(session.Dir("home/data/pki/nssdb/pkcs11.txt"));
  ASSERT_NE(modules.find("library=" + fs::weakly_canonical(module).string() + "\n"), std::string::npos) << modules;

  TlsServer server({session.Pki("server.pem"), session.Pki("server.key"), session.Dir("authority/ca.pem")},
                   session.Dir("logs/s_server.log"));
  ASSERT_TRUE(server.Start("1.3")) << server.Log();
  PageLoad load = session.LoadInChromium(server.Url(), 30s, [&server] { return ServerSawNoClientCert(server.Log()); });
  server.Stop();
  EXPECT_TRUE(ServerVerifiedClient(server.Log(), kEnrolledCn)) << server.Log();
  EXPECT_NE(load.output.find(std::string("CN=") + kEnrolledCn), std::string::npos) << load.output;
}

}  // namespace
}  // namespace browsers
