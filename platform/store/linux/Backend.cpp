#include "platform/store/linux/Backend.h"

#include <algorithm>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"

namespace plat::store_impl {
namespace {

Bytes BlobBytes(const CRYPTOAPI_BLOB& blob) {
  return blob.pbData == nullptr ? Bytes{} : Bytes(blob.pbData, blob.pbData + blob.cbData);
}

}  // namespace

Bytes SerialKey(const CRYPT_INTEGER_BLOB& serial) {
  Bytes key = BlobBytes(serial);
  while (!key.empty() && key.back() == 0) key.pop_back();
  return key;
}

bool Matches(const FindKey& key, ParsedCertificate& cert) {
  CERT_INFO& info = *cert.Info();
  switch (key.type) {
    case CERT_FIND_SHA1_HASH:
      return cert.Sha1() == key.sha1;
    case CERT_FIND_SUBJECT_NAME:
      return BlobBytes(info.Subject) == key.name;
    case CERT_FIND_SUBJECT_CERT:
      return BlobBytes(info.Issuer) == key.name && SerialKey(info.SerialNumber) == key.serial;
    default:
      return false;
  }
}

DWORD StoreBackend::Find(const FindKey& key, EntryId after, StoredCertificate* entry, bool* found) {
  for (;;) {
    if (DWORD err = Next(after, entry, found); err != 0 || !*found) return err;
    if (Matches(key, *entry->certificate)) return 0;
    after = entry->id;
  }
}

DWORD ResolveAdd(DWORD dwAddDisposition, const PropertyMap* existing, const PropertyMap& incoming, bool* insert,
                 PropertyMap* properties) {
  if (dwAddDisposition < CERT_STORE_ADD_NEW || dwAddDisposition > CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES) {
    return static_cast<DWORD>(E_INVALIDARG);
  }
  *insert = existing == nullptr || dwAddDisposition == CERT_STORE_ADD_ALWAYS;
  if (*insert) {
    *properties = incoming;
    return 0;
  }
  switch (dwAddDisposition) {
    case CERT_STORE_ADD_NEW:
      return static_cast<DWORD>(CRYPT_E_EXISTS);
    case CERT_STORE_ADD_USE_EXISTING:  // the existing entry gains the new properties
      *properties = *existing;
      for (const auto& [id, value] : incoming) (*properties)[id] = value;
      return 0;
    case CERT_STORE_ADD_REPLACE_EXISTING:
      *properties = incoming;
      return 0;
    default:  // replace, inheriting the existing entry's properties
      *properties = incoming;
      // Existing values win here: existing {2: a} with incoming {2: b, 3: c} gives {2: a, 3: c},
      // while CERT_STORE_ADD_USE_EXISTING gives {2: b, 3: c}.
      for (const auto& [id, value] : *existing) (*properties)[id] = value;
      return 0;
  }
}

}  // namespace plat::store_impl
