// Extensions, their values, validity times and key lengths.
#include <chrono>
#include <cstring>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/OutBuffer.h"
#include "platform/store/linux/Store.h"

namespace plat {
namespace store_impl {
namespace {

// Asks the decoder to allocate the result itself. CryptDecodeObjectEx refuses it and writes only
// to the caller's buffer.
constexpr DWORD CRYPT_DECODE_ALLOC_FLAG = 0x8000;

// A blob structure followed by its bytes.
template <class Blob>
BOOL WriteBlob(const unsigned char* data, int length, DWORD unusedBits, void* pvStructInfo, DWORD* pcbStructInfo) {
  std::size_t needed = sizeof(Blob) + static_cast<std::size_t>(length);
  if (BOOL answer = FALSE_; !crypto_provider::ReserveOut(needed, pvStructInfo, pcbStructInfo, &answer)) return answer;
  auto* out = static_cast<BYTE*>(pvStructInfo);
  Blob blob{};
  blob.cbData = static_cast<DWORD>(length);
  blob.pbData = length > 0 ? out + sizeof(Blob) : nullptr;
  if constexpr (std::is_same_v<Blob, CRYPT_BIT_BLOB>) blob.cUnusedBits = unusedBits;
  std::memcpy(out, &blob, sizeof blob);
  if (length > 0) std::memcpy(out + sizeof(Blob), data, static_cast<std::size_t>(length));
  return TRUE_;
}

// The DER 03 02 05 A0 holds one byte, A0, with 5 unused bits. In a 64-bit build CRYPT_BIT_BLOB
// takes 24 bytes, so 25 are needed.
BOOL DecodeKeyUsage(const BYTE* pb, DWORD cb, void* pv, DWORD* pcb) {
  const unsigned char* p = pb;
  Asn1BitStringPtr bits(d2i_ASN1_BIT_STRING(nullptr, &p, static_cast<long>(cb)));
  if (!bits || p != pb + cb) return Fail(static_cast<DWORD>(CRYPT_E_ASN1_BADTAG), FALSE_);
  return WriteBlob<CRYPT_BIT_BLOB>(bits->data, bits->length, UnusedBits(bits.get()), pv, pcb);
}

// A 20-byte identifier arrives as 04 14 and the 20 bytes. With a 16-byte CRYPT_DATA_BLOB in a
// 64-bit build, 36 bytes are needed.
BOOL DecodeKeyIdentifier(const BYTE* pb, DWORD cb, void* pv, DWORD* pcb) {
  const unsigned char* p = pb;
  Asn1OctetStringPtr id(d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(cb)));
  if (!id || p != pb + cb) return Fail(static_cast<DWORD>(CRYPT_E_ASN1_BADTAG), FALSE_);
  return WriteBlob<CRYPT_DATA_BLOB>(id->data, id->length, 0, pv, pcb);
}

// A structure type given as a small number rather than a name.
bool IsNumbered(const char* lpszStructType) { return reinterpret_cast<std::uintptr_t>(lpszStructType) <= 0xFFFF; }

// Nanoseconds since 1970 divided by 100 are FILETIME ticks: one second gives 10000000. The 1601
// offset is then added.
FILETIME Now() {
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count() /
               100;
  constexpr auto kFileTimeOfUnixEpoch = static_cast<std::uint64_t>(kSecondsFrom1601To1970 * kFileTimeTicksPerSecond);
  return UInt64ToFileTime(kFileTimeOfUnixEpoch + static_cast<std::uint64_t>(ticks));
}

// An algorithm parameter as X509_PUBKEY_set0_param takes it: type and owned value.
bool ParameterValue(const CRYPT_OBJID_BLOB& parameters, int* type, void** value) {
  *type = V_ASN1_UNDEF;
  *value = nullptr;
  if (parameters.cbData == 0) return true;
  const unsigned char* p = parameters.pbData;
  // param frees what it holds at the end of the function, so the values handed out below are
  // duplicates.
  Asn1TypePtr param(d2i_ASN1_TYPE(nullptr, &p, static_cast<long>(parameters.cbData)));
  if (!param) return false;
  *type = ASN1_TYPE_get(param.get());
  switch (*type) {
    case V_ASN1_NULL:
      return true;
    case V_ASN1_OBJECT:
      *value = OBJ_dup(param->value.object);
      return *value != nullptr;
    case V_ASN1_SEQUENCE:
      *value = ASN1_STRING_dup(param->value.sequence);
      return *value != nullptr;
    default:
      return false;
  }
}

// Needed only while no key has taken over the value. A null value is accepted, as after a failed
// duplication.
void FreeParameterValue(int type, void* value) {
  if (type == V_ASN1_OBJECT) {
    ASN1_OBJECT_free(static_cast<ASN1_OBJECT*>(value));
  } else if (type == V_ASN1_SEQUENCE) {
    ASN1_STRING_free(static_cast<ASN1_STRING*>(value));
  }
}

}  // namespace
}  // namespace store_impl

using namespace store_impl;

