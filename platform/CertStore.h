#pragma once
// Certificate stores and certificate contexts, in the platform's terms: the
// same names, argument order and BOOL/last-error convention, UTF-16 text as
// char16_t. On Windows these forward to crypt32 and the structures below are
// the platform's own, read through layout-identical declarations; elsewhere
// our own stores (see store/linux/) fill the same structures.
//
// The numeric constants (store providers, flags, dispositions, property ids,
// OIDs) are in platform/CertStoreConstants.h, for portable code only.
#include <memory>

#include "platform/CryptTypes.h"
#include "platform/Types.h"

namespace plat {

// 100-nanosecond intervals since 1601-01-01 UTC, split in two halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

inline std::uint64_t FileTimeToUInt64(const FILETIME& ft) {
  return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(std::uint64_t value) {
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

struct CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using CRYPT_INTEGER_BLOB = CRYPTOAPI_BLOB;
using CRYPT_DATA_BLOB = CRYPTOAPI_BLOB;
using CRYPT_OBJID_BLOB = CRYPTOAPI_BLOB;
using CRYPT_HASH_BLOB = CRYPTOAPI_BLOB;
using CERT_NAME_BLOB = CRYPTOAPI_BLOB;

struct CRYPT_BIT_BLOB {
  DWORD cbData;
  BYTE* pbData;
  DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
  char* pszObjId;               // dotted OID text
  CRYPT_OBJID_BLOB Parameters;  // DER of the parameters; empty when absent
};

struct CERT_PUBLIC_KEY_INFO {
  CRYPT_ALGORITHM_IDENTIFIER Algorithm;
  CRYPT_BIT_BLOB PublicKey;
};

struct CERT_EXTENSION {
  char* pszObjId;
  BOOL fCritical;
  CRYPT_OBJID_BLOB Value;  // DER of the extension value (the inside of extnValue)
};

struct CERT_INFO {
  DWORD dwVersion;                  // 0 for v1 ... 2 for v3
  CRYPT_INTEGER_BLOB SerialNumber;  // DER integer content, least significant byte first
  CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
  CERT_NAME_BLOB Issuer;  // DER of the name
  FILETIME NotBefore;
  FILETIME NotAfter;
  CERT_NAME_BLOB Subject;
  CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
  CRYPT_BIT_BLOB IssuerUniqueId;
  CRYPT_BIT_BLOB SubjectUniqueId;
  DWORD cExtension;
  CERT_EXTENSION* rgExtension;
};

struct CertStoreOpaque;
using HCERTSTORE = CertStoreOpaque*;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  CERT_INFO* pCertInfo;
  HCERTSTORE hCertStore;
};

struct CRYPT_KEY_PROV_PARAM {
  DWORD dwParam;
  BYTE* pbData;
  DWORD cbData;
  DWORD dwFlags;
};

// The value of CERT_KEY_PROV_INFO_PROP_ID. What CertGetCertificateContextProperty
// returns is self-contained: the strings and parameters follow the structure
// in the same buffer.
struct CRYPT_KEY_PROV_INFO {
  char16_t* pwszContainerName;
  char16_t* pwszProvName;
  DWORD dwProvType;
  DWORD dwFlags;
  DWORD cProvParam;
  CRYPT_KEY_PROV_PARAM* rgProvParam;
  DWORD dwKeySpec;
};

// Stores. lpszStoreProvider is one of the CERT_STORE_PROV_* values. For the
// system store provider pvPara is the store name (char16_t text, compared
// without regard to case) and dwFlags holds the location; for the PKCS#7
// provider pvPara is a CRYPT_DATA_BLOB* of the DER bundle. nullptr with the
// last error set on failure.
HCERTSTORE CertOpenStore(const char* lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV hCryptProv, DWORD dwFlags,
                         const void* pvPara);
// Changes to system stores are saved before the handle goes. Contexts taken
// from the store stay valid until they are freed.
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);

// Contexts. Each returned context is a reference that the caller frees.
// Enumeration order is stable; the previous context passed in is freed.
// At the end: nullptr with CRYPT_E_NOT_FOUND.
const CERT_CONTEXT* CertEnumCertificatesInStore(HCERTSTORE hCertStore, const CERT_CONTEXT* pPrevCertContext);
// The next certificate after pPrevCertContext (which is freed) that matches:
// the SHA-1 of the encoded certificate, the subject name's DER, or the issuer
// name's DER and the serial number of a CERT_INFO (serials compared as
// integers, so leading zero octets do not count). dwFindFlags 0. At the end:
// nullptr with CRYPT_E_NOT_FOUND.
const CERT_CONTEXT* CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags,
                                               DWORD dwFindType, const void* pvFindPara,
                                               const CERT_CONTEXT* pPrevCertContext);
