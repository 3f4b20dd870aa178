// Frame writing and reading on real pipes, in process.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/IOStream.h"
#include "platform/Streams.h"

namespace {

// Checks the native messaging frame, a 4-byte little-endian length and then the body, by passing
// frames through real pipes. For writing, a second thread drains the pipe while the writer fills
// it, and the collected bytes are compared whole. For reading, a small frame is put into the pipe
// first and then read on the same thread. The pipe object owns both ends, and closing its write
// end is what a reader sees as the end of input.
class Pipe {
 public:
  // CreatePipe returns 0 on success. A constructor cannot carry an ASSERT, so the outcome is kept
  // for the tests to check through ok().
  Pipe() { ok_ = plat::CreatePipe(fds_, 4 << 20) == 0; }
  ~Pipe() {
    CloseWrite();
    if (fds_[0] >= 0) plat::Close(fds_[0]);
  }
  bool ok() const { return ok_; }
  int r() const { return fds_[0]; }
  int w() const { return fds_[1]; }
  // Can be called twice: the descriptor is set to -1, so the destructor does not close a number
  // that may by then belong to another file.
  void CloseWrite() {
    if (fds_[1] >= 0) plat::Close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

// Writes on its own thread so that a frame larger than the pipe cannot block.
std::string WriteAndCollect(const std::string& text, int* result) {
  Pipe p;
  if (!p.ok()) return "pipe failed";
  std::string out;
  std::thread reader([&] {
    char buf[65536];
    for (int n; (n = plat::Read(p.r(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  });
  *result = WriteToNativeMessaging(text.c_str(), p.w());
  // Must come before the join. The reader's loop ends only when Read reports the end of input,
  // which needs the write end closed; the other order would wait forever.
  p.CloseWrite();
  reader.join();
  return out;
}

TEST(WriteFrame, HeaderIsLittleEndianLength) {
  int rc = 1;
  std::string out = WriteAndCollect(std::string(300, 'a'), &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(out.size(), 304u);
  // 300 is 0x012C, so the low octet 2C goes first. The explicit length 4 is needed because the
  // literal contains NULs.
  EXPECT_EQ(out.substr(0, 4), std::string("\x2C\x01\x00\x00", 4));
  EXPECT_EQ(out.substr(4), std::string(300, 'a'));
}

TEST(WriteFrame, ExactlyTheLimitIsStillSent) {
  int rc = 1;
  // 1048576 is 0x100000, giving the header 00 00 10 00, and with its 4 octets 1048580 in total.
  std::string out = WriteAndCollect(std::string(1048576, 'x'), &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(out.size(), 1048580u);
  EXPECT_EQ(out.substr(0, 4), std::string("\x00\x00\x10\x00", 4));
}

TEST(WriteFrame, OneByteOverTheLimitSendsOnlyTheNoLengthHeader) {
  // Starts at 0 so that the -1 below can only come from the call.
  int rc = 0;
  std::string out = WriteAndCollect(std::string(1048577, 'x'), &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, std::string("\xFF\xFF\xFF\xFF", 4));
}

TEST(ReadFrame, HandsOutNulTerminatedBodyAndLength) {
  Pipe p;
  ASSERT_TRUE(p.ok());
  std::string frame = std::string("\x05\x00\x00\x00", 4) + "hello";
  ASSERT_EQ(plat::Write(p.w(), frame.data(), static_cast<unsigned int>(frame.size())), 9);
  CBuffer msg;
  std::uint32_t len = 0;
  ASSERT_EQ(ReadFromNativeMessaging(p.r(), &msg, &len), 0);
  EXPECT_EQ(len, 5u);
  EXPECT_STREQ(msg.get(), "hello");
}

TEST(ReadFrame, OutputsAreOptional) {
  Pipe p;
  ASSERT_TRUE(p.ok());
  std::string frames = std::string("\x02\x00\x00\x00", 4) + "{}" + std::string("\x02\x00\x00\x00", 4) + "[]";
  ASSERT_EQ(plat::Write(p.w(), frames.data(), static_cast<unsigned int>(frames.size())), 12);
  // The body is consumed even when nobody wants it; otherwise the next read would take "{}" for
  // part of a header.
  EXPECT_EQ(ReadFromNativeMessaging(p.r(), nullptr, nullptr), 0);
  CBuffer msg;
  EXPECT_EQ(ReadFromNativeMessaging(p.r(), &msg, nullptr), 0);
  EXPECT_STREQ(msg.get(), "[]");
}

TEST(ReadFrame, EndOfInputIsAnEmptyRead) {
  Pipe p;
  ASSERT_TRUE(p.ok());
  p.CloseWrite();
  // The outputs start with stale values, so the test shows that the end of input clears both
  // rather than leaving them alone.
  CBuffer msg(static_cast<char*>(std::malloc(1)));
  std::uint32_t len = 7;
  EXPECT_EQ(ReadFromNativeMessaging(p.r(), &msg, &len), 0);
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(len, 0u);
}

}  // namespace
