#pragma once
// The SQLite pieces that every database of ours uses, on both targets: owners
// for connections and statements, the connection settings, prepared
// statements kept per connection, transactions and the WAL checkpoint.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

namespace plat::db {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Connection = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// How long a statement waits for another process's lock.
inline constexpr int kBusyTimeoutMs = 10000;

// Settings of a connection for reading and writing: a generous busy timeout
// so that several processes can share the database, WAL journal,
// synchronous=NORMAL, foreign keys on. The result of the journal switch
// (SQLITE_OK, or its failure: SQLITE_READONLY where the folder cannot be
// written), or of the pragmas after it.
int ConfigureWritable(sqlite3* db);

// Copies what the WAL file holds into the database and empties it, so that
// what secure_delete overwrote in the database leaves no older copy in the
// WAL, even while other connections keep the database open (SQLite does it
// by itself only at the last close). Best effort, outside a transaction:
// readers in the way are waited for briefly, and what they hold up stays
// until the next checkpoint.
void EmptyWal(sqlite3* db);

// Prepares a statement; nullptr on failure.
Statement Prepare(sqlite3* db, const char* sql);

// Statements of one connection, each prepared at its first use and kept for
// the next. A statement in use is reset, its bindings cleared, when its Use
// goes, so that none holds a read transaction open between uses. Not for
// sharing between threads without a lock of the owner's.
class StatementCache {
 public:
  class Use {
   public:
    explicit Use(sqlite3_stmt* st) : st_(st) {}
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() {
      if (st_ == nullptr) return;
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }

   private:
    sqlite3_stmt* st_;
  };

  explicit StatementCache(sqlite3* db) : db_(db) {}
  // Empty on failure; a statement can be in use once at a time.
  Use Get(const char* sql);

 private:
  sqlite3* db_;
  std::map<std::string, Statement, std::less<>> statements_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  bool ok() const { return begun_; }
  bool Commit();

 private:
  sqlite3* db_;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace plat::db
