// System stores kept in the embedded database of the user or of the machine.
// Every change is one transaction, so several processes can share a store;
// ids only grow, so an enumeration resumes after a deleted entry and a
// stale context never reaches a newer certificate. An id's certificate never
// changes, so the process keeps each one parsed for as long as it is stored;
// the list of a store's ids and the entries' properties are kept while the
// database's version says that no connection changed it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/core/linux/DataStore.h"
#include "platform/store/linux/Backend.h"

namespace plat::store_impl {
namespace {

using linux_impl::SharedDatabase;
using linux_impl::Statement;
using linux_impl::StatementCache;
using linux_impl::Transaction;

// AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new one. The index on store and
// id serves the ordered walk in Next, the one on thumbprint the look-up in Add. Neither is unique,
// because CERT_STORE_ADD_ALWAYS may store the same certificate twice. SQLite carries out the
// cascade to the properties only on connections with foreign keys enabled.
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

// The columns that searches select on, filled for every row and indexed,
// came with version 2; a database without them (an older release's, or one
// that opened for reading only before its upgrade) is searched row by row.
// An older release reads a newer database as its own and leaves the columns
// of what it adds empty: searches take such rows as candidates.
constexpr int kIndexedVersion = 2;
constexpr char kIndexedColumns[] =
    "CREATE TABLE IF NOT EXISTS cert_store_schema(version INTEGER NOT NULL);"
    "ALTER TABLE cert_store_certificates ADD COLUMN subject BLOB;"
    "ALTER TABLE cert_store_certificates ADD COLUMN issuer_serial BLOB;"
    "CREATE INDEX IF NOT EXISTS cert_store_certificates_by_subject ON cert_store_certificates(store, subject, id);"
    "CREATE INDEX IF NOT EXISTS cert_store_certificates_by_issuer_serial"
    "  ON cert_store_certificates(store, issuer_serial, id);";

constexpr DWORD kReadFailed = ERROR_CANTREAD;
constexpr DWORD kWriteFailed = ERROR_CANTWRITE;

// An empty vector may have a null data pointer, which sqlite3_bind_blob would store as NULL and
// the NOT NULL columns would refuse. The zero-length zeroblob stores an empty value instead.
void BindBytes(sqlite3_stmt* st, int index, const BYTE* pb, std::size_t cb) {
  if (cb == 0) {
    sqlite3_bind_zeroblob(st, index, 0);
  } else {
    sqlite3_bind_blob(st, index, pb, static_cast<int>(cb), SQLITE_TRANSIENT);
  }
}

// SQLite returns a null pointer for an empty blob, so null is read as no bytes. The copy is needed
// because the column memory lasts only until the statement steps again or is finalized.
Bytes ColumnBytes(sqlite3_stmt* st, int column) {
  const auto* pb = static_cast<const BYTE*>(sqlite3_column_blob(st, column));
  int cb = sqlite3_column_bytes(st, column);
  return pb == nullptr ? Bytes{} : Bytes(pb, pb + cb);
}

// Why a store's database could not be opened: the platform's access-denied
// error when its folder (or the nearest one that exists) is closed to us.
DWORD OpenFailure(linux_impl::DataScope scope) {
  std::string folder = linux_impl::DataFolder(scope);
  // Climbs to the nearest existing folder: with only /home/u present, /home/u/x/y is cut to
  // /home/u/x and then to /home/u. The search from position 1 stops the climb at a top-level
  // folder, so the path never becomes empty.
  while (::access(folder.c_str(), F_OK) != 0 && folder.find('/', 1) != std::string::npos) {
    folder.erase(folder.rfind('/'));
  }
  // errno is meaningful only after access has failed, so the order of the two conditions matters.
  if (::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_CANTOPEN;
}

// The issuer's DER followed by the serial number's key: the name ends
// where its own length says, so the two never run together.
Bytes IssuerSerial(ParsedCertificate& cert) {
  const CERT_INFO& info = *cert.Info();
  Bytes value(info.Issuer.pbData, info.Issuer.pbData + info.Issuer.cbData);
  Bytes serial = SerialKey(info.SerialNumber);
  value.insert(value.end(), serial.begin(), serial.end());
  return value;
}

int SchemaVersion(sqlite3* db) {
  Statement st = linux_impl::Prepare(db, "SELECT max(version) FROM cert_store_schema");
  return st && sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_type(st.get(), 0) != SQLITE_NULL
             ? sqlite3_column_int(st.get(), 0)
             : 1;
}

// Brings a writable database to the indexed version, filling the new
// columns of the rows it has; whether it has them now.
bool Upgrade(sqlite3* db) {
  if (SchemaVersion(db) >= kIndexedVersion) return true;
  if (sqlite3_db_readonly(db, "main") == 1) return false;
  Transaction tx(db);
  if (!tx.ok()) return false;
  if (SchemaVersion(db) >= kIndexedVersion) return true;  // another process was first
  if (sqlite3_exec(db, kIndexedColumns, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  Statement rows = linux_impl::Prepare(db, "SELECT id, encoded FROM cert_store_certificates");
  Statement fill = linux_impl::Prepare(db, "UPDATE cert_store_certificates SET subject = ?2, issuer_serial = ?3 WHERE id = ?1");
  if (!rows || !fill) return false;
  int rc = 0;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    const auto* pb = static_cast<const BYTE*>(sqlite3_column_blob(rows.get(), 1));
    std::unique_ptr<ParsedCertificate> cert;
    if (ParseStoredCertificate(pb, static_cast<DWORD>(sqlite3_column_bytes(rows.get(), 1)), &cert) != 0) continue;
    const CERT_INFO& info = *cert->Info();
    Bytes issuerSerial = IssuerSerial(*cert);
    sqlite3_bind_int64(fill.get(), 1, sqlite3_column_int64(rows.get(), 0));
    BindBytes(fill.get(), 2, info.Subject.pbData, info.Subject.cbData);
    BindBytes(fill.get(), 3, issuerSerial.data(), issuerSerial.size());
    if (sqlite3_step(fill.get()) != SQLITE_DONE) return false;
    sqlite3_reset(fill.get());
  }
  if (rc != SQLITE_DONE) return false;
  rows.reset();
  fill.reset();
  Statement version = linux_impl::Prepare(db, "INSERT INTO cert_store_schema(version) VALUES(?1)");
  if (!version || sqlite3_bind_int(version.get(), 1, kIndexedVersion) != SQLITE_OK ||
      sqlite3_step(version.get()) != SQLITE_DONE) {
    return false;
  }
  version.reset();
  return tx.Commit();
}

// What the process knows of one store, shared by its handles.
struct StoreView {
  bool listed = false;
  SharedDatabase::Version listVersion;
  std::vector<EntryId> ids;  // in the store's order
  std::map<EntryId, std::shared_ptr<ParsedCertificate>> certificates;
  SharedDatabase::Version propertiesVersion;
  std::map<EntryId, PropertyMap> properties;
};

// The stores of one shared database connection.
class StoreDatabase {
 public:
  StoreDatabase(std::shared_ptr<SharedDatabase> database, bool indexed)
      : database_(std::move(database)), indexed_(indexed) {}
  SharedDatabase& Database() const { return *database_; }
  bool Indexed() const { return indexed_; }
  // Handles are opened on several threads at once; a view, once made, stays
  // where it is and is read under the database's lock.
  StoreView& View(const std::string& store) {
    std::lock_guard lock(viewsMutex_);
    return views_[store];
  }

 private:
  std::shared_ptr<SharedDatabase> database_;
  const bool indexed_;
  std::mutex viewsMutex_;
  std::map<std::string, StoreView> views_;
};

class DatabaseBackend final : public StoreBackend {
 public:
  DatabaseBackend(std::shared_ptr<StoreDatabase> stores, std::string store)
      : stores_(std::move(stores)), db_(stores_->Database()), store_(std::move(store)), view_(stores_->View(store_)) {}

  DWORD Next(EntryId after, StoredCertificate* entry, bool* found) override {
    auto lock = db_.Lock();
    *found = false;
    if (DWORD err = List()) return err;
    for (auto it = std::upper_bound(view_.ids.begin(), view_.ids.end(), after); it != view_.ids.end(); ++it) {
      std::shared_ptr<ParsedCertificate>& cert = view_.certificates[*it];
      if (!cert) {
        if (DWORD err = Load(*it, &cert)) return err;
        if (!cert) {  // gone since, or no longer parses: passed over
          view_.certificates.erase(*it);
          continue;
        }
      }
      *entry = StoredCertificate{*it, cert};
      *found = true;
      return 0;
    }
    return 0;
  }

  DWORD Find(const FindKey& key, EntryId after, StoredCertificate* entry, bool* found) override {
    if (key.type != CERT_FIND_SHA1_HASH && !stores_->Indexed()) return StoreBackend::Find(key, after, entry, found);
    auto lock = db_.Lock();
    *found = false;
    for (;;) {
      EntryId id = 0;
      if (DWORD err = NextCandidate(key, after, &id); err != 0 || id == 0) return err;
      after = id;
      std::shared_ptr<ParsedCertificate>& cert = view_.certificates[id];
      if (!cert) {
        if (DWORD err = Load(id, &cert)) return err;
        if (!cert) {
          view_.certificates.erase(id);
          continue;
        }
      }
      if (Matches(key, *cert)) {
        *entry = StoredCertificate{id, cert};
        *found = true;
        return 0;
      }
    }
  }

  DWORD Add(const std::shared_ptr<ParsedCertificate>& cert, const PropertyMap& properties, DWORD dwAddDisposition,
            StoredCertificate* stored) override {
    auto lock = db_.Lock();
    Transaction tx(db_.get());
    if (!tx.ok()) return WriteFailure();
    EntryId id = 0;
    PropertyMap existing;
    DWORD err = FindByThumbprint(cert->Sha1(), &id);
    if (err == 0 && id != 0) err = QueryProperties(id, &existing);
    if (err != 0) return err;
    bool insert = false;
    PropertyMap result;
    if (DWORD e = ResolveAdd(dwAddDisposition, id == 0 ? nullptr : &existing, properties, &insert, &result)) return e;
    if (insert) {
      err = InsertCertificate(*cert, &id);
    } else {
      err = Exec(id, "DELETE FROM cert_store_properties WHERE certificate = ?1");
    }
    for (auto it = result.begin(); err == 0 && it != result.end(); ++it) err = StoreProperty(id, it->first, it->second);
    if (err != 0) return err;
    if (!tx.Commit()) return kWriteFailed;
    view_.certificates.emplace(id, cert);
    *stored = StoredCertificate{id, cert};
    return 0;
  }

  DWORD Remove(EntryId id) override {
    auto lock = db_.Lock();
    DWORD err = Exec(id, "DELETE FROM cert_store_certificates WHERE id = ?1");
    return err == 0 ? 0 : WriteFailure();
  }

  DWORD ReadProperty(EntryId id, DWORD dwPropId, Bytes* value) override {
    auto lock = db_.Lock();
    const PropertyMap* properties = nullptr;
    if (DWORD err = CachedProperties(id, &properties)) return err;
    auto it = properties->find(dwPropId);
    if (it == properties->end()) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    *value = it->second;
    return 0;
  }

  DWORD WriteProperty(EntryId id, DWORD dwPropId, const Bytes* value, bool onlyOne) override {
    auto lock = db_.Lock();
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
    auto lock = db_.Lock();
    const PropertyMap* cached = nullptr;
    if (DWORD err = CachedProperties(id, &cached)) return err;
    for (const auto& [property, value] : *cached) (*properties)[property] = value;
    return 0;
  }

 private:
  StatementCache::Use Get(const char* sql) { return db_.statements().Get(sql); }

  // The store's ids, listed again when the database changed.
  DWORD List() {
    SharedDatabase::Version now;
    if (!db_.ReadVersion(&now)) return kReadFailed;
    if (view_.listed && now == view_.listVersion) return 0;
    StatementCache::Use st = Get("SELECT id FROM cert_store_certificates WHERE store = ?1 ORDER BY id");
    if (!st) return kReadFailed;
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    std::vector<EntryId> ids;
    int rc = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st.get(), 0));
    if (rc != SQLITE_DONE) return kReadFailed;
    std::erase_if(view_.certificates,
                  [&](const auto& cached) { return !std::binary_search(ids.begin(), ids.end(), cached.first); });
    view_.ids = std::move(ids);
    view_.listVersion = now;
    view_.listed = true;
    return 0;
  }

  // The first id after `after` that may match (0: none): the rows whose
  // searched column holds the key, and those an older release left empty.
  DWORD NextCandidate(const FindKey& key, EntryId after, EntryId* id) {
    StatementCache::Use st = Get(
        key.type == CERT_FIND_SHA1_HASH
            ? "SELECT min(id) FROM cert_store_certificates WHERE store = ?1 AND thumbprint = ?2 AND id > ?3"
        : key.type == CERT_FIND_SUBJECT_NAME
            ? "SELECT min(id) FROM (SELECT id FROM cert_store_certificates WHERE store = ?1 AND subject = ?2 AND id > ?3"
              " UNION ALL SELECT id FROM cert_store_certificates WHERE store = ?1 AND subject IS NULL AND id > ?3)"
            : "SELECT min(id) FROM (SELECT id FROM cert_store_certificates WHERE store = ?1 AND issuer_serial = ?2"
              " AND id > ?3 UNION ALL SELECT id FROM cert_store_certificates WHERE store = ?1 AND issuer_serial IS NULL"
              " AND id > ?3)");
    if (!st) return kReadFailed;
    Bytes value = key.name;
    if (key.type == CERT_FIND_SHA1_HASH) value.assign(key.sha1.begin(), key.sha1.end());
    if (key.type == CERT_FIND_SUBJECT_CERT) value.insert(value.end(), key.serial.begin(), key.serial.end());
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    BindBytes(st.get(), 2, value.data(), value.size());
    sqlite3_bind_int64(st.get(), 3, after);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return kReadFailed;
    *id = sqlite3_column_type(st.get(), 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(st.get(), 0);
    return 0;
  }

  // The entry's certificate, parsed; *cert stays empty when the entry is
  // gone or does not parse.
  DWORD Load(EntryId id, std::shared_ptr<ParsedCertificate>* cert) {
    StatementCache::Use st = Get("SELECT encoded FROM cert_store_certificates WHERE id = ?1");
    if (!st) return kReadFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return kReadFailed;
    const auto* pb = static_cast<const BYTE*>(sqlite3_column_blob(st.get(), 0));
    auto cb = static_cast<DWORD>(sqlite3_column_bytes(st.get(), 0));
    std::unique_ptr<ParsedCertificate> parsed;
    if (ParseStoredCertificate(pb, cb, &parsed) == 0) *cert = std::move(parsed);
    return 0;
  }

  // The entry's properties as the database holds them now (none when it is gone).
  DWORD CachedProperties(EntryId id, const PropertyMap** properties) {
    SharedDatabase::Version now;
    if (!db_.ReadVersion(&now)) return kReadFailed;
    if (now != view_.propertiesVersion) {
      view_.properties.clear();
      view_.propertiesVersion = now;
    }
    auto it = view_.properties.find(id);
    if (it == view_.properties.end()) {
      PropertyMap read;
      if (DWORD err = QueryProperties(id, &read)) return err;
      it = view_.properties.emplace(id, std::move(read)).first;
    }
    *properties = &it->second;
    return 0;
  }

  DWORD QueryProperties(EntryId id, PropertyMap* properties) {
    StatementCache::Use st = Get("SELECT property, value FROM cert_store_properties WHERE certificate = ?1");
    if (!st) return kReadFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    int rc = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      (*properties)[static_cast<DWORD>(sqlite3_column_int64(st.get(), 0))] = ColumnBytes(st.get(), 1);
    }
    return rc == SQLITE_DONE ? 0 : kReadFailed;
  }

  // A database that opened only for reading refuses changes as the
  // platform's stores do without rights.
  DWORD WriteFailure() const {
    return sqlite3_db_readonly(db_.get(), "main") == 1 ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : kWriteFailed;
  }

  DWORD FindByThumbprint(const Thumbprint& sha1, EntryId* id) {
    StatementCache::Use st = Get("SELECT id FROM cert_store_certificates WHERE store = ?1 AND thumbprint = ?2 "
                                 "ORDER BY id LIMIT 1");
    if (!st) return kReadFailed;
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    BindBytes(st.get(), 2, sha1.data(), sha1.size());
    int rc = sqlite3_step(st.get());
    *id = rc == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : kReadFailed;
  }

  DWORD Exists(EntryId id, bool* exists) {
    StatementCache::Use st = Get("SELECT 1 FROM cert_store_certificates WHERE id = ?1");
    if (!st) return kReadFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    int rc = sqlite3_step(st.get());
    *exists = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : kReadFailed;
  }

  DWORD InsertCertificate(ParsedCertificate& cert, EntryId* id) {
    StatementCache::Use st =
        Get(stores_->Indexed() ? "INSERT INTO cert_store_certificates(store, thumbprint, encoded, subject, issuer_serial)"
                                 " VALUES(?1, ?2, ?3, ?4, ?5)"
                               : "INSERT INTO cert_store_certificates(store, thumbprint, encoded) VALUES(?1, ?2, ?3)");
    if (!st) return kWriteFailed;
    sqlite3_bind_text(st.get(), 1, store_.c_str(), -1, SQLITE_STATIC);
    BindBytes(st.get(), 2, cert.Sha1().data(), cert.Sha1().size());
    BindBytes(st.get(), 3, cert.Encoded().data(), cert.Encoded().size());
    Bytes issuerSerial = IssuerSerial(cert);
    if (stores_->Indexed()) {
      BindBytes(st.get(), 4, cert.Info()->Subject.pbData, cert.Info()->Subject.cbData);
      BindBytes(st.get(), 5, issuerSerial.data(), issuerSerial.size());
    }
    if (sqlite3_step(st.get()) != SQLITE_DONE) return kWriteFailed;
    *id = sqlite3_last_insert_rowid(db_.get());
    return 0;
  }

  DWORD StoreProperty(EntryId id, DWORD dwPropId, const Bytes& value) {
    StatementCache::Use st = Get("INSERT OR REPLACE INTO cert_store_properties(certificate, property, value) "
                                 "VALUES(?1, ?2, ?3)");
    if (!st) return kWriteFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    sqlite3_bind_int64(st.get(), 2, dwPropId);
    BindBytes(st.get(), 3, value.data(), value.size());
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : kWriteFailed;
  }

  DWORD DeleteProperty(EntryId id, DWORD dwPropId) {
    StatementCache::Use st = Get("DELETE FROM cert_store_properties WHERE certificate = ?1 AND property = ?2");
    if (!st) return kWriteFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    sqlite3_bind_int64(st.get(), 2, dwPropId);
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : kWriteFailed;
  }

  // Runs a statement whose only parameter is an id.
  DWORD Exec(EntryId id, const char* sql) {
    StatementCache::Use st = Get(sql);
    if (!st) return kWriteFailed;
    sqlite3_bind_int64(st.get(), 1, id);
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : kWriteFailed;
  }

  std::shared_ptr<StoreDatabase> stores_;
  SharedDatabase& db_;
  std::string store_;
  StoreView& view_;
};

// The stores of the scope's shared connection, its tables made at its first open.
std::shared_ptr<StoreDatabase> OpenStores(linux_impl::DataScope scope) {
  static std::mutex mutex;
  static std::shared_ptr<StoreDatabase> held[2];
  std::shared_ptr<SharedDatabase> database = linux_impl::OpenSharedDatabase(scope);
  if (!database) return nullptr;
  std::lock_guard lock(mutex);
  std::shared_ptr<StoreDatabase>& stores = held[scope == linux_impl::DataScope::User ? 0 : 1];
  if (stores && &stores->Database() == database.get()) return stores;
  bool indexed = false;
  {
    auto dbLock = database->Lock();
    if (sqlite3_exec(database->get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
    indexed = Upgrade(database->get());
  }
  stores = std::make_shared<StoreDatabase>(std::move(database), indexed);
  return stores;
}

}  // namespace

std::unique_ptr<StoreBackend> NewDatabaseBackend(bool machine, const std::u16string& storeName, bool forChanges,
                                                 DWORD* error) {
  linux_impl::DataScope scope = machine ? linux_impl::DataScope::Machine : linux_impl::DataScope::User;
  std::shared_ptr<StoreDatabase> stores = OpenStores(scope);
  if (!stores) {
    *error = OpenFailure(scope);
    return nullptr;
  }
  if (forChanges && sqlite3_db_readonly(stores->Database().get(), "main") == 1) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return std::make_unique<DatabaseBackend>(std::move(stores), U16ToUtf8(storeName));
}

}  // namespace plat::store_impl
