// A certificate request's key generation killed half-way, as the browser
// kills the host when the page goes: the store keeps no container and no
// key of it. Our own store only: Wine's providers keep their keys elsewhere.
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/crypto/CryptTestSupport.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/support/HostSession.h"

namespace crypto_test {
namespace {

std::string Utf8(const std::u16string& s) { return plat::U16ToUtf8(s); }

// Rows of the store file that belong to a container: its own and its keys'.
int StoredRows(const std::string& database, const std::string& container) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT count(*) FROM crypt_container WHERE name = ?1)"
                           " + (SELECT count(*) FROM crypt_key WHERE container = ?1)",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, container.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      rows = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

// The names of every container row in the store file, finished or not.
std::vector<std::string> ContainerRows(const std::string& database) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM crypt_container", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return names;
}

// Waits (a while at most) until a child of this process has died and waits
// to be reaped: the state after the pid, in /proc/<pid>/stat, is Z and the
// parent's pid, two fields on, is ours.
bool AChildIsAZombie() {
  const std::string self = std::to_string(::getpid());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "stat");
      std::string stat;
      std::getline(in, stat);
      std::size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream fields(stat.substr(end + 1));
      std::string state;
      std::string parent;
      fields >> state >> parent;
      if (state == "Z" && parent == self) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Single (one key) or double (the exchange key made, the signing key in
// the making).
class KilledGenerationTest : public CryptTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledGenerationTest, LeavesNoContainerAndNoKey) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
    plat::ChildProcess child;
    ASSERT_TRUE(child.Start(HelperProgram(), {"request", Utf8(MS_ENHANCED_PROV_W), Utf8(name), GetParam(), "4096"}));
    child.CloseInput();
    std::string out;
    for (char c; out.find("generating\n") == std::string::npos && child.ReadExactly(&c, 1) == 1;) out.push_back(c);
    ASSERT_NE(out.find("generating"), std::string::npos) << out;
    child.Kill();
    char buf[256];
    for (std::size_t n; (n = child.ReadExactly(buf, sizeof buf)) != 0;) out.append(buf, n);
    EXPECT_NE(child.Wait(), 0) << out;
    if (out.find("generated") != std::string::npos) continue;  // the kill came too late: again

    // The next process to open the store finds nothing of it in the file.
    ProgramOutput next = RunHelper({"gen", Utf8(MS_ENHANCED_PROV_W), Utf8(NewContainer(MS_ENHANCED_PROV_W)),
                                    std::to_string(AT_SIGNATURE), "512"});
    ASSERT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(StoredRows(HostPath(DataFolder()) + "/varnel.db", Utf8(name)), 0);
    plat::HCRYPTPROV h = 0;
    EXPECT_FALSE(plat::CryptAcquireContextW(&h, name.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0));
    EXPECT_EQ(LastCode(), NTE_BAD_KEYSET);
    return;
  }
  FAIL() << "every key generation ended before the kill";
}

INSTANTIATE_TEST_SUITE_P(Requests, KilledGenerationTest, ::testing::Values("single", "double"));

// The real host killed during double requests, at moments spread over the
// request (counted from when its container first shows in the file; the
// 4096-bit signing key takes far longer than the exchange key), and looked
// at both before the killed host is reaped and after.
class KilledHostTest : public CryptTest {
 protected:
  // Every container this process can open has both keys of a double request.
  void ExpectUsableContainersWhole(const char* when) {
    SCOPED_TRACE(when);
    for (const std::string& name : ContainerRows(database_)) {
      std::u16string container = plat::Utf8ToU16(name);
      plat::UniqueCryptProv prov;
      if (!plat::CryptAcquireContextW(prov.put(), container.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0)) {
        EXPECT_EQ(LastCode(), NTE_BAD_KEYSET) << name;
        continue;
      }
      Track(MS_ENHANCED_PROV_W, container);
      for (plat::DWORD spec : {AT_KEYEXCHANGE, AT_SIGNATURE}) {
        plat::UniqueCryptKey key;
        EXPECT_TRUE(plat::CryptGetUserKey(prov.get(), spec, key.put())) << name << " lacks key " << spec;
      }
    }
  }
  std::string database_;
};

TEST_F(KilledHostTest, EveryContainerThatOpensHasBothKeys) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform (Wine) keeps its keys elsewhere";
  database_ = HostPath(DataFolder()) + "/varnel.db";
  for (int delayMs : {0, 2, 10, 30, 60, 100, 200, 400}) {
    SCOPED_TRACE("killed " + std::to_string(delayMs) + " ms after its container showed");
    std::size_t before = ContainerRows(database_).size();
    testing_support::HostSession host;
    ASSERT_TRUE(host.started());
    host.Call(R"({"function":"ZUVO_SetCSPInfo","params":[4096,"Microsoft Enhanced Cryptographic Provider v1.0"]})");
    host.Call(R"({"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]})");
    ASSERT_TRUE(host.SendRequest(R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=Killed",2,0]})"));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ContainerRows(database_).size() == before && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    host.Kill();
    host.Drain();  // its output closes as it goes
    ASSERT_TRUE(AChildIsAZombie()) << "the killed host is not waiting to be reaped";
    ExpectUsableContainersWhole("not yet reaped");
    EXPECT_NE(host.Wait(), 0);
    ExpectUsableContainersWhole("reaped");
  }
  // What the killed hosts left is gone from the file once others have looked.
  for (const std::string& name : ContainerRows(database_)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StoredRows(database_, name), 3) << "a container row without both of its keys";
  }
}

}  // namespace
}  // namespace crypto_test
