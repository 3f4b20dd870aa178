#pragma once
// Our declarations of the provider structures must read exactly like the
// platform's, so that pointers pass straight through.
#include <windows.h>
#include <wincrypt.h>

#include <cstddef>

#include "platform/Crypt.h"

namespace plat::win {

#define VARNEL_SAME_FIELD(ours, theirs, field) \
  static_assert(offsetof(plat::ours, field) == offsetof(::theirs, field), #ours "::" #field)

static_assert(sizeof(plat::DWORD) == sizeof(::DWORD));
static_assert(sizeof(plat::HCRYPTPROV) == sizeof(::HCRYPTPROV));
static_assert(sizeof(plat::ALG_ID) == sizeof(::ALG_ID));

static_assert(sizeof(plat::CRYPTOAPI_BLOB) == sizeof(::CRYPT_DATA_BLOB));
VARNEL_SAME_FIELD(CRYPTOAPI_BLOB, CRYPT_DATA_BLOB, pbData);
static_assert(sizeof(plat::CRYPT_BIT_BLOB) == sizeof(::CRYPT_BIT_BLOB));
VARNEL_SAME_FIELD(CRYPT_BIT_BLOB, CRYPT_BIT_BLOB, pbData);
VARNEL_SAME_FIELD(CRYPT_BIT_BLOB, CRYPT_BIT_BLOB, cUnusedBits);
static_assert(sizeof(plat::CERT_PUBLIC_KEY_INFO) == sizeof(::CERT_PUBLIC_KEY_INFO));
VARNEL_SAME_FIELD(CERT_PUBLIC_KEY_INFO, CERT_PUBLIC_KEY_INFO, Algorithm.Parameters);
VARNEL_SAME_FIELD(CERT_PUBLIC_KEY_INFO, CERT_PUBLIC_KEY_INFO, PublicKey);
static_assert(sizeof(plat::CERT_NAME_VALUE) == sizeof(::CERT_NAME_VALUE));
VARNEL_SAME_FIELD(CERT_NAME_VALUE, CERT_NAME_VALUE, Value);
static_assert(sizeof(plat::CRYPT_ATTRIBUTE) == sizeof(::CRYPT_ATTRIBUTE));
VARNEL_SAME_FIELD(CRYPT_ATTRIBUTE, CRYPT_ATTRIBUTE, cValue);
VARNEL_SAME_FIELD(CRYPT_ATTRIBUTE, CRYPT_ATTRIBUTE, rgValue);
static_assert(sizeof(plat::PROV_ENUMALGS_EX) == sizeof(::PROV_ENUMALGS_EX));
VARNEL_SAME_FIELD(PROV_ENUMALGS_EX, PROV_ENUMALGS_EX, szName);
VARNEL_SAME_FIELD(PROV_ENUMALGS_EX, PROV_ENUMALGS_EX, szLongName);

#undef VARNEL_SAME_FIELD

// The platform's DWORD is unsigned long, ours std::uint32_t: same width,
// different type, so length pointers are cast at the boundary.
inline ::DWORD* D(plat::DWORD* p) { return reinterpret_cast<::DWORD*>(p); }

}  // namespace plat::win
