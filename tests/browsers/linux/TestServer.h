#pragma once
// The browser tests' web server on 127.0.0.1: it serves the test page, hands
// the page one step at a time and collects each step's result.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace browsers {

class TestServer {
 public:
  explicit TestServer(std::string page);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Listens on a free loopback port; false when it cannot.
  bool Start();
  std::string Url() const;
  // Waits until the page reports that the extension is there.
  bool WaitReady(std::chrono::milliseconds limit);
  // Hands one step (JSON) to the page and waits for its result (JSON);
  // nullopt when none came within the limit.
  std::optional<std::string> Run(const std::string& step, std::chrono::milliseconds limit);
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  std::string Answer(const std::string& method, const std::string& path, const std::string& body);

  const std::string page_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool ready_ = false;
  std::deque<std::string> steps_;
  std::optional<std::string> result_;
  std::set<int> open_;
  std::vector<std::thread> connections_;
};

}  // namespace browsers
