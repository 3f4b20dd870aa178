#include "platform/core/linux/DataStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Notice.h"
#include "platform/Text.h"
#include "platform/core/linux/Descriptor.h"
#include "platform/core/linux/Folders.h"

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

constexpr char kDatabaseName[] = "varnel.db";
// SQLite makes these beside the database with the database's own mode, so
// a spell of a read-only database would leave them read-only for good.
constexpr const char* kSideFiles[] = {"varnel.db-wal", "varnel.db-shm", "varnel.db-journal"};

// The user's data as ssh and gpg want theirs: the folder and its files the
// user's, with no access for group or others, and the files reached without
// a link. Our own are tightened (the database keeps its owner bits, so a
// read-only spell the user chose stays); anything else is refused before a
// byte is written.
bool CheckPrivateFolder(const std::string& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st{};
  if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0) {
    if (::fchmod(dir.get(), st.st_mode & 0700) != 0) return false;
    Notice(NoticeKind::LooseFolder, Utf8ToU16(folder));
  }
  for (const char* name : {kDatabaseName, kSideFiles[0], kSideFiles[1], kSideFiles[2]}) {
    if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    mode_t wanted = std::strcmp(name, kDatabaseName) == 0 ? (st.st_mode & 0600) : 0600;
    if ((st.st_mode & 07777) != wanted && ::fchmodat(dir.get(), name, wanted, 0) != 0) return false;
  }
  return true;
}

// The database for reading and writing: WAL journal, a generous busy
// timeout so that several host processes can share it, foreign keys on.
// *readOnly when it failed because the file or its folder cannot be written.
Connection OpenWritable(const std::string& path, mode_t umask, bool* readOnly) {
  // New files must never be readable by others, whatever the umask says.
  mode_t old = ::umask(umask);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  ::umask(old);
  Connection db(raw);
  if (rc != SQLITE_OK) return nullptr;
  // SQLite opens a write-protected file for reading only, without a word.
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    *readOnly = true;
    return nullptr;
  }
  int wal = db::ConfigureWritable(db.get());
  // A folder that cannot be written holds no side files.
  *readOnly = wal == SQLITE_READONLY || wal == SQLITE_CANTOPEN;
  if (wal != SQLITE_OK) return nullptr;
  return db;
}

// The path as a URI filename: '%', '?' and '#' percent-encoded.
std::string UriPath(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[c & 0xF];
    } else {
      uri += c;
    }
  }
  return uri;
}

// The database for reading only.
Connection OpenReadOnly(const std::string& path) {
  std::vector<std::string> uris{UriPath(path) + "?mode=ro"};
  // Where no side files can be made, a database with nothing in its WAL
  // file is read as immutable.
  struct stat wal{};
  if (::stat((path + "-wal").c_str(), &wal) != 0 || wal.st_size == 0) uris.push_back(uris[0] + "&immutable=1");
  for (const std::string& uri : uris) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) continue;
    sqlite3_busy_timeout(db.get(), db::kBusyTimeoutMs);
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master; PRAGMA foreign_keys=ON;", nullptr, nullptr,
                     nullptr) == SQLITE_OK) {
      return db;
    }
  }
  return nullptr;
}

}  // namespace

std::string DataFolder(DataScope scope) {
  return scope == DataScope::User ? UserFolder() : EnvOr("VARNEL_MACHINE_DATA_DIR", "/var/lib/varnel");
}

namespace {

// The database's path in the scope's folder, made and checked first; empty
// when it cannot be used.
std::string CheckedDatabasePath(const std::string& folder, DataScope scope) {
  bool user = scope == DataScope::User;
  // A folder that cannot be made shows as the open's failure.
  MakeFolders(folder, user ? 0700 : 0755);
  if (user && !CheckPrivateFolder(folder)) return {};
  // The folder is where the configuration puts it, links on the way and
  // all; the database and its side files in it are reached through none,
  // whoever planted one (SQLite refuses a link anywhere in the path it is
  // given, so it gets the folder's real path).
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return {};
  return std::string(real.get()) + "/" + kDatabaseName;
}

Connection OpenAt(const std::string& path, DataScope scope) {
  bool readOnly = false;
  Connection db = OpenWritable(path, scope == DataScope::User ? 077 : 022, &readOnly);
  // A store whose file or folder cannot be written is still read.
  return db || !readOnly ? std::move(db) : OpenReadOnly(path);
}

Connection OpenDatabaseIn(const std::string& folder, DataScope scope) {
  std::string path = CheckedDatabasePath(folder, scope);
  return path.empty() ? nullptr : OpenAt(path, scope);
}

// The machine's store is missing wherever install mode never ran: only the
// user's own store is worth a line.
void NoticeUnavailable(DataScope scope, const std::string& folder) {
  if (scope == DataScope::User) Notice(NoticeKind::StoreUnavailable, Utf8ToU16(folder));
}

// What a shared connection was opened on: the same file, with the same
// permissions on it and its folder.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t fileMode = 0;
  uid_t fileOwner = 0;
  mode_t folderMode = 0;
  uid_t folderOwner = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat file{};
  struct stat folder{};
  if (::lstat(path.c_str(), &file) != 0 || ::stat(path.substr(0, path.rfind('/')).c_str(), &folder) != 0) return false;
  *identity = FileIdentity{file.st_dev, file.st_ino, file.st_mode, file.st_uid, folder.st_mode, folder.st_uid};
  return true;
}

}  // namespace

Connection OpenDatabase(DataScope scope) {
  std::string folder = DataFolder(scope);
  Connection db = folder.empty() ? nullptr : OpenDatabaseIn(folder, scope);
  if (!db) NoticeUnavailable(scope, folder);
  return db;
}

bool SharedDatabase::ReadVersion(Version* version) {
  StatementCache::Use st = statements_.Get("PRAGMA data_version");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return false;
  *version = Version{sqlite3_column_int64(st.get(), 0), sqlite3_total_changes64(db_.get())};
  return true;
}

std::shared_ptr<SharedDatabase> OpenSharedDatabase(DataScope scope) {
  struct Held {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<SharedDatabase> database;
  };
  static std::mutex mutex;
  static Held held[2];
  std::string folder = DataFolder(scope);
  std::string path = folder.empty() ? std::string() : CheckedDatabasePath(folder, scope);
  if (path.empty()) {
    NoticeUnavailable(scope, folder);
    return nullptr;
  }
  std::lock_guard lock(mutex);
  Held& h = held[scope == DataScope::User ? 0 : 1];
  FileIdentity now;
  if (h.database && h.path == path && IdentityOf(path, &now) && now == h.identity) return h.database;
  Connection db = OpenAt(path, scope);
  if (!db) {
    NoticeUnavailable(scope, folder);
    return nullptr;
  }
  auto database = std::make_shared<SharedDatabase>(std::move(db));
  // One that opened for reading only is not kept: an immutable one would
  // never see what others change.
  FileIdentity identity;
  if (sqlite3_db_readonly(database->get(), "main") == 1 || !IdentityOf(path, &identity)) return database;
  h = Held{path, identity, database};
  return database;
}

}  // namespace plat::linux_impl
