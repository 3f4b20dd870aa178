/*
 * Serves a page on loopback and lets a test drive it step by step. Run queues a step, the page
 * fetches it with GET /next and posts the outcome to /result, and Run returns that text. One
 * thread accepts and each connection has its own; they share the steps, the result and the flags
 * under mutex_, and changed_ announces changes. Call Start first, then WaitReady before the first
 * Run. Stop wakes and joins all threads.
 */
#include "tests/browsers/linux/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace browsers {
namespace {

// The page asks again after this long without a step, so no request stays
// open past any browser's own time limit.
constexpr auto kLongPoll = std::chrono::seconds(10);
constexpr std::size_t kMaxRequest = 16 * 1024 * 1024;

std::string Response(const char* status, const char* type, const std::string& body) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
         "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would otherwise be
    // raised. send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one request; false when the peer closed or sent something too large.
bool ReadRequest(int fd, std::string* method, std::string* path, std::string* body) {
  std::string data;
  std::size_t headerEnd = std::string::npos;
  std::size_t length = 0;
  char buffer[8192];
  for (;;) {
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::size_t at = data.find("\r\nContent-Length:");
        if (at == std::string::npos) at = data.find("\r\ncontent-length:");
        // 17 is the length of "\r\nContent-Length:"; strtoul skips the blank after it. A match
        // beyond the headers belongs to the body and is ignored.
        if (at != std::string::npos && at < headerEnd) length = std::strtoul(data.c_str() + at + 17, nullptr, 10);
        if (length > kMaxRequest) return false;
      }
    }
    // With the headers ending at 100 and a length of 5, the request is complete at 109 bytes.
    // Without a length the body is empty.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0 || data.size() > kMaxRequest) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t sp1 = data.find(' ');
  std::size_t sp2 = data.find(' ', sp1 + 1);
  // Both blanks must lie in the header part, or there is no path to cut out.
  if (sp1 == std::string::npos || sp2 == std::string::npos || sp2 > headerEnd) return false;
  *method = data.substr(0, sp1);
  *path = data.substr(sp1 + 1, sp2 - sp1 - 1);
  *body = data.substr(headerEnd + 4, length);
  return true;
}

}  // namespace

TestServer::TestServer(std::string page) : page_(std::move(page)) {}

TestServer::~TestServer() { Stop(); }

bool TestServer::Start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is left at 0, so the system picks a free one and getsockname tells which. After a
  // failure here, Stop still closes the listener.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

std::string TestServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

bool TestServer::WaitReady(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return ready_; });
}

std::optional<std::string> TestServer::Run(const std::string& step, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Drops an answer that came in after an earlier step had timed out.
  result_.reset();
  steps_.push_back(step);
  changed_.notify_all();
  if (!changed_.wait_for(lock, limit, [this] { return result_.has_value(); })) {
    // A step nobody fetched must not be handed out later in place of the next one.
    steps_.clear();
    return std::nullopt;
  }
  // Returns the answer and leaves result_ empty.
  return std::exchange(result_, std::nullopt);
}

void TestServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (stopping_) return;
    stopping_ = true;
    // Wakes connections blocked in a read (a browser's idle pre-connection).
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // The acceptor is joined first because it alone adds to connections_. mutex_ is free by now,
  // since the threads need it to finish.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& t : connections_) t.join();
  connections_.clear();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void TestServer::AcceptLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd p{listener_, POLLIN, 0};
    // Wakes every 100 ms at the latest, so that stopping_ is noticed without a new connection.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Stop may have gone through open_ since the check above. A connection added now would miss
    // that shutdown and could block its thread.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_.insert(fd);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TestServer::Serve(int fd) {
  std::string method, path, body;
  if (ReadRequest(fd, &method, &path, &body)) SendAll(fd, Answer(method, path, body));
  std::lock_guard lock(mutex_);
  // Erased and closed under one lock: otherwise Stop could shut down a number already reused for
  // another descriptor.
  open_.erase(fd);
  ::close(fd);
}

std::string TestServer::Answer(const std::string& method, const std::string& path, const std::string& body) {
  if (method == "GET" && path == "/") return Response("200 OK", "text/html; charset=utf-8", page_);
  std::unique_lock lock(mutex_);
  if (method == "GET" && path == "/next") {
    // The wait releases the lock, so Run can add a step meanwhile. An empty 204 tells the page
    // that there is no step for now.
    changed_.wait_for(lock, kLongPoll, [this] { return stopping_ || !steps_.empty(); });
    if (stopping_ || steps_.empty()) return Response("204 No Content", "text/plain", "");
    std::string step = steps_.front();
    // Taken off the queue as it is handed out, so each step goes to one request only.
    steps_.pop_front();
    return Response("200 OK", "application/json", step);
  }
  if (method == "POST" && (path == "/ready" || path == "/result")) {
    if (path == "/ready") {
      ready_ = true;
    } else {
      result_ = body;
    }
    changed_.notify_all();
    return Response("200 OK", "text/plain", "");
  }
  return Response("404 Not Found", "text/plain", "");
}

}  // namespace browsers
