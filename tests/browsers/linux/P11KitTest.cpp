// The module registered for the machine is found by p11-kit-aware programs:
// p11-kit's own `list-modules` shows our token, and no longer after uninstall.
// Runs in the private mount namespace (/etc is an overlay).
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/browsers/linux/ClientAuthSetup.h"
#include "tests/browsers/linux/Processes.h"
#include "tests/support/FileContents.h"

namespace browsers {
namespace {

constexpr char kP11Kit[] = "/usr/bin/p11-kit";

// Returns what p11-kit printed, standard text for the caller to search; a program that cannot
// start or exceeds 30 seconds yields a fixed placeholder instead.
std::string ListModules(const ClientAuthSession& session) {
  Program p11kit;
  int exitCode = -1;
  // Both calls in the test share this log path, so the old file goes first: the listing after
  // uninstall must not contain the one from before it.
  const std::string log = session.Dir("logs/p11-kit.log");
  ::unlink(log.c_str());
  std::vector<std::string> env;
  // Copied from this process's own environment; a variable that is unset is left out, not passed
  // as empty.
  for (const char* name : {"HOME", "VARNEL_DATA_DIR", "VARNEL_MACHINE_DATA_DIR", "VARNEL_REGISTRY_DIR", "PATH"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  if (!p11kit.Start({kP11Kit, "list-modules"}, env, log) || !p11kit.Wait(std::chrono::seconds(30), &exitCode)) {
    return "(p11-kit did not run)";
  }
  return testing_support::ReadText(log);
}

TEST(P11Kit, FindsTheModuleRegisteredForTheMachine) {
  const ClientAuthPaths paths = TestClientAuthPaths();
  // Must come before any registration: with --system, install would otherwise change the real
  // machine's configuration.
  if (!g_namespaceProblem.empty()) GTEST_SKIP() << "no private mount namespace: " << g_namespaceProblem;
  if (paths.module.empty()) GTEST_SKIP() << "the PKCS#11 module is not part of this build";
  if (::access(kP11Kit, X_OK) != 0) GTEST_SKIP() << "p11-kit is not installed";
  ClientAuthSession session(paths, g_workDir + "/p11kit");
  std::string why;
  ASSERT_TRUE(session.Prepare(&why) && session.PlaceEnrollment(&why)) << why;
  ASSERT_TRUE(session.Register({"install", "--system", "--module", paths.module, "--browser", "firefox"}, &why)) << why;
  std::string listed = ListModules(session);
  // The closing newline ties the match to the whole path, so a longer file name starting the same
  // way does not count.
  EXPECT_NE(listed.find("varnel: " + paths.module + "\n"), std::string::npos) << listed;
  // The token's label comes from the module itself, so this shows it was loaded and not merely
  // configured.
  EXPECT_NE(listed.find("token: Varnel\n"), std::string::npos) << listed;

  ASSERT_TRUE(session.Register({"uninstall", "--system", "--browser", "firefox"}, &why)) << why;
  listed = ListModules(session);
  // Searches for the bare path, without the "varnel: " prefix, so an entry left under another name
  // fails too.
  EXPECT_EQ(listed.find(paths.module), std::string::npos) << listed;
}

}  // namespace
}  // namespace browsers
