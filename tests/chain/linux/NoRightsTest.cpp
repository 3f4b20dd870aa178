// Install mode without the rights to change the machine's stores: run as an
// unprivileged user against machine folders that belong to root, it still
// ends with 0 and leaves every store as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Process.h"
#include "tests/chain/ChainTestSupport.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/HostSession.h"

namespace chain_test {
namespace {

constexpr uid_t kNobody = 65534;

int RunInstallModeAsNobody() {
  plat::ChildProcess child;
  if (!child.Start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        testing_support::HostProgram(), "-i"})) {
    ADD_FAILURE() << "cannot start setpriv";
    return -1;
  }
  child.CloseInput();
  testing_support::ReadToEnd(child);
  return child.Wait();
}

// Everything below the folder, with the contents of its files.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? testing_support::ReadText(entry.path().string()) : "";
  }
  return files;
}

// Gives the folder and everything in it to the user.
void GiveTo(const std::string& folder, uid_t uid) {
  ASSERT_EQ(::chown(folder.c_str(), uid, uid), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
  }
}

class NoRights : public ChainTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the host as another user";
    ChainTest::SetUp();
    // The machine's folders are root's; the unprivileged user has a data folder of its own.
    std::filesystem::permissions(Folder(), std::filesystem::perms(0755));
    for (const char* sub : {"/machine", "/registry"}) std::filesystem::permissions(Folder() + sub, std::filesystem::perms(0755));
    GiveTo(Folder() + "/user", kNobody);
  }
  // The unprivileged user's data is opened only by its owner: the test
  // takes it back to look at it.
  std::set<std::string> UsersCa() {
    GiveTo(Folder() + "/user", 0);
    std::set<std::string> thumbprints = Thumbprints(CERT_SYSTEM_STORE_CURRENT_USER, u"CA");
    GiveTo(Folder() + "/user", kNobody);
    return thumbprints;
  }
  void AddToUsersCa(const Bytes& der) {
    GiveTo(Folder() + "/user", 0);
    EXPECT_TRUE(AddToStore(CERT_SYSTEM_STORE_CURRENT_USER, u"CA", der));
    GiveTo(Folder() + "/user", kNobody);
  }
};

TEST_F(NoRights, WritesNothingAndEndsWithZero) {
  ASSERT_TRUE(AddToStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA", Retired("rsa-retired-ca1").der));
  WriteRoot(Retired("rsa-retired-root1").Fact("sha1"), RootBlob(Retired("rsa-retired-root1").der));
  auto machine = Snapshot(Folder() + "/machine");
  auto registry = Snapshot(Folder() + "/registry");

  EXPECT_EQ(RunInstallModeAsNobody(), 0);
  EXPECT_EQ(Snapshot(Folder() + "/machine"), machine) << "the machine's stores are as they were";
  EXPECT_EQ(Snapshot(Folder() + "/registry"), registry) << "the registry is as it was";
}

// As on the platform, the machine's step fails with access denied, and the
// row's step for the user's store does not follow it.
TEST_F(NoRights, TheUsersStoreIsLeftAsItWas) {
  ASSERT_TRUE(AddToStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA", Retired("rsa-retired-ca1").der));
  AddToUsersCa(Retired("rsa-retired-ca1").der);
  AddToUsersCa(Retired("rsa-retired-ca4").der);
  std::set<std::string> before = UsersCa();
  ASSERT_EQ(before.size(), 2u);

  EXPECT_EQ(RunInstallModeAsNobody(), 0);
  EXPECT_EQ(UsersCa(), before);
}

TEST_F(NoRights, FreshMachineGetsNoRoot) {
  auto machine = Snapshot(Folder() + "/machine");
  EXPECT_EQ(RunInstallModeAsNobody(), 0);
  EXPECT_EQ(Snapshot(Folder() + "/machine"), machine);
  EXPECT_TRUE(RootEntries().empty());
}

}  // namespace
}  // namespace chain_test
