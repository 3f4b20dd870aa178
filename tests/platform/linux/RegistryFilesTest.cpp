// The hive's files on Linux: only regular files are read, nothing a planted
// file does can make a read wait, and a write leaves no temporary file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

class HiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* hive = std::getenv("VARNEL_REGISTRY_DIR");
    saved_ = hive != nullptr ? hive : "";
    root_ = testing_support::MakeTestFolder("varnel-hive-");
    testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", root_);
  }
  void TearDown() override {
    testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", saved_);
    fs::remove_all(root_);
  }
  std::string saved_;
  std::string root_;
};

TEST_F(HiveFiles, APlantedFifoIsNotWaitedOn) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), u"Software\\Planted", plat::KEY_ALL_ACCESS_, key.put(),
                                  nullptr),
            0);
  plat::DWORD one = 1;
  ASSERT_EQ(plat::RegSetValueExW(key.get(), u"Value", plat::REG_DWORD_, reinterpret_cast<plat::BYTE*>(&one), 4), 0);
  std::string values = root_ + "/HKEY_CURRENT_USER/Software/Planted/.values";
  ASSERT_EQ(::unlink(values.c_str()), 0);
  ASSERT_EQ(::mkfifo(values.c_str(), 0600), 0);

  // A reader stuck on the FIFO is let go after a while, so the test ends
  // either way; it must never have been needed.
  std::atomic<bool> answered{false};
  bool rescued = false;
  std::thread rescuer([&] {
    for (int i = 0; i < 300 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (answered) return;
    int fd = ::open(values.c_str(), O_WRONLY | O_NONBLOCK);
    rescued = fd >= 0;
    if (fd >= 0) ::close(fd);
  });
  plat::DWORD type = 0;
  plat::DWORD got = 0;
  plat::DWORD size = sizeof got;
  plat::LONG query = plat::RegQueryValueExW(key.get(), u"Value", &type, reinterpret_cast<plat::BYTE*>(&got), &size);
  answered = true;
  rescuer.join();
  EXPECT_FALSE(rescued) << "the read waited on the FIFO";
  EXPECT_EQ(query, static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(HiveFiles, TheUsersHiveIsPrivate) {
  std::string user = root_ + "/HKEY_CURRENT_USER";
  auto mode = [](const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  {
    plat::RegKey key;
    ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), u"Software\\Varnel", plat::KEY_ALL_ACCESS_, key.put(),
                                    nullptr),
              0);
    const char16_t secret[] = u"402913";
    ASSERT_EQ(plat::RegSetValueExW(key.get(), u"ChallengePassword", plat::REG_SZ_,
                                   reinterpret_cast<const plat::BYTE*>(secret), sizeof secret),
              0);
  }
  EXPECT_EQ(mode(user), 0700);

  // A hive left open to others by an earlier version is closed on next use.
  ASSERT_EQ(::chmod(user.c_str(), 0755), 0);
  plat::RegKey again;
  ASSERT_EQ(plat::RegOpenKeyExW(plat::HKeyCurrentUser(), u"Software\\Varnel", 0, plat::KEY_READ_, again.put()), 0);
  EXPECT_EQ(mode(user), 0700);

  // The machine's hive stays readable by every user.
  plat::RegKey machine;
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyLocalMachine(), u"SOFTWARE\\Varnel", plat::KEY_ALL_ACCESS_, machine.put(),
                                  nullptr),
            0);
  EXPECT_EQ(mode(root_ + "/HKEY_LOCAL_MACHINE"), 0755);
}

// The temporary files of the key's folder (".values.tmp..."): none is left
// behind by a write.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".values.tmp", 0) == 0) names.push_back(name);
  }
  return names;
}

// What earlier writers may have left at a temporary name: a killed one its
// file, anyone else a link. The next write removes them, and never writes
// through a link.
TEST_F(HiveFiles, LeftoversAtTemporaryNamesAreRemovedNotFollowed) {
  // Above the kernel's highest process id: a writer that is surely gone.
  const std::string deadWriter = ".values.tmp4194305";
  struct {
    std::string name;
    bool link;
  } cases[] = {
      {".values.tmp" + std::to_string(::getpid()), true},
      {".values.tmp", true},
      {deadWriter, false},
      {".values.tmp", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::RegKey key;
    ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyLocalMachine(), u"SOFTWARE\\Leftovers", plat::KEY_ALL_ACCESS_, key.put(),
                                    nullptr),
              0);
    std::string folder = root_ + "/HKEY_LOCAL_MACHINE/SOFTWARE/Leftovers";
    std::string target = root_ + "/target";
    std::ofstream(target) << "kept";
    if (c.link) {
      ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + c.name).c_str()), 0);
    } else {
      std::ofstream(folder + "/" + c.name) << "Half=dword:";
    }
    plat::DWORD one = 1;
    EXPECT_EQ(plat::RegSetValueExW(key.get(), u"Value", plat::REG_DWORD_, reinterpret_cast<plat::BYTE*>(&one), 4), 0);
    EXPECT_EQ(testing_support::ReadText(target), "kept");
    EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
    plat::DWORD read = 0;
    EXPECT_TRUE(plat::RegReadDword(key.get(), u"Value", &read));
    EXPECT_EQ(read, 1u);
    fs::remove_all(folder);
  }
}

// A write that fails part way (here: past the file size limit, as on a
// full disk) leaves the values as they were and no temporary file.
TEST_F(HiveFiles, AFailedWriteLeavesNoTemporaryFile) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyLocalMachine(), u"SOFTWARE\\Full", plat::KEY_ALL_ACCESS_, key.put(),
                                  nullptr),
            0);
  plat::DWORD one = 1;
  ASSERT_EQ(plat::RegSetValueExW(key.get(), u"Small", plat::REG_DWORD_, reinterpret_cast<plat::BYTE*>(&one), 4), 0);
  std::string folder = root_ + "/HKEY_LOCAL_MACHINE/SOFTWARE/Full";
  std::string before = testing_support::ReadText(folder + "/.values");

  std::vector<plat::BYTE> large(4096, 0x5A);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  plat::LONG rc = plat::RegSetValueExW(key.get(), u"Large", plat::REG_BINARY_, large.data(),
                                       static_cast<plat::DWORD>(large.size()));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(rc, 0);
  EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
  EXPECT_EQ(testing_support::ReadText(folder + "/.values"), before);
}

}  // namespace
