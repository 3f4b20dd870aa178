// A certificate request's key generation killed half-way, as the browser
// kills the host when the page goes: the store keeps no container and no
// key of it. Our own store only: Wine's providers keep their keys elsewhere.
#include <sqlite3.h>

#include "tests/crypto/CryptTestSupport.h"
#include "platform/Process.h"
#include "platform/Text.h"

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

}  // namespace
}  // namespace crypto_test
