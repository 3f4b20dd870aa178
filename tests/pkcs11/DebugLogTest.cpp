// The module's debug log (VARNEL_PKCS11_DEBUG): entry, exit and code of each
// call, in a private file reached without a link, and never a PIN or an
// attribute's value.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/pkcs11/TokenTest.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestEnvironment.h"

namespace pkcs11_test {
namespace {

// The state of the log's path before the module is opened. Unset leaves the variable out, Fresh
// names a path with nothing there, LooseFile an existing file of mode 0644 with one line in it,
// and Link a symbolic link to another file.
enum class Place { Unset, Fresh, LooseFile, Link };

struct Case {
  const char* name;
  Place place;
};

class DebugLogTest : public TokenTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The variable belongs to the whole process, so it is removed here or the tests that run later
  // would log too.
  void TearDown() override {
    ::unsetenv("VARNEL_PKCS11_DEBUG");
    TokenTest::TearDown();
  }
  // A session's calls: a login with a PIN and the label of the user's certificate.
  void Calls() {
    OpenModule();
    std::string pin = "pin-never-logged-4711";
    (*module_)->C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
    Bytes value = UlongBytes(CKO_CERTIFICATE);
    std::vector<CK_OBJECT_HANDLE> certificates = Find({Attr(CKA_CLASS, value)});
    ASSERT_FALSE(certificates.empty());
    // Reading each label takes the user's name through the module, so its absence from the log
    // proves something. The C_GetSlotList call after it has no count pointer and is there to fail:
    // its code 7 must show up as the exit line.
    for (CK_OBJECT_HANDLE c : certificates) Attribute(c, CKA_LABEL);
    (*module_)->C_GetSlotList(CK_FALSE, nullptr, nullptr);
  }
};

TEST_P(DebugLogTest, LogsCallsAndCodesOnlyToAPrivateFile) {
  const Case& c = GetParam();
  std::string log = Scratch("pkcs11.log");
  std::string target = Scratch("elsewhere.txt");
  if (c.place == Place::LooseFile) {
    // The temporary stream is closed at the end of the statement, so the line is on disk before
    // the mode is changed.
    std::ofstream(log) << "earlier\n";
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  }
  if (c.place == Place::Link) {
    std::ofstream(target) << "";
    ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
  }
  // Set before Calls() opens the module, because the log is expected to begin with C_Initialize.
  if (c.place != Place::Unset) testing_support::SetEnvironment("VARNEL_PKCS11_DEBUG", log);
  Calls();

  if (c.place == Place::Unset) {
    EXPECT_NE(::access(log.c_str(), F_OK), 0) << "a log without VARNEL_PKCS11_DEBUG";
    return;
  }
  if (c.place == Place::Link) {
    EXPECT_EQ(testing_support::ReadText(target), "") << "written through a link";
    return;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, so a file that began as 0644 must
  // have been tightened to 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string text = testing_support::ReadText(log);
  if (c.place == Place::LooseFile) {
    // A backward search limited to position 0 can match at the start of the text alone, which
    // makes it a prefix test.
    EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << "the log is appended to";
  }
  for (const char* line :
       {"-> C_Initialize\n", "<- C_Initialize 0x00000000\n", "-> C_Login\n", "-> C_GetAttributeValue\n",
        "<- C_GetAttributeValue 0x00000000\n", "<- C_GetSlotList 0x00000007\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
  }
  EXPECT_EQ(text.find("pin-never-logged"), std::string::npos);
  EXPECT_EQ(text.find("Test User One"), std::string::npos) << "an attribute's value in the log";
}

INSTANTIATE_TEST_SUITE_P(Places, DebugLogTest,
                         ::testing::Values(Case{"Unset", Place::Unset}, Case{"Fresh", Place::Fresh},
                                           Case{"LooseFile", Place::LooseFile}, Case{"Link", Place::Link}),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pkcs11_test
