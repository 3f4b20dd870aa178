// The browser tests' entry: into a private network namespace before any
// thread starts, then the tests.
#include <gtest/gtest.h>

#include <iostream>

#include "tests/browsers/linux/BrowserTestSetup.h"
#include "tests/browsers/linux/PrivateNetwork.h"
#include "tests/browsers/linux/Processes.h"

namespace browsers {
std::string g_networkProblem;
}

int main(int argc, char** argv) {
  if (!browsers::EnterPrivateNetwork(&browsers::g_networkProblem)) {
    std::cerr << "browser tests: " << browsers::g_networkProblem << "\n";
  }
  if (!browsers::TakeChargeOfDescendants()) std::cerr << "browser tests: cannot become the reaper of orphans\n";
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  browsers::EndDescendants();
  // Tells CTest that nothing could run here (no such browser installed).
  const auto* unit = ::testing::UnitTest::GetInstance();
  if (rc == 0 && unit->successful_test_count() == 0 && unit->skipped_test_count() > 0) return 77;
  return rc;
}
