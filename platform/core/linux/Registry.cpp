// The registry as a hive of folders: every key is a folder, its values live
// in the file ".values" inside it, one value per line:
//     <name>=dword:<decimal>    <name>=sz:<text>    <name>=multi_sz:<a>%00<b>    <name>=binary:<hex>
// Names and texts are UTF-8 with '%', '=', control characters percent-encoded.
// Key names compare without regard to case, as the platform's do.
//   machine: $VARNEL_REGISTRY_DIR/HKEY_LOCAL_MACHINE, else /etc/varnel/registry
//   user:    $VARNEL_REGISTRY_DIR/HKEY_CURRENT_USER, else $XDG_CONFIG_HOME/varnel/registry
// Below the hive's root no link is followed (see KeyFolders.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/core/linux/Descriptor.h"
#include "platform/core/linux/Folders.h"
#include "platform/core/linux/KeyFolders.h"
#include "platform/core/linux/KeyStamp.h"

struct plat::RegKeyOpaque {
  std::string path;  // a predefined root: its folder, opened at each use
  bool predefined = false;
  linux_impl::Descriptor folder;  // any other key: its folder, opened once
};

namespace plat {
namespace {

using linux_impl::Descriptor;

std::string RootFolder(bool machine) {
  if (const char* d = std::getenv("VARNEL_REGISTRY_DIR"); d != nullptr && *d != 0) {
    return std::string(d) + (machine ? "/HKEY_LOCAL_MACHINE" : "/HKEY_CURRENT_USER");
  }
  if (machine) return "/etc/varnel/registry";
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x == '/') return std::string(x) + "/varnel/registry";
  // No home, no hive: the keys are then missing and cannot be made.
  std::string home = linux_impl::HomeFolder();
  return home.empty() ? std::string() : home + "/.config/varnel/registry";
}

// The user's settings (the challenge password among them) are the user's
// alone: the root of the user's hive is 0700, and one of ours found looser is
// tightened. The machine's hive is readable by all, as the platform's is.
constexpr mode_t kUserRootMode = 0700;

void TightenUserRoot(const std::string& root) {
  struct stat st{};
  if (root.empty() || ::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(root.c_str(), kUserRootMode);
}

RegKeyOpaque* Root(bool machine) {
  // Resolved per call: tests point the hive elsewhere between cases.
  thread_local RegKeyOpaque roots[2];
  RegKeyOpaque& r = roots[machine ? 1 : 0];
  r.path = RootFolder(machine);
  r.predefined = true;
  if (!machine) TightenUserRoot(r.path);
  return &r;
}

// A key name component may not step out of the hive or meet our files.
bool ValidComponent(const std::string& c) {
  return !c.empty() && c[0] != '.' && c.find('/') == std::string::npos;
}

bool SplitSubKey(const char16_t* pszSubKey, std::vector<std::string>* parts) {
  if (pszSubKey == nullptr) return true;
  std::string all = U16ToUtf8(pszSubKey);
  std::string cur;
  for (char ch : all) {
    if (ch == '\\') {
      if (!cur.empty()) parts->push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) parts->push_back(cur);
  for (const auto& p : *parts) {
    if (!ValidComponent(p)) return false;
  }
  return true;
}

// ---- value file ----
struct Value {
  DWORD type;
  std::vector<BYTE> data;
};
using ValueMap = std::map<std::u16string, std::pair<std::string, Value>>;  // folded name -> (name, value)

std::string Escape(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (c < 0x20 || c == '%' || c == '=' || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::u16string Fold(const std::string& name) {
  std::u16string w = Utf8ToU16(name);
  for (auto& c : w) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return w;
}

std::vector<BYTE> Utf16Bytes(const std::u16string& w) {
  std::vector<BYTE> out;
  for (char16_t c : w) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::u16string BytesUtf16(const std::vector<BYTE>& b) {
  std::u16string w;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) w.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  while (!w.empty() && w.back() == 0) w.pop_back();
  return w;
}

bool ParseLine(const std::string& line, std::string* name, Value* v) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::size_t colon = line.find(':', eq);
  if (colon == std::string::npos) return false;
  *name = Unescape(line.substr(0, eq));
  std::string type = line.substr(eq + 1, colon - eq - 1);
  std::string body = line.substr(colon + 1);
  if (type == "dword") {
    auto d = static_cast<DWORD>(std::strtoul(body.c_str(), nullptr, 0));
    v->type = REG_DWORD_;
    v->data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16), static_cast<BYTE>(d >> 24)};
  } else if (type == "sz") {
    v->type = REG_SZ_;
    v->data = Utf16Bytes(Utf8ToU16(Unescape(body)));
  } else if (type == "multi_sz") {
    v->type = REG_MULTI_SZ_;
    v->data = Utf16Bytes(Utf8ToU16(Unescape(body)));
    v->data.push_back(0);
    v->data.push_back(0);
  } else {
    v->type = type == "binary" ? REG_BINARY_ : static_cast<DWORD>(std::strtoul(type.c_str(), nullptr, 10));
    v->data.clear();
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
      v->data.push_back(static_cast<BYTE>(std::strtoul(body.substr(i, 2).c_str(), nullptr, 16)));
    }
  }
  return true;
}

std::string FormatLine(const std::string& name, const Value& v) {
  std::string out = Escape(name) + "=";
  if (v.type == REG_DWORD_ && v.data.size() == 4) {
    DWORD d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24);
    return out + "dword:" + std::to_string(d);
  }
  if (v.type == REG_SZ_ || v.type == REG_MULTI_SZ_) {
    std::vector<BYTE> data = v.data;
    if (v.type == REG_MULTI_SZ_ && data.size() >= 2) data.resize(data.size() - 2);
    return out + (v.type == REG_SZ_ ? "sz:" : "multi_sz:") + Escape(U16ToUtf8(BytesUtf16(data)));
  }
  out += v.type == REG_BINARY_ ? "binary:" : std::to_string(v.type) + ":";
  char buf[3];
  for (BYTE b : v.data) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

ValueMap ReadValues(int folder) {
  ValueMap values;
  // Only a regular file: a FIFO planted in its place must not hang us.
  std::string text;
  if (!linux_impl::ReadValuesFile(folder, &text)) return values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string name;
    Value v{};
    if (!line.empty() && line[0] != '#' && ParseLine(line, &name, &v)) values[Fold(name)] = {name, v};
  }
  return values;
}

