// The client-authentication tests' entry: into a private network and mount
// namespace before any thread starts, then the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>

#include "tests/browsers/linux/ClientAuthSetup.h"
#include "tests/browsers/linux/PrivateMounts.h"
#include "tests/browsers/linux/PrivateNetwork.h"
#include "tests/browsers/linux/Processes.h"

namespace browsers {
std::string g_namespaceProblem;
std::string g_workDir;
}

int main(int argc, char** argv) {
  // Each process (one per browser) works in a folder of its own.
  std::filesystem::create_directories(VARNEL_BROWSER_TESTS_WORK);
  std::string pattern = std::string(VARNEL_BROWSER_TESTS_WORK) + "/client-auth-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) browsers::g_workDir = pattern;
  if (browsers::g_workDir.empty()) {
    browsers::g_namespaceProblem = "cannot create a work folder";
  } else if (!browsers::EnterPrivateNetwork(&browsers::g_namespaceProblem) ||
             !browsers::EnterPrivateMounts(browsers::g_workDir, &browsers::g_namespaceProblem)) {
    std::cerr << "client-authentication tests: " << browsers::g_namespaceProblem << "\n";
  }
  if (!browsers::TakeChargeOfDescendants()) std::cerr << "client-authentication tests: cannot become the reaper of orphans\n";
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  browsers::EndDescendants();
  const auto* unit = ::testing::UnitTest::GetInstance();
  // A failed run's folder stays for a look.
  if (rc == 0 && browsers::g_namespaceProblem.empty()) {
    browsers::LeavePrivateMounts(browsers::g_workDir);
    std::error_code ec;
    std::filesystem::remove_all(browsers::g_workDir, ec);
  }
  // Tells CTest that nothing could run here (no such browser or no module).
  if (rc == 0 && unit->successful_test_count() == 0 && unit->skipped_test_count() > 0) return 77;
  return rc;
}
