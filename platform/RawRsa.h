#pragma once
// Linux only: RSA operations that CryptoAPI's hash objects cannot express
// and that the PKCS#11 module (pkcs11/) needs from our providers: a
// PKCS#1 v1.5 signature over bytes the caller has already encoded (a
// DigestInfo), and an RSA-PSS signature over a hash value. The private key
// never leaves the provider. Signatures come most significant byte first,
// as PKCS#1 writes them (not reversed like CryptSignHashW's).
//
// Output follows the providers' convention: a null buffer asks for the
// size, too small a buffer fails with ERROR_MORE_DATA, *pcbSignature holds
// the size needed in both cases.
#include "platform/CryptTypes.h"
#include "platform/Types.h"

namespace plat {

// PSS with MGF1 over the same hash; aiHash is CALG_SHA_256, CALG_SHA_384 or
// CALG_SHA_512 and cbSalt at most the hash's length.
struct VARNEL_RSA_PSS_PARA {
  ALG_ID aiHash;
  DWORD cbSalt;
};

// pPss nullptr: PKCS#1 v1.5 padding over pbInput as it stands. Otherwise
// PSS over pbInput, which must be a hash value of pPss->aiHash. The key must
// be an RSA key with its private part (NTE_BAD_KEY otherwise).
BOOL VarnelRsaSignRaw(HCRYPTKEY hKey, const VARNEL_RSA_PSS_PARA* pPss, const BYTE* pbInput, DWORD cbInput,
                      BYTE* pbSignature, DWORD* pcbSignature);

}  // namespace plat