LONG WriteValues(int folder, const ValueMap& values) {
  std::string text;
  for (const auto& [folded, entry] : values) text += FormatLine(entry.first, entry.second) + '\n';
  return linux_impl::WriteValuesFile(folder, text);
}

// The folder of a key, in *folder: a predefined root's is opened (and made
// when create is set) into *opened; the user's root has no folder when the
// user has no home, and then nothing of the hive is there.
LONG KeyFolder(HKEY hKey, bool create, Descriptor* opened, int* folder) {
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  if (!hKey->predefined) {
    *folder = hKey->folder.get();
    return ERROR_SUCCESS;
  }
  if (hKey->path.empty()) return ERROR_PATH_NOT_FOUND;
  mode_t mode = hKey->path == RootFolder(false) ? kUserRootMode : 0755;
  if (LONG rc = linux_impl::OpenHiveRoot(hKey->path, create, mode, opened); rc != ERROR_SUCCESS) return rc;
  *folder = opened->get();
  return ERROR_SUCCESS;
}

// A key's values as read, edited and written back under the key's lock;
// what edit returns, when it is not ERROR_SUCCESS, and then nothing is
// written.
template <typename Edit>
LONG EditValues(HKEY hKey, bool create, Edit edit) {
  Descriptor opened;
  int folder = -1;
  if (LONG rc = KeyFolder(hKey, create, &opened, &folder); rc != ERROR_SUCCESS) return rc;
  Descriptor lock;
  if (LONG rc = linux_impl::LockKey(folder, &lock); rc != ERROR_SUCCESS) return rc;
  ValueMap values = ReadValues(folder);
  if (LONG rc = edit(values); rc != ERROR_SUCCESS) return rc;
  return WriteValues(folder, values);
}

