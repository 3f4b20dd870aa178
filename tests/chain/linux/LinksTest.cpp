// Install mode and links in the machine's hive and data folder: a link in
// place of a key, of a key's own file, of the database or of its folder is
// never followed, so what it points to stays as it was.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "store/CertificateChainOperate.h"
#include "tests/chain/ChainTestSupport.h"

namespace chain_test {
namespace {

namespace fs = std::filesystem;

// Where the links point: a folder with one file in it.
constexpr char kKeptFile[] = "kept";
constexpr char kKeptText[] = "Blob=binary:00\n";

struct Places {
  std::string rootList;  // the machine's ROOT\Certificates key
  std::string rootKey;   // the key of a root the install mode writes
  std::string machine;   // the machine's data folder
  std::string target;    // the folder the links point into
};

struct LinkCase {
  const char* name;
  std::function<void(const Places&)> plant;
};

void Link(const std::string& to, const std::string& at) { ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at; }

std::vector<LinkCase> Cases() {
  return {
      {"RootKeyIsALinkToAFolder", [](const Places& p) { Link(p.target, p.rootKey); }},
      {"RootListIsALinkToAFolder",
       [](const Places& p) {
         fs::remove_all(p.rootList);
         Link(p.target, p.rootList);
       }},
      {"LockIsADanglingLink",
       [](const Places& p) {
         fs::create_directory(p.rootKey);
         Link(p.target + "/lock", p.rootKey + "/.lock");
       }},
      {"ValuesIsALinkToAFile",
       [](const Places& p) {
         fs::create_directory(p.rootKey);
         Link(p.target + "/" + kKeptFile, p.rootKey + "/.values");
       }},
      {"DatabaseIsADanglingLink",
       [](const Places& p) {
         fs::remove(p.machine + "/varnel.db");
         Link(p.target + "/varnel.db", p.machine + "/varnel.db");
       }},
      {"DatabaseIsALinkToAFile",
       [](const Places& p) {
         fs::remove(p.machine + "/varnel.db");
         Link(p.target + "/" + kKeptFile, p.machine + "/varnel.db");
       }},
      {"DatabaseJournalIsADanglingLink",
       [](const Places& p) {
         // This process keeps the database open since its set-up, and with it the journal.
         fs::remove(p.machine + "/varnel.db-wal");
         Link(p.target + "/varnel.db-wal", p.machine + "/varnel.db-wal");
       }},
  };
}

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// The names below the folder, and the sizes of its files.
std::map<std::string, std::uintmax_t> Listing(const std::string& folder) {
  std::map<std::string, std::uintmax_t> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return names;
}

class Links : public ChainTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, AreNotFollowed) {
  std::string root = *LoadDemoChain(IDR_CHAIN_RSA_OPERATION).roots.begin();
  Places places;
  places.rootList = Folder() + "/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/SystemCertificates/ROOT/Certificates";
  places.rootKey = places.rootList + "/" + root;
  places.machine = Folder() + "/machine";
  places.target = Folder() + "/target";
  ASSERT_TRUE(fs::is_directory(places.rootList));
  fs::create_directory(places.target);
  std::ofstream(places.target + "/" + kKeptFile) << kKeptText;
  GetParam().plant(places);

  EXPECT_EQ(RunInstallMode(), 0);
  EXPECT_EQ(Listing(places.target), (std::map<std::string, std::uintmax_t>{{kKeptFile, sizeof kKeptText - 1}}))
      << "nothing is made where the link points";
  EXPECT_EQ(testing_support::ReadText(places.target + "/" + kKeptFile), kKeptText);
}

INSTANTIATE_TEST_SUITE_P(Machine, Links, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LinkCase>& param) { return param.param.name; });

}  // namespace
}  // namespace chain_test
