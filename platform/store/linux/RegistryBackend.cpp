// Trusted-root stores kept in the registry hive, as the platform keeps them:
// under <root>\SOFTWARE\Microsoft\SystemCertificates\ROOT\Certificates one
// subkey per certificate, named by its SHA-1 thumbprint in upper-case hex,
// whose value "Blob" is the certificate's property blob (entries of id,
// reserved word, length and data; property 32 is the DER certificate).
// Whoever writes such a subkey adds a trusted root; deleting it removes one.
// The process keeps the list of subkeys while the key's stamp says none came
// or went, and each root parsed while its subkey is there.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/core/linux/KeyStamp.h"
#include "platform/store/linux/Backend.h"

namespace plat::store_impl {
namespace {

constexpr char16_t kRootCertificatesKey[] = u"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates";
constexpr DWORD kCertificateProperty = 32;
constexpr char16_t kBlobValue[] = u"Blob";

void PutLe32(Bytes* out, DWORD v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}

// The caller must have four bytes at p. The top byte is widened before the shift because shifted
// as an int it could reach the sign bit. 20 00 00 00 gives 20.
DWORD GetLe32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// The entries of a blob; false when it is not one (an entry running past
// the end, or no certificate).
bool ParseBlob(const Bytes& blob, PropertyMap* properties, Bytes* encoded) {
  std::size_t pos = 0;
  bool haveCertificate = false;
  while (pos < blob.size()) {
    // An entry header is three 4-byte words: id at 0, the reserved word at 4, which is not looked
    // at, and length at 8.
    if (blob.size() - pos < 12) return false;
    DWORD id = GetLe32(&blob[pos]);
    DWORD length = GetLe32(&blob[pos + 8]);
    pos += 12;
    // Comparing with what is left avoids a sum that might wrap. In a 20-byte blob whose first
    // header ends at 12, a length of 8 fits and 9 is refused.
    if (length > blob.size() - pos) return false;
    Bytes data(blob.begin() + static_cast<std::ptrdiff_t>(pos), blob.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
    // The certificate goes to encoded and stays out of the map. When an id occurs twice, the later
    // entry replaces the earlier.
    if (id == kCertificateProperty) {
      *encoded = std::move(data);
      haveCertificate = true;
    } else {
      (*properties)[id] = std::move(data);
    }
  }
  // An empty blob ends here with false. Both outputs may be partly filled after a failure.
  return haveCertificate;
}

// The thumbprint first, the other properties, the certificate last, as the
// platform writes them.
Bytes MakeBlob(const Thumbprint& sha1, const PropertyMap& properties, const Bytes& encoded) {
  Bytes blob;
  // Appends one entry in the layout ParseBlob reads: header first, then the data.
  auto entry = [&](DWORD id, const BYTE* pb, std::size_t cb) {
    PutLe32(&blob, id);
    PutLe32(&blob, 1);
    PutLe32(&blob, static_cast<DWORD>(cb));
    blob.insert(blob.end(), pb, pb + cb);
  };
  entry(CERT_SHA1_HASH_PROP_ID, sha1.data(), sha1.size());
  for (const auto& [id, value] : properties) {
    // These two ids are written separately from sha1 and encoded, so a copy in the map must not
    // add a second entry.
    if (id != CERT_SHA1_HASH_PROP_ID && id != kCertificateProperty) entry(id, value.data(), value.size());
  }
  entry(kCertificateProperty, encoded.data(), encoded.size());
  return blob;
}

// Two digits a byte, high half first, make a 40-character subkey name from the 20-byte hash.
std::u16string ThumbprintName(const Thumbprint& sha1) {
  constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string name;
  for (BYTE b : sha1) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 0x0F]);
  }
  return name;
}

