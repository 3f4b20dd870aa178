#pragma once
// The plat certificate structures are the platform's own, field for field:
// these checks hold the declarations together, and the casts below move
// pointers between the two views.
#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <cstddef>
#include <cstdint>

#include "platform/CertStore.h"

// Same offset and size of one field in both declarations (the provider
// structures are checked with these too).
#define PLAT_SAME_FIELD(ours, theirs, f)                                                                          \
  static_assert(offsetof(plat::ours, f) == offsetof(::theirs, f) && sizeof(plat::ours::f) == sizeof(::theirs::f), \
                #ours "::" #f " differs from the platform's")
// Catches what the field checks cannot: a field added at the end. FILETIME is 8 bytes, and one
// more DWORD would make it 12 while both existing offsets still matched. Alignment matters when
// the structure is nested or stored in an array.
#define PLAT_SAME_SIZE(ours, theirs) \
  static_assert(sizeof(plat::ours) == sizeof(::theirs) && alignof(plat::ours) == alignof(::theirs), #ours)

PLAT_SAME_SIZE(FILETIME, FILETIME);
// Size alone would not notice two fields of equal width changing places. Here the low half must be
// at offset 0 and the high half at 4.
PLAT_SAME_FIELD(FILETIME, FILETIME, dwLowDateTime);
PLAT_SAME_FIELD(FILETIME, FILETIME, dwHighDateTime);
// In wincrypt.h the many blob names are typedefs of one structure, so checking it as
// CRYPT_DATA_BLOB also covers the name and integer blobs.
PLAT_SAME_SIZE(CRYPTOAPI_BLOB, CRYPT_DATA_BLOB);
PLAT_SAME_FIELD(CRYPTOAPI_BLOB, CRYPT_DATA_BLOB, cbData);
PLAT_SAME_FIELD(CRYPTOAPI_BLOB, CRYPT_DATA_BLOB, pbData);
PLAT_SAME_SIZE(CRYPT_BIT_BLOB, CRYPT_BIT_BLOB);
PLAT_SAME_FIELD(CRYPT_BIT_BLOB, CRYPT_BIT_BLOB, cbData);
PLAT_SAME_FIELD(CRYPT_BIT_BLOB, CRYPT_BIT_BLOB, pbData);
PLAT_SAME_FIELD(CRYPT_BIT_BLOB, CRYPT_BIT_BLOB, cUnusedBits);
PLAT_SAME_SIZE(CRYPT_ALGORITHM_IDENTIFIER, CRYPT_ALGORITHM_IDENTIFIER);
PLAT_SAME_FIELD(CRYPT_ALGORITHM_IDENTIFIER, CRYPT_ALGORITHM_IDENTIFIER, pszObjId);
PLAT_SAME_FIELD(CRYPT_ALGORITHM_IDENTIFIER, CRYPT_ALGORITHM_IDENTIFIER, Parameters);
PLAT_SAME_SIZE(CERT_PUBLIC_KEY_INFO, CERT_PUBLIC_KEY_INFO);
PLAT_SAME_FIELD(CERT_PUBLIC_KEY_INFO, CERT_PUBLIC_KEY_INFO, Algorithm);
PLAT_SAME_FIELD(CERT_PUBLIC_KEY_INFO, CERT_PUBLIC_KEY_INFO, PublicKey);
PLAT_SAME_SIZE(CERT_EXTENSION, CERT_EXTENSION);
PLAT_SAME_FIELD(CERT_EXTENSION, CERT_EXTENSION, pszObjId);
PLAT_SAME_FIELD(CERT_EXTENSION, CERT_EXTENSION, fCritical);
PLAT_SAME_FIELD(CERT_EXTENSION, CERT_EXTENSION, Value);
// Many of these fields are themselves structures checked above. The field macro compares only
// offset and size, so the inner layouts rest on those earlier checks.
PLAT_SAME_SIZE(CERT_INFO, CERT_INFO);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, dwVersion);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, SerialNumber);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, SignatureAlgorithm);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, Issuer);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, NotBefore);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, NotAfter);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, Subject);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, SubjectPublicKeyInfo);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, IssuerUniqueId);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, SubjectUniqueId);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, cExtension);
PLAT_SAME_FIELD(CERT_INFO, CERT_INFO, rgExtension);
// In a 64-bit build the fields lie at 0, 8, 16, 24 and 32 and the whole takes 40 bytes, with
// padding after each DWORD. The pointer types differ between the two views, which is harmless
// because only their width is compared.
PLAT_SAME_SIZE(CERT_CONTEXT, CERT_CONTEXT);
PLAT_SAME_FIELD(CERT_CONTEXT, CERT_CONTEXT, dwCertEncodingType);
PLAT_SAME_FIELD(CERT_CONTEXT, CERT_CONTEXT, pbCertEncoded);
PLAT_SAME_FIELD(CERT_CONTEXT, CERT_CONTEXT, cbCertEncoded);
PLAT_SAME_FIELD(CERT_CONTEXT, CERT_CONTEXT, pCertInfo);
PLAT_SAME_FIELD(CERT_CONTEXT, CERT_CONTEXT, hCertStore);
PLAT_SAME_SIZE(CRYPT_KEY_PROV_PARAM, CRYPT_KEY_PROV_PARAM);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_PARAM, CRYPT_KEY_PROV_PARAM, dwParam);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_PARAM, CRYPT_KEY_PROV_PARAM, pbData);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_PARAM, CRYPT_KEY_PROV_PARAM, cbData);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_PARAM, CRYPT_KEY_PROV_PARAM, dwFlags);
PLAT_SAME_SIZE(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, pwszContainerName);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, pwszProvName);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, dwProvType);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, dwFlags);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, cProvParam);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, rgProvParam);
PLAT_SAME_FIELD(CRYPT_KEY_PROV_INFO, CRYPT_KEY_PROV_INFO, dwKeySpec);
// DwordPtr lets crypt32 write through a pointer to our DWORD, so a difference in width would
// overwrite the neighbouring memory.
static_assert(sizeof(plat::DWORD) == sizeof(::DWORD) && sizeof(plat::LONG) == sizeof(::LONG));
// CryptAcquireCertificatePrivateKey returns either kind of key handle in an HCRYPTPROV, so the
// type must be wide enough for both.
static_assert(sizeof(plat::HCRYPTPROV) == sizeof(::HCRYPTPROV_OR_NCRYPT_KEY_HANDLE));

namespace plat::win {

inline ::HCERTSTORE Win(HCERTSTORE h) { return h; }
inline HCERTSTORE Plat(::HCERTSTORE h) { return static_cast<HCERTSTORE>(h); }
inline const ::CERT_CONTEXT* Win(const CERT_CONTEXT* p) { return reinterpret_cast<const ::CERT_CONTEXT*>(p); }
inline const CERT_CONTEXT* Plat(const ::CERT_CONTEXT* p) { return reinterpret_cast<const CERT_CONTEXT*>(p); }
// The platform's DWORD is unsigned long, ours std::uint32_t: same width, so
// length pointers are cast at the boundary.
inline ::DWORD* DwordPtr(DWORD* p) { return reinterpret_cast<::DWORD*>(p); }
// Handles likewise: ULONG_PTR is unsigned long in a 32-bit process, where
// std::uintptr_t is unsigned int.
static_assert(sizeof(std::uintptr_t) == sizeof(::ULONG_PTR));
inline ::ULONG_PTR* HandlePtr(std::uintptr_t* p) { return reinterpret_cast<::ULONG_PTR*>(p); }

}  // namespace plat::win
