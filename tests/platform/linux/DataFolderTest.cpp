// The user's data folder on Linux: where it is without a usable HOME, and
// the folder and files checked at every open as ssh and gpg check theirs.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"
#include "platform/core/linux/DataStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A user the user database does not know; only root can give files to it.
constexpr unsigned kStranger = 54321;

mode_t Mode(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The variables a test changes, set back afterwards.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "VARNEL_DATA_DIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
    root_ = testing_support::MakeTestFolder("varnel-data-");
    data_ = root_ + "/data";
    testing_support::SetEnvironment("VARNEL_DATA_DIR", data_);
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set) {
        testing_support::SetEnvironment(s.name, s.value);
      } else {
        ::unsetenv(s.name.c_str());
      }
    }
    fs::remove_all(root_);
  }
  // A new container with a key in the store: whether the provider took it.
  static bool MakeKey() {
    std::u16string name = u"data-folder-test";
    plat::UniqueCryptProv prov;
    if (!plat::CryptAcquireContextW(prov.put(), name.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
      return false;
    }
    plat::UniqueCryptKey key;
    return plat::CryptGenKey(prov.get(), AT_KEYEXCHANGE, 512u << 16, key.put()) != 0;
  }
  struct Saved {
    std::string name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
  std::string root_;
  std::string data_;
};

TEST_F(DataFolder, WithoutAUsableHomeItIsTheUserDatabasesHome) {
  ::unsetenv("VARNEL_DATA_DIR");
  ::unsetenv("XDG_DATA_HOME");
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  std::string expected = std::string(pw->pw_dir) + "/.local/share/varnel";
  ::unsetenv("HOME");
  EXPECT_EQ(plat::linux_impl::DataFolder(plat::linux_impl::DataScope::User), expected);
  for (const char* home : {"", "relative/home", "."}) {
    SCOPED_TRACE(home);
    testing_support::SetEnvironment("HOME", home);
    EXPECT_EQ(plat::linux_impl::DataFolder(plat::linux_impl::DataScope::User), expected);
  }
}

TEST_F(DataFolder, LooseModesOfOurOwnAreTightened) {
  fs::create_directories(data_);
  ASSERT_EQ(::chmod(data_.c_str(), 0755), 0);
  for (const char* name : {"varnel.db", "varnel.db-wal", "varnel.db-shm"}) std::ofstream(data_ + "/" + name);
  ASSERT_EQ(::chmod((data_ + "/varnel.db").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((data_ + "/varnel.db-wal").c_str(), 0666), 0);
  // Left by a spell of a read-only database: SQLite gives its side files
  // the database's mode.
  ASSERT_EQ(::chmod((data_ + "/varnel.db-shm").c_str(), 0400), 0);
  ASSERT_TRUE(MakeKey()) << std::hex << plat::GetLastError();
  EXPECT_EQ(Mode(data_), 0700u);
  EXPECT_EQ(Mode(data_ + "/varnel.db"), 0600u);
  EXPECT_EQ(Mode(data_ + "/varnel.db-shm"), 0600u);
  if (fs::exists(data_ + "/varnel.db-wal")) {
    EXPECT_EQ(Mode(data_ + "/varnel.db-wal"), 0600u);
  }
}

TEST_F(DataFolder, ALinkedDatabaseIsRefused) {
  fs::create_directories(data_);
  // An empty file: SQLite would make it a database.
  std::string elsewhere = root_ + "/elsewhere";
  std::ofstream{elsewhere};
  ASSERT_EQ(::symlink(elsewhere.c_str(), (data_ + "/varnel.db").c_str()), 0);
  EXPECT_FALSE(MakeKey());
  EXPECT_NE(plat::GetLastError(), 0u);
  EXPECT_EQ(fs::file_size(elsewhere), 0u);
}

// Someone else's folder or database: refused with a code, nothing written.
class OthersData : public DataFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(OthersData, IsRefusedAndLeftAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  fs::create_directories(data_);
  std::string database = data_ + "/varnel.db";
  std::ofstream(database) << "";
  ASSERT_EQ(::chmod(database.c_str(), 0644), 0);
  std::string theirs = std::string(GetParam()) == "folder" ? data_ : database;
  ASSERT_EQ(::chown(theirs.c_str(), kStranger, kStranger), 0);
  EXPECT_FALSE(MakeKey());
  EXPECT_NE(plat::GetLastError(), 0u);
  EXPECT_EQ(fs::file_size(database), 0u);
  EXPECT_EQ(Mode(database), 0644u);
  EXPECT_FALSE(fs::exists(data_ + "/varnel.db-wal"));
  EXPECT_FALSE(fs::exists(data_ + "/varnel.db-shm"));
}

INSTANTIATE_TEST_SUITE_P(Owners, OthersData, ::testing::Values("folder", "database"));

}  // namespace
