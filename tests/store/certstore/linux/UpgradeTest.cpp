// A store database as the release before the searched columns writes it:
// opened, it gains them, filled for the rows it has; the older release
// still reads and adds to it, and what it adds is found as well.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

// The older release's tables and statements, as it runs them.
constexpr char kOlderSchema[] =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS cert_store_certificates("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  store TEXT NOT NULL,"
    "  thumbprint BLOB NOT NULL,"
    "  encoded BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS cert_store_certificates_by_store ON cert_store_certificates(store, id);"
    "CREATE INDEX IF NOT EXISTS cert_store_certificates_by_thumbprint"
    "  ON cert_store_certificates(store, thumbprint, id);"
    "CREATE TABLE IF NOT EXISTS cert_store_properties("
    "  certificate INTEGER NOT NULL REFERENCES cert_store_certificates(id) ON DELETE CASCADE,"
    "  property INTEGER NOT NULL,"
    "  value BLOB NOT NULL,"
    "  PRIMARY KEY(certificate, property)) WITHOUT ROWID;";
// Names the three columns it fills, so it still runs after the table has gained others, and leaves
// those to their defaults.
constexpr char kOlderInsert[] = "INSERT INTO cert_store_certificates(store, thumbprint, encoded) VALUES('MY', ?1, ?2)";
// One step of a walk by key: the first row past the id in ?1, so the caller needs no cursor held
// open between rows.
constexpr char kOlderNext[] =
    "SELECT id, encoded FROM cert_store_certificates WHERE store = 'MY' AND id > ?1 ORDER BY id LIMIT 1";

// Lets unique_ptr close the connection. Statements must be finalized before that, or sqlite3_close
// refuses with SQLITE_BUSY.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

Database OpenFile(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned before rc is looked at: SQLite usually hands out a handle even when opening fails, and
  // that one has to be closed too.
  Database db(raw);
  EXPECT_EQ(rc, SQLITE_OK);
  return db;
}

// A failed ASSERT returns from this helper only; the calling test goes on.
void OlderAdd(sqlite3* db, const TestCert& cert) {
  Bytes sha1 = FromHex(cert.Fact("sha1"));
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, kOlderInsert, -1, &st, nullptr), SQLITE_OK);
  // SQLITE_TRANSIENT makes SQLite copy the bytes while binding, so the statement does not depend
  // on how long the vectors live.
  sqlite3_bind_blob(st, 1, sha1.data(), static_cast<int>(sha1.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(st, 2, cert.der.data(), static_cast<int>(cert.der.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
}

// The first column of the first row, or -1 when the statement does not compile or gives no row. A
// missing table or column is therefore told apart from a count of 0.
int Count(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int count = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    count = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  return count;
}

// Counts the MY rows as the older release reads them, one query per row. With ids 1 and 2 it binds
// 0, 1 and 2; the third query finds nothing and the result is 2.
int OlderWalk(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kOlderNext, -1, &st, nullptr) != SQLITE_OK) return -1;
  int rows = 0;
  for (sqlite3_int64 after = 0;; ++rows) {
    // Needed before each new binding: SQLite refuses to bind to a statement that has been stepped
    // and not reset.
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, after);
    if (sqlite3_step(st) != SQLITE_ROW) break;
    after = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return rows;
}

std::vector<std::string> FoundBySubject(const char* name) {
  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  EXPECT_TRUE(store);
  plat::UniqueCertContext wanted = CreateContext(Cert(name));
  std::vector<std::string> found;
  const plat::CERT_CONTEXT* c = nullptr;
  // Each call takes the previous context back and continues after it, so c is not freed here. The
  // loop ends with c null, leaving nothing to release.
  while ((c = plat::CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                               &wanted->pCertInfo->Subject, c)) != nullptr) {
    found.push_back(Thumbprint(c));
  }
  return found;
}

using OlderDatabase = StoreTest;

TEST_F(OlderDatabase, GainsTheSearchedColumnsAndStaysTheOlderReleasesToo) {
  // A folder of its own: the fixture's has a database of this release already.
  const std::string folder = std::string(std::getenv("VARNEL_DATA_DIR")) + "/older";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // Has to come before FoundBySubject, whose store is to open the database in this folder and not
  // the fixture's.
  testing_support::SetEnvironment("VARNEL_DATA_DIR", folder);
  const std::string path = folder + "/varnel.db";
  {
    // The block closes the older connection before the store opens the same file.
    Database older = OpenFile(path);
    ASSERT_EQ(sqlite3_exec(older.get(), kOlderSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    OlderAdd(older.get(), Cert("user"));
    OlderAdd(older.get(), Cert("second"));
  }
  // This first opening through the platform layer is what upgrades the file; the counts below look
  // at its result over a plain SQLite connection.
  EXPECT_EQ(FoundBySubject("user"), std::vector<std::string>{Cert("user").Fact("sha1")});

  Database file = OpenFile(path);
  EXPECT_EQ(Count(file.get(), "SELECT max(version) FROM cert_store_schema"), 2);
  EXPECT_EQ(Count(file.get(), "SELECT count(*) FROM cert_store_certificates WHERE subject IS NULL"), 0)
      << "the rows it had are filled";
  EXPECT_EQ(Count(file.get(), "SELECT count(*) FROM cert_store_certificates WHERE issuer_serial IS NULL"), 0);
  EXPECT_EQ(OlderWalk(file.get()), 2) << "the older release reads it";
  OlderAdd(file.get(), Cert("ca"));
  file.reset();
  EXPECT_EQ(FoundBySubject("ca"), std::vector<std::string>{Cert("ca").Fact("sha1")})
      << "what the older release adds has no searched columns, and is found";
}

}  // namespace
}  // namespace store_test
