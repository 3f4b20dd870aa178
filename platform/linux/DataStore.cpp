#include "platform/linux/DataStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/linux/Folders.h"

namespace plat::linux_impl {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != 0) ? std::string(v) : fallback;
}

std::string UserFolder() {
  if (const char* v = std::getenv("VARNEL_DATA_DIR"); v != nullptr && *v != 0) return v;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x == '/') return std::string(x) + "/varnel";
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share/varnel";
}

}  // namespace

std::string DataFolder(DataScope scope) {
  return scope == DataScope::User ? UserFolder() : EnvOr("VARNEL_MACHINE_DATA_DIR", "/var/lib/varnel");
}

Connection OpenDatabase(DataScope scope) {
  std::string folder = DataFolder(scope);
  if (folder.empty()) return nullptr;
  // A folder that cannot be made shows as the open's failure below.
  MakeFolders(folder, scope == DataScope::User ? 0700 : 0755);
  std::string path = folder + "/varnel.db";
  // New files must never be readable by others, whatever the umask says.
  mode_t old = ::umask(scope == DataScope::User ? 077 : 022);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  ::umask(old);
  Connection db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), 10000);
  // Switching a new file to WAL does not wait on the busy handler: when
  // another process is creating the same database, try again for a while.
  int wal = SQLITE_BUSY;
  for (int attempt = 0; attempt < 500; ++attempt) {
    wal = sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (wal != SQLITE_BUSY && wal != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (wal != SQLITE_OK ||
      sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  return db;
}

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
  return Statement(st);
}

Transaction::Transaction(sqlite3* db) : db_(db) {
  begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Transaction::~Transaction() {
  if (begun_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
  if (!begun_ || done_) return false;
  done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  return done_;
}

}  // namespace plat::linux_impl
