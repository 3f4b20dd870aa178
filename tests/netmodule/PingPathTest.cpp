// Ping is started by its full path: a ping planted in the current folder,
// beside the program or in a relative PATH entry is never run. The folders
// are laid out by the build (see CMakeLists.txt); LUMET_EXPECTED_PING names
// the ping that must run: "system" (the real one of loopback, grade 1) or
// "path" (the stand-in in the first absolute PATH entry that holds one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "netmodule/CNetwork.h"

namespace {

namespace fs = std::filesystem;

std::string FromEnvironment(const char* pszName) {
  const char* psz = std::getenv(pszName);
  return psz != nullptr ? psz : "";
}

TEST(PingPath, OnlyTheSystemsPingRuns) {
  const fs::path pathLog = FromEnvironment("LUMET_PING_LOG");
  const std::string strExpected = FromEnvironment("LUMET_EXPECTED_PING");
  ASSERT_FALSE(pathLog.empty());
  ASSERT_TRUE(strExpected == "system" || strExpected == "path") << strExpected;
  fs::remove(pathLog / "planted");
  fs::remove(pathLog / "path");
  ASSERT_TRUE(fs::exists(fs::current_path() / (fs::path("ping").string() + LUMET_PROGRAM_SUFFIX)))
      << "the planted ping is missing from the current folder";

  CNetwork objNetwork;
  const int nGrade = objNetwork.GetInternetGrade("127.0.0.1");
  EXPECT_TRUE(objNetwork.IsWebConnect("127.0.0.1"));
  EXPECT_FALSE(fs::exists(pathLog / "planted")) << "a planted ping was started";
  if (strExpected == "path") {
    EXPECT_TRUE(fs::exists(pathLog / "path"));
    EXPECT_EQ(nGrade, 3);
  } else {
    EXPECT_EQ(nGrade, 1);
  }
}

}  // namespace
