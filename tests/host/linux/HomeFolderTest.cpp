// Where a user without a usable HOME gets their keys and settings: from the
// user database, else nowhere. Never the shared /tmp, never the folder the
// host was started in.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>

#include "OtherUser.h"
#include "tests/support/TestFiles.h"

namespace host_linux_test {
namespace {

namespace fs = std::filesystem;

const std::string kSetProvider =
    R"({"function":"ZUVO_SetCSPInfo","params":[1024,"Microsoft Enhanced Cryptographic Provider v1.0"]})";
const std::string kSetAlgorithm = R"({"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]})";
const std::string kRequest = R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=Home Test",2,0]})";

// The errorcode of a response; 1 when it has none.
long ErrorCode(const std::string& response) {
  std::size_t at = response.find("\"errorcode\":");
  return at == std::string::npos ? 1 : std::strtol(response.c_str() + at + 12, nullptr, 10);
}

// Whether uid owns anything below folder (which may not exist).
bool OwnsSomethingIn(const fs::path& folder, unsigned uid) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return false;
  struct stat st{};
  if (::lstat(folder.c_str(), &st) == 0 && st.st_uid == uid) return true;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (::lstat(it->path().c_str(), &st) == 0 && st.st_uid == uid) return true;
  }
  return false;
}

// HOME unset, empty and relative, for a user the user database does not know.
class NoHome : public ::testing::TestWithParam<const char*> {};

TEST_P(NoHome, RequestsFailWithACodeAndNothingIsWritten) {
  if (!CanActAsOthers()) GTEST_SKIP() << "only root can run the host as another user";
  ASSERT_EQ(::getpwuid(kStranger), nullptr) << "the made-up user exists here";
  std::string folder = testing_support::MakeTestFolder("varnel-nohome-");
  ASSERT_TRUE(GiveTo(folder, kStranger));
  std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
  if (std::string(GetParam()) != "unset") environment.push_back(std::string("HOME=") + GetParam());
  {
    testing_support::HostSession host = HostAs(kStranger, folder, environment);
    ASSERT_TRUE(host.started());
    EXPECT_EQ(ErrorCode(host.Call(kSetProvider)), 0);
    EXPECT_EQ(ErrorCode(host.Call(kSetAlgorithm)), 0);
    std::string answer = host.Call(kRequest);
    EXPECT_NE(answer, "");
    EXPECT_NE(ErrorCode(answer), 0) << answer;
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "written into the folder the host was started in";
  for (const char* shared : {"/tmp/.local", "/tmp/.config"}) {
    EXPECT_FALSE(OwnsSomethingIn(shared, kStranger)) << "written into " << shared;
  }
  fs::remove_all(folder);
  // What the host made there (it made the folders too) goes again.
  for (const char* shared : {"/tmp/.local", "/tmp/.config"}) {
    struct stat st{};
    if (::lstat(shared, &st) == 0 && st.st_uid == kStranger) fs::remove_all(shared);
  }
}

INSTANTIATE_TEST_SUITE_P(Homes, NoHome, ::testing::Values("unset", "", "relative"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return *p.param == 0 ? std::string("empty") : std::string(p.param);
                         });

}  // namespace
}  // namespace host_linux_test