// The value's name as the values file keeps it (a missing name is the
// key's default value).
std::string ValueName(const char16_t* pszValueName) {
  return pszValueName != nullptr ? U16ToUtf8(pszValueName) : std::string();
}

// The folder of the key below hKey named by the components, opened in *path.
LONG Walk(HKEY hKey, const std::vector<std::string>& parts, bool create, Descriptor* path, bool* created) {
  if (created != nullptr) *created = false;
  bool made = false;
  Descriptor current;
  int folder = -1;
  if (LONG rc = KeyFolder(hKey, create, &current, &folder); rc != ERROR_SUCCESS) return rc;
  for (const auto& p : parts) {
    Descriptor next;
    if (LONG rc = linux_impl::OpenSubKeyFolder(folder, p, create, &next, &made); rc != ERROR_SUCCESS) return rc;
    current = std::move(next);
    folder = current.get();
  }
  if (!current) current = Descriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!current) return ERROR_OUTOFMEMORY;
  if (created != nullptr) *created = made;
  *path = std::move(current);
  return ERROR_SUCCESS;
}

LONG Resolve(HKEY hKey, const char16_t* pszSubKey, bool create, Descriptor* path, bool* created) {
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (!SplitSubKey(pszSubKey, &parts)) return ERROR_BADKEY;
  return Walk(hKey, parts, create, path, created);
}

// Keys every machine of the platform has, though our hive starts empty: they
// come into being when first opened.
constexpr const char16_t* kWellKnownMachineKeys[] = {u"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates"};

bool IsWellKnownKey(HKEY hKey, const char16_t* pszSubKey) {
  if (hKey == nullptr || !hKey->predefined || hKey->path != RootFolder(true) || pszSubKey == nullptr) return false;
  std::u16string wanted(pszSubKey);
  while (!wanted.empty() && wanted.back() == u'\\') wanted.pop_back();
  for (const char16_t* known : kWellKnownMachineKeys) {
    if (WcsICmp(wanted, known) == 0) return true;
  }
  return false;
}

// Without the rights to make it, the key reads as closed to us, as the
// platform's machine keys do to a user without rights.
LONG MaterialiseWellKnownKey(HKEY hKey, const char16_t* pszSubKey, Descriptor* path) {
  LONG rc = Resolve(hKey, pszSubKey, true, path, nullptr);
  return rc == ERROR_SUCCESS ? rc : static_cast<LONG>(ERROR_ACCESS_DENIED);
}

}  // namespace

HKEY HKeyLocalMachine() { return Root(true); }
HKEY HKeyCurrentUser() { return Root(false); }

