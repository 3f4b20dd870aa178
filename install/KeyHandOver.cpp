/*
 * Imports a key blob into a provider and then attaches the certificate to the resulting key
 * handle, so the order is fixed.
 */
#include "install/KeyHandOver.h"

ZUVO_RESULT HandOverKeyAndCertificate(const TraceHelper& traceScope_, plat::HCRYPTPROV hProv,
                                      std::span<const plat::BYTE> blob, plat::DWORD dwFlags,
                                      std::span<const plat::BYTE> certDer, const HandOverSteps& steps,
                                      std::source_location where) {
  // Owns the handle for both steps and releases it on every return.
  plat::UniqueCryptKey hKey;
  if (!plat::CryptImportKey(hProv, blob.data(), static_cast<plat::DWORD>(blob.size()), 0, dwFlags, hKey.put())) {
    return TraceWideFailure(traceScope_.Name(), steps.pszImport, LastErrorToHResult(), steps.pszReason, where);
  }
  // If this fails, the key imported above is not removed here.
  if (!plat::CryptSetKeyCertificate(hKey.get(), certDer.data(), static_cast<plat::DWORD>(certDer.size()))) {
    return TraceWideFailure(traceScope_.Name(), steps.pszSetCertificate, LastErrorToHResult(), steps.pszReason,
                            where);
  }
  TraceWidePassed(traceScope_.Name(), steps.pszSetCertificate);
  return ZUVO_OK;
}
