// Appending to a private file of the user's (the PKCS#11 module's debug
// log): only a regular file reached without a link, made 0600, and nothing
// written anywhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/PrivateFile.h"

namespace {

namespace fs = std::filesystem;

// What stands at the log's path before the call; the target file beside it exists in all cases.
enum class Before { Nothing, LooseFile, LinkToFile, Fifo, Folder };

struct AppendCase {
  const char* what;
  Before before;
  // The result expected of the call; false also ends the test before the log is read back.
  bool bWritten;
};
// GoogleTest finds this by argument lookup and shows the case's text instead of its raw bytes.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const AppendCase kCases[] = {
    {"new file made 0600", Before::Nothing, true},
    {"a loose file of ours tightened and appended to", Before::LooseFile, true},
    {"link refused", Before::LinkToFile, false},
    {"FIFO refused without blocking", Before::Fifo, false},
    {"folder refused", Before::Folder, false},
};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AppendToPrivateFile : public ::testing::TestWithParam<AppendCase> {
 protected:
  void SetUp() override {
    // The process id keeps runs going on side by side apart; a folder left under a reused id is
    // cleared first.
    dir_ = fs::path(::testing::TempDir()) / ("private-file-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(AppendToPrivateFile, WritesOnlyARegularFileOfOurs) {
  const AppendCase& c = GetParam();
  const fs::path path = dir_ / "log";
  const fs::path target = dir_ / "target";
  std::ofstream(target) << "kept";
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::LooseFile:
      std::ofstream(path) << "a\n";
      // Set outright, so the umask has no say in the starting mode.
      fs::permissions(path, fs::perms(0644));
      break;
    case Before::LinkToFile:
      fs::create_symlink(target, path);
      break;
    case Before::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Before::Folder:
      fs::create_directory(path);
      break;
  }
  const std::string line = "b\n";
  EXPECT_EQ(plat::AppendToPrivateFile(path.c_str(), line.data(), line.size()), c.bWritten);
  EXPECT_EQ(Contents(target), "kept");
  // Must come before Contents(path): opening a FIFO to read with no writer would hang the test.
  if (!c.bWritten) return;
  EXPECT_EQ(Contents(path), c.before == Before::LooseFile ? "a\nb\n" : "b\n");
  struct stat st {};
  // lstat looks at the path itself, so a link put in the file's place could not pass on its
  // target's mode.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendToPrivateFile, ::testing::ValuesIn(kCases));

}  // namespace
