// TLS client authentication in headless Chromium and Firefox with the
// certificate and key that varnel's stores hold, through our PKCS#11 module:
// the browser picks the certificate by policy, openssl's s_server verifies
// it, the server's certificate chains to the root in our machine ROOT store
// (no flag that ignores certificate errors), and once the certificate leaves
// the store the next load no longer offers it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "tests/browsers/linux/ClientAuthSetup.h"
#include "tests/browsers/linux/TlsServer.h"
#include "tests/support/FileContents.h"

namespace browsers {
namespace {

using namespace std::chrono_literals;

struct Chromium {
  static constexpr const char* kName = "Chromium";
  static constexpr auto kLoadLimit = 30s;
};
struct Firefox {
  static constexpr const char* kName = "Firefox";
  static constexpr auto kLoadLimit = 60s;
};

template <typename B>
class ClientAuth : public ::testing::Test {
 protected:
  static constexpr bool kChromium = std::is_same_v<B, Chromium>;

  static void SetUpTestSuite() {
    const ClientAuthPaths paths = TestClientAuthPaths();
    const std::string browser = kChromium ? paths.chromium : paths.firefox;
    if (!g_namespaceProblem.empty()) {
      skip_ = "no private network and mount namespace: " + g_namespaceProblem;
    } else if (::access(browser.c_str(), X_OK) != 0) {
      skip_ = std::string(B::kName) + " is not installed (" + browser + ")";
    } else if (paths.module.empty()) {
      skip_ = "the PKCS#11 module is not part of this build";
    }
    if (!skip_.empty()) return;
    session_ = new ClientAuthSession(paths, g_workDir + "/session");
    server_ = new TlsServer({session_->Pki("server.pem"), session_->Pki("server.key"), session_->Pki("ca.pem")},
                            session_->Dir("logs/s_server.log"));
    // Chromium reads the user's NSS database; Firefox gets the module from the machine's policy.
    std::vector<std::string> registration = {"install", "--module", paths.module, "--browser",
                                             kChromium ? "chromium" : "firefox"};
    if (!kChromium) registration.push_back("--system");
    if (session_->Prepare(&problem_) && session_->PlaceEnrollment(&problem_) &&
        session_->WriteBrowserPolicies(kTestRootCn, &problem_) && session_->Register(registration, &problem_) && !kChromium) {
      StartFirefoxOnce(paths.module);
    }
  }
  // Firefox applies the policy's security device while its first start is
  // under way, after a page may have asked for a certificate: like the
  // customer, it is started once before the module counts. The policy must
  // have written the module into the profile by then.
  static void StartFirefoxOnce(const std::string& module) {
    PageLoad first = session_->LoadInFirefox("about:blank", B::kLoadLimit, nullptr);
    std::string modules = testing_support::ReadText(session_->Dir("firefox-profile/pkcs11.txt"));
    if (!first.ended || modules.find("library=" + module + "\n") == std::string::npos) {
      problem_ = "Firefox's first start did not take the module from the policy; pkcs11.txt:\n" + modules +
                 "\nFirefox:\n" + first.output;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    delete session_;
    server_ = nullptr;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(problem_, "");
  }

  // One load against a server of the given TLS version; the load ends early
  // once the server has turned the browser away.
  static PageLoad LoadOver(const std::string& version, const std::string& clientCn = kTestUserCn) {
    EXPECT_TRUE(server_->Start(version)) << server_->Log();
    auto turnedAway = [] { return ServerSawNoClientCert(server_->Log()); };
    // Firefox stays open on the page: the server's verdict ends its run.
    auto settled = [&clientCn] {
      const std::string log = server_->Log();
      return ServerSawNoClientCert(log) || ServerRefusedClient(log, clientCn) || ServerVerifiedClient(log, clientCn);
    };
    PageLoad load = kChromium ? session_->LoadInChromium(server_->Url(), B::kLoadLimit, turnedAway)
                              : session_->VisitInFirefox(server_->Url(), B::kLoadLimit, settled);
    server_->Stop();
    return load;
  }

  // The page the server sends shows the session and the certificate it verified.
  static void ExpectPageLoaded(const PageLoad& load, const std::string& version) {
    if (kChromium) {
      EXPECT_TRUE(load.ended && load.exitCode == 0) << load.output;
      EXPECT_NE(load.output.find("Protocol  : TLSv" + version), std::string::npos) << load.output;
      EXPECT_NE(load.output.find(std::string("Subject: C=CN, O=Varnel Browser Test, CN=") + kTestUserCn),
                std::string::npos)
          << load.output;
      EXPECT_EQ(load.output.find("Page load failed"), std::string::npos) << load.output;
    } else {
      // Firefox sends its certificate only once it has verified the server's.
      EXPECT_TRUE(ServerVerifiedClient(server_->Log(), kTestUserCn)) << "Firefox:\n" << load.output;
    }
  }

  static inline ClientAuthSession* session_ = nullptr;
  static inline TlsServer* server_ = nullptr;
  static inline std::string skip_;
  static inline std::string problem_;
};

class BrowserNames {
 public:
  template <typename B>
  static std::string GetName(int) {
    return B::kName;
  }
};

using Browsers = ::testing::Types<Chromium, Firefox>;
TYPED_TEST_SUITE(ClientAuth, Browsers, BrowserNames);

// The server verifies what the browser offers: a certificate from another
// authority that bears the root's name is offered too, and refused.
TYPED_TEST(ClientAuth, EnrolledCertificateAuthenticatesAndAStrangersIsRefused) {
  struct Case {
    const char* what;
    const char* version;
    const char* certificate;  // the PKI's certificate in the personal store
    const char* subjectCn;
    bool accepted;
  };
  const Case cases[] = {
      {"enrolled certificate, TLS 1.3", "1.3", "user", kTestUserCn, true},
      {"enrolled certificate, TLS 1.2", "1.2", "user", kTestUserCn, true},
      {"certificate of another authority with the root's name", "1.3", "stranger", kTestStrangerCn, false},
  };
  std::string inStore = "user";
  auto placeInStore = [&inStore](const std::string& name) {
    std::string why;
    if (name == inStore) return;
    ASSERT_TRUE(TestFixture::session_->RemoveUserCertificate(inStore, &why) &&
                TestFixture::session_->PlaceUserCertificate(name, &why))
        << why;
    inStore = name;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placeInStore(c.certificate);
    PageLoad load = TestFixture::LoadOver(c.version, c.subjectCn);
    std::string log = TestFixture::server_->Log();
    if (c.accepted) {
      EXPECT_TRUE(ServerVerifiedClient(log, c.subjectCn)) << "s_server log:\n" << log;
      TestFixture::ExpectPageLoaded(load, c.version);
    } else {
      EXPECT_FALSE(ServerVerifiedClient(log, c.subjectCn)) << "s_server log:\n" << log;
      EXPECT_TRUE(ServerRefusedClient(log, c.subjectCn)) << "s_server log:\n" << log << "\nbrowser:\n" << load.output;
      if (TestFixture::kChromium) {
        // ERR_BAD_SSL_CLIENT_AUTH_CERT, or ERR_SOCKET_NOT_CONNECTED when the alert comes after its request.
        EXPECT_NE(load.output.find("Page load failed: net::ERR_"), std::string::npos) << load.output;
        EXPECT_EQ(load.output.find(std::string("CN=") + c.subjectCn), std::string::npos) << load.output;
      }
    }
  }
  // The next test starts from the enrollment.
  placeInStore("user");
}

// Runs after the test above (declaration order).
TYPED_TEST(ClientAuth, CertificateRemovedFromTheStoreIsNoLongerOffered) {
  std::string why;
  ASSERT_TRUE(TestFixture::session_->RemoveUserCertificate("user", &why)) << why;
  PageLoad load = TestFixture::LoadOver("1.3");
  std::string log = TestFixture::server_->Log();
  EXPECT_FALSE(ServerVerifiedClient(log, kTestUserCn)) << log;
  EXPECT_TRUE(ServerSawNoClientCert(log)) << "s_server log:\n" << log << "\nbrowser:\n" << load.output;
  EXPECT_EQ(load.output.find("Client certificate"), std::string::npos);
}

}  // namespace
}  // namespace browsers
