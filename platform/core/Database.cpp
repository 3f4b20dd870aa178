/*
 * Sets up SQLite connections and runs statements, transactions and WAL checkpoints on them. The
 * functions borrow the connection and never close it, so it has to outlive the caches and
 * transactions built on it. Failures come back as result codes or empty objects, except in
 * EmptyWal, which reports nothing.
 */
#include "platform/core/Database.h"

#include <chrono>
#include <string_view>
#include <thread>

namespace plat::db {
namespace {

constexpr int kCheckpointWaitMs = 200;

}  // namespace

int ConfigureWritable(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Switching a new file to WAL does not wait on the busy handler: when
  // another process is creating the same database, try again for a while.
  int wal = SQLITE_BUSY;
  // At 10 ms a try, the sleeps add up to about 5 seconds before the busy result is returned.
  for (int attempt = 0; attempt < 500; ++attempt) {
    wal = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (wal != SQLITE_BUSY && wal != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (wal != SQLITE_OK) return wal;
  return sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
}

void EmptyWal(sqlite3* db) {
  // The checkpoint waits through the busy handler, so the shorter timeout limits how long readers
  // can delay the caller.
  sqlite3_busy_timeout(db, kCheckpointWaitMs);
  sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
  return Statement(st);
}

StatementCache::Use StatementCache::Get(const char* sql) {
  auto it = statements_.find(std::string_view(sql));
  if (it == statements_.end()) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return Use(nullptr);
    // The map owns the statement and Use only borrows it. A failed prepare stores nothing, so the
    // next Get tries again.
    it = statements_.emplace(sql, Statement(st)).first;
  }
  return Use(it->second.get());
}

Transaction::Transaction(sqlite3* db) : db_(db) {
  // IMMEDIATE takes the write lock now, so a conflict shows in ok() and not at a later write.
  begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Transaction::~Transaction() {
  if (begun_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
  if (!begun_ || done_) return false;
  // After a failed COMMIT done_ stays false: the caller may try again, or the destructor rolls
  // back.
  done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  return done_;
}

}  // namespace plat::db
