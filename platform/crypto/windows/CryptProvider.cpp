// Provider operations on Windows: straight to CryptoAPI.
#include "platform/crypto/windows/LayoutChecks.h"
#include "platform/core/windows/WideCast.h"
#include "platform/crypto/windows/DerLength.h"

namespace plat {

using win::DerElementSize;
using win::DwordPtr;
using win::HandlePtr;
using win::W;

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const char16_t* szContainer, const char16_t* szProvider,
                          DWORD dwProvType, DWORD dwFlags) {
  return ::CryptAcquireContextW(HandlePtr(phProv), W(szContainer), W(szProvider), dwProvType, dwFlags);
}

// No reference is counted here, so each acquired context needs its own release by the caller.
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) { return ::CryptReleaseContext(hProv, dwFlags); }

// The length goes in as the buffer's room and comes back as the size, written by the system
// straight into the caller's variable.
BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  return ::CryptGetProvParam(hProv, dwParam, pbData, DwordPtr(pdwDataLen), dwFlags);
}

// Callers raise dwIndex from 0 until the call fails with ERROR_NO_MORE_ITEMS.
BOOL CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                         char16_t* szProvName, DWORD* pcbProvName) {
  return ::CryptEnumProvidersW(dwIndex, DwordPtr(pdwReserved), dwFlags, DwordPtr(pdwProvType), W(szProvName),
                               DwordPtr(pcbProvName));
}

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) { return ::CryptGenRandom(hProv, dwLen, pbBuffer); }

BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey) {
  return ::CryptGenKey(hProv, Algid, dwFlags, HandlePtr(phKey));
}

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) {
  return ::CryptGetUserKey(hProv, dwKeySpec, HandlePtr(phUserKey));
}

// For a key pair this ends the handle only, and the pair stays in its container; a session key is
// gone with its last handle.
BOOL CryptDestroyKey(HCRYPTKEY hKey) { return ::CryptDestroyKey(hKey); }

// hExpKey is 0 for a public key blob, which is not encrypted.
BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags, BYTE* pbData,
                    DWORD* pdwDataLen) {
  return ::CryptExportKey(hKey, hExpKey, dwBlobType, dwFlags, pbData, DwordPtr(pdwDataLen));
}

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey) {
  return ::CryptImportKey(hProv, pbData, dwDataLen, hPubKey, dwFlags, HandlePtr(phKey));
}

// Works in place: *pdwDataLen holds the ciphertext length going in and the plaintext length coming
// out. Final must be true for the last piece only, as that is where padding is removed.
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) {
  return ::CryptDecrypt(hKey, hHash, Final, dwFlags, pbData, DwordPtr(pdwDataLen));
}

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) {
  return ::CryptSetKeyParam(hKey, dwParam, pbData, dwFlags);
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  return ::CryptGetKeyParam(hKey, dwParam, pbData, DwordPtr(pdwDataLen), dwFlags);
}

BOOL CryptSetKeyCertificate(HCRYPTKEY hKey, const BYTE* pbCert, DWORD cbCert) {
  // The provider reads as far as the header says: only what was given may be that far.
  if (pbCert == nullptr || DerElementSize(pbCert, cbCert) != cbCert) {
    ::SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }
  return ::CryptSetKeyParam(hKey, KP_CERTIFICATE, pbCert, 0);
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  return ::CryptCreateHash(hProv, Algid, hKey, dwFlags, HandlePtr(phHash));
}

// Fails once the hash has been signed or its value read, so all data must be added before that.
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
  return ::CryptHashData(hHash, pbData, dwDataLen, dwFlags);
}

// The signature comes least significant byte first, so a caller that needs PKCS#1 order has to
// reverse it.
BOOL CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, const char16_t* szDescription, DWORD dwFlags,
                    BYTE* pbSignature, DWORD* pdwSigLen) {
  return ::CryptSignHashW(hHash, dwKeySpec, W(szDescription), dwFlags, pbSignature, DwordPtr(pdwSigLen));
}

// Belongs before the release of the context that the hash was created in.
BOOL CryptDestroyHash(HCRYPTHASH hHash) { return ::CryptDestroyHash(hHash); }

}  // namespace plat
