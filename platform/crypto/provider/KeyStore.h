#pragma once
// The key containers of the current user, kept in the user's database (on
// Linux platform/core/linux/DataStore.h: folder 0700, file 0600; on Windows
// in the user's roaming application data). Containers are
// named per provider, without regard to the case of ASCII letters; each
// holds at most one key pair per key spec. Every change is one transaction,
// so that concurrent processes see whole containers and whole keys only,
// and a process that dies half-way leaves nothing half-written.
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "platform/CryptTypes.h"
#include "platform/core/Database.h"
#include "platform/crypto/provider/OutBuffer.h"
#include "platform/crypto/provider/Ossl.h"

namespace plat::crypto_provider {

struct StoredKey {
  DWORD keySpec = 0;
  ALG_ID algId = 0;
  DWORD bits = 0;
  bool exportable = false;
  SecretBytes privateKey;  // PKCS#8 DER
};

class KeyStore {
 public:
  // The current user's store: one connection per process and folder,
  // shared by all contexts, so that opening and releasing contexts costs no
  // database work. NTE_FAIL when the database cannot be opened.
  static Status ForCurrentUser(std::shared_ptr<KeyStore>* out);

  // A new container stays unfinished until FinishContainer: if its maker
  // dies first, the next process to open the store throws it away, so a
  // killed key generation leaves nothing. Its keys wait in this process
  // and go with the finish, in the same transaction.
  Status CreateContainer(const std::string& provider, const std::string& name);  // NTE_EXISTS
  Status FinishContainer(const std::string& provider, const std::string& name);  // NTE_BAD_KEYSET
  Status CheckContainer(const std::string& provider, const std::string& name);   // NTE_BAD_KEYSET
  Status DeleteContainer(const std::string& provider, const std::string& name);  // NTE_BAD_KEYSET
  // Adds or replaces the key of key.keySpec; NTE_BAD_KEYSET when the
  // container is gone.
  Status PutKey(const std::string& provider, const std::string& name, const StoredKey& key);
  Status GetKey(const std::string& provider, const std::string& name, DWORD keySpec, StoredKey* key);  // NTE_NO_KEY
  // The certificate kept with a key, replaced by the next one and gone with
  // the key: NTE_NO_KEY when there is no such key; NTE_NOT_FOUND when
  // reading one that was never given.
  Status PutCertificate(const std::string& provider, const std::string& name, DWORD keySpec,
                        std::span<const std::uint8_t> der);
  Status GetCertificate(const std::string& provider, const std::string& name, DWORD keySpec, Bytes* der);

  // The contexts of this process open on the store. A key deleted or
  // replaced while one is open is wiped from the journal when the last one
  // goes, so that a sequence of calls (an envelope import) empties it once;
  // with none open, at once.
  void ContextOpened();
  void ContextClosed();

  // Changes to a store that can only be read fail with ERROR_ACCESS_DENIED.
  explicit KeyStore(db::Connection db)
      : db_(std::move(db)), statements_(db_.get()), readOnly_(sqlite3_db_readonly(db_.get(), "main") == 1) {}

 private:
  // Provider and container name, the name's ASCII letters folded as the
  // database compares them.
  using ContainerKey = std::pair<std::string, std::string>;
  static ContainerKey KeyOf(const std::string& provider, const std::string& name);
  // The keys of this process's unfinished containers, by key spec.
  using Pending = std::map<DWORD, StoredKey>;

  // abandoned: unfinished, and its maker is gone.
  Status ContainerRow(const std::string& provider, const std::string& name, bool* exists, bool* abandoned);
  Status HasKey(const std::string& provider, const std::string& name, DWORD keySpec, bool* present);
  Status HasAnyKey(const std::string& provider, const std::string& name, bool* present);
  Status InsertKey(const std::string& provider, const std::string& name, const StoredKey& key);
  // Writes an unfinished container's keys and finishes it, in one transaction.
  Status WritePending(const std::string& provider, const std::string& name);
  // Empties the journal of a deleted or replaced key, now or when the last
  // open context goes.
  void WipeJournal();

  std::mutex mutex_;  // one statement or transaction at a time on the connection
  db::Connection db_;
  // Prepared once per process: every call runs the same few statements.
  db::StatementCache statements_;
  const bool readOnly_;
  std::map<ContainerKey, Pending> pending_;
  int openContexts_ = 0;
  bool wipeDue_ = false;
};

}  // namespace plat::crypto_provider
