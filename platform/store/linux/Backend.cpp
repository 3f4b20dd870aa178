/*
 * Decides what adding a certificate does to a store without touching the store: the disposition is
 * checked first, then whether a new entry is due, and last how old and new properties combine.
 */
#include "platform/store/linux/Backend.h"

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"

namespace plat::store_impl {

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
