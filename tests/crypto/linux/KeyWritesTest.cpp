// What a new container's key generation writes to the store file: the key
// goes in with the container's finish, one transaction, in the PKCS#8 form
// that OpenSSL itself writes; a deleted container's key leaves no copy in
// the journal. Our own store only.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/Text.h"
#include "tests/crypto/CryptTestSupport.h"

namespace crypto_test {
namespace {

struct KeyCase {
  const char* name;
  const char16_t* provider;
  plat::ALG_ID alg;
  plat::DWORD flags;
};

// The container's rows in the store file: its keys' PKCS#8 forms, and
// whether it is still unfinished.
struct Rows {
  std::vector<Bytes> keys;
  int unfinished = -1;
};

Rows ReadRows(const std::string& database, const std::string& container) {
  Rows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT private_key FROM crypt_key WHERE container = ?1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, container.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* pb = static_cast<const plat::BYTE*>(sqlite3_column_blob(st, 0));
        rows.keys.emplace_back(pb, pb + sqlite3_column_bytes(st, 0));
      }
    }
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM crypt_unfinished WHERE name = ?1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, container.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      rows.unfinished = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

// OpenSSL's own PKCS#8 form of the key that the DER holds.
Bytes OpensslForm(const Bytes& der) {
  const unsigned char* p = der.data();
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  EVP_PKEY* key = info != nullptr ? EVP_PKCS82PKEY(info) : nullptr;
  PKCS8_PRIV_KEY_INFO* again = key != nullptr ? EVP_PKEY2PKCS8(key) : nullptr;
  unsigned char* out = nullptr;
  int len = again != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(again, &out) : 0;
  Bytes form = len > 0 ? Bytes(out, out + len) : Bytes{};
  OPENSSL_free(out);
  PKCS8_PRIV_KEY_INFO_free(again);
  EVP_PKEY_free(key);
  PKCS8_PRIV_KEY_INFO_free(info);
  return form;
}

class KeyWrites : public CryptTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyWrites, KeyGoesInWithTheFinishInOpensslsForm) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform (Wine) keeps its keys elsewhere";
  const KeyCase& c = GetParam();
  std::u16string name = NewContainer(c.provider);
  const std::string database = HostPath(DataFolder()) + "/varnel.db";
  plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
  ASSERT_TRUE(prov);
  plat::UniqueCryptKey key = GenKey(prov.get(), c.alg, c.flags);
  ASSERT_TRUE(key);
  Rows before = ReadRows(database, plat::U16ToUtf8(name));
  EXPECT_TRUE(before.keys.empty()) << "no key before the container is finished";
  EXPECT_EQ(before.unfinished, 1);

  key.reset();
  prov.reset();  // finishes the container
  Rows after = ReadRows(database, plat::U16ToUtf8(name));
  EXPECT_EQ(after.unfinished, 0);
  ASSERT_EQ(after.keys.size(), 1u);
  EXPECT_EQ(after.keys[0], OpensslForm(after.keys[0]));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWrites,
                         ::testing::Values(KeyCase{"Sm2", VARNEL_SM2_PROV_W, CALG_SM2_KEYX, 256u << 16},
                                           KeyCase{"Rsa", MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, 1024u << 16}),
                         [](const auto& test) { return std::string(test.param.name); });

// A deleted container's key is wiped from the journal too; one whose key
// never reached the file leaves the journal alone.
struct DeletionCase {
  const char* name;
  bool keyWritten;
  bool journalEmptied;
};

class DeletedContainer : public CryptTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DeletedContainer, JournalIsEmptiedOnlyOfAKey) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform (Wine) keeps its keys elsewhere";
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  {
    plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
    ASSERT_TRUE(prov);
    plat::UniqueCryptKey key = GenKey(prov.get(), AT_SIGNATURE, 512u << 16);
    ASSERT_TRUE(key);
    if (!GetParam().keyWritten) {
      plat::HCRYPTPROV gone = 0;
      ASSERT_TRUE(plat::CryptAcquireContextW(&gone, name.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    }
  }
  if (GetParam().keyWritten) {
    plat::HCRYPTPROV gone = 0;
    ASSERT_TRUE(plat::CryptAcquireContextW(&gone, name.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  }
  std::error_code error;
  std::uintmax_t journal = std::filesystem::file_size(HostPath(DataFolder()) + "/varnel.db-wal", error);
  ASSERT_FALSE(error);
  EXPECT_EQ(journal == 0, GetParam().journalEmptied) << journal << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Containers, DeletedContainer,
                         ::testing::Values(DeletionCase{"KeyInTheFile", true, true},
                                           DeletionCase{"KeyNeverWritten", false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace crypto_test
