// A key store that can only be read, with the real host run as an ordinary
// user (root reads and writes whatever the modes say): a request is refused
// with a code, listings still work, and once the store is writable again
// requests work again, with nothing to mend by hand.
#include <gtest/gtest.h>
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
const std::string kRequest = R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=Read Only",1,0]})";
const std::string kListing = R"({"function":"ZUVO_GetAllCertInfo","params":[]})";

long ErrorCode(const std::string& response) {
  std::size_t at = response.find("\"errorcode\":");
  return at == std::string::npos ? 1 : std::strtol(response.c_str() + at + 12, nullptr, 10);
}

class ReadOnlyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can run the host as another user";
    folder_ = testing_support::MakeTestFolder("varnel-readonly-");
    ASSERT_TRUE(GiveTo(folder_, kStranger));
    data_ = folder_ + "/data";
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  // The errorcodes of one host session's listing and two requests.
  struct Answers {
    long listing;
    long first;
    long second;
  };
  Answers Session() {
    testing_support::HostSession host = HostAs(
        kStranger, folder_, {"PATH=/usr/bin:/bin", "VARNEL_DATA_DIR=" + data_, "VARNEL_REGISTRY_DIR=" + folder_ + "/hive"});
    EXPECT_TRUE(host.started());
    EXPECT_EQ(ErrorCode(host.Call(kSetProvider)), 0);
    EXPECT_EQ(ErrorCode(host.Call(kSetAlgorithm)), 0);
    Answers a{ErrorCode(host.Call(kListing)), ErrorCode(host.Call(kRequest)), ErrorCode(host.Call(kRequest))};
    host.CloseInput();
    EXPECT_EQ(host.Wait(), 0);
    return a;
  }
  std::string folder_;
  std::string data_;
};

TEST_F(ReadOnlyStore, ASpellOfAReadOnlyDatabaseLeavesNoLastingFault) {
  Answers writable = Session();
  ASSERT_EQ(writable.first, 0);
  std::string database = data_ + "/varnel.db";
  ASSERT_EQ(::chmod(database.c_str(), 0400), 0);
  Answers readOnly = Session();
  EXPECT_EQ(readOnly.listing, 0);
  EXPECT_NE(readOnly.first, 0);
  EXPECT_NE(readOnly.second, 0);
  ASSERT_EQ(::chmod(database.c_str(), 0600), 0);
  Answers again = Session();
  EXPECT_EQ(again.listing, 0);
  EXPECT_EQ(again.first, 0);
  EXPECT_EQ(again.second, 0);
}

TEST_F(ReadOnlyStore, AReadOnlyFolderIsStillListed) {
  ASSERT_EQ(Session().first, 0);
  ASSERT_EQ(::chmod(data_.c_str(), 0500), 0);
  Answers readOnly = Session();
  EXPECT_EQ(readOnly.listing, 0);
  EXPECT_NE(readOnly.first, 0);
  ASSERT_EQ(::chmod(data_.c_str(), 0700), 0);
  EXPECT_EQ(Session().first, 0);
}

}  // namespace
}  // namespace host_linux_test
