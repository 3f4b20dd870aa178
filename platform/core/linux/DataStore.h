#pragma once
// The embedded database that holds the key containers and certificate stores
// on Linux. One SQLite file per scope: the user's (private keys: folder 0700,
// file 0600) and the machine's. Each subsystem creates its own tables.
//
//   user:    $VARNEL_DATA_DIR, else $XDG_DATA_HOME/varnel, else ~/.local/share/varnel
//            (no folder, and no database, when the user has no home folder)
//   machine: $VARNEL_MACHINE_DATA_DIR, else /var/lib/varnel
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Database.h"

namespace plat::linux_impl {

enum class DataScope { User, Machine };

using db::Connection;
using db::EmptyWal;
using db::Prepare;
using db::Statement;
using db::StatementCache;
using db::Transaction;

// The folder of a scope, worked out from the environment and the user
// database only (it may not exist yet); empty when the user has none.
std::string DataFolder(DataScope scope);

// Opens the scope's database, creating its folder with the scope's
// permissions first: WAL journal, a generous busy timeout so that several
// host processes can share it, foreign keys on. The user's folder and files
// are checked first (the user's own, no access for others; ours are
// tightened, anyone else's refused); the database and its side files are
// never reached through a link. A database whose file or folder cannot be
// written is opened for reading only (sqlite3_db_readonly tells).
// nullptr on failure.
Connection OpenDatabase(DataScope scope);

// A connection that every store handle of the process shares while the
// database file stays the same, with its statements, so that an open costs
// no database work. Lock() before any use: callers may be on several threads.
class SharedDatabase {
 public:
  explicit SharedDatabase(Connection db) : db_(std::move(db)), statements_(db_.get()) {}
  sqlite3* get() const { return db_.get(); }
  StatementCache& statements() { return statements_; }
  std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

  // Changes whenever the database changed, through this connection or any
  // other, since the last time it was read; what was read before it
  // changed may be kept while it stays. false when it cannot be read.
  struct Version {
    std::int64_t others = 0;  // PRAGMA data_version
    std::int64_t ours = 0;    // this connection's changes
    bool operator==(const Version&) const = default;
  };
  bool ReadVersion(Version* version);

 private:
  std::mutex mutex_;
  Connection db_;
  StatementCache statements_;
};

// The scope's database, checked as OpenDatabase checks it at every call; the
// connection is the one opened before while the file and the permissions
// of file and folder are what they were, else a new one. nullptr on failure.
std::shared_ptr<SharedDatabase> OpenSharedDatabase(DataScope scope);

}  // namespace plat::linux_impl