LONG RegOpenKeyExW(HKEY hKey, const char16_t* pszSubKey, DWORD /*ulOptions*/, DWORD /*samDesired*/, HKEY* phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Descriptor folder;
  LONG rc = Resolve(hKey, pszSubKey, false, &folder, nullptr);
  if (rc == ERROR_FILE_NOT_FOUND && IsWellKnownKey(hKey, pszSubKey)) rc = MaterialiseWellKnownKey(hKey, pszSubKey, &folder);
  if (rc != ERROR_SUCCESS) return rc;
  *phkResult = new RegKeyOpaque{{}, false, std::move(folder)};
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, const char16_t* pszSubKey, DWORD /*samDesired*/, HKEY* phkResult, DWORD* pdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Descriptor folder;
  bool created = false;
  if (LONG rc = Resolve(hKey, pszSubKey, true, &folder, &created); rc != ERROR_SUCCESS) return rc;
  *phkResult = new RegKeyOpaque{{}, false, std::move(folder)};
  if (pdwDisposition != nullptr) *pdwDisposition = created ? 1 : 2;  // REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, const char16_t* pszValueName, DWORD* pdwType, BYTE* pbData, DWORD* pcbData) {
  Descriptor opened;
  int folder = -1;
  if (LONG rc = KeyFolder(hKey, false, &opened, &folder); rc != ERROR_SUCCESS) return rc;
  if (pbData != nullptr && pcbData == nullptr) return ERROR_INVALID_PARAMETER;
  ValueMap values = ReadValues(folder);
  auto it = values.find(Fold(ValueName(pszValueName)));
  if (it == values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second.second;
  if (pdwType != nullptr) *pdwType = v.type;
  if (pcbData == nullptr) return ERROR_SUCCESS;
  auto size = static_cast<DWORD>(v.data.size());
  if (pbData != nullptr && *pcbData < size) {
    *pcbData = size;
    return static_cast<LONG>(ERROR_MORE_DATA);
  }
  if (pbData != nullptr) std::copy(v.data.begin(), v.data.end(), pbData);
  *pcbData = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY hKey, const char16_t* pszValueName, DWORD dwType, const BYTE* pbData, DWORD cbData) {
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  if (pbData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  return EditValues(hKey, true, [&](ValueMap& values) {
    std::string name = ValueName(pszValueName);
    values[Fold(name)] = {name, Value{dwType, std::vector<BYTE>(pbData, pbData + cbData)}};
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG RegDeleteValueW(HKEY hKey, const char16_t* pszValueName) {
  return EditValues(hKey, false, [&](ValueMap& values) {
    return values.erase(Fold(ValueName(pszValueName))) == 0 ? static_cast<LONG>(ERROR_FILE_NOT_FOUND)
                                                            : static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG RegDeleteKeyW(HKEY hKey, const char16_t* pszSubKey) {
  if (pszSubKey == nullptr || *pszSubKey == 0) return ERROR_INVALID_PARAMETER;
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (!SplitSubKey(pszSubKey, &parts)) return ERROR_BADKEY;
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  std::string name = parts.back();
  parts.pop_back();
  Descriptor parent;
  if (LONG rc = Walk(hKey, parts, false, &parent, nullptr); rc != ERROR_SUCCESS) return rc;
  return linux_impl::DeleteSubKeyFolder(parent.get(), name);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, char16_t* pszName, DWORD* pcchName) {
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  if (pszName == nullptr || pcchName == nullptr) return ERROR_INVALID_PARAMETER;
  // A root without a folder has no subkeys.
  Descriptor opened;
  int folder = -1;
  std::vector<std::string> names;
  if (KeyFolder(hKey, false, &opened, &folder) == ERROR_SUCCESS) names = linux_impl::SubKeyNames(folder);
  if (dwIndex >= names.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  std::u16string name = Utf8ToU16(names[dwIndex]);
  if (name.size() + 1 > *pcchName) return static_cast<LONG>(ERROR_MORE_DATA);
  std::copy(name.begin(), name.end(), pszName);
  pszName[name.size()] = 0;
  *pcchName = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  if (!hKey->predefined) delete hKey;
  return ERROR_SUCCESS;
}

namespace linux_impl {

LONG ReadKeyStamp(HKEY hKey, KeyStamp* stamp, bool* settled) {
  // A change within this much of now may share its stamp with the next one:
  // file times follow the kernel's coarse clock.
  constexpr std::int64_t kSettleNs = 50'000'000;
  Descriptor opened;
  int folder = -1;
  if (LONG rc = KeyFolder(hKey, false, &opened, &folder); rc != ERROR_SUCCESS) return rc;
  struct stat st{};
  if (::fstat(folder, &st) != 0) return ERROR_CANTREAD;
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  *stamp = KeyStamp{st.st_dev, st.st_ino, ns(st.st_mtim), ns(st.st_ctim), st.st_nlink};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *settled = ns(now) - std::max(stamp->modified, stamp->changed) >= kSettleNs;
  return ERROR_SUCCESS;
}

}  // namespace linux_impl

}  // namespace plat
