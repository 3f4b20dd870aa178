#pragma once
// Cryptographic service providers, in the platform's terms: the same names,
// argument order and BOOL/last-error convention, UTF-16 text as char16_t.
// On Windows these forward to CryptoAPI (advapi32, crypt32) and the
// structures are read through layout-identical declarations; elsewhere our
// own providers and key store (platform/crypto/provider) stand behind them.
//
// Output buffers follow the platform's rule throughout: a null buffer asks
// for the size, which comes back in the length argument; a buffer that is
// too small fails with ERROR_MORE_DATA and the size needed.
//
// The numeric constants (provider types, flags, ALG_IDs, blob types, ...)
// are in platform/CryptConstants.h, for portable code only.
#include "platform/CertStore.h"  // CRYPTOAPI_BLOB, CRYPT_BIT_BLOB, CERT_PUBLIC_KEY_INFO
#include "platform/CryptTypes.h"
#include "platform/Types.h"

namespace plat {

using CRYPT_ATTR_BLOB = CRYPTOAPI_BLOB;
using CERT_RDN_VALUE_BLOB = CRYPTOAPI_BLOB;

// Input of X509_ANY_STRING: a CERT_RDN_* value type and the value. For the
// 8-bit string types the bytes are the characters; for CERT_RDN_BMP_STRING,
// CERT_RDN_UNIVERSAL_STRING and CERT_RDN_UTF8_STRING they are UTF-16 text.
// A byte count of 0 means the text is NUL-terminated.
struct CERT_NAME_VALUE {
  DWORD dwValueType;
  CERT_RDN_VALUE_BLOB Value;
};

// Input of PKCS_ATTRIBUTE: a dotted OID and its values, each already DER.
struct CRYPT_ATTRIBUTE {
  char* pszObjId;
  DWORD cValue;
  CRYPT_ATTR_BLOB* rgValue;
};

// One record of PP_ENUMALGS_EX (88 octets).
struct PROV_ENUMALGS_EX {
  ALG_ID aiAlgid;
  DWORD dwDefaultLen;
  DWORD dwMinLen;
  DWORD dwMaxLen;
  DWORD dwProtocols;
  DWORD dwNameLen;
  char szName[20];
  DWORD dwLongNameLen;
  char szLongName[40];
};
static_assert(sizeof(PROV_ENUMALGS_EX) == 88, "PP_ENUMALGS_EX records are 88 octets");

// Contexts: open, create (CRYPT_NEWKEYSET) or delete (CRYPT_DELETEKEYSET,
// which leaves *phProv at 0) the named key container of a provider, or get
// an ephemeral context (CRYPT_VERIFYCONTEXT). A null or empty provider name
// picks the type's default provider; a null or empty container name the
// user's default container.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const char16_t* szContainer, const char16_t* szProvider,
                          DWORD dwProvType, DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
// PP_NAME and PP_CONTAINER give NUL-terminated narrow text; PP_ENUMALGS_EX
// gives one PROV_ENUMALGS_EX per call (CRYPT_FIRST starts again) and ends
// with ERROR_NO_MORE_ITEMS.
BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
// The installed providers by index; ERROR_NO_MORE_ITEMS after the last.
// pcbProvName counts bytes, the NUL included.
BOOL CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                         char16_t* szProvName, DWORD* pcbProvName);
BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer);

