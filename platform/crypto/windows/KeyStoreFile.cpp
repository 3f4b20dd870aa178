// The key store on Windows: a database in the user's roaming application
// data, which follows the user as a CSP's containers do; the private keys in
// it are sealed for the user with DPAPI.
#include "platform/crypto/provider/KeyStoreFile.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <cstring>
#include <memory>

#include "platform/Text.h"
#include "platform/core/windows/WideCast.h"

namespace plat::crypto_provider {
namespace {

constexpr char16_t kFolderName[] = u"\\Varnel";
constexpr char16_t kDatabaseName[] = u"\\keys.db";

struct TaskMemFree {
  void operator()(wchar_t* p) const { ::CoTaskMemFree(p); }
};
struct LocalFreeWiped {
  ::DWORD size;
  void operator()(BYTE* p) const {
    ::SecureZeroMemory(p, size);
    ::LocalFree(p);
  }
};

std::u16string Folder() {
  wchar_t* raw = nullptr;
  HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &raw);
  std::unique_ptr<wchar_t, TaskMemFree> path(raw);
  if (FAILED(hr) || !path) return {};
  return std::u16string(win::U(path.get())) + kFolderName;
}

db::Connection Open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  db::Connection db(raw);
  return rc == SQLITE_OK ? std::move(db) : nullptr;
}

// The DPAPI call's output, in place of what went in.
Status Replace(const DATA_BLOB& out, SecretBytes* key) {
  std::unique_ptr<BYTE, LocalFreeWiped> owned(out.pbData, LocalFreeWiped{out.cbData});
  key->assign(out.pbData, out.pbData + out.cbData);
  return kOk;
}

}  // namespace

std::string UserKeyFolder() { return U16ToUtf8(Folder()); }

db::Connection OpenUserKeyDatabase() {
  std::u16string folder = Folder();
  if (folder.empty()) return nullptr;
  // One that exists already is as good.
  ::CreateDirectoryW(win::W(folder.c_str()), nullptr);
  std::string path = U16ToUtf8(folder + kDatabaseName);
  db::Connection db = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (db && sqlite3_db_readonly(db.get(), "main") != 1 && db::ConfigureWritable(db.get()) == SQLITE_OK) return db;
  // A store that cannot be written is still read.
  db = Open(path, SQLITE_OPEN_READONLY);
  if (db) sqlite3_busy_timeout(db.get(), db::kBusyTimeoutMs);
  return db;
}

Status SealPrivateKey(SecretBytes* key) {
  DATA_BLOB in{static_cast<::DWORD>(key->size()), key->data()};
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return ::GetLastError();
  }
  return Replace(out, key);
}

Status UnsealPrivateKey(SecretBytes* key) {
  DATA_BLOB in{static_cast<::DWORD>(key->size()), key->data()};
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    // Another user's key, or no sealed key at all.
    return static_cast<Status>(NTE_BAD_KEYSET);
  }
  return Replace(out, key);
}

std::string DefaultContainerName() {
  wchar_t name[257];
  ::DWORD size = sizeof name / sizeof name[0];
  if (::GetUserNameW(name, &size) && size > 1) return U16ToUtf8(win::U(name));
  return "default";
}

}  // namespace plat::crypto_provider
