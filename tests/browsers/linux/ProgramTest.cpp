// The harness's programs: a wait ends when the program ends, not at the next
// tick of a polling loop, since the client-authentication benchmark times
// page loads by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/browsers/linux/Processes.h"

namespace browsers {
namespace {

TEST(Program, WaitEndsWithTheProgram) {
  std::vector<double> waits;
  for (int i = 0; i < 15; ++i) {
    Program program;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start({"/bin/true"}, {}, "/dev/null"));
    int exitCode = -1;
    ASSERT_TRUE(program.Wait(std::chrono::seconds(10), &exitCode));
    waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(exitCode, 0);
  }
  std::sort(waits.begin(), waits.end());
  // /bin/true ends within a millisecond or two; a 10 ms polling tick shows.
  EXPECT_LT(waits[waits.size() / 2], 5.0) << "median of " << waits.size() << " starts and waits, in ms";
}

}  // namespace
}  // namespace browsers
