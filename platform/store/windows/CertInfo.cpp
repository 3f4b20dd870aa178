// Names, extensions, times and key lengths of certificates: crypt32 itself.
#include "platform/store/windows/Layout.h"
#include "platform/core/windows/WideCast.h"

namespace plat {

using win::W;
using win::Win;

// The leading :: selects crypt32's function over the plat one of the same name. The const_cast is
// needed because crypt32 declares the name parameter without const.
DWORD CertNameToStrW(DWORD dwCertEncodingType, const CERT_NAME_BLOB* pName, DWORD dwStrType, char16_t* psz, DWORD csz) {
  auto* name = reinterpret_cast<::CERT_NAME_BLOB*>(const_cast<CERT_NAME_BLOB*>(pName));
  return ::CertNameToStrW(dwCertEncodingType, name, dwStrType, W(psz), csz);
}

// The meaning of pvTypePara depends on dwType, so it is passed on untyped and only loses its
// const. The buffer length counts characters, not bytes.
DWORD CertGetNameStringW(const CERT_CONTEXT* pCertContext, DWORD dwType, DWORD dwFlags, const void* pvTypePara,
                         char16_t* pszNameString, DWORD cchNameString) {
  return ::CertGetNameStringW(Win(pCertContext), dwType, dwFlags, const_cast<void*>(pvTypePara), W(pszNameString),
                              cchNameString);
}

// The result points into rgExtensions itself, so it must not be freed and lives only as long as
// that array. A null result stays null through the cast.
CERT_EXTENSION* CertFindExtension(const char* pszObjId, DWORD cExtensions, CERT_EXTENSION* rgExtensions) {
  return reinterpret_cast<CERT_EXTENSION*>(
      ::CertFindExtension(pszObjId, cExtensions, reinterpret_cast<::CERT_EXTENSION*>(rgExtensions)));
}

// pDecodePara must point to the platform's CRYPT_DECODE_PARA, as nothing here converts it. The
// decoded structure is also written in the platform's layout, which callers can read through the
// plat types that Layout.h checks.
BOOL CryptDecodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType, const BYTE* pbEncoded, DWORD cbEncoded,
                         DWORD dwFlags, const void* pDecodePara, void* pvStructInfo, DWORD* pcbStructInfo) {
  auto* para = static_cast<::PCRYPT_DECODE_PARA>(const_cast<void*>(pDecodePara));
  return ::CryptDecodeObjectEx(dwCertEncodingType, lpszStructType, pbEncoded, cbEncoded, dwFlags, para, pvStructInfo,
                               win::DwordPtr(pcbStructInfo));
}

// The result is a three-way comparison, not a BOOL: 0 means the time lies within the certificate's
// validity, negative is before it and positive after it.
LONG CertVerifyTimeValidity(const FILETIME* pTimeToVerify, const CERT_INFO* pCertInfo) {
  auto* time = reinterpret_cast<::FILETIME*>(const_cast<FILETIME*>(pTimeToVerify));
  auto* info = reinterpret_cast<::CERT_INFO*>(const_cast<CERT_INFO*>(pCertInfo));
  return ::CertVerifyTimeValidity(time, info);
}

DWORD CertGetPublicKeyLength(DWORD dwCertEncodingType, const CERT_PUBLIC_KEY_INFO* pPublicKey) {
  auto* key = reinterpret_cast<::CERT_PUBLIC_KEY_INFO*>(const_cast<CERT_PUBLIC_KEY_INFO*>(pPublicKey));
  return ::CertGetPublicKeyLength(dwCertEncodingType, key);
}

}  // namespace plat
