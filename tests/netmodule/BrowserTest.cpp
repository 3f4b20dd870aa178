// OnOpen starts the browser (a fake one, see FakeBrowserMain.cpp) with the
// URL as its one argument, does not wait for it, and always returns false.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "netmodule/CNetwork.h"
#include "platform/net/testing/NetTesting.h"
#include "tests/netmodule/FakeBrowserSetup.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> StartRecords(const fs::path& pathLog) {
  std::vector<fs::path> vec;
  for (const auto& entry : fs::directory_iterator(pathLog)) {
    const std::string strName = entry.path().filename().string();
    if (strName.rfind("started-", 0) == 0 && entry.path().extension() != ".tmp") vec.push_back(entry.path());
  }
  return vec;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> vec;
  for (std::string str; std::getline(in, str);) vec.push_back(str);
  return vec;
}

TEST(OpenBrowser, StartsTheBrowserWithTheUrlAsItsOneArgument) {
  const char* pszLog = std::getenv("LUMET_BROWSER_LOG");
  ASSERT_NE(pszLog, nullptr);
  const fs::path pathLog(pszLog);
  fs::remove_all(pathLog);
  fs::create_directories(pathLog);
  FakeBrowserSetup setup;
  std::string strSkipReason;
  if (!setup.Install(strSkipReason)) GTEST_SKIP() << strSkipReason;

  CNetwork objNetwork;
  // Refused: these start nothing.
  for (const char* pszUrl : {"", "http://127.0.0.1/a b", "\"http://127.0.0.1/\"", "-new-window", "http://x/\tb",
                             static_cast<const char*>(nullptr)})
    EXPECT_FALSE(objNetwork.OnOpen(pszUrl));

  // Characters a shell would act on reach the browser as they are.
  const std::string strUrl = "http://127.0.0.1:9/p?a=1&b=$(id);c|d>e'f`g";
  EXPECT_FALSE(objNetwork.OnOpen(strUrl.c_str()));
  ASSERT_TRUE(WaitFor([&] { return !StartRecords(pathLog).empty(); })) << "the browser was not started";
  // The fake browser runs until released: OnOpen did not wait for it.
  EXPECT_FALSE(fs::exists(pathLog / "ended"));
  EXPECT_FALSE(plat::net::testing::HasZombieChild());

  const std::vector<std::string> vecRecord = ReadLines(StartRecords(pathLog).front());
  const std::vector<std::string> vecExpected = {setup.ExpectedProgramName(), "1", strUrl};
  EXPECT_EQ(vecRecord, vecExpected);

  std::ofstream(pathLog / "release") << "release\n";
  EXPECT_TRUE(WaitFor([&] { return fs::exists(pathLog / "ended"); }));
  EXPECT_EQ(StartRecords(pathLog).size(), 1u) << "a refused URL started the browser";
  EXPECT_FALSE(plat::net::testing::HasZombieChild());
}

}  // namespace
