// The provider's entry points: each checks its handles and runs our
// provider's operation of the same name through the guard.
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/Crypt.h"
#include "platform/crypto/csp/windows/CspInterface.h"
#include "platform/crypto/csp/windows/Guard.h"
#include "platform/crypto/csp/windows/Identity.h"
#include "platform/crypto/windows/DerLength.h"

namespace {

using plat::csp::CheckContext;
using plat::csp::CheckHash;
using plat::csp::CheckKey;
using plat::csp::Guarded;
using plat::csp::NotImplemented;

// The interface's DWORD and ULONG_PTR (handles) are unsigned long in a
// 32-bit build, ours std::uint32_t and std::uintptr_t (unsigned int): of one
// width, yet distinct types. The out-parameters pass as ours of that width.
template <class T>
auto* Ours(T* p) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  using Same = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  return reinterpret_cast<Same*>(p);
}

// advapi32 passes container names in the ANSI code page.
std::u16string FromAnsi(LPCSTR text) {
  if (text == nullptr) return {};
  int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(wide.data()), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

// advapi32 frees a provider's DLL after a failed acquire when nothing else
// holds it; the store's connection and our handle tables would go with it,
// and the last error with them. Once used, the provider stays loaded.
void StayLoaded() {
  static const bool pinned = [] {
    HMODULE self = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(&StayLoaded), &self) != FALSE;
  }();
  (void)pinned;
}

// The check of the key handle that may be 0 (no import key).
::DWORD CheckOptionalKey(HCRYPTPROV hProv, HCRYPTKEY hKey) {
  return hKey == 0 ? CheckContext(hProv) : CheckKey(hProv, hKey);
}

}  // namespace

extern "C" {

BOOL WINAPI CPAcquireContext(HCRYPTPROV* phProv, LPCSTR szContainer, DWORD dwFlags, VTableProvStruc* pVTable) {
  ::DWORD check = phProv == nullptr || pVTable == nullptr ? ERROR_INVALID_PARAMETER : 0;
  return Guarded(check, [&] {
    StayLoaded();
    std::u16string container = FromAnsi(szContainer);
    const char16_t* name = plat::csp::ProviderName();
    plat::DWORD type = plat::csp::ProviderType();
    if (!plat::CryptAcquireContextW(Ours(phProv), container.c_str(), name, type, dwFlags)) return plat::FALSE_;
    // advapi32 takes only its own flag for a deletion: after the SM2
    // provider's own it hands out a context, which must release like any.
    if (*phProv == 0 && (dwFlags & CRYPT_DELETEKEYSET) == 0) {
      return plat::CryptAcquireContextW(Ours(phProv), nullptr, name, type, CRYPT_VERIFYCONTEXT);
    }
    return plat::TRUE_;
  });
}

BOOL WINAPI CPReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  return Guarded(CheckContext(hProv), [&] { return plat::CryptReleaseContext(hProv, dwFlags); });
}

BOOL WINAPI CPGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pcbDataLen, DWORD dwFlags) {
  return Guarded(CheckContext(hProv),
                 [&] { return plat::CryptGetProvParam(hProv, dwParam, pbData, Ours(pcbDataLen), dwFlags); });
}

BOOL WINAPI CPSetProvParam(HCRYPTPROV, DWORD, const BYTE*, DWORD) { return NotImplemented(); }

BOOL WINAPI CPGenRandom(HCRYPTPROV hProv, DWORD cbLen, BYTE* pbBuffer) {
  return Guarded(CheckContext(hProv), [&] { return plat::CryptGenRandom(hProv, cbLen, pbBuffer); });
}

BOOL WINAPI CPGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey) {
  return Guarded(CheckContext(hProv), [&] { return plat::CryptGenKey(hProv, Algid, dwFlags, Ours(phKey)); });
}

BOOL WINAPI CPDeriveKey(HCRYPTPROV, ALG_ID, HCRYPTHASH, DWORD, HCRYPTKEY*) { return NotImplemented(); }

BOOL WINAPI CPDestroyKey(HCRYPTPROV hProv, HCRYPTKEY hKey) {
  return Guarded(CheckKey(hProv, hKey), [&] { return plat::CryptDestroyKey(hKey); });
}

BOOL WINAPI CPGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) {
  return Guarded(CheckContext(hProv), [&] { return plat::CryptGetUserKey(hProv, dwKeySpec, Ours(phUserKey)); });
}

BOOL WINAPI CPExportKey(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTKEY hPubKey, DWORD dwBlobType, DWORD dwFlags,
                        BYTE* pbData, DWORD* pcbDataLen) {
  ::DWORD check = CheckKey(hProv, hKey);
  if (check == 0) check = CheckOptionalKey(hProv, hPubKey);
  return Guarded(check, [&] {
    return plat::CryptExportKey(hKey, hPubKey, dwBlobType, dwFlags, pbData, Ours(pcbDataLen));
  });
}

