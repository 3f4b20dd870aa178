// What the real host says on standard error, where the browsers show it:
// one line per event a person should know of, naming places but never what
// a request carried.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/HostSession.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HostSession;

// Runs the host under a shell that sends its standard error to a file, and compares the whole file
// with the line a case expects, or with nothing. SetUp points the host at a fresh folder through
// environment variables, so it must come before Session starts the host. The test body breaks the
// data folder where the case asks for it; Session sends the requests or the cut frame.
const std::string kListing = R"({"function":"ZUVO_GetAllCertInfo","params":[]})";
const std::string kSecret = "CN=Secret Subject 7731";

enum class Breakage { None, DataFolderIsAFile, LooseDataFolder, CutFrame };

struct Case {
  const char* name;
  Breakage breakage;
  const char* expected;  // in the stderr text; "" for none at all
};

class StderrNotice : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    folder_ = testing_support::MakeTestFolder("varnel-notice-");
    data_ = folder_ + "/data";
    testing_support::SetEnvironment("VARNEL_DATA_DIR", data_);
    testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", folder_ + "/hive");
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  // Runs one session broken as asked; what the host wrote on stderr.
  std::string Session(Breakage breakage) {
    std::string errors = folder_ + "/stderr";
    // The program arrives as $0 and the file as $1, so neither path needs escaping in the script.
    // exec puts the host in the shell's place, and 2> empties the file, so a second session's text
    // holds nothing of the first.
    HostSession host("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", testing_support::HostProgram(), errors});
    EXPECT_TRUE(host.started());
    if (breakage == Breakage::CutFrame) {
      // Announces 200 bytes, sends part of a request, then ends.
      std::string part = R"({"function":"ZUVO_PKCS10CertRequisition","params":[")" + kSecret;
      // 200 is 0xC8, low octet first; the explicit 4 keeps the zero octets, at which a plain
      // literal would end. The part has 74 octets, so 126 are still due when the input closes.
      EXPECT_TRUE(host.Send(std::string("\xC8\0\0\0", 4) + part));
    } else {
      EXPECT_NE(host.Call(kListing), "");
      host.Call(R"({"function":"ZUVO_PKCS10CertRequisition","params":[")" + kSecret + R"(",1,0]})");
    }
    host.CloseInput();
    host.Drain();
    host.Wait();
    // Read after Wait, when the host has ended and its text is complete.
    return testing_support::ReadText(errors);
  }
  std::string folder_;
  std::string data_;
};

TEST_P(StderrNotice, SaysOneLineForTheEventAndNothingOfTheRequest) {
  const Case& c = GetParam();
  if (c.breakage == Breakage::DataFolderIsAFile) std::ofstream(data_) << "not a folder";
  if (c.breakage == Breakage::LooseDataFolder) {
    fs::create_directory(data_);
    ASSERT_EQ(::chmod(data_.c_str(), 0755), 0);
  }
  std::string expected = c.expected;
  // The folder's name differs from test to test, so the table writes $DATA, five characters, in
  // its place.
  std::size_t at = expected.find("$DATA");
  if (at != std::string::npos) expected.replace(at, 5, data_);

  std::string errors = Session(c.breakage);

  if (expected.empty()) {
    EXPECT_EQ(errors, "");
  } else {
    // Equality with the whole text also fails a host that repeats its line for the session's
    // second request.
    EXPECT_EQ(errors, expected + "\n");
  }
  EXPECT_EQ(errors.find("Secret"), std::string::npos);
  if (c.breakage == Breakage::LooseDataFolder) {
    struct stat st {};
    ASSERT_EQ(::stat(data_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(Session(Breakage::None), "") << "said again once the folder is private";
  }
}

INSTANTIATE_TEST_SUITE_P(Events, StderrNotice,
                         ::testing::Values(Case{"Healthy", Breakage::None, ""},
                                           Case{"StoreCannotOpen", Breakage::DataFolderIsAFile,
                                                "varnel: cannot open the certificate store in $DATA"},
                                           Case{"LooseFolder", Breakage::LooseDataFolder,
                                                "varnel: $DATA was open to other users; it is now private"},
                                           Case{"CutFrame", Breakage::CutFrame,
                                                "varnel: the browser's message was cut short; the session ends"}),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
