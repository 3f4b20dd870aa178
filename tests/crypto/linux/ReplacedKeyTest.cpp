// A key that is replaced or deleted leaves none of its private integers in
// the store's files, even while another process (a browser with the module)
// keeps the database open, so that SQLite never gets to fold its journal in
// at the last close. Our own store only.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "tests/crypto/CryptTestSupport.h"
#include "tests/support/FileContents.h"

namespace crypto_test {
namespace {

// A PRIVATEKEYBLOB of an RSA key.
Bytes ExportPrivateBlob(plat::HCRYPTKEY key) {
  plat::DWORD size = 0;
  EXPECT_TRUE(plat::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size)) << std::hex << LastError();
  Bytes blob(size);
  EXPECT_TRUE(plat::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size)) << std::hex << LastError();
  blob.resize(size);
  return blob;
}

// d, p and q of a PRIVATEKEYBLOB (header, RSAPUBKEY, then n, p, q, dp, dq,
// qinv and d, least significant byte first), most significant byte first
// as the store's DER has them.
std::vector<Bytes> PrivateIntegers(const Bytes& blob) {
  std::size_t bytes = Dword(blob.data() + 12) / 8;
  std::size_t at = 20;
  auto integer = [&](std::size_t offset, std::size_t size) {
    Bytes value = Reversed(Bytes(blob.begin() + at + offset, blob.begin() + at + offset + size));
    value.erase(value.begin(), std::find_if(value.begin(), value.end(), [](std::uint8_t b) { return b != 0; }));
    return value;
  };
  return {integer(bytes, bytes / 2), integer(bytes + bytes / 2, bytes / 2), integer(bytes + 5 * (bytes / 2), bytes)};
}

// Whether any of the integers shows in the database or its WAL file.
bool InFiles(const std::string& folder, const std::vector<Bytes>& integers) {
  for (const char* name : {"varnel.db", "varnel.db-wal"}) {
    std::filesystem::path path = HostPath(folder) + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    Bytes file = testing_support::ReadBytes(path);
    for (const Bytes& integer : integers) {
      if (std::search(file.begin(), file.end(), integer.begin(), integer.end()) != file.end()) return true;
    }
  }
  return false;
}

// Another connection to the database, open and idle, as the module keeps one.
class SecondConnection {
 public:
  explicit SecondConnection(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    ok_ = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~SecondConnection() { sqlite3_close(db_); }
  SecondConnection(const SecondConnection&) = delete;
  SecondConnection& operator=(const SecondConnection&) = delete;
  bool ok() const { return ok_; }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

enum class Change { GeneratedOver, ImportedOver, ContainerDeleted };

struct ChangeCase {
  const char* what;
  Change change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class ReplacedKeyTest : public CryptTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ReplacedKeyTest, LeavesNoneOfItsIntegersInTheFiles) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform (Wine) keeps its keys elsewhere";
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  std::vector<Bytes> integers;
  {
    plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
    plat::UniqueCryptKey key = GenKey(prov.get(), AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE);
    integers = PrivateIntegers(ExportPrivateBlob(key.get()));
  }
  SecondConnection other(HostPath(DataFolder()) + "/varnel.db");
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(InFiles(DataFolder(), integers)) << "the search finds the key it looks for";

  switch (GetParam().change) {
    case Change::GeneratedOver: {
      plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W);
      GenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16);
      break;
    }
    case Change::ImportedOver: {
      std::u16string source = NewContainer(MS_ENHANCED_PROV_W);
      plat::UniqueCryptProv from = Open(source, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
      Bytes blob = ExportPrivateBlob(GenKey(from.get(), AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE).get());
      plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W);
      plat::UniqueCryptKey imported;
      EXPECT_TRUE(plat::CryptImportKey(prov.get(), blob.data(), static_cast<plat::DWORD>(blob.size()), 0, 0,
                                       imported.put()))
          << std::hex << LastError();
      break;
    }
    case Change::ContainerDeleted: {
      plat::HCRYPTPROV h = 0;
      EXPECT_TRUE(plat::CryptAcquireContextW(&h, name.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET))
          << std::hex << LastError();
      break;
    }
  }
  EXPECT_FALSE(InFiles(DataFolder(), integers));
}

INSTANTIATE_TEST_SUITE_P(Changes, ReplacedKeyTest,
                         ::testing::Values(ChangeCase{"GeneratedOver", Change::GeneratedOver},
                                           ChangeCase{"ImportedOver", Change::ImportedOver},
                                           ChangeCase{"ContainerDeleted", Change::ContainerDeleted}),
                         [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.what); });


// The WAL header's checkpoint sequence number, which goes up by one each
// time the journal is emptied and begun again; -1 without a header.
long CheckpointCount(const std::string& folder) {
  Bytes wal = testing_support::ReadBytes(HostPath(folder) + "/varnel.db-wal");
  if (wal.size() < 16) return -1;
  return static_cast<long>(Dword(Reversed(Bytes(wal.begin() + 12, wal.begin() + 16)).data()));
}

class ImportOrderTest : public CryptTest {
 protected:
  // A write to the store, so that the journal has a header to read.
  void TouchStore() { Open(NewContainer(MS_ENHANCED_PROV_W), MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET); }
  std::vector<Bytes> MakeKey(const std::u16string& container, Bytes* blob) {
    plat::UniqueCryptProv prov = Open(container, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
    *blob = ExportPrivateBlob(GenKey(prov.get(), AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE).get());
    return PrivateIntegers(*blob);
  }
};

// The envelope import's order: the customer's container open, a throw-away
// container made, given a key, released and deleted, then the customer's
// temporary key replaced and the context released. Neither key is left in
// the files, and the journal is emptied once, when the last context goes.
TEST_F(ImportOrderTest, EmptiesTheJournalOnceForBothKeys) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform (Wine) keeps its keys elsewhere";
  std::u16string customer = NewContainer(MS_ENHANCED_PROV_W);
  Bytes blob;
  std::vector<Bytes> temporary = MakeKey(customer, &blob);
  // The key that arrives in the envelope, made where the store never sees it.
  Bytes incoming;
  {
    plat::UniqueCryptProv ephemeral = Open(u"", MS_ENHANCED_PROV_W, CRYPT_VERIFYCONTEXT);
    incoming = ExportPrivateBlob(GenKey(ephemeral.get(), AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE).get());
  }
  TouchStore();
  long before = CheckpointCount(DataFolder());
  ASSERT_GE(before, 0);
  std::vector<Bytes> throwAway;
  {
    plat::UniqueCryptProv prov = Open(customer, MS_ENHANCED_PROV_W);
    std::u16string scratch = NewContainer(MS_ENHANCED_PROV_W);
    throwAway = MakeKey(scratch, &blob);
    plat::HCRYPTPROV gone = 0;
    ASSERT_TRUE(plat::CryptAcquireContextW(&gone, scratch.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET))
        << std::hex << LastError();
    plat::UniqueCryptKey imported;
    ASSERT_TRUE(plat::CryptImportKey(prov.get(), incoming.data(), static_cast<plat::DWORD>(incoming.size()), 0, 0,
                                     imported.put()))
        << std::hex << LastError();
  }
  EXPECT_FALSE(InFiles(DataFolder(), temporary)) << "the replaced key";
  EXPECT_FALSE(InFiles(DataFolder(), throwAway)) << "the throw-away key";
  TouchStore();
  EXPECT_EQ(CheckpointCount(DataFolder()) - before, 1);
}

}  // namespace
}  // namespace crypto_test
