// The host under an address-space limit: a request whose work runs out of
// memory is still answered, and the loop goes on. Requests grow by a quarter
// each, so that one of them fails part-way whatever the host's own needs are.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/HostSession.h"

namespace {

// The limit leaves room for the program and one frame of the largest size.
constexpr const char* kLimit = "--as=805306368";  // 768 MiB
constexpr std::size_t kFirstSize = 8u << 20;
constexpr std::size_t kLastSize = 240u << 20;

TEST(OutOfMemory, EveryRequestIsAnsweredAndTheLoopGoesOn) {
  testing_support::HostSession host("/usr/bin/prlimit", {kLimit, "--", testing_support::HostProgram()});
  ASSERT_TRUE(host.started());
  int nRefused = 0;
  for (std::size_t n = kFirstSize; n <= kLastSize; n += n / 4) {
    const std::string strRequest =
        R"({"function":"ZUVO_SetCSPInfo","params":[1024,")" + std::string(n, 'A') + R"("],"randomId":"r)" +
        std::to_string(n) + "\"}";
    const std::string strAnswer = host.Call(strRequest);
    ASSERT_NE(strAnswer, "") << "no answer to a parameter of " << n << " bytes";
    EXPECT_NE(strAnswer.find(R"("randomId":"r)" + std::to_string(n) + "\""), std::string::npos) << strAnswer;
    if (strAnswer.find(R"("errorcode":0,)") == std::string::npos) ++nRefused;
  }
  // The limit is low enough that some request did fail.
  EXPECT_GT(nRefused, 0);
  EXPECT_EQ(host.Call(R"({"function":"ZUVO_GetVersion","params":[]})"),
            R"({"function":"ZUVO_GetVersion","errorcode":0,"result":"3.2.0.3"})");
  host.CloseInput();
  host.Drain();
  EXPECT_EQ(host.Wait(), 0);
}

}  // namespace
