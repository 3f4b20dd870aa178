// The real host over real pipes: framing, the loop and the run modes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/HostSession.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

using testing_support::Frame;
using testing_support::Header;
using testing_support::HostSession;

namespace {

// Starts the host as a child process and checks what it answers and how it exits. Most tests send
// frames, compare the answer text, close the input, and then wait for the exit code. 0 means the
// input ended between frames or a header ended the session, 38 that it ended too early, and -1
// that an answer could not be written. The request here names an unknown method, so it gets a
// fixed answer without touching keys or stores. Its text is compared octet for octet, spaces
// included.
const std::string kUnknown = R"({"function":"NoSuchMethod","params":[],"randomId":"r1"})";
const std::string kUnknownAnswer =
    R"({"function":"NoSuchMethod", "errorcode":-2146893779, "result":false, "randomId":"r1"})";

TEST(HostLoop, AnswersEachRequestInOrderUntilInputCloses) {
  HostSession host;
  ASSERT_TRUE(host.started());
  EXPECT_EQ(host.Call(kUnknown), kUnknownAnswer);
  EXPECT_EQ(host.Call(R"({"function":"Other","params":[]})"),
            R"({"function":"Other", "errorcode":-2146893779, "result":false})");
  host.CloseInput();
  // Nothing may follow the two answers; a stray line on the output would be read by the browser as
  // a frame header.
  EXPECT_EQ(host.Drain(), "");
  EXPECT_EQ(host.Wait(), 0);
}

TEST(HostLoop, InputClosedBeforeAnythingEndsWithZero) {
  HostSession host;
  host.CloseInput();
  EXPECT_EQ(host.Drain(), "");
  EXPECT_EQ(host.Wait(), 0);
}

// Frames that end the session at once, even with requests queued behind them.
class SessionEnd : public ::testing::TestWithParam<std::uint32_t> {};

// The two valid requests behind the header would each produce an answer if the loop went on, so
// empty output shows that it stopped at the header.
TEST_P(SessionEnd, EndsWithZeroAndAnswersNothingQueued) {
  HostSession host;
  ASSERT_TRUE(host.Send(Header(GetParam()) + Frame(kUnknown) + Frame(kUnknown)));
  EXPECT_EQ(host.Drain(), "");
  EXPECT_EQ(host.Wait(), 0);
}
INSTANTIATE_TEST_SUITE_P(Headers, SessionEnd, ::testing::Values(0u, 0xFFFFFFFFu));

TEST(HostFraming, ShortHeaderLengthLeavesTheRestForTheNextHeader) {
  HostSession host;
  // 5 bytes announced, 7 sent: the body is `{"fun`, the last two bytes `"}`
  // start the next header, whose missing bytes never come.
  ASSERT_TRUE(host.Send(Header(5) + R"({"fun"})"));
  std::string body;
  ASSERT_TRUE(host.Receive(&body));
  // The five octets are not valid JSON, so no function name can be echoed. The session goes on
  // after this answer.
  EXPECT_EQ(body, R"({"function":"", "errorcode":-2146893779, "result":false})");
  host.CloseInput();
  EXPECT_EQ(host.Drain(), "");
  EXPECT_EQ(host.Wait(), 38);  // the input ended inside a body
}

TEST(HostFraming, BodyArrivingInPiecesIsAssembled) {
  HostSession host;
  std::string frame = Frame(kUnknown);
  // Steps of 7 cut across the frame's parts: the first piece is the 4-octet header and 3 octets of
  // body. The pause makes it likely that the host reads the pieces separately.
  for (std::size_t i = 0; i < frame.size(); i += 7) {
    ASSERT_TRUE(host.Send(frame.substr(i, 7)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string body;
  ASSERT_TRUE(host.Receive(&body));
  EXPECT_EQ(body, kUnknownAnswer);
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
}

TEST(HostFraming, BodyCutShortEndsTheLoopWithAFailure) {
  HostSession host;
  // 100 octets are announced and 12 arrive. Nothing is answered for the fragment, and the exit
  // code sets this apart from an orderly close.
  ASSERT_TRUE(host.Send(Header(100) + "{\"function\":"));
  host.CloseInput();
  EXPECT_EQ(host.Drain(), "");
  EXPECT_EQ(host.Wait(), 38);
}

TEST(HostFraming, HugeAnnouncedLengthThatNeverArrivesCostsLittle) {
  HostSession host;
  ASSERT_TRUE(host.Send(Header(0x7FFFFFF0u) + "{}"));
  host.CloseInput();
  // A 64-bit host gets the zeroed pages lazily and ends waiting for the body
  // (38); a 32-bit one has no room for 2 GiB and fails the allocation (-1).
  EXPECT_EQ(host.Wait(), sizeof(void*) == 4 ? -1 : 38);
}

TEST(HostFraming, BodyWithNulIsSeenUpToTheNul) {
  HostSession host;
  // The length 9 counts the NUL and the 8 characters after it; without it the literal would stop
  // at the NUL. The frame covers the tail too, so the tail is consumed and not taken for the next
  // header.
  std::string body = kUnknown + std::string("\0{garbage", 9);
  EXPECT_EQ(host.Call(body), kUnknownAnswer);
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
}

TEST(HostLoop, OutputClosedByThePeerEndsWithMinusOne) {
  HostSession host;
  // Closed before the request is sent, so the host's first write of an answer is the one that
  // fails.
  host.CloseOutput();
  ASSERT_TRUE(host.SendRequest(kUnknown));
  EXPECT_EQ(host.Wait(), -1);
}

TEST(HostModes, CapitalDashIRunsInstallModeWithoutReadingInput) {
  // Install mode writes the machine's stores: here, folders of the test's own.
  const std::string folder = testing_support::MakeTestFolder("varnel-install-mode-");
  for (const char* name : {"VARNEL_DATA_DIR", "VARNEL_MACHINE_DATA_DIR", "VARNEL_REGISTRY_DIR"}) {
    // Set before the host starts, since a child process takes its environment at creation. Each
    // variable gets a subfolder named after itself, so the stores stay apart.
    testing_support::SetEnvironment(name, folder + "/" + name);
  }
  {
    HostSession host({"-I"});
    // Input stays open: install mode must end without waiting for it.
    EXPECT_EQ(host.Drain(), "");
    EXPECT_EQ(host.Wait(), 0);
  }
  std::error_code ignored;
  // The overload with an error code does not throw, so a file that cannot be deleted does not fail
  // the test.
  std::filesystem::remove_all(folder, ignored);
}

TEST(HostModes, DashIWithAFurtherArgumentRunsMessagingMode) {
  // Only the argument by itself can select install mode; with another one behind it the host
  // answers requests as usual.
  HostSession host({"-i", "x"});
  EXPECT_EQ(host.Call(kUnknown), kUnknownAnswer);
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
}

TEST(HostModes, BrowserArgumentsAreIgnored) {
  // Chrome passes the caller's origin, and on Windows a parent window handle, to a native
  // messaging host. Neither may be mistaken for a mode switch.
  HostSession host({"chrome-extension://abcdefghijklmnopabcdefghijklmnop/", "--parent-window=0"});
  EXPECT_EQ(host.Call(kUnknown), kUnknownAnswer);
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
}

}  // namespace