const CERT_CONTEXT* CertDuplicateCertificateContext(const CERT_CONTEXT* pCertContext);
BOOL CertFreeCertificateContext(const CERT_CONTEXT* pCertContext);
const CERT_CONTEXT* CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                                 DWORD cbCertEncoded);

// Adding and deleting. Dispositions CERT_STORE_ADD_*; ADD_NEW fails with
// CRYPT_E_EXISTS when the certificate is there. ppCertContext may be null.
BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                      DWORD cbCertEncoded, DWORD dwAddDisposition, const CERT_CONTEXT** ppCertContext);
BOOL CertAddCertificateContextToStore(HCERTSTORE hCertStore, const CERT_CONTEXT* pCertContext, DWORD dwAddDisposition,
                                      const CERT_CONTEXT** ppStoreContext);
// Frees pCertContext whether or not the deletion succeeds.
BOOL CertDeleteCertificateFromStore(const CERT_CONTEXT* pCertContext);

// Properties. For CERT_KEY_PROV_INFO_PROP_ID pvData is a CRYPT_KEY_PROV_INFO*
// (nullptr removes the property). Get: pvData nullptr asks for the size;
// a buffer too small fails with ERROR_MORE_DATA and the size; a property
// that is absent fails with CRYPT_E_NOT_FOUND.
BOOL CertSetCertificateContextProperty(const CERT_CONTEXT* pCertContext, DWORD dwPropId, DWORD dwFlags,
                                       const void* pvData);
BOOL CertGetCertificateContextProperty(const CERT_CONTEXT* pCertContext, DWORD dwPropId, void* pvData, DWORD* pcbData);

// Names. Both return the characters written including the NUL (with psz
// nullptr or csz 0: the size needed); too small a buffer gets a cut text.
DWORD CertNameToStrW(DWORD dwCertEncodingType, const CERT_NAME_BLOB* pName, DWORD dwStrType, char16_t* psz, DWORD csz);
DWORD CertGetNameStringW(const CERT_CONTEXT* pCertContext, DWORD dwType, DWORD dwFlags, const void* pvTypePara,
                         char16_t* pszNameString, DWORD cchNameString);

// Extensions and their values. CryptDecodeObjectEx knows the key usage
// (szOID_KEY_USAGE: a CRYPT_BIT_BLOB) and the subject key identifier
// (szOID_SUBJECT_KEY_IDENTIFIER: a CRYPT_DATA_BLOB); the value's bytes follow
// the structure in pvStructInfo. pvStructInfo nullptr asks for the size.
CERT_EXTENSION* CertFindExtension(const char* pszObjId, DWORD cExtensions, CERT_EXTENSION* rgExtensions);
BOOL CryptDecodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType, const BYTE* pbEncoded, DWORD cbEncoded,
                         DWORD dwFlags, const void* pDecodePara, void* pvStructInfo, DWORD* pcbStructInfo);

// -1 before NotBefore, 1 after NotAfter, 0 inside (both ends included).
// pTimeToVerify nullptr means now.
LONG CertVerifyTimeValidity(const FILETIME* pTimeToVerify, const CERT_INFO* pCertInfo);
// The key's length in bits; 0 with the last error set when unknown.
DWORD CertGetPublicKeyLength(DWORD dwCertEncodingType, const CERT_PUBLIC_KEY_INFO* pPublicKey);

// Opens the provider and container that the certificate's key-provider
// property names. *pfCallerFreeProv tells whether the caller releases the
// handle with CryptReleaseContext.
BOOL CryptAcquireCertificatePrivateKey(const CERT_CONTEXT* pCert, DWORD dwFlags, void* pvParameters,
                                       HCRYPTPROV* phCryptProv, DWORD* pdwKeySpec, BOOL* pfCallerFreeProv);

// Owners for portable code.
struct CertStoreCloser {
  void operator()(CertStoreOpaque* hCertStore) const { CertCloseStore(hCertStore, 0); }
};
using UniqueCertStore = std::unique_ptr<CertStoreOpaque, CertStoreCloser>;

struct CertContextFreer {
  void operator()(const CERT_CONTEXT* pCertContext) const { CertFreeCertificateContext(pCertContext); }
};
using UniqueCertContext = std::unique_ptr<const CERT_CONTEXT, CertContextFreer>;

}  // namespace plat
