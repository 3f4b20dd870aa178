#pragma once
// Key pairs inside a provider and the certificate request made with them.
//
// Certificate type 1: one key pair (the given key spec) in a new container.
// Certificate type 2: a temporary exchange key (spec 1; RSA 1024 or SM2 256
// bits) in a new container, then the signing key (the given spec) in the same
// container; the request carries both public keys and is signed by the
// signing key. Any other type takes the single path without creating the
// container, so the provider refuses to open it.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/CryptTypes.h"
#include "platform/Types.h"

// Creates one key pair and exports its public key.
//  pwszContainerName  null: a new GUID name is made. When bCreateContainer is
//                     set the container is created and, on success, its name
//                     comes back in a new buffer.
//  hProv              0: the provider is opened on the container (type 24 for
//                     the Microsoft AES provider, else 1) and stays open for
//                     the caller; otherwise used as it is.
//  pbPublicKey        RSA: a CERT_PUBLIC_KEY_INFO with its data in the same
//                     buffer; SM2: the provider's PUBLICKEYBLOB.
//  dwKeyLength, dwGenerateFlags  generation flags = length << 16 + flags.
// When key generation or export fails, a container created by this call is
// deleted again (and hProv is 0 afterwards).
ZUVO_RESULT CreatePublicKey(std::unique_ptr<char16_t[]>& pwszContainerName, std::unique_ptr<plat::BYTE[]>& pbPublicKey,
                            plat::DWORD dwKeyLength, const char16_t* lpwCSPName, bool bRSA, plat::DWORD dwKeySpec,
                            bool bCreateContainer, plat::HCRYPTPROV& hProv, plat::DWORD& cbPublicKey,
                            plat::DWORD dwGenerateFlags);

// Releases the context (hProv is 0 afterwards) and deletes the container.
// ZUVO_OK when the container was deleted, else the failure code; callers
// taking back a container they made may ignore it.
ZUVO_RESULT DeleteKeyContainer(plat::HCRYPTPROV& hProv, const char16_t* pwszContainerName, const char16_t* lpwCSPName,
                               bool bRSA);

// Makes the key pair(s) and the request. pszRequest: Base64 text in lines of
// 64 characters (CR LF between them), NUL-terminated. pwszContainerName is
// passed in null and comes back with the new container's name. algHash:
// CALG_SHA1 or CALG_MD5 for RSA; ignored for SM2 (always SM3 with SM2).
ZUVO_RESULT PKCS10CertRequisition(std::unique_ptr<char[]>& pszRequest, std::unique_ptr<char16_t[]>& pwszContainerName,
                                  const char16_t* lpwCSPName, const char16_t* lpwSubjectDN, plat::LONG lCertType,
                                  plat::DWORD dwKeySpec, bool bRSA, plat::DWORD dwKeyLength,
                                  plat::DWORD dwGenerateFlags, plat::ALG_ID algHash);