// Changes ASCII letters only, which is enough for hexadecimal names.
std::u16string Upper(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

// What the process knows of one key of roots, shared by every handle.
struct RootView {
  bool listed = false;
  linux_impl::KeyStamp stamp;
  std::vector<std::u16string> names;  // in enumeration order
  // By upper-case name; only roots whose name is their own thumbprint, so
  // that the name alone says which certificate the subkey holds.
  std::map<std::u16string, std::shared_ptr<ParsedCertificate>> certificates;
};

std::mutex& RootViewsMutex() {
  static std::mutex mutex;
  return mutex;
}

RootView& RootViewOf(const linux_impl::KeyStamp& stamp) {
  static std::map<std::pair<std::uint64_t, std::uint64_t>, RootView> views;
  return views[{stamp.device, stamp.inode}];
}

class RegistryBackend final : public StoreBackend {
 public:
  explicit RegistryBackend(HKEY root) : root_(root) {}

  DWORD Next(EntryId after, StoredCertificate* entry, bool* found) override {
    *found = false;
    RegKey list;
    LONG rc = OpenList(list.put());
    if (rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return 0;  // no root written yet
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    std::lock_guard lock(RootViewsMutex());
    RootView* view = nullptr;
    if (DWORD err = List(list.get(), &view)) return err;
    // Ids are handed out in enumeration order the first time a key is seen
    // and kept for the life of the handle, so a walk survives deletions.
    std::map<EntryId, std::u16string> present;
    for (const auto& name : view->names) present[IdOf(Upper(name))] = name;
    for (auto it = present.upper_bound(after); it != present.end(); ++it) {
      std::shared_ptr<ParsedCertificate> cert = Cached(*view, Upper(it->second));
      if (!cert && !(cert = ReadRoot(list.get(), it->second, view))) continue;
      *entry = StoredCertificate{it->first, std::move(cert)};
      *found = true;
      return 0;
    }
    return 0;
  }

  DWORD Add(const std::shared_ptr<ParsedCertificate>& cert, const PropertyMap& properties, DWORD dwAddDisposition,
            StoredCertificate* stored) override {
    std::u16string name = ThumbprintName(cert->Sha1());
    RegKey list;
    if (LONG rc = RegCreateKeyExW(root_, kRootCertificatesKey, KEY_READ_ | KEY_WRITE_, list.put(), nullptr);
        rc != ERROR_SUCCESS) {
      return static_cast<DWORD>(rc);
    }
    Bytes blob;
    PropertyMap existing;
    Bytes encoded;
    bool present = ReadBlob(list.get(), name, &blob) == 0 && ParseBlob(blob, &existing, &encoded);
    existing.erase(CERT_SHA1_HASH_PROP_ID);
    bool insert = false;
    PropertyMap result;
    if (DWORD err = ResolveAdd(dwAddDisposition, present ? &existing : nullptr, properties, &insert, &result)) {
      return err;
    }
    if (DWORD err = WriteBlob(list.get(), name, MakeBlob(cert->Sha1(), result, cert->Encoded()))) return err;
    *stored = StoredCertificate{IdOf(name), cert};
    return 0;
  }

  DWORD Remove(EntryId id) override {
    auto it = names_.find(id);
    // An id not given out by this object, or a subkey already gone, counts as removed. The id
    // stays in names_ and is not used again.
    if (it == names_.end()) return 0;
    RegKey list;
    LONG rc = OpenList(list.put());
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(list.get(), it->second.c_str());
    return rc == ERROR_SUCCESS || rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ? 0 : static_cast<DWORD>(rc);
  }

  DWORD ReadProperties(EntryId id, PropertyMap* properties) override {
    Bytes encoded;
    DWORD err = Load(id, properties, &encoded);
    properties->erase(CERT_SHA1_HASH_PROP_ID);  // worked out from the certificate, never copied
    // An entry that has gone counts as one without properties, so this is success.
    return err == static_cast<DWORD>(CRYPT_E_NOT_FOUND) ? 0 : err;
  }

  DWORD ReadProperty(EntryId id, DWORD dwPropId, Bytes* value) override {
    PropertyMap properties;
    Bytes encoded;
    if (DWORD err = Load(id, &properties, &encoded)) return err;
    auto it = properties.find(dwPropId);
    if (it == properties.end()) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    *value = it->second;
    return 0;
  }

  DWORD WriteProperty(EntryId id, DWORD dwPropId, const Bytes* value, bool onlyOne) override {
    PropertyMap properties;
    Bytes encoded;
    if (DWORD err = Load(id, &properties, &encoded)) return err;
    if (onlyOne) properties.clear();
    if (value == nullptr) {
      properties.erase(dwPropId);
    } else {
      properties[dwPropId] = *value;
    }
    RegKey list;
    if (LONG rc = OpenList(list.put()); rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    Thumbprint sha1 = Sha1Of(encoded.data(), encoded.size());
    return WriteBlob(list.get(), names_[id], MakeBlob(sha1, properties, encoded));
  }

 private:
  // The view of the key's subkeys, listed again when they changed.
  static DWORD List(HKEY list, RootView** view) {
    linux_impl::KeyStamp stamp;
    bool settled = false;
    if (LONG rc = linux_impl::ReadKeyStamp(list, &stamp, &settled); rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    RootView& v = RootViewOf(stamp);
    *view = &v;
    if (v.listed && v.stamp == stamp) return 0;
    std::vector<std::u16string> names;
    if (LONG e = RegListSubKeys(list, &names); e != ERROR_SUCCESS) return static_cast<DWORD>(e);
    std::map<std::u16string, std::shared_ptr<ParsedCertificate>> kept;
    for (const auto& name : names) {
      auto it = v.certificates.find(Upper(name));
      if (it != v.certificates.end()) kept.insert(*it);
    }
    v.certificates = std::move(kept);
    v.names = std::move(names);
    v.stamp = stamp;
    v.listed = settled;
    return 0;
  }

  static std::shared_ptr<ParsedCertificate> Cached(const RootView& view, const std::u16string& name) {
    auto it = view.certificates.find(name);
    return it == view.certificates.end() ? nullptr : it->second;
  }

  // The root in the subkey, parsed; nullptr when it cannot be read. A
  // subkey without its value yet is read again next time.
  static std::shared_ptr<ParsedCertificate> ReadRoot(HKEY list, const std::u16string& name, RootView* view) {
    Bytes blob;
    PropertyMap properties;
    Bytes encoded;
    std::unique_ptr<ParsedCertificate> parsed;
    if (ReadBlob(list, name, &blob) != 0 || !ParseBlob(blob, &properties, &encoded) ||
        ParseStoredCertificate(encoded.data(), static_cast<DWORD>(encoded.size()), &parsed) != 0) {
      return nullptr;
    }
    std::shared_ptr<ParsedCertificate> cert = std::move(parsed);
    std::u16string key = Upper(name);
    if (ThumbprintName(cert->Sha1()) == key) view->certificates[key] = cert;
    return cert;
  }

  // Opens without creating, so merely reading a store leaves no empty key behind.
  LONG OpenList(HKEY* list) { return RegOpenKeyExW(root_, kRootCertificatesKey, 0, KEY_ALL_ACCESS_, list); }

  EntryId IdOf(const std::u16string& name) {
    std::u16string key = Upper(name);
    auto it = ids_.find(key);
    if (it != ids_.end()) return it->second;
    // Neither map loses entries, so the size plus one is always a fresh id: the first name gets 1,
    // the next 2.
    EntryId id = static_cast<EntryId>(ids_.size()) + 1;
    ids_[key] = id;
    names_[id] = key;
    return id;
  }

  static DWORD ReadBlob(HKEY list, const std::u16string& name, Bytes* blob) {
    RegKey key;
    if (LONG rc = RegOpenKeyExW(list, name.c_str(), 0, KEY_READ_, key.put()); rc != ERROR_SUCCESS) {
      return static_cast<DWORD>(rc);
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query has no buffer and asks only for the size; the second fetches the data.
    if (LONG rc = RegQueryValueExW(key.get(), kBlobValue, &type, nullptr, &size); rc != ERROR_SUCCESS) {
      return static_cast<DWORD>(rc);
    }
    blob->assign(size, 0);
    if (LONG rc = RegQueryValueExW(key.get(), kBlobValue, &type, blob->data(), &size); rc != ERROR_SUCCESS) {
      return static_cast<DWORD>(rc);
    }
    // The second query reports how many bytes it wrote, and the blob is cut to that.
    blob->resize(size);
    return type == REG_BINARY_ ? 0 : static_cast<DWORD>(ERROR_INVALID_DATA);
  }

  // A key made here and left without its value would be a root without a
  // certificate: it goes again when the value cannot be written.
  static DWORD WriteBlob(HKEY list, const std::u16string& name, const Bytes& blob) {
    RegKey key;
    DWORD disposition = 0;
    if (LONG rc = RegCreateKeyExW(list, name.c_str(), KEY_READ_ | KEY_WRITE_, key.put(), &disposition);
        rc != ERROR_SUCCESS) {
      return static_cast<DWORD>(rc);
    }
    LONG rc = RegSetValueExW(key.get(), kBlobValue, REG_BINARY_, blob.data(), static_cast<DWORD>(blob.size()));
    if (rc != ERROR_SUCCESS && disposition == 1) RegDeleteKeyW(list, name.c_str());
    return static_cast<DWORD>(rc);
  }

  // Failures to open, read or parse all become CRYPT_E_NOT_FOUND, so callers see one kind of
  // missing entry. The id must have come from Next or Add on this same object.
  DWORD Load(EntryId id, PropertyMap* properties, Bytes* encoded) {
    auto it = names_.find(id);
    if (it == names_.end()) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    RegKey list;
    if (LONG rc = OpenList(list.put()); rc != ERROR_SUCCESS) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    Bytes blob;
    if (ReadBlob(list.get(), it->second, &blob) != 0 || !ParseBlob(blob, properties, encoded)) {
      return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    }
    return 0;
  }

  HKEY root_;
  // Keyed by the upper-case name, so spellings that differ only in case share one id.
  std::map<std::u16string, EntryId> ids_;
  // The reverse of ids_; IdOf fills both together.
  std::map<EntryId, std::u16string> names_;
};

}  // namespace

// The same path is used under either root: the local machine for machine, else the current user.
std::unique_ptr<StoreBackend> NewRegistryRootBackend(bool machine) {
  return std::make_unique<RegistryBackend>(machine ? HKeyLocalMachine() : HKeyCurrentUser());
}

}  // namespace plat::store_impl
