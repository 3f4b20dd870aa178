// Files the program writes on Linux (the temporary ".ZUVO" copies among
// them): private, created where nothing stands, never through a link or
// into something that is no regular file, in $TMPDIR or else /tmp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Puts one kind of entry at a path, opens that path with CreateFileW and CREATE_ALWAYS, and checks
// that a free path or a regular file gets the new content while a link or a FIFO is refused and
// nothing is written elsewhere. Each case works in a folder of its own and removes it at the end.
// A separate test checks how GetTempPathW chooses its folder from the environment.
enum class Before { Nothing, RegularFile, LinkToFile, DanglingLink, Fifo };

struct CreateCase {
  const char* what;
  Before before;
  bool ok;
};
// Lets GoogleTest print the case's name in place of the struct's bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const CreateCase kCases[] = {
    {"new file", Before::Nothing, true},
    {"existing file replaced", Before::RegularFile, true},
    {"link to a file refused", Before::LinkToFile, false},
    {"dangling link refused", Before::DanglingLink, false},
    {"FIFO refused without blocking", Before::Fifo, false},
};

// A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CreateFileTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateFileTest, WritesOnlyPrivateRegularFiles) {
  const CreateCase& c = GetParam();
  fs::path folder = testing_support::MakeTestFolder("files");
  fs::path path = folder / "{00000000-0000-0000-0000-000000000000}.ZUVO";
  fs::path target = folder / "target";
  // Written in every case, so the refusal branch can check it without asking which entry was made.
  std::ofstream(target) << "target";
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::RegularFile:
      // Longer than the three bytes written later, so a file that was not truncated would show its
      // old tail.
      std::ofstream(path) << "old content, longer than the new";
      fs::permissions(path, fs::perms(0644));
      break;
    case Before::LinkToFile:
      fs::create_symlink(target, path);
      break;
    case Before::DanglingLink:
      // An ordinary creating open would follow this link and make the file "nowhere"; its absence
      // is checked below.
      fs::create_symlink(folder / "nowhere", path);
      break;
    case Before::Fifo:
      // Nothing opens the other end, so an open that waits for a peer would hang the test instead
      // of failing.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
  }
  std::u16string wide = plat::Utf8ToU16(path.string());
  plat::HANDLE h = plat::CreateFileW(wide.c_str(), plat::GENERIC_READ_ | plat::GENERIC_WRITE_, 0, plat::CREATE_ALWAYS_,
                                     plat::FILE_ATTRIBUTE_NORMAL_);
  if (!c.ok) {
    EXPECT_EQ(h, plat::InvalidHandleValue());
    // Links and FIFOs are refused with the same code.
    EXPECT_EQ(plat::GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(target), "target") << "nothing written through the link";
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    fs::remove_all(folder);
    return;
  }
  ASSERT_NE(h, plat::InvalidHandleValue()) << plat::GetLastError();
  plat::DWORD written = 0;
  ASSERT_TRUE(plat::WriteFile(h, "new", 3, &written));
  ASSERT_TRUE(plat::CloseHandle(h));
  EXPECT_EQ(ReadText(path), "new");
  struct stat st{};
  // lstat looks at the entry itself; stat would follow a link and report a regular file behind it.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A new file is private; an existing one keeps its mode, as a replaced file does.
  if (c.before == Before::Nothing) {
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Entries, CreateFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CreateCase>& p) {
                           // Test names take no spaces, so "new file" becomes new_file.
                           std::string n = p.param.what;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(TempPath, TmpdirElseTmp) {
  const char* saved = std::getenv("TMPDIR");
  // Copied before the variable is changed, since setting it may invalidate the pointer from
  // getenv. Afterwards the pointer only tells whether the variable was set at all.
  std::string restore = saved != nullptr ? saved : "";
  char16_t buffer[260];
  testing_support::SetEnvironment("TMPDIR", "/var/tmp/some folder");
  ASSERT_GT(plat::GetTempPathW(260, buffer), 0u);
  // The folder is not created here: the result follows the variable's text, with the space kept
  // and a slash added.
  EXPECT_EQ(std::u16string(buffer), u"/var/tmp/some folder/");
  // Only an absolute folder counts.
  testing_support::SetEnvironment("TMPDIR", "relative");
  ASSERT_GT(plat::GetTempPathW(260, buffer), 0u);
  EXPECT_EQ(std::u16string(buffer), u"/tmp/");
  if (saved != nullptr) {
    testing_support::SetEnvironment("TMPDIR", restore);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
