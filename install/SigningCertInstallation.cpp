#include "install/SigningCertInstallation.h"

#include <algorithm>
#include <memory>

#include "core/Base64.h"
#include "core/Misc.h"
#include "core/TextConversion.h"
#include "install/CertificateDer.h"
#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "trace/Trace.h"

namespace {

constexpr char16_t kAesProviderName[] = u"Microsoft Enhanced RSA and AES Cryptographic Provider";

// The DER bytes in hexadecimal, most significant first, for a value event.
std::u16string HexOf(const OwnedBytes& bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string hex;
  hex.reserve(bytes.cb * 2);
  // The high nibble goes first, so 0x3A becomes "3a" and the text has two characters per octet; an
  // empty buffer gives an empty string.
  for (plat::DWORD i = 0; i < bytes.cb; ++i) {
    hex.push_back(kDigits[bytes.pb[i] >> 4]);
    hex.push_back(kDigits[bytes.pb[i] & 0xF]);
  }
  return hex;
}

}  // namespace

// The name must contain the whole AES provider name; a shorter Microsoft name gets PROV_RSA_FULL.
// The type has to fit the provider, because both CryptAcquireContextW and the key-provider
// property take it next to the name.
plat::DWORD ProviderTypeForName(const std::u16string& wstrCSPName) {
  return plat::WcsStr(wstrCSPName, kAesProviderName) != std::u16string::npos ? PROV_RSA_AES : PROV_RSA_FULL;
}

bool IsMicrosoftProvider(const std::u16string& wstrCSPName) {
  return plat::WcsStr(wstrCSPName, u"Microsoft") != std::u16string::npos;
}

bool IsRSAAlgorithm(const std::u16string& wstrKeyAlgorithm) { return plat::WcsICmp(wstrKeyAlgorithm, u"RSA") == 0; }

void EraseCommaInWstr(std::u16string& wstrText) {
  // remove shifts the kept characters forward and returns their new end; erase then cuts the
  // leftover tail. "MII,AB,C" becomes "MIIABC".
  wstrText.erase(std::remove(wstrText.begin(), wstrText.end(), u','), wstrText.end());
}

ZUVO_RESULT DecodeBase64Key(const std::u16string& wstrBase64, OwnedBytes& decoded) {
  TRACE_FUNCTION("DecodeBase64Key");
  std::unique_ptr<char[]> pszUTF8;
  plat::DWORD dwUTF8Len = 0;
  if (ZUVO_RESULT hr = UTF16ToUTF8(wstrBase64.c_str(), pszUTF8, dwUTF8Len);
      WTRACE_FAILS(hr != ZUVO_OK, "UTF16ToUTF8 (Kernel) FAILED.", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = Base64DecodeEx(static_cast<int>(dwUTF8Len), pszUTF8.get(), decoded.pb, decoded.cb);
      hr != ZUVO_OK) {
    decoded = {};
    return WTRACE_FAILURE("Base64DecodeEx (Kernel) FAILED.", hr, "FAILED(hResult)");
  }
  return ZUVO_OK;
}

ZUVO_RESULT AddCertificateToSystemStore(const std::u16string& wstrCSPName, plat::HCRYPTPROV hProv,
                                        const plat::BYTE* pbCert, plat::DWORD cbCert, plat::DWORD dwKeySpec,
                                        const std::u16string& wstrContainerName) {
  TRACE_FUNCTION("AddCertificateToSystemStore");
  plat::UniqueCertStore hCertStore(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, hProv,
                                                       CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_NO_CRYPT_RELEASE_FLAG,
                                                       u"MY"));
  if (!hCertStore) return WTRACE_FAILURE("CertOpenStore", LastErrorToHResult(), "hCertStore == NULL");
  const plat::CERT_CONTEXT* pAdded = nullptr;
  if (!plat::CertAddEncodedCertificateToStore(hCertStore.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, pbCert, cbCert,
                                              CERT_STORE_ADD_REPLACE_EXISTING, &pAdded)) {
    return WTRACE_FAILURE("CertAddEncodedCertificateToStore", LastErrorToHResult(), "1");
  }
  plat::UniqueCertContext pCertContext(pAdded);
  std::u16string wstrContainer = wstrContainerName;
  std::u16string wstrProvider = wstrCSPName;
  plat::CRYPT_KEY_PROV_INFO keyProvInfo{};
  keyProvInfo.pwszContainerName = wstrContainer.data();
  keyProvInfo.pwszProvName = wstrProvider.data();
  keyProvInfo.dwProvType = ProviderTypeForName(wstrCSPName);
  keyProvInfo.dwFlags = 0;
  keyProvInfo.cProvParam = 0;
  keyProvInfo.rgProvParam = nullptr;
  keyProvInfo.dwKeySpec = dwKeySpec;
  if (!plat::CertSetCertificateContextProperty(pCertContext.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &keyProvInfo)) {
    return WTRACE_FAILURE("CertSetCertificateContextProperty", LastErrorToHResult(), "1");
  }
  WTRACE_OK("CertSetCertificateContextProperty");
  return ZUVO_OK;
}

