#pragma once
// OpenSSL's own TLS server on loopback as the browsers' peer: `openssl
// s_server -Verify 1 -verify_return_error -www`, which demands a client
// certificate, verifies it against the test root, ends the handshake when it
// fails, and answers with a page that shows the session and the client's
// certificate. Its log is the independent record of what the
// browser sent.
#include <chrono>
#include <string>

#include "tests/browsers/linux/Processes.h"

namespace browsers {

struct TlsServerFiles {
  std::string cert;      // the server's certificate (PEM)
  std::string key;       // its key
  std::string clientCa;  // the root client certificates must chain to
};

class TlsServer {
 public:
  TlsServer(TlsServerFiles files, std::string logFile);
  // Listens on a free loopback port for one TLS version ("1.2" or "1.3");
  // false when the server did not come up.
  bool Start(const std::string& version);
  void Stop() { server_.Stop(); }
  std::string Url() const { return "https://localhost:" + std::to_string(port_) + "/"; }
  std::string Log() const;
  // Waits until the log holds text; false after the limit.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit) const;

 private:
  const TlsServerFiles files_;
  const std::string logFile_;
  int port_ = 0;
  Program server_;
};

// What the server's log says about the client's certificate: its subject line
// followed by a passed verification and no verification error anywhere; its
// subject line followed by a verification error that ended the handshake; or
// a handshake without one.
bool ServerVerifiedClient(const std::string& log, const std::string& subjectCn);
bool ServerRefusedClient(const std::string& log, const std::string& subjectCn);
bool ServerSawNoClientCert(const std::string& log);

}  // namespace browsers