BOOL WINAPI CPImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD cbDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                        HCRYPTKEY* phKey) {
  return Guarded(CheckOptionalKey(hProv, hPubKey),
                 [&] { return plat::CryptImportKey(hProv, pbData, cbDataLen, hPubKey, dwFlags, Ours(phKey)); });
}

BOOL WINAPI CPSetKeyParam(HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) {
  return Guarded(CheckKey(hProv, hKey), [&] {
    if (dwParam != KP_CERTIFICATE) return plat::CryptSetKeyParam(hKey, dwParam, pbData, dwFlags);
    // The interface gives the certificate without its length: as far as its
    // DER header says, which is what every provider reads.
    if (pbData == nullptr || dwFlags != 0) {
      ::SetLastError(pbData == nullptr ? ERROR_INVALID_PARAMETER : static_cast<::DWORD>(NTE_BAD_FLAGS));
      return plat::FALSE_;
    }
    std::size_t size = plat::win::DerElementSize(pbData, plat::win::kDerLengthUnbounded);
    if (size == 0) {
      ::SetLastError(static_cast<::DWORD>(NTE_BAD_DATA));
      return plat::FALSE_;
    }
    return plat::CryptSetKeyCertificate(hKey, pbData, static_cast<plat::DWORD>(size));
  });
}

BOOL WINAPI CPGetKeyParam(HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pcbDataLen,
                          DWORD dwFlags) {
  return Guarded(CheckKey(hProv, hKey),
                 [&] { return plat::CryptGetKeyParam(hKey, dwParam, pbData, Ours(pcbDataLen), dwFlags); });
}

BOOL WINAPI CPDuplicateKey(HCRYPTPROV, HCRYPTKEY, DWORD*, DWORD, HCRYPTKEY*) { return NotImplemented(); }

BOOL WINAPI CPEncrypt(HCRYPTPROV, HCRYPTKEY, HCRYPTHASH, BOOL, DWORD, BYTE*, DWORD*, DWORD) {
  return NotImplemented();
}

BOOL WINAPI CPDecrypt(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL fFinal, DWORD dwFlags, BYTE* pbData,
                      DWORD* pcbDataLen) {
  ::DWORD check = CheckKey(hProv, hKey);
  if (check == 0 && hHash != 0) check = CheckHash(hProv, hHash);
  return Guarded(check,
                 [&] { return plat::CryptDecrypt(hKey, hHash, fFinal, dwFlags, pbData, Ours(pcbDataLen)); });
}

BOOL WINAPI CPCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  return Guarded(CheckOptionalKey(hProv, hKey),
                 [&] { return plat::CryptCreateHash(hProv, Algid, hKey, dwFlags, Ours(phHash)); });
}

BOOL WINAPI CPHashData(HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbData, DWORD cbDataLen, DWORD dwFlags) {
  return Guarded(CheckHash(hProv, hHash), [&] { return plat::CryptHashData(hHash, pbData, cbDataLen, dwFlags); });
}

BOOL WINAPI CPHashSessionKey(HCRYPTPROV, HCRYPTHASH, HCRYPTKEY, DWORD) { return NotImplemented(); }

BOOL WINAPI CPGetHashParam(HCRYPTPROV, HCRYPTHASH, DWORD, BYTE*, DWORD*, DWORD) { return NotImplemented(); }

BOOL WINAPI CPSetHashParam(HCRYPTPROV, HCRYPTHASH, DWORD, const BYTE*, DWORD) { return NotImplemented(); }

BOOL WINAPI CPSignHash(HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwKeySpec, LPCWSTR szDescription, DWORD dwFlags,
                       BYTE* pbSignature, DWORD* pcbSigLen) {
  return Guarded(CheckHash(hProv, hHash), [&] {
    return plat::CryptSignHashW(hHash, dwKeySpec, reinterpret_cast<const char16_t*>(szDescription), dwFlags,
                                pbSignature, Ours(pcbSigLen));
  });
}

BOOL WINAPI CPVerifySignature(HCRYPTPROV, HCRYPTHASH, const BYTE*, DWORD, HCRYPTKEY, LPCWSTR, DWORD) {
  return NotImplemented();
}

BOOL WINAPI CPDestroyHash(HCRYPTPROV hProv, HCRYPTHASH hHash) {
  return Guarded(CheckHash(hProv, hHash), [&] { return plat::CryptDestroyHash(hHash); });
}

BOOL WINAPI CPDuplicateHash(HCRYPTPROV, HCRYPTHASH, DWORD*, DWORD, HCRYPTHASH*) { return NotImplemented(); }

}  // extern "C"