// Keys. CryptGenKey takes the key length in bits in the upper 16 bits of
// dwFlags (0: the provider's default) and CRYPT_EXPORTABLE in the lower.
BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey);
BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey);
BOOL CryptDestroyKey(HCRYPTKEY hKey);
BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags, BYTE* pbData,
                    DWORD* pdwDataLen);
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey);
// Decryption with a session key or the private half of an RSA exchange key.
// Session keys (CALG_3DES): *pdwDataLen octets, a whole number of blocks,
// in place, in the key's KP_MODE (CRYPT_MODE_CBC unless set, zero IV); with
// Final the PKCS#5 padding is checked and removed. RSA: one block of the
// modulus size, least significant byte first, PKCS#1 v1.5; the message
// comes back in its own order. No hash object and no flags are taken.
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen);
// KP_MODE, KP_ALGID and KP_KEYLEN take and give a DWORD. KP_CERTIFICATE
// gives the DER certificate kept with a key; the Microsoft-named providers
// keep none and refuse it with NTE_BAD_TYPE.
BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);
BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
// KP_CERTIFICATE with the length of the certificate as the caller holds it.
// The platform's KP_CERTIFICATE takes only a pointer and a provider reads
// as far as the DER header says, so portable code sets it only this way:
// a certificate whose header gives another length than cbCert is refused
// with NTE_BAD_DATA before a provider sees it, and our own providers read
// nothing past cbCert. They also refuse, with NTE_BAD_PUBLIC_KEY, a
// certificate for another key than hKey, as device middleware does.
BOOL CryptSetKeyCertificate(HCRYPTKEY hKey, const BYTE* pbCert, DWORD cbCert);
// The public key of the container's key of dwKeySpec as a self-contained
// CERT_PUBLIC_KEY_INFO: the OID text and the bytes follow the structure in
// the same buffer.
BOOL CryptExportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwKeySpec, DWORD dwCertEncodingType,
                              CERT_PUBLIC_KEY_INFO* pInfo, DWORD* pcbInfo);

// Hashing and signing. Signatures come least significant byte first.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
BOOL CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, const char16_t* szDescription, DWORD dwFlags,
                    BYTE* pbSignature, DWORD* pdwSigLen);
BOOL CryptDestroyHash(HCRYPTHASH hHash);

// The structure encoder. lpszStructType is a small number (X509_ANY_STRING,
// PKCS_ATTRIBUTE, X509_BITS) in the place of a name; pvStructInfo points to
// the matching structure (CERT_NAME_VALUE, CRYPT_ATTRIBUTE, CRYPT_BIT_BLOB).
BOOL CryptEncodeObject(DWORD dwCertEncodingType, const char* lpszStructType, const void* pvStructInfo,
                       BYTE* pbEncoded, DWORD* pcbEncoded);

// Owners for portable code: release the handle they hold on every path.
// put() hands out the place for an out-parameter, releasing what was held.
template <class Releaser>
class UniqueCryptHandle {
 public:
  UniqueCryptHandle() = default;
  explicit UniqueCryptHandle(std::uintptr_t h) : h_(h) {}
  UniqueCryptHandle(const UniqueCryptHandle&) = delete;
  UniqueCryptHandle& operator=(const UniqueCryptHandle&) = delete;
  UniqueCryptHandle(UniqueCryptHandle&& other) noexcept : h_(other.release()) {}
  UniqueCryptHandle& operator=(UniqueCryptHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueCryptHandle() { reset(); }

  std::uintptr_t get() const { return h_; }
  explicit operator bool() const { return h_ != 0; }
  std::uintptr_t* put() {
    reset();
    return &h_;
  }
  std::uintptr_t release() {
    std::uintptr_t h = h_;
    h_ = 0;
    return h;
  }
  void reset(std::uintptr_t h = 0) {
    if (h_ != 0) Releaser()(h_);
    h_ = h;
  }

 private:
  std::uintptr_t h_ = 0;
};

struct CryptProvReleaser {
  void operator()(HCRYPTPROV h) const { CryptReleaseContext(h, 0); }
};
struct CryptKeyReleaser {
  void operator()(HCRYPTKEY h) const { CryptDestroyKey(h); }
};
struct CryptHashReleaser {
  void operator()(HCRYPTHASH h) const { CryptDestroyHash(h); }
};
using UniqueCryptProv = UniqueCryptHandle<CryptProvReleaser>;
using UniqueCryptKey = UniqueCryptHandle<CryptKeyReleaser>;
using UniqueCryptHash = UniqueCryptHandle<CryptHashReleaser>;

}  // namespace plat
