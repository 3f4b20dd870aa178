// The trace file on Linux, with the real host: the trace holds request texts
// (whose Base64 carries the challenge password), so it goes only into a
// regular file of the user's, mode 0600, reached without a link, never onto
// the messaging channel, and a file that is something else never holds up
// the host.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OtherUser.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace host_linux_test {
namespace {

namespace fs = std::filesystem;

const std::string kUnknown = R"({"function":"NoSuchMethod","params":[],"randomId":"r1"})";
const std::string kUnknownAnswer =
    R"({"function":"NoSuchMethod", "errorcode":-2146893779, "result":false, "randomId":"r1"})";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class TraceSink : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing_support::MakeTestFolder("varnel-trace-");
    trace_ = folder_ + "/trace.log";
    testing_support::SetEnvironment("VARNEL_TRACE_FLAGS", "0xF");
    testing_support::SetEnvironment("VARNEL_TRACE_FILE", trace_);
  }
  void TearDown() override {
    testing_support::SetEnvironment("VARNEL_TRACE_FILE", "");
    fs::remove_all(folder_);
  }
  // One request served as a page would: the answer comes whole and right,
  // within a few seconds (a host that hangs is killed, failing the test).
  static void ServeOne() {
    testing_support::HostSession host;
    ASSERT_TRUE(host.started());
    std::atomic<bool> done{false};
    std::atomic<bool> killed{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) {
        killed = true;
        host.Kill();
      }
    });
    EXPECT_EQ(host.Call(kUnknown), kUnknownAnswer);
    host.CloseInput();
    EXPECT_EQ(host.Drain(), "");
    done = true;
    watchdog.join();
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_FALSE(killed) << "the host hung";
  }
  static mode_t Mode(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string folder_;
  std::string trace_;
};

TEST_F(TraceSink, NewAndLooseFilesAre0600) {
  ServeOne();
  EXPECT_NE(testing_support::ReadText(trace_).find("NoSuchMethod"), std::string::npos);
  EXPECT_EQ(Mode(trace_), 0600u);
  ASSERT_EQ(::chmod(trace_.c_str(), 0644), 0);
  ServeOne();
  EXPECT_EQ(Mode(trace_), 0600u);
}

TEST_F(TraceSink, ALinkIsNotFollowed) {
  std::string target = folder_ + "/elsewhere";
  WriteText(target, "kept\n");
  ASSERT_EQ(::symlink(target.c_str(), trace_.c_str()), 0);
  ServeOne();
  EXPECT_EQ(testing_support::ReadText(target), "kept\n");
}

TEST_F(TraceSink, TheMessagingChannelGetsNoTrace) {
  for (const char* channel : {"/dev/stdout", "/proc/self/fd/1"}) {
    SCOPED_TRACE(channel);
    testing_support::SetEnvironment("VARNEL_TRACE_FILE", channel);
    ServeOne();
  }
}

// Standard output redirected to the very file the trace would go to.
TEST_F(TraceSink, TheFileOfAStandardStreamGetsNoTrace) {
  plat::ChildProcess host;
  ASSERT_TRUE(host.Start("/bin/sh", {"-c", "exec \"$0\" 2>>\"$1\"", testing_support::HostProgram(), trace_}));
  std::string request = testing_support::Frame(kUnknown);
  host.WriteAll(request.data(), request.size());
  host.CloseInput();
  std::string body;
  EXPECT_TRUE(frame_client::ReceiveFrame(host, &body));
  EXPECT_EQ(body, kUnknownAnswer);
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_EQ(testing_support::ReadText(trace_), "");
}

TEST_F(TraceSink, AFifoDoesNotHoldUpTheHost) {
  ASSERT_EQ(::mkfifo(trace_.c_str(), 0600), 0);
  ServeOne();
}

TEST_F(TraceSink, SomeoneElsesFileIsLeftAlone) {
  if (!CanActAsOthers()) GTEST_SKIP() << "only root can give a file to another user";
  WriteText(trace_, "theirs\n");
  ASSERT_EQ(::chown(trace_.c_str(), kStranger, kStranger), 0);
  ASSERT_EQ(::chmod(trace_.c_str(), 0666), 0);
  ServeOne();
  EXPECT_EQ(testing_support::ReadText(trace_), "theirs\n");
  EXPECT_EQ(Mode(trace_), 0666u);
}

// A host started with standard output closed: its trace file must not take
// the descriptor and receive the responses; messaging mode ends with -1.
TEST_F(TraceSink, StandardOutputClosedAtStartEndsWithMinusOne) {
  plat::ChildProcess host;
  ASSERT_TRUE(host.Start("/bin/sh", {"-c", "exec \"$0\" >&-", testing_support::HostProgram()}));
  std::string request = testing_support::Frame(kUnknown);
  host.WriteAll(request.data(), request.size());
  host.CloseInput();
  EXPECT_EQ(host.Wait(), -1);
  EXPECT_EQ(testing_support::ReadText(trace_).find("errorcode"), std::string::npos) << "a response went into the trace";
}

TEST_F(TraceSink, StandardInputClosedAtStartEndsWithMinusOne) {
  plat::ChildProcess host;
  ASSERT_TRUE(host.Start("/bin/sh", {"-c", "exec \"$0\" <&-", testing_support::HostProgram()}));
  host.CloseInput();
  EXPECT_EQ(testing_support::ReadToEnd(host), "");
  EXPECT_EQ(host.Wait(), -1);
}

}  // namespace
}  // namespace host_linux_test
