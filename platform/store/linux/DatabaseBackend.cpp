// System stores kept in the embedded database of the user or of the machine.
// Every change is one transaction, so several processes can share a store;
// ids only grow, so an enumeration resumes after a deleted entry and a
// stale context never reaches a newer certificate.
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/core/linux/DataStore.h"
#include "platform/store/linux/Backend.h"

namespace plat::store_impl {
namespace {

using linux_impl::Connection;
using linux_impl::Prepare;
using linux_impl::Statement;
using linux_impl::Transaction;

constexpr char kSchema[] =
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

constexpr DWORD kReadFailed = ERROR_CANTREAD;
constexpr DWORD kWriteFailed = ERROR_CANTWRITE;

void BindBytes(sqlite3_stmt* st, int index, const BYTE* pb, std::size_t cb) {
  if (cb == 0) {
    sqlite3_bind_zeroblob(st, index, 0);
  } else {
    sqlite3_bind_blob(st, index, pb, static_cast<int>(cb), SQLITE_TRANSIENT);
  }
}

Bytes ColumnBytes(sqlite3_stmt* st, int column) {
  const auto* pb = static_cast<const BYTE*>(sqlite3_column_blob(st, column));
  int cb = sqlite3_column_bytes(st, column);
  return pb == nullptr ? Bytes{} : Bytes(pb, pb + cb);
}

// Why a store's database could not be opened: the platform's access-denied
// error when its folder (or the nearest one that exists) is closed to us.
DWORD OpenFailure(linux_impl::DataScope scope) {
  std::string folder = linux_impl::DataFolder(scope);
  while (::access(folder.c_str(), F_OK) != 0 && folder.find('/', 1) != std::string::npos) {
    folder.erase(folder.rfind('/'));
  }
  if (::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_CANTOPEN;
}

class DatabaseBackend final : public StoreBackend {
 public:
  DatabaseBackend(Connection db, std::string store) : db_(std::move(db)), store_(std::move(store)) {}

  DWORD Next(EntryId after, StoredCertificate* entry, bool* found) override {
    Statement st = Prepare(db_.get(),
                           "SELECT id, encoded FROM cert_store_certificates WHERE store = ?1 AND id > ?2 "
                           "ORDER BY id LIMIT 1");
    if (!st) return kReadFailed;
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(st.get(), 2, after);
    int rc = sqlite3_step(st.get());
    *found = rc == SQLITE_ROW;
    if (*found) {
      *entry = StoredCertificate{sqlite3_column_int64(st.get(), 0), ColumnBytes(st.get(), 1)};
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : kReadFailed;
  }

  DWORD Add(const ParsedCertificate& cert, const PropertyMap& properties, DWORD dwAddDisposition,
            StoredCertificate* stored) override {
    Transaction tx(db_.get());
    if (!tx.ok()) return WriteFailure();
    EntryId id = 0;
    PropertyMap existing;
    DWORD err = FindByThumbprint(cert.Sha1(), &id);
    if (err == 0 && id != 0) err = ReadProperties(id, &existing);
    if (err != 0) return err;
    bool insert = false;
    PropertyMap result;
    if (DWORD e = ResolveAdd(dwAddDisposition, id == 0 ? nullptr : &existing, properties, &insert, &result)) return e;
    if (insert) {
      err = InsertCertificate(cert, &id);
    } else {
      err = Exec(id, "DELETE FROM cert_store_properties WHERE certificate = ?1");
    }
    for (auto it = result.begin(); err == 0 && it != result.end(); ++it) err = StoreProperty(id, it->first, it->second);
    if (err != 0) return err;
    if (!tx.Commit()) return kWriteFailed;
    *stored = StoredCertificate{id, cert.Encoded()};
    return 0;
  }

  DWORD Remove(EntryId id) override {
    DWORD err = Exec(id, "DELETE FROM cert_store_certificates WHERE id = ?1");
    return err == 0 ? 0 : WriteFailure();
  }

  DWORD ReadProperty(EntryId id, DWORD dwPropId, Bytes* value) override {
    Statement st =
        Prepare(db_.get(), "SELECT value FROM cert_store_properties WHERE certificate = ?1 AND property = ?2");
    if (!st) return kReadFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    sqlite3_bind_int64(st.get(), 2, dwPropId);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    if (rc != SQLITE_ROW) return kReadFailed;
    *value = ColumnBytes(st.get(), 0);
    return 0;
  }

  DWORD WriteProperty(EntryId id, DWORD dwPropId, const Bytes* value, bool onlyOne) override {
    Transaction tx(db_.get());
    if (!tx.ok()) return WriteFailure();
    bool exists = false;
    if (DWORD err = Exists(id, &exists)) return err;
    if (!exists) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    DWORD err = onlyOne ? Exec(id, "DELETE FROM cert_store_properties WHERE certificate = ?1") : 0;
    if (err == 0) err = value == nullptr ? DeleteProperty(id, dwPropId) : StoreProperty(id, dwPropId, *value);
    if (err != 0) return err;
    return tx.Commit() ? 0 : kWriteFailed;
  }

  DWORD ReadProperties(EntryId id, PropertyMap* properties) override {
    Statement st = Prepare(db_.get(), "SELECT property, value FROM cert_store_properties WHERE certificate = ?1");
    if (!st) return kReadFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    int rc = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      (*properties)[static_cast<DWORD>(sqlite3_column_int64(st.get(), 0))] = ColumnBytes(st.get(), 1);
    }
    return rc == SQLITE_DONE ? 0 : kReadFailed;
  }

 private:
  // A database that opened only for reading refuses changes as the
  // platform's stores do without rights.
  DWORD WriteFailure() const {
    return sqlite3_db_readonly(db_.get(), "main") == 1 ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : kWriteFailed;
  }

  DWORD FindByThumbprint(const Thumbprint& sha1, EntryId* id) {
    Statement st = Prepare(db_.get(),
                           "SELECT id FROM cert_store_certificates WHERE store = ?1 AND thumbprint = ?2 "
                           "ORDER BY id LIMIT 1");
    if (!st) return kReadFailed;
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    BindBytes(st.get(), 2, sha1.data(), sha1.size());
    int rc = sqlite3_step(st.get());
    *id = rc == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : kReadFailed;
  }

  DWORD Exists(EntryId id, bool* exists) {
    Statement st = Prepare(db_.get(), "SELECT 1 FROM cert_store_certificates WHERE id = ?1");
    if (!st) return kReadFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    int rc = sqlite3_step(st.get());
    *exists = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : kReadFailed;
  }

  DWORD InsertCertificate(const ParsedCertificate& cert, EntryId* id) {
    Statement st =
        Prepare(db_.get(), "INSERT INTO cert_store_certificates(store, thumbprint, encoded) VALUES(?1, ?2, ?3)");
    if (!st) return kWriteFailed;
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    BindBytes(st.get(), 2, cert.Sha1().data(), cert.Sha1().size());
    BindBytes(st.get(), 3, cert.Encoded().data(), cert.Encoded().size());
    if (sqlite3_step(st.get()) != SQLITE_DONE) return kWriteFailed;
    *id = sqlite3_last_insert_rowid(db_.get());
    return 0;
  }

  DWORD StoreProperty(EntryId id, DWORD dwPropId, const Bytes& value) {
    Statement st = Prepare(db_.get(),
                           "INSERT OR REPLACE INTO cert_store_properties(certificate, property, value) "
                           "VALUES(?1, ?2, ?3)");
    if (!st) return kWriteFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    sqlite3_bind_int64(st.get(), 2, dwPropId);
    BindBytes(st.get(), 3, value.data(), value.size());
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : kWriteFailed;
  }

  DWORD DeleteProperty(EntryId id, DWORD dwPropId) {
    Statement st = Prepare(db_.get(), "DELETE FROM cert_store_properties WHERE certificate = ?1 AND property = ?2");
    if (!st) return kWriteFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    sqlite3_bind_int64(st.get(), 2, dwPropId);
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : kWriteFailed;
  }

  // Runs a statement whose only parameter is an id.
  DWORD Exec(EntryId id, const char* sql) {
    Statement st = Prepare(db_.get(), sql);
    if (!st) return kWriteFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : kWriteFailed;
  }

  Connection db_;
  std::string store_;
};

}  // namespace

std::unique_ptr<StoreBackend> NewDatabaseBackend(bool machine, const std::u16string& storeName, bool forChanges,
                                                 DWORD* error) {
  linux_impl::DataScope scope = machine ? linux_impl::DataScope::Machine : linux_impl::DataScope::User;
  Connection db = linux_impl::OpenDatabase(scope);
  if (!db || sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = OpenFailure(scope);
    return nullptr;
  }
  if (forChanges && sqlite3_db_readonly(db.get(), "main") == 1) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return std::make_unique<DatabaseBackend>(std::move(db), U16ToUtf8(storeName));
}

}  // namespace plat::store_impl
