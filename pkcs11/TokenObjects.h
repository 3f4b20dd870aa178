#pragma once
// The token's objects, read from the stores at every search: the user's
// certificates whose key lies in our providers, with their RSA private and
// public keys, and the trusted roots of the local machine with their trust
// objects (NSS's form and the PKCS#11 3.2 form).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkcs11/Pkcs11.h"
#include "platform/Types.h"

namespace p11 {

enum class ObjectKind : std::uint8_t { UserCertificate, RootCertificate, PrivateKey, PublicKey, NssTrust, Trust };

// Where a key lives: what its certificate's key-provider property names.
struct KeyLocation {
  std::u16string provider;
  std::u16string container;
  plat::DWORD provType = 0;
  plat::DWORD flags = 0;
  plat::DWORD keySpec = 0;
};

// One object as a search found it. identity names it across searches (the
// certificate's thumbprint, or the key's container), so that it keeps its
// handle while it stays in the stores.
struct TokenObject {
  ObjectKind kind{};
  std::string identity;
  std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>> attributes;  // sorted by type
  std::optional<KeyLocation> key;                                // private and public keys
  std::size_t modulusBytes = 0;                                  // keys

  const Bytes* Find(CK_ATTRIBUTE_TYPE type) const;
  bool Flag(CK_ATTRIBUTE_TYPE type) const;  // a CK_BBOOL attribute that is present and true
};

// Attributes that keys have but never hand out.
bool IsSensitiveAttribute(const TokenObject& object, CK_ATTRIBUTE_TYPE type);

// Every object that matches the template, read now from the stores. The
// template has been checked (no null value with a length).
CK_RV SearchObjects(const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, std::vector<std::shared_ptr<const TokenObject>>* found);

}  // namespace p11