ZUVO_RESULT ImportSignCert(const std::u16string& wstrKeyAlgorithm, std::u16string& wstrSignCert, plat::DWORD dwKeySpec,
                           const std::u16string& wstrCSPName, const std::u16string& wstrContainerName) {
  TRACE_FUNCTION("ImportSignCert");
  TraceValueInts("dwKeySpec", {static_cast<std::int32_t>(dwKeySpec)});
  TraceValueW("wstrSignCert", wstrSignCert.c_str());
  TraceValueW("wstrCSPName", wstrCSPName.c_str());
  TraceValueW("wstrContainerName", wstrContainerName.c_str());
  TraceValueW("wstrKeyAlgorithm", wstrKeyAlgorithm.c_str());

  EraseCommaInWstr(wstrSignCert);
  OwnedBytes certDer;
  if (ZUVO_RESULT hr = DecodeBase64Key(wstrSignCert, certDer);
      WTRACE_FAILS(hr != ZUVO_OK, "base64 decode public key FAILED.", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (TraceWanted(TRACE_FLAG_INFO)) TraceValueW("certificate DER", HexOf(certDer).c_str());

  // The authority's answer stays on disk; writing it reports nothing.
  std::u16string wstrTempFile;
  DumpDatatoTempFile(wstrTempFile, certDer.pb.get(), certDer.cb);
  TraceValueW("wstrTempFile", wstrTempFile.c_str());
  if (ZUVO_RESULT hr = CheckCertificateDer(certDer.view());
      WTRACE_FAILS(hr != ZUVO_OK, "CheckCertificateDer", hr, "FAILED(hResult)")) {
    return hr;
  }

  // Declared first, released last: the key goes before its context.
  plat::UniqueCryptProv hProv;
  plat::UniqueCryptKey hKey;
  const bool bRSA = IsRSAAlgorithm(wstrKeyAlgorithm);
  const plat::DWORD dwProvType = bRSA ? ProviderTypeForName(wstrCSPName) : PROV_RSA_FULL;
  const plat::DWORD dwFlags = bRSA ? 0 : CRYPT_VERIFYCONTEXT;
  if (!plat::CryptAcquireContextW(hProv.put(), wstrContainerName.c_str(), wstrCSPName.c_str(), dwProvType, dwFlags)) {
    return TraceWideFailure(traceScope_.Name(), bRSA ? u"RSA CryptAcquireContext" : u"SM2 CryptAcquireContext",
                            LastErrorToHResult(), u"1");
  }
  if (!plat::CryptGetUserKey(hProv.get(), dwKeySpec, hKey.put())) {
    return WTRACE_FAILURE("CryptGetUserKey", LastErrorToHResult(), "1");
  }
  if (IsMicrosoftProvider(wstrCSPName)) {
    if (ZUVO_RESULT hr = AddCertificateToSystemStore(wstrCSPName, hProv.get(), certDer.pb.get(), certDer.cb, dwKeySpec,
                                                     wstrContainerName);
        WTRACE_STEP(hr != ZUVO_OK, "AddCertificateToSystemStore", hr, "FAILED(hResult)")) {
      return hr;
    }
  } else {
    if (!plat::CryptSetKeyCertificate(hKey.get(), certDer.pb.get(), certDer.cb)) {
      return WTRACE_FAILURE("non-microsoft's CSP: CryptSetKeyParam", LastErrorToHResult(), "1");
    }
    WTRACE_OK("non-microsoft's CSP: CryptSetKeyParam");
  }
  return ZUVO_OK;
}
