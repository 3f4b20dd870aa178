// The private key of a certificate: the provider and container that its
// key-provider property names.
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/store/linux/KeyProvInfo.h"
#include "platform/store/linux/Store.h"

namespace plat {

using namespace store_impl;

BOOL CryptAcquireCertificatePrivateKey(const CERT_CONTEXT* pCert, DWORD /*dwFlags*/, void* /*pvParameters*/,
                                       HCRYPTPROV* phCryptProv, DWORD* pdwKeySpec, BOOL* pfCallerFreeProv) {
  if (pCert == nullptr || phCryptProv == nullptr) return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  KeyProvInfo info;
  if (DWORD err = ReadKeyProvInfo(pCert, &info)) {
    // A certificate without the property gets the error code that callers of this function expect;
    // other errors pass unchanged.
    return Fail(err == static_cast<DWORD>(CRYPT_E_NOT_FOUND) ? static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY) : err,
                FALSE_);
  }
  HCRYPTPROV provider = 0;
  // A missing name is passed as null and not as an empty string, which keeps the distinction made
  // when the property was set.
  if (!CryptAcquireContextW(&provider, info.container ? info.container->c_str() : nullptr,
                            info.provider ? info.provider->c_str() : nullptr, info.dwProvType,
                            info.dwFlags & (CRYPT_MACHINE_KEYSET | CRYPT_SILENT))) {
    return FALSE_;  // the provider's last error stands
  }
  *phCryptProv = provider;
  if (pdwKeySpec != nullptr) *pdwKeySpec = info.dwKeySpec;
  // Each successful call opens a new provider handle, so it is the caller's to release.
  if (pfCallerFreeProv != nullptr) *pfCallerFreeProv = TRUE_;
  return TRUE_;
}

}  // namespace plat