// Returns the first match as a pointer into the caller's array, so nothing is to be freed. A null
// argument or an empty array ends as not found.
CERT_EXTENSION* CertFindExtension(const char* pszObjId, DWORD cExtensions, CERT_EXTENSION* rgExtensions) {
  for (DWORD i = 0; pszObjId != nullptr && rgExtensions != nullptr && i < cExtensions; ++i) {
    if (rgExtensions[i].pszObjId != nullptr && std::strcmp(rgExtensions[i].pszObjId, pszObjId) == 0) {
      return &rgExtensions[i];
    }
  }
  return Fail(static_cast<DWORD>(CRYPT_E_NOT_FOUND), static_cast<CERT_EXTENSION*>(nullptr));
}

BOOL CryptDecodeObjectEx(DWORD /*dwCertEncodingType*/, const char* lpszStructType, const BYTE* pbEncoded,
                         DWORD cbEncoded, DWORD dwFlags, const void* pDecodePara, void* pvStructInfo,
                         DWORD* pcbStructInfo) {
  if (pcbStructInfo == nullptr || pbEncoded == nullptr || pDecodePara != nullptr ||
      (dwFlags & CRYPT_DECODE_ALLOC_FLAG) != 0) {
    return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  }
  if (!IsNumbered(lpszStructType) && std::strcmp(lpszStructType, szOID_KEY_USAGE) == 0) {
    return DecodeKeyUsage(pbEncoded, cbEncoded, pvStructInfo, pcbStructInfo);
  }
  if (!IsNumbered(lpszStructType) && std::strcmp(lpszStructType, szOID_SUBJECT_KEY_IDENTIFIER) == 0) {
    return DecodeKeyIdentifier(pbEncoded, cbEncoded, pvStructInfo, pcbStructInfo);
  }
  // Numbered structure types end here as well, since both decoders are chosen by OID text.
  return Fail(ERROR_FILE_NOT_FOUND, FALSE_);  // no decoder for this structure type
}

// Both limits belong to the validity period: a time equal to NotBefore or NotAfter gives 0. A null
// pTimeToVerify means the current time. A null certificate returns 1, the same as expired, and is
// told apart by the last error.
LONG CertVerifyTimeValidity(const FILETIME* pTimeToVerify, const CERT_INFO* pCertInfo) {
  if (pCertInfo == nullptr) return Fail(static_cast<DWORD>(E_INVALIDARG), LONG{1});
  std::uint64_t t = FileTimeToUInt64(pTimeToVerify != nullptr ? *pTimeToVerify : Now());
  if (t < FileTimeToUInt64(pCertInfo->NotBefore)) return -1;
  if (t > FileTimeToUInt64(pCertInfo->NotAfter)) return 1;
  return 0;
}

// Rebuilds an OpenSSL key from the caller's separate algorithm, parameters and key bits, then asks
// it for its size: 2048 for a 2048-bit RSA modulus, 256 for a P-256 key. A result of 0 means
// failure, with the reason in the last error.
DWORD CertGetPublicKeyLength(DWORD /*dwCertEncodingType*/, const CERT_PUBLIC_KEY_INFO* pPublicKey) {
  if (pPublicKey == nullptr || pPublicKey->Algorithm.pszObjId == nullptr) {
    return Fail(static_cast<DWORD>(E_INVALIDARG), DWORD{0});
  }
  X509PubkeyPtr key(X509_PUBKEY_new());
  // The 1 accepts dotted numbers only, not OpenSSL's names.
  Asn1ObjectPtr algorithm(OBJ_txt2obj(pPublicKey->Algorithm.pszObjId, 1));
  int type = V_ASN1_UNDEF;
  void* value = nullptr;
  const CRYPT_BIT_BLOB& bits = pPublicKey->PublicKey;
  // The key will release this buffer with OPENSSL_free, so it has to come from OpenSSL's
  // allocator.
  auto* encoded = static_cast<unsigned char*>(OPENSSL_memdup(bits.pbData, bits.cbData));
  if (!key || !algorithm || encoded == nullptr || !ParameterValue(pPublicKey->Algorithm.Parameters, &type, &value) ||
      X509_PUBKEY_set0_param(key.get(), algorithm.get(), type, value, encoded, static_cast<int>(bits.cbData)) != 1) {
    // X509_PUBKEY_set0_param takes ownership only when it succeeds, so on this path the buffer and
    // the value are still ours. Both calls accept null.
    OPENSSL_free(encoded);
    FreeParameterValue(type, value);
    return Fail(static_cast<DWORD>(CRYPT_E_ASN1_BADTAG), DWORD{0});
  }
  algorithm.release();  // owned by key now, with value and encoded
  // The key is read back from its DER form, which decodes it.
  unsigned char* der = nullptr;
  int derLength = i2d_X509_PUBKEY(key.get(), &der);
  OpenSslBytes derOwner(der);
  const unsigned char* p = der;
  // A failed encoding leaves pkey empty, which makes the length 0 and ends in the error below.
  EvpPkey pkey(derLength > 0 ? d2i_PUBKEY(nullptr, &p, derLength) : nullptr);
  int length = pkey ? EVP_PKEY_get_bits(pkey.get()) : 0;
  if (length <= 0) return Fail(static_cast<DWORD>(CRYPT_E_ASN1_BADTAG), DWORD{0});
  return static_cast<DWORD>(length);
}

}  // namespace plat
