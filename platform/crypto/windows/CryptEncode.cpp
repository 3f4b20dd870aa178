// crypt32's encoder and public-key export on Windows: straight through, our
// structures being layout-identical to the platform's.
#include "platform/crypto/windows/LayoutChecks.h"

namespace plat {

using win::DwordPtr;

BOOL CryptExportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwKeySpec, DWORD dwCertEncodingType,
                              CERT_PUBLIC_KEY_INFO* pInfo, DWORD* pcbInfo) {
  return ::CryptExportPublicKeyInfo(hCryptProv, dwKeySpec, dwCertEncodingType,
                                    reinterpret_cast<::CERT_PUBLIC_KEY_INFO*>(pInfo), DwordPtr(pcbInfo));
}

BOOL CryptEncodeObject(DWORD dwCertEncodingType, const char* lpszStructType, const void* pvStructInfo,
                       BYTE* pbEncoded, DWORD* pcbEncoded) {
  return ::CryptEncodeObject(dwCertEncodingType, lpszStructType, pvStructInfo, pbEncoded, DwordPtr(pcbEncoded));
}

}  // namespace plat
