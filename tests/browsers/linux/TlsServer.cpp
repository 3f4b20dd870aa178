#include "tests/browsers/linux/TlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/FileContents.h"

namespace browsers {
namespace {

constexpr char kOpenssl[] = "/usr/bin/openssl";

// A port nobody listens on now: the kernel's pick for a socket that is closed again.
int FreePort() {
  // The address keeps port 0 from its zero initialisation, which asks the kernel for a free port,
  // and getsockname then reads the choice back. The socket is closed before returning because
  // openssl has to bind the same port itself. A failure at any step gives 0, which Start takes as
  // an error.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// true when a "depth=0" line names subjectCn and the next line starts with next.
bool SubjectLineFollowedBy(const std::string& log, const std::string& subjectCn, const std::string& next) {
  std::size_t at = log.find("depth=0 ");
  for (; at != std::string::npos; at = log.find("depth=0 ", at + 1)) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) return false;
    if (log.substr(at, end - at).find("CN = " + subjectCn) != std::string::npos &&
        log.compare(end + 1, next.size(), next) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

TlsServer::TlsServer(TlsServerFiles files, std::string logFile) : files_(std::move(files)), logFile_(std::move(logFile)) {}

bool TlsServer::Start(const std::string& version) {
  server_.Stop();
  std::error_code ec;
  std::filesystem::remove(logFile_, ec);
  port_ = FreePort();
  std::vector<std::string> env;
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  // -naccept is not used: a browser may open several connections per page.
  // Without -verify_return_error s_server finishes the handshake with a
  // certificate it could not verify.
  if (port_ == 0 || !server_.Start({kOpenssl, "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert",
                                    files_.cert, "-key", files_.key, "-CAfile", files_.clientCa, "-Verify", "1",
                                    "-verify_return_error", "-www", version == "1.2" ? "-tls1_2" : "-tls1_3"},
                                   env, logFile_)) {
    return false;
  }
  return WaitForLog("ACCEPT", std::chrono::seconds(10));
}

std::string TlsServer::Log() const { return testing_support::ReadText(logFile_); }

bool TlsServer::WaitForLog(const std::string& text, std::chrono::milliseconds limit) const {
  // The log is read before the clock is checked, so even a zero limit looks once. Each round
  // rereads the whole file, 20 ms apart.
  for (auto deadline = std::chrono::steady_clock::now() + limit;;) {
    if (Log().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ServerVerifiedClient(const std::string& log, const std::string& subjectCn) {
  // s_server logs "verify return:1" after an error it was told to overlook.
  return log.find("verify error") == std::string::npos && SubjectLineFollowedBy(log, subjectCn, "verify return:1\n");
}

bool ServerRefusedClient(const std::string& log, const std::string& subjectCn) {
  return SubjectLineFollowedBy(log, subjectCn, "verify error:") &&
         log.find(":certificate verify failed:") != std::string::npos;
}

bool ServerSawNoClientCert(const std::string& log) {
  return log.find("peer did not return a certificate") != std::string::npos;
}

}  // namespace browsers
