#pragma once
// Where the certificates of a store live. The store layer (Store.cpp) works
// on entries through this interface; each kind of store keeps them its own
// way: in memory, in the embedded database, or (trusted roots) in the
// registry hive.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/store/linux/Certificate.h"

namespace plat::store_impl {

// Identifies an entry within its store. Ids grow with every new entry and are
// never reused, so they also give the store's stable order.
using EntryId = std::int64_t;

// The parsed certificate is shared: by the store's cache and every context
// made from it.
struct StoredCertificate {
  EntryId id = 0;
  std::shared_ptr<ParsedCertificate> certificate;
};

using PropertyMap = std::map<DWORD, Bytes>;

// What CertFindCertificateInStore looks for.
struct FindKey {
  DWORD type = 0;     // CERT_FIND_*
  Thumbprint sha1{};  // CERT_FIND_SHA1_HASH
  Bytes name;         // the subject (CERT_FIND_SUBJECT_NAME) or the issuer (CERT_FIND_SUBJECT_CERT)
  Bytes serial;       // CERT_FIND_SUBJECT_CERT: SerialKey of the serial number
};

// A serial number in the platform's order without its high-order zero
// octets, so that integers compare by value.
Bytes SerialKey(const CRYPT_INTEGER_BLOB& serial);
bool Matches(const FindKey& key, ParsedCertificate& cert);

// All return 0 or the error for the thread's last error.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;

  // The entry that follows `after` in the store's order (0: the first).
  // *found is false past the last.
  virtual DWORD Next(EntryId after, StoredCertificate* entry, bool* found) = 0;
  // Adds a certificate under a disposition (see ResolveAdd), as one change.
  virtual DWORD Add(const std::shared_ptr<ParsedCertificate>& cert, const PropertyMap& properties,
                    DWORD dwAddDisposition, StoredCertificate* stored) = 0;
  // The first entry after `after` that matches; *found is false past the
  // last. By default the entries are walked in order.
  virtual DWORD Find(const FindKey& key, EntryId after, StoredCertificate* entry, bool* found);
  // Removes the entry; an entry that is gone already is no error.
  virtual DWORD Remove(EntryId id) = 0;
  // Every property of the entry (none when it is gone).
  virtual DWORD ReadProperties(EntryId id, PropertyMap* properties) = 0;
  // CRYPT_E_NOT_FOUND when the entry has no such property.
  virtual DWORD ReadProperty(EntryId id, DWORD dwPropId, Bytes* value) = 0;
  // value nullptr removes the property; with onlyOne the entry keeps no
  // other property, in the same change. CRYPT_E_NOT_FOUND when the entry is gone.
  virtual DWORD WriteProperty(EntryId id, DWORD dwPropId, const Bytes* value, bool onlyOne) = 0;
};

// What adding a certificate does, given the properties of the matching entry
// (nullptr when the store does not hold the certificate): either a new entry
// with *properties, or the existing entry's properties become *properties.
// CRYPT_E_EXISTS for CERT_STORE_ADD_NEW over an existing entry, E_INVALIDARG
// for an unknown disposition.
DWORD ResolveAdd(DWORD dwAddDisposition, const PropertyMap* existing, const PropertyMap& incoming, bool* insert,
                 PropertyMap* properties);

std::unique_ptr<StoreBackend> NewMemoryBackend();
// The embedded database of the scope (current user or local machine) and the
// store's name, upper-cased. nullptr with *error set when it cannot be opened;
// forChanges: also when it opens for reading only (ERROR_ACCESS_DENIED).
std::unique_ptr<StoreBackend> NewDatabaseBackend(bool machine, const std::u16string& storeName, bool forChanges,
                                                 DWORD* error);
// Trusted roots in the registry hive of the machine or of the user.
std::unique_ptr<StoreBackend> NewRegistryRootBackend(bool machine);
// The user's roots followed by the machine's.
std::unique_ptr<StoreBackend> NewUserRootBackend();

}  // namespace plat::store_impl
