#pragma once
// The keys behind key objects, reached through our providers: opening the
// container a certificate names, and the public parts of its key. Nothing
// here ever sees private key material.
#include "pkcs11/TokenObjects.h"
#include "platform/Crypt.h"

namespace p11 {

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
