/*
 * Keeps the containers, keys and certificates of the providers in an SQLite database, one KeyStore
 * object per user key folder. CreateContainer writes the container's row and a row naming the
 * process that makes it, but its keys wait in pending_, in memory, until FinishContainer or
 * PutCertificate writes them and removes the maker's row in one transaction. A container whose
 * maker is no longer running counts as abandoned and is dropped when the database is opened or the
 * name is used. Public calls take mutex_, and the private helpers expect it to be held. After
 * stored keys are removed, the write-ahead log is emptied, at once or when the last open context
 * closes.
 */
#include "platform/crypto/provider/KeyStore.h"

#include <map>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/KeyStoreFile.h"
#include "platform/crypto/provider/MakerProcess.h"

namespace plat::crypto_provider {
namespace {

using db::Prepare;
using db::Statement;
using db::Transaction;

const Status kFail = static_cast<Status>(NTE_FAIL);
// A store that can only be read (its file or folder is write-protected).
const Status kReadOnly = static_cast<Status>(ERROR_ACCESS_DENIED);

// secure_delete overwrites what a deleted key occupied in the file.
constexpr char kSchema[] =
    "PRAGMA secure_delete=ON;"
    "CREATE TABLE IF NOT EXISTS crypt_container ("
    "  provider TEXT NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  PRIMARY KEY (provider, name));"
    "CREATE TABLE IF NOT EXISTS crypt_key ("
    "  provider TEXT NOT NULL,"
    "  container TEXT NOT NULL COLLATE NOCASE,"
    "  key_spec INTEGER NOT NULL,"
    "  alg_id INTEGER NOT NULL,"
    "  bits INTEGER NOT NULL,"
    "  exportable INTEGER NOT NULL,"
    "  private_key BLOB NOT NULL,"
    "  PRIMARY KEY (provider, container, key_spec),"
    "  FOREIGN KEY (provider, container) REFERENCES crypt_container (provider, name) ON DELETE CASCADE);"
    // A container being made, and the process making it: one whose maker
    // is gone goes with its keys.
    "CREATE TABLE IF NOT EXISTS crypt_unfinished ("
    "  provider TEXT NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  boot TEXT NOT NULL,"
    "  pid INTEGER NOT NULL,"
    "  started INTEGER NOT NULL,"
    "  PRIMARY KEY (provider, name),"
    "  FOREIGN KEY (provider, name) REFERENCES crypt_container (provider, name) ON DELETE CASCADE);"
    // A replaced key row (INSERT OR REPLACE) takes its certificate with it.
    "CREATE TABLE IF NOT EXISTS crypt_key_certificate ("
    "  provider TEXT NOT NULL,"
    "  container TEXT NOT NULL COLLATE NOCASE,"
    "  key_spec INTEGER NOT NULL,"
    "  certificate BLOB NOT NULL,"
    "  PRIMARY KEY (provider, container, key_spec),"
    "  FOREIGN KEY (provider, container, key_spec) REFERENCES crypt_key (provider, container, key_spec)"
    "    ON DELETE CASCADE);";

bool BindText(sqlite3_stmt* st, int index, const std::string& text) {
  // SQLite copies the text, so the string may go before the statement runs.
  return sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// A statement with provider and container name bound to ?1 and ?2.
Statement PrepareFor(sqlite3* db, const char* sql, const std::string& provider, const std::string& name) {
  Statement st = Prepare(db, sql);
  // Any failure comes back as a null statement, so callers have one thing to test.
  if (!st || !BindText(st.get(), 1, provider) || !BindText(st.get(), 2, name)) return nullptr;
  return st;
}

bool BindNames(sqlite3_stmt* st, const std::string& provider, const std::string& name) {
  return BindText(st, 1, provider) && BindText(st, 2, name);
}

// Reads three neighbouring columns, boot, pid and started, beginning at column; a query must
// select them in that order.
MakerProcess MakerAt(sqlite3_stmt* st, int column) {
  const auto* boot = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  return {boot != nullptr ? boot : "", sqlite3_column_int64(st, column + 1), sqlite3_column_int64(st, column + 2)};
}

// Deletes the container's row alone and leaves its keys, certificates and maker's row to the
// cascades of the schema, so foreign keys must be enforced on the connection. The commit is the
// caller's, and a name that is not there counts as success.
Status Drop(sqlite3* db, const std::string& provider, const std::string& name) {
  Statement st = PrepareFor(db, "DELETE FROM crypt_container WHERE provider = ?1 AND name = ?2", provider, name);
  return st && sqlite3_step(st.get()) == SQLITE_DONE ? kOk : kFail;
}

// Throws away the containers whose makers died before finishing them.
Status DropAbandoned(sqlite3* db) {
  Transaction tx(db);
  Statement st = Prepare(db, "SELECT provider, name, boot, pid, started FROM crypt_unfinished");
  if (!tx.ok() || !st) return kFail;
  // The names are collected first so that no row is deleted from under the running SELECT.
  std::vector<std::pair<std::string, std::string>> abandoned;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    if (StillRunning(MakerAt(st.get(), 2))) continue;
    abandoned.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                           reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
  }
  // The loop also ends on an error; then nothing is dropped, as the list may be incomplete.
  if (rc != SQLITE_DONE) return kFail;
  // Ends the SELECT before the deletes and the commit.
  st.reset();
  if (abandoned.empty()) return kOk;
  for (const auto& [provider, name] : abandoned) {
    if (Drop(db, provider, name) != kOk) return kFail;
  }
  if (!tx.Commit()) return kFail;
  // Called directly and not through WipeJournal: no KeyStore exists for this connection yet, so
  // there are no open contexts to wait for.
  db::EmptyWal(db);
  return kOk;
}

Status OpenStore(db::Connection db, std::shared_ptr<KeyStore>* out) {
  // Runs at every opening; tables that are already there stay as they are.
  if (!db || sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return kFail;
  // What a killed process left is not the next process's to keep.
  if (sqlite3_db_readonly(db.get(), "main") != 1) DropAbandoned(db.get());
  *out = std::make_shared<KeyStore>(std::move(db));
  // The store opens even when DropAbandoned failed, because CreateContainer and CheckContainer
  // look for a dead maker again when a name is used.
  return kOk;
}

}  // namespace

Status KeyStore::ForCurrentUser(std::shared_ptr<KeyStore>* out) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<KeyStore>> stores;
  // Asked on each call, so a changed key folder gets a store of its own.
  std::string folder = UserKeyFolder();
  std::lock_guard lock(mutex);
  // A reference into the map: a failed opening leaves the entry null, and the next call tries
  // again. Opening under the lock keeps two threads from opening the same folder twice.
  std::shared_ptr<KeyStore>& store = stores[folder];
  Status status = store ? kOk : OpenStore(OpenUserKeyDatabase(), &store);
  if (status == kOk) *out = store;
  return status;
}

// Call it with mutex_ held and after the commit. While contexts are open it only notes that a wipe
// is due. With two open, a deletion sets wipeDue_; the first close brings the count to 1 and it
// stays set, the second brings it to 0 and the log is emptied.
void KeyStore::WipeJournal() {
  wipeDue_ = openContexts_ > 0;
  if (!wipeDue_) db::EmptyWal(db_.get());
}

void KeyStore::ContextOpened() {
  std::lock_guard lock(mutex_);
  ++openContexts_;
}

void KeyStore::ContextClosed() {
  std::lock_guard lock(mutex_);
  --openContexts_;
  if (wipeDue_) WipeJournal();
}

Status KeyStore::ContainerRow(const std::string& provider, const std::string& name, bool* exists, bool* abandoned) {
  // The LEFT JOIN gives a finished container a row too, with NULL for the maker. So no row means
  // no container, a NULL boot a finished one, and a boot with a process no longer running an
  // abandoned one.
  auto st = statements_.Get("SELECT u.boot, u.pid, u.started FROM crypt_container c LEFT JOIN crypt_unfinished u"
                            " ON u.provider = c.provider AND u.name = c.name WHERE c.provider = ?1 AND c.name = ?2");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return kFail;
  *exists = rc == SQLITE_ROW;
  *abandoned = *exists && sqlite3_column_type(st.get(), 0) != SQLITE_NULL && !StillRunning(MakerAt(st.get(), 0));
  return kOk;
}

Status KeyStore::HasKey(const std::string& provider, const std::string& name, DWORD keySpec, bool* present) {
  auto st = statements_.Get("SELECT 1 FROM crypt_key WHERE provider = ?1 AND container = ?2 AND key_spec = ?3");
  if (!st || !BindNames(st.get(), provider, name) || sqlite3_bind_int64(st.get(), 3, keySpec) != SQLITE_OK) {
    return kFail;
  }
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return kFail;
  *present = rc == SQLITE_ROW;
  return kOk;
}

// The key of pending_ must treat names as the database does. NOCASE folds ASCII letters only, so
// this does the same: "Keys" and "KEYS" are one container, letters outside ASCII stay distinct,
// and the provider is compared exactly.
KeyStore::ContainerKey KeyStore::KeyOf(const std::string& provider, const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return {provider, folded};
}

Status KeyStore::CreateContainer(const std::string& provider, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (readOnly_) return kReadOnly;
  // The look at the name, the removal of an abandoned container and both inserts share one
  // transaction, so a failure on the way leaves the old rows in place.
  Transaction tx(db_.get());
  bool exists = false;
  bool abandoned = false;
  if (!tx.ok() || ContainerRow(provider, name, &exists, &abandoned) != kOk) return kFail;
  if (exists && !abandoned) return static_cast<Status>(NTE_EXISTS);
  if (abandoned && Drop(db_.get(), provider, name) != kOk) return kFail;
  const MakerProcess& self = ThisProcess();
  auto container = statements_.Get("INSERT INTO crypt_container (provider, name) VALUES (?1, ?2)");
  if (!container || !BindNames(container.get(), provider, name)) return kFail;
  auto maker = statements_.Get("INSERT INTO crypt_unfinished (provider, name, boot, pid, started)"
                               " VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!maker || !BindNames(maker.get(), provider, name)) return kFail;
  // The container goes in first because the maker's row refers to it.
  if (sqlite3_step(container.get()) != SQLITE_DONE || !BindText(maker.get(), 3, self.boot) ||
      sqlite3_bind_int64(maker.get(), 4, self.pid) != SQLITE_OK ||
      sqlite3_bind_int64(maker.get(), 5, self.started) != SQLITE_OK || sqlite3_step(maker.get()) != SQLITE_DONE ||
      !tx.Commit()) {
    return kFail;
  }
  if (abandoned) WipeJournal();
  // Creates an empty entry. Its presence, even without keys, is what marks the container as
  // unfinished for the other methods.
  pending_[KeyOf(provider, name)];
  return kOk;
}

// The caller must hold mutex_ and have found the entry in pending_, as the iterator is used
// unchecked.
Status KeyStore::WritePending(const std::string& provider, const std::string& name) {
  auto pending = pending_.find(KeyOf(provider, name));
  Transaction tx(db_.get());
  if (!tx.ok()) return kFail;
  // The container is this running process's, so no other takes it; the
  // finish finds the row it made, or nothing when it was deleted meanwhile.
  auto st = statements_.Get("DELETE FROM crypt_unfinished WHERE provider = ?1 AND name = ?2");
  if (!st || !BindNames(st.get(), provider, name) || sqlite3_step(st.get()) != SQLITE_DONE) return kFail;
  // No maker's row means the container is gone, so the keys are not written.
  if (sqlite3_changes(db_.get()) == 0) return static_cast<Status>(NTE_BAD_KEYSET);
  // Written in the same transaction that removes the maker's row, so no other process sees a
  // finished container without its keys.
  for (const auto& [keySpec, key] : pending->second) {
    if (InsertKey(provider, name, key) != kOk) return kFail;
  }
  if (!tx.Commit()) return kFail;
  // Only after the commit: when a step above fails, the keys are still in memory and the finish
  // can be tried again.
  pending_.erase(pending);
  return kOk;
}

Status KeyStore::FinishContainer(const std::string& provider, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (pending_.count(KeyOf(provider, name)) != 0) return WritePending(provider, name);
  // Reached when this store holds no pending keys for the name. Finishing a finished container
  // deletes no row and succeeds, so the call may be repeated.
  Transaction tx(db_.get());
  bool exists = false;
  bool abandoned = false;
  if (!tx.ok() || ContainerRow(provider, name, &exists, &abandoned) != kOk) return kFail;
  if (!exists) return static_cast<Status>(NTE_BAD_KEYSET);
  auto st = statements_.Get("DELETE FROM crypt_unfinished WHERE provider = ?1 AND name = ?2");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  if (sqlite3_step(st.get()) != SQLITE_DONE || !tx.Commit()) return kFail;
  return kOk;
}

Status KeyStore::CheckContainer(const std::string& provider, const std::string& name) {
  std::lock_guard lock(mutex_);
  // A pending container was made through this store, so the database is not asked.
  if (pending_.count(KeyOf(provider, name)) != 0) return kOk;
  bool exists = false;
  bool abandoned = false;
  if (ContainerRow(provider, name, &exists, &abandoned) != kOk) return kFail;
  // The first look needs no transaction, since usually nothing is written. Before dropping, the
  // row is read again inside one: another process may have removed the container or made it anew
  // in between. If the second look finds a living maker, nothing is dropped and the container
  // counts as existing.
  if (abandoned) {
    Transaction tx(db_.get());
    if (!tx.ok() || ContainerRow(provider, name, &exists, &abandoned) != kOk) return kFail;
    if (abandoned && (Drop(db_.get(), provider, name) != kOk || !tx.Commit())) return kFail;
    if (abandoned) WipeJournal();
    exists = exists && !abandoned;
  }
  return exists ? kOk : static_cast<Status>(NTE_BAD_KEYSET);
}

Status KeyStore::HasAnyKey(const std::string& provider, const std::string& name, bool* present) {
  auto st = statements_.Get("SELECT 1 FROM crypt_key WHERE provider = ?1 AND container = ?2 LIMIT 1");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return kFail;
  *present = rc == SQLITE_ROW;
  return kOk;
}

Status KeyStore::DeleteContainer(const std::string& provider, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (readOnly_) return kReadOnly;
  // Keys not yet written exist only here, so this is all it takes to forget them.
  pending_.erase(KeyOf(provider, name));
  Transaction tx(db_.get());
  bool hadKeys = false;
  // Has to be asked before the delete, which takes the key rows along.
  if (!tx.ok() || HasAnyKey(provider, name, &hadKeys) != kOk) return kFail;
  auto st = statements_.Get("DELETE FROM crypt_container WHERE provider = ?1 AND name = ?2");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  if (sqlite3_step(st.get()) != SQLITE_DONE) return kFail;
  // Counts the container's own row and not those removed by cascade, so zero means there was no
  // such container.
  if (sqlite3_changes(db_.get()) == 0) return static_cast<Status>(NTE_BAD_KEYSET);
  if (!tx.Commit()) return kFail;
  // Only a key's pages need wiping from the journal: a container deleted
  // before it was finished never had its keys written.
  if (hadKeys) WipeJournal();
  return kOk;
}

// Leaves the transaction to the caller, so WritePending can put several keys under one commit.
Status KeyStore::InsertKey(const std::string& provider, const std::string& name, const StoredKey& key) {
  auto st = statements_.Get("INSERT OR REPLACE INTO crypt_key (provider, container, key_spec, alg_id, bits, exportable,"
                            " private_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  // The private key is bound without a copy; key must stay unchanged until the statement has run.
  if (sqlite3_bind_int64(st.get(), 3, key.keySpec) != SQLITE_OK ||
      sqlite3_bind_int64(st.get(), 4, key.algId) != SQLITE_OK || sqlite3_bind_int64(st.get(), 5, key.bits) != SQLITE_OK ||
      sqlite3_bind_int(st.get(), 6, key.exportable ? 1 : 0) != SQLITE_OK ||
      sqlite3_bind_blob(st.get(), 7, key.privateKey.data(), static_cast<int>(key.privateKey.size()), SQLITE_STATIC) !=
          SQLITE_OK ||
      sqlite3_step(st.get()) != SQLITE_DONE) {
    return kFail;
  }
  return kOk;
}

Status KeyStore::PutKey(const std::string& provider, const std::string& name, const StoredKey& key) {
  std::lock_guard lock(mutex_);
  if (readOnly_) return kReadOnly;
  if (auto pending = pending_.find(KeyOf(provider, name)); pending != pending_.end()) {
    // Replaces an earlier key of the same keySpec. Success here means held in memory: the key is
    // lost if the process ends before the container is finished.
    pending->second[key.keySpec] = key;
    return kOk;
  }
  Transaction tx(db_.get());
  bool exists = false;
  bool abandoned = false;
  if (!tx.ok() || ContainerRow(provider, name, &exists, &abandoned) != kOk) return kFail;
  if (!exists) return static_cast<Status>(NTE_BAD_KEYSET);
  bool replacing = false;
  // Asked before the insert, because afterwards the old and the new row cannot be told apart. The
  // log needs wiping only if an older private key was replaced.
  if (HasKey(provider, name, key.keySpec, &replacing) != kOk) return kFail;
  if (InsertKey(provider, name, key) != kOk || !tx.Commit()) return kFail;
  if (replacing) WipeJournal();
  return kOk;
}

Status KeyStore::GetKey(const std::string& provider, const std::string& name, DWORD keySpec, StoredKey* key) {
  std::lock_guard lock(mutex_);
  if (auto pending = pending_.find(KeyOf(provider, name)); pending != pending_.end()) {
    auto it = pending->second.find(keySpec);
    // The database is not tried, as a pending container has no key rows there.
    if (it == pending->second.end()) return static_cast<Status>(NTE_NO_KEY);
    *key = it->second;
    return kOk;
  }
  auto st = statements_.Get("SELECT alg_id, bits, exportable, private_key FROM crypt_key"
                            " WHERE provider = ?1 AND container = ?2 AND key_spec = ?3");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  if (sqlite3_bind_int64(st.get(), 3, keySpec) != SQLITE_OK) return kFail;
  int rc = sqlite3_step(st.get());
  // A missing container gives the same answer as a missing key; CheckContainer tells them apart.
  if (rc == SQLITE_DONE) return static_cast<Status>(NTE_NO_KEY);
  if (rc != SQLITE_ROW) return kFail;
  key->keySpec = keySpec;
  key->algId = static_cast<ALG_ID>(sqlite3_column_int64(st.get(), 0));
  key->bits = static_cast<DWORD>(sqlite3_column_int64(st.get(), 1));
  key->exportable = sqlite3_column_int(st.get(), 2) != 0;
  auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.get(), 3));
  // Copied at once, since SQLite's pointer is good only until the statement is stepped or reset.
  key->privateKey.assign(blob, blob + sqlite3_column_bytes(st.get(), 3));
  return kOk;
}

Status KeyStore::PutCertificate(const std::string& provider, const std::string& name, DWORD keySpec,
                                std::span<const std::uint8_t> der) {
  std::lock_guard lock(mutex_);
  if (readOnly_) return kReadOnly;
  // The certificate goes with a key in the database.
  if (auto pending = pending_.find(KeyOf(provider, name)); pending != pending_.end()) {
    // Checked before WritePending, so that a wrong keySpec does not finish the container.
    if (pending->second.count(keySpec) == 0) return static_cast<Status>(NTE_NO_KEY);
    // Setting a certificate therefore finishes the container, which from then on outlives this
    // process.
    if (Status status = WritePending(provider, name); status != kOk) return status;
  }
  // Begun after WritePending has committed its own transaction. If a step below fails, the
  // container stays finished with its keys, without the new certificate.
  Transaction tx(db_.get());
  if (!tx.ok()) return kFail;
  bool present = false;
  if (HasKey(provider, name, keySpec, &present) != kOk) return kFail;
  // Tells a missing key from other failures; the foreign key alone would end in the general
  // NTE_FAIL.
  if (!present) return static_cast<Status>(NTE_NO_KEY);
  auto st = statements_.Get("INSERT OR REPLACE INTO crypt_key_certificate (provider, container, key_spec, certificate)"
                            " VALUES (?1, ?2, ?3, ?4)");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  if (sqlite3_bind_int64(st.get(), 3, keySpec) != SQLITE_OK ||
      sqlite3_bind_blob(st.get(), 4, der.data(), static_cast<int>(der.size()), SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_step(st.get()) != SQLITE_DONE || !tx.Commit()) {
    return kFail;
  }
  return kOk;
}

Status KeyStore::GetCertificate(const std::string& provider, const std::string& name, DWORD keySpec, Bytes* der) {
  std::lock_guard lock(mutex_);
  if (auto pending = pending_.find(KeyOf(provider, name)); pending != pending_.end()) {
    // A pending container cannot have a certificate, because PutCertificate writes it out first;
    // what is left to tell is whether the key exists.
    return static_cast<Status>(pending->second.count(keySpec) != 0 ? NTE_NOT_FOUND : NTE_NO_KEY);
  }
  auto st = statements_.Get("SELECT certificate FROM crypt_key_certificate"
                            " WHERE provider = ?1 AND container = ?2 AND key_spec = ?3");
  if (!st || !BindNames(st.get(), provider, name)) return kFail;
  if (sqlite3_bind_int64(st.get(), 3, keySpec) != SQLITE_OK) return kFail;
  int rc = sqlite3_step(st.get());
  // Here NTE_NOT_FOUND also covers a key that does not exist, as the query looks at the
  // certificate table alone.
  if (rc == SQLITE_DONE) return static_cast<Status>(NTE_NOT_FOUND);
  if (rc != SQLITE_ROW) return kFail;
  auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.get(), 0));
  der->assign(blob, blob + sqlite3_column_bytes(st.get(), 0));
  return kOk;
}

}  // namespace plat::crypto_provider
