#pragma once
// The keys behind key objects, reached through our providers: opening the
// container a certificate names, and the public parts of its key. Nothing
// here ever sees private key material.
#include <memory>

#include "pkcs11/TokenObjects.h"
#include "platform/Crypt.h"

namespace p11 {

// The key object behind hKey for an operation that needs flag (CKA_SIGN,
// CKA_DECRYPT): CKR_KEY_HANDLE_INVALID, CKR_KEY_FUNCTION_NOT_PERMITTED or
// CKR_KEY_SIZE_RANGE when it cannot serve.
CK_RV FindKeyObject(CK_OBJECT_HANDLE hKey, CK_ATTRIBUTE_TYPE flag, std::shared_ptr<const TokenObject>* key);

// The container's key of where.keySpec. CKR_KEY_HANDLE_INVALID when the
// container or its key is gone.
CK_RV OpenKey(const KeyLocation& where, plat::UniqueCryptProv* prov, plat::UniqueCryptKey* key);

struct RsaPublicParts {
  Bytes modulus;   // most significant byte first, no leading zeros
  Bytes exponent;  // likewise
};
// The public parts of the key, from the provider's public key blob.
CK_RV ReadRsaPublicParts(const KeyLocation& where, RsaPublicParts* parts);

}  // namespace p11
