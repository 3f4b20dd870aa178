// Stores, contexts and properties: crypt32 itself.
#include "platform/store/windows/Layout.h"
#include "platform/core/windows/WideCast.h"

namespace plat {

using win::Plat;
using win::Win;

// The store provider may be a small integer in pointer form, so it is handed on unread. The cast
// fits the provider handle to the parameter type crypt32 declares for it.
HCERTSTORE CertOpenStore(const char* lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV hCryptProv, DWORD dwFlags,
                         const void* pvPara) {
  return Plat(::CertOpenStore(lpszStoreProvider, dwEncodingType, static_cast<::HCRYPTPROV_LEGACY>(hCryptProv), dwFlags,
                              pvPara));
}

// The commit has to come before the close, while the handle is still valid. Its result is ignored,
// so the return value speaks only for the close, and a failed commit goes unreported here.
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) {
  // Wine's system stores can lose changes that are not committed before the
  // store is closed; on Windows the commit does no harm.
  if (hCertStore != nullptr) ::CertControlStore(Win(hCertStore), 0, CERT_STORE_CTRL_COMMIT, nullptr);
  return ::CertCloseStore(Win(hCertStore), dwFlags);
}

// crypt32 frees the previous context itself, so a caller that wants to keep one must duplicate it
// first.
const CERT_CONTEXT* CertEnumCertificatesInStore(HCERTSTORE hCertStore, const CERT_CONTEXT* pPrevCertContext) {
  return Plat(::CertEnumCertificatesInStore(Win(hCertStore), Win(pPrevCertContext)));
}

const CERT_CONTEXT* CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags,
                                               DWORD dwFindType, const void* pvFindPara,
                                               const CERT_CONTEXT* pPrevCertContext) {
  return Plat(::CertFindCertificateInStore(Win(hCertStore), dwCertEncodingType, dwFindFlags, dwFindType, pvFindPara,
                                           Win(pPrevCertContext)));
}

const CERT_CONTEXT* CertDuplicateCertificateContext(const CERT_CONTEXT* pCertContext) {
  return Plat(::CertDuplicateCertificateContext(Win(pCertContext)));
}

BOOL CertFreeCertificateContext(const CERT_CONTEXT* pCertContext) {
  return ::CertFreeCertificateContext(Win(pCertContext));
}

const CERT_CONTEXT* CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                                 DWORD cbCertEncoded) {
  return Plat(::CertCreateCertificateContext(dwCertEncodingType, pbCertEncoded, cbCertEncoded));
}

// crypt32 writes the new context pointer directly into the caller's variable, which works because
// both pointer types have the same representation. A null ppCertContext stays null and means no
// context is wanted.
BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                      DWORD cbCertEncoded, DWORD dwAddDisposition, const CERT_CONTEXT** ppCertContext) {
  return ::CertAddEncodedCertificateToStore(Win(hCertStore), dwCertEncodingType, pbCertEncoded, cbCertEncoded,
                                            dwAddDisposition, reinterpret_cast<::PCCERT_CONTEXT*>(ppCertContext));
}

BOOL CertAddCertificateContextToStore(HCERTSTORE hCertStore, const CERT_CONTEXT* pCertContext, DWORD dwAddDisposition,
                                      const CERT_CONTEXT** ppStoreContext) {
  return ::CertAddCertificateContextToStore(Win(hCertStore), Win(pCertContext), dwAddDisposition,
                                            reinterpret_cast<::PCCERT_CONTEXT*>(ppStoreContext));
}

// crypt32 frees the context even when the delete fails. Callers that still need it must pass a
// duplicate.
BOOL CertDeleteCertificateFromStore(const CERT_CONTEXT* pCertContext) {
  return ::CertDeleteCertificateFromStore(Win(pCertContext));
}

// What pvData points to depends on dwPropId. For key provider information it is a
// CRYPT_KEY_PROV_INFO, which can be passed unconverted because Layout.h checks that structure too.
BOOL CertSetCertificateContextProperty(const CERT_CONTEXT* pCertContext, DWORD dwPropId, DWORD dwFlags,
                                       const void* pvData) {
  return ::CertSetCertificateContextProperty(Win(pCertContext), dwPropId, dwFlags, pvData);
}

// *pcbData carries the buffer size in and the data size out. With a null pvData only the size is
// returned, so callers can ask first and then allocate.
BOOL CertGetCertificateContextProperty(const CERT_CONTEXT* pCertContext, DWORD dwPropId, void* pvData, DWORD* pcbData) {
  return ::CertGetCertificateContextProperty(Win(pCertContext), dwPropId, pvData, win::DwordPtr(pcbData));
}

// Depending on dwFlags the handle may be a CryptoAPI provider or a CNG key. Callers must look at
// *pdwKeySpec to know which, and at *pfCallerFreeProv to know whether they have to free it.
BOOL CryptAcquireCertificatePrivateKey(const CERT_CONTEXT* pCert, DWORD dwFlags, void* pvParameters,
                                       HCRYPTPROV* phCryptProv, DWORD* pdwKeySpec, BOOL* pfCallerFreeProv) {
  ::HCRYPTPROV_OR_NCRYPT_KEY_HANDLE handle = 0;
  BOOL ok = ::CryptAcquireCertificatePrivateKey(Win(pCert), dwFlags, pvParameters, &handle, win::DwordPtr(pdwKeySpec),
                                                pfCallerFreeProv);
  // The handle goes through a local of the platform's type and is copied only on success, so after
  // a failure the caller's *phCryptProv keeps its old value.
  if (ok && phCryptProv != nullptr) *phCryptProv = static_cast<HCRYPTPROV>(handle);
  return ok;
}

}  // namespace plat
