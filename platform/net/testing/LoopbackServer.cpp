/*
 * Runs a small TCP server on the loopback address, on a thread of its own. Start opens the
 * listener and launches Serve, which takes one connection at a time, counts it and, for the Http
 * kind, reads the request head and picks the answer by path. The caller's thread sees the results
 * through an atomic counter and a string guarded by a mutex. Destruction raises the stop flag,
 * connects to the server itself to end the blocking accept, and joins the thread.
 */
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/net/NetProbe.h"
#include "platform/net/testing/NetTesting.h"
#include "platform/net/testing/TestSockets.h"

namespace plat::net::testing {
namespace {

constexpr Ipv4Address kLoopback{{127, 0, 0, 1}};
constexpr char kRedirectPrefix[] = "/redirect?to=";

// The request line and headers, each ending in CRLF, without the blank line
// (or what came before the peer stopped).
std::string ReadRequestHead(SocketHandle s) {
  std::string strHead;
  char ach[1024];
  // The whole text is searched again each time because the blank line may be split between two
  // receives. The size bound ends a head that never finishes.
  while (strHead.find("\r\n\r\n") == std::string::npos && strHead.size() < 65536) {
    long cb = ReceiveSome(s, ach, sizeof ach);
    if (cb <= 0) break;
    strHead.append(ach, static_cast<std::size_t>(cb));
  }
  std::size_t nEnd = strHead.find("\r\n\r\n");
  // Two of the four bytes found are kept, so the last line retains its CRLF: for "GET / HTTP/1.1"
  // and a blank line, nEnd is 14 and 16 bytes are returned.
  return nEnd == std::string::npos ? strHead : strHead.substr(0, nEnd + 2);
}

std::string_view RequestPath(std::string_view svHead) {
  std::size_t nStart = svHead.find(' ');
  if (nStart == std::string_view::npos) return {};
  std::size_t nEnd = svHead.find(' ', nStart + 1);
  // In "GET /loop HTTP/1.1" the spaces are at 3 and 9, so 9 - 3 - 1 = 5 characters remain:
  // "/loop".
  return svHead.substr(nStart + 1, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - nStart - 1);
}

}  // namespace

struct LoopbackServer::Impl {
  Kind kind;
  SocketSession session;
  SocketHandle sListener = kNoSocket;
  std::uint16_t wPort = 0;
  std::atomic<bool> bStop{false};
  std::atomic<int> nConnections{0};
  mutable std::mutex mutex;
  std::string strLastRequest;
  std::thread thread;

  ~Impl() {
    if (thread.joinable()) {
      // The flag must be up before the wake-up connection arrives, or Serve would count it and
      // wait again. The listener is closed only after the join, as the thread uses it until then.
      bStop = true;
      ConnectTcp(kLoopback, wPort);  // wakes the blocking accept
      thread.join();
    }
    if (sListener != kNoSocket) CloseSocket(sListener);
  }

  void Serve() {
    for (;;) {
      SocketHandle s = AcceptClient(sListener);
      if (s == kNoSocket) return;
      if (bStop) {
        CloseSocket(s);
        return;
      }
      ++nConnections;
      if (kind == Kind::Http) Answer(s);
      CloseSocket(s);
    }
  }

  void Answer(SocketHandle s) {
    std::string strHead = ReadRequestHead(s);
    const std::string_view svPath = RequestPath(strHead);
    std::string strResponse;
    if (svPath == "/") {
      strResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    } else if (svPath == "/loop" || svPath.rfind(kRedirectPrefix, 0) == 0) {
      // "/redirect?to=/loop" gives the Location "/loop". Each Content-Length here is written by
      // hand and must match its body.
      strResponse.append("HTTP/1.1 302 Found\r\nLocation: ")
          .append(svPath == "/loop" ? svPath : svPath.substr(std::string_view(kRedirectPrefix).size()))
          .append("\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved");
    } else {
      strResponse = "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection: close\r\n\r\nmissing";
    }
    {
      // Stored before the response is sent, so a client that has its answer already finds this
      // request in LastRequest.
      std::lock_guard<std::mutex> lock(mutex);
      strLastRequest = strHead;
    }
    SendAll(s, strResponse.data(), strResponse.size());
  }
};

LoopbackServer::LoopbackServer(Kind kind) : impl_(std::make_unique<Impl>()) { impl_->kind = kind; }
LoopbackServer::~LoopbackServer() = default;

bool LoopbackServer::Start() {
  if (!impl_->session.IsReady()) return false;
  impl_->sListener = ListenLoopback(impl_->wPort);
  if (impl_->sListener == kNoSocket) return false;
  // The listener and port are set before the thread exists and stay unchanged while it runs, so
  // they need no lock.
  impl_->thread = std::thread([this] { impl_->Serve(); });
  return true;
}

std::uint16_t LoopbackServer::Port() const { return impl_->wPort; }
int LoopbackServer::Connections() const { return impl_->nConnections; }

std::string LoopbackServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->strLastRequest;
}

bool FindClosedPort(std::uint16_t& wPort) {
  SocketSession session;
  if (!session.IsReady()) return false;
  SocketHandle s = ListenLoopback(wPort);
  if (s == kNoSocket) return false;
  CloseSocket(s);
  return true;
}

}  // namespace plat::net::testing
