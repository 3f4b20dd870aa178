#pragma once
// TLS client authentication in a real browser with what varnel keeps: a test
// PKI from the openssl command line, the user's certificate and key and the
// root placed in our stores, the PKCS#11 module registered with the real
// varnel-register, the browsers' policies that choose the certificate, and
// one headless page load at a time against openssl's s_server.
// Needs the mount namespace of PrivateMounts.h (policies are written under /etc).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace browsers {

struct ClientAuthPaths {
  std::string chromium;
  std::string firefox;
  std::string registerTool;  // varnel-register
  std::string module;        // libvarnel-pkcs11.so
  std::string pkiScript;     // make_client_auth_pki.sh
};

// The user certificate's common name and its issuer's, as the PKI script makes them.
inline constexpr char kTestUserCn[] = "Varnel Browser Test User";
inline constexpr char kTestRootCn[] = "Varnel Browser Test Root";
// The stranger's, whose issuer bears the root's name but is another authority.
inline constexpr char kTestStrangerCn[] = "Varnel Browser Test Stranger";

struct PageLoad {
  bool ended = false;  // the browser ended by itself within the limit
  int exitCode = -1;
  std::string output;  // everything the browser printed (Chromium: the page's DOM too)
  std::chrono::duration<double> elapsed{};
};

class ClientAuthSession {
 public:
  ClientAuthSession(ClientAuthPaths paths, std::string workDir);
  ~ClientAuthSession();
  ClientAuthSession(const ClientAuthSession&) = delete;
  ClientAuthSession& operator=(const ClientAuthSession&) = delete;
  // Makes the PKI and the folders, and points this process's environment (and
  // so the platform's stores and every program started) at them.
  bool Prepare(std::string* pWhy);
  // The user's certificate and key into our stores, the root into the machine's ROOT store.
  bool PlaceEnrollment(std::string* pWhy);
  // A certificate of the PKI ("user", "stranger") with its key into, or out
  // of, the personal store.
  bool PlaceUserCertificate(const std::string& name, std::string* pWhy);
  bool RemoveUserCertificate(const std::string& name, std::string* pWhy);
  // varnel-register with these arguments; false with its output.
  bool Register(const std::vector<std::string>& args, std::string* pWhy);
  // Chromium's AutoSelectCertificateForUrls policy (for certificates issued
  // by issuerCn) and Firefox's security.default_personal_cert.
  bool WriteBrowserPolicies(const std::string& issuerCn, std::string* pWhy);
  // Imports the user's key and certificate and trusts the root in NSS's own
  // database below home (the reference the module is measured against).
  bool FillSoftokenDatabase(const std::string& home, std::string* pWhy);

  // One page load in a fresh browser process. HOME is home (empty: the
  // session's own). The load ends early when giveUp() says the page failed.
  PageLoad LoadInChromium(const std::string& url, std::chrono::milliseconds limit,
                          const std::function<bool()>& giveUp, const std::string& home = "");
  // Firefox on url until it has loaded it (it exits after its screenshot).
  PageLoad LoadInFirefox(const std::string& url, std::chrono::milliseconds limit, const std::function<bool()>& giveUp);
  // Firefox started on a loopback http page that goes on to url once the
  // browser is up; it runs until settled() says the server has seen enough,
  // or the limit. (Started straight on a client-authentication page, a busy
  // Firefox now and then answers before it has consulted a module's token.)
  PageLoad VisitInFirefox(const std::string& url, std::chrono::milliseconds limit,
                          const std::function<bool()>& settled);

  std::string Dir(const std::string& name) const { return workDir_ + "/" + name; }
  std::string Pki(const std::string& name) const { return Dir("pki/" + name); }
  const ClientAuthPaths& paths() const { return paths_; }
  // The environment of the programs the session starts (home empty: the session's own).
  std::vector<std::string> Environment(const std::string& home) const;

 private:
  bool RunProgram(const std::vector<std::string>& argv, const std::string& log, std::string* pWhy);
  PageLoad Load(const std::vector<std::string>& argv, const std::string& home, const std::string& log,
                std::chrono::milliseconds limit, const std::function<bool()>& giveUp);

  const ClientAuthPaths paths_;
  const std::string workDir_;
  std::string tmpDir_;
  int runs_ = 0;
};

}  // namespace browsers
