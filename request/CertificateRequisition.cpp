#include "request/CertificateRequisition.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/Misc.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "request/PKCS10Request.h"
#include "trace/Trace.h"

namespace {

constexpr char16_t kAesProviderName[] = u"Microsoft Enhanced RSA and AES Cryptographic Provider";
constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Looks for the name anywhere in the text, so a longer name containing it also counts. Opening and
// deleting both ask this function, so a container is deleted under the provider type it was
// created with.
plat::DWORD ProviderTypeOf(const char16_t* lpwCSPName) {
  if (lpwCSPName != nullptr && std::u16string_view(lpwCSPName).find(kAesProviderName) != std::u16string_view::npos) {
    return PROV_RSA_AES;
  }
  return PROV_RSA_FULL;
}

std::unique_ptr<char16_t[]> CopyText(const std::u16string& wstr) {
  // The extra element is for the terminator, which the copy includes. A null result tells the
  // caller that memory ran out.
  std::unique_ptr<char16_t[]> p(new (std::nothrow) char16_t[wstr.size() + 1]);
  if (p) std::memcpy(p.get(), wstr.c_str(), (wstr.size() + 1) * sizeof(char16_t));
  return p;
}

// The public key as the request wants it: RSA's RSAPublicKey bits inside
// the exported key info, SM2's whole blob.
struct PublicKeyBytes {
  // Points into the key buffer and owns nothing, so that buffer must outlive it.
  plat::BYTE* pb = nullptr;
  plat::DWORD cb = 0;
};
PublicKeyBytes RequestKeyBytes(const std::unique_ptr<plat::BYTE[]>& pbKey, plat::DWORD cbKey, bool bRSA) {
  // Without a temporary key, as for a single certificate, the result is null and 0.
  if (!pbKey) return {};
  if (!bRSA) return {pbKey.get(), cbKey};
  // The export placed the structure and the bits it points to in one block. Moving the unique_ptr
  // does not move that block, so the inner pointer stays valid.
  auto* pInfo = reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(pbKey.get());
  return {pInfo->PublicKey.pbData, pInfo->PublicKey.cbData};
}

}  // namespace

ZUVO_RESULT DeleteKeyContainer(plat::HCRYPTPROV& hProv, const char16_t* pwszContainerName, const char16_t* lpwCSPName,
                               bool bRSA) {
  // The open context is released before the container under it is deleted.
  if (hProv != 0) plat::CryptReleaseContext(hProv, 0);
  hProv = 0;
  // With a delete flag this call opens nothing: it removes the container, and the handle it leaves
  // is not usable, hence the reset to 0 below. Keep calls that could change the last error out of
  // the lines before LastErrorToHResult.
  const bool bDeleted = plat::CryptAcquireContextW(&hProv, pwszContainerName, lpwCSPName, ProviderTypeOf(lpwCSPName),
                                                   bRSA ? CRYPT_DELETEKEYSET : CRYPT_DELETEKEYSET_SM2) != plat::FALSE_;
  hProv = 0;
  return bDeleted ? ZUVO_OK : LastErrorToHResult();
}

ZUVO_RESULT CreatePublicKey(std::unique_ptr<char16_t[]>& pwszContainerName, std::unique_ptr<plat::BYTE[]>& pbPublicKey,
                            plat::DWORD dwKeyLength, const char16_t* lpwCSPName, bool bRSA, plat::DWORD dwKeySpec,
                            bool bCreateContainer, plat::HCRYPTPROV& hProv, plat::DWORD& cbPublicKey,
                            plat::DWORD dwGenerateFlags) {
  TRACE_FUNCTION("CreatePublicKey");
  const plat::DWORD dwOpenFlags = bCreateContainer ? CRYPT_NEWKEYSET : 0;

  std::u16string wstrKeyContainerName;
  if (pwszContainerName) {
    wstrKeyContainerName = pwszContainerName.get();
  } else {
    ZUVO_RESULT hr = CreateGUIDStr(wstrKeyContainerName);
    if (WTRACE_FAILS(hr != ZUVO_OK, "CreateGUIDStr", hr, "wstrKeyContainerName==L\"\"")) return hr;
  }

  const plat::DWORD dwProvType = ProviderTypeOf(lpwCSPName);
  const bool bOpenedHere = hProv == 0;
  if (bOpenedHere &&
      !plat::CryptAcquireContextW(&hProv, wstrKeyContainerName.c_str(), lpwCSPName, dwProvType, dwOpenFlags)) {
    hProv = 0;
    return WTRACE_FAILURE("CryptAcquireContext", LastErrorToHResult(), "bRetCode == FALSE");
  }

  const plat::DWORD dwFlags = dwKeyLength * 65536u + dwGenerateFlags;
  const plat::ALG_ID algKey = bRSA ? dwKeySpec : (dwKeySpec == AT_KEYEXCHANGE ? CALG_SM2_KEYX : CALG_SM2_SIGN);
  TraceValueInts("CryptGenKey (algorithm, flags)",
                 {static_cast<std::int32_t>(algKey), static_cast<std::int32_t>(dwFlags)});

  plat::UniqueCryptKey key;
  // RSA: the key info with its public-key bits; SM2: the provider's blob.
  auto exportKey = [&](plat::BYTE* pb, plat::DWORD* pcb) {
    return bRSA ? plat::CryptExportPublicKeyInfo(hProv, dwKeySpec, kEncoding,
                                                 reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(pb), pcb)
                : plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, pb, pcb);
  };
  const char16_t* pszSizeStep = bRSA ? u"CryptExportPublicKeyInfo(1)" : u"CryptExportKey(1)";
  const char16_t* pszExportStep = bRSA ? u"CryptExportPublicKeyInfo(2)" : u"CryptExportKey(2)";
  std::unique_ptr<plat::BYTE[]> pbKey;
  plat::DWORD cbKey = 0;
  ZUVO_RESULT hr = ZUVO_OK;
  if (!plat::CryptGenKey(hProv, algKey, dwFlags, key.put())) {
    hr = LastErrorToHResult();
    WTRACE_FAILED("CryptGenKey", hr, "bRetCode == FALSE");
  } else if (!exportKey(nullptr, &cbKey)) {
    hr = LastErrorToHResult();
    TraceWideFailed(traceScope_.Name(), pszSizeStep, hr, u"bRetCode == FALSE");
  } else if (pbKey.reset(new (std::nothrow) plat::BYTE[cbKey == 0 ? 1 : cbKey]()); !pbKey) {
    hr = E_OUTOFMEMORY;
    WTRACE_FAILED("New buffer", hr, "!*lppPublicKey");
  } else if (!exportKey(pbKey.get(), &cbKey)) {
    hr = LastErrorToHResult();
    TraceWideFailed(traceScope_.Name(), pszExportStep, hr, u"bRetCode == FALSE");
  }

  if (hr != ZUVO_OK) {
    if (bCreateContainer && bOpenedHere) {
      // Take back the container this call created; the context goes with it.
      key.reset();
      DeleteKeyContainer(hProv, wstrKeyContainerName.c_str(), lpwCSPName, bRSA);
    }
    return hr;
  }

  if (bCreateContainer) {
    std::unique_ptr<char16_t[]> pwszName = CopyText(wstrKeyContainerName);
    if (WTRACE_FAILS(!pwszName, "New buffer", E_OUTOFMEMORY, "!*lppContainerName")) return E_OUTOFMEMORY;
    pwszContainerName = std::move(pwszName);
  }
  pbPublicKey = std::move(pbKey);
  cbPublicKey = cbKey;
  WTRACE_OK("CreatePublicKey");
  return ZUVO_OK;
}

ZUVO_RESULT PKCS10CertRequisition(std::unique_ptr<char[]>& pszRequest, std::unique_ptr<char16_t[]>& pwszContainerName,
                                  const char16_t* lpwCSPName, const char16_t* lpwSubjectDN, plat::LONG lCertType,
                                  plat::DWORD dwKeySpec, bool bRSA, plat::DWORD dwKeyLength,
                                  plat::DWORD dwGenerateFlags, plat::ALG_ID algHash) {
  TRACE_FUNCTION("PKCS10CertRequisition");
  if (WTRACE_FAILS(lpwSubjectDN == nullptr, "Check parameter", E_INVALIDARG, "lpwSubjectDN == NULL")) {
    return E_INVALIDARG;
  }
  const bool bDouble = lCertType == 2;
  const bool bNameGiven = pwszContainerName != nullptr;
  // Both key pairs go into one context: its place is taken once, as a
  // second put() would release the context the first pair is in.
  plat::UniqueCryptProv prov;
  plat::HCRYPTPROV& hProv = *prov.put();
  std::unique_ptr<plat::BYTE[]> pbTempKey, pbSignKey;
  plat::DWORD cbTempKey = 0, cbSignKey = 0;
  if (bDouble) {
    if (ZUVO_RESULT hr = CreatePublicKey(pwszContainerName, pbTempKey, bRSA ? 1024 : 256, lpwCSPName, bRSA,
                                         AT_KEYEXCHANGE, true, hProv, cbTempKey, 0);
        WTRACE_FAILS(hr != ZUVO_OK, "CreatePublicKey-Exchange", hr, "FAILED(hResult)")) {
      return hr;
    }
  }
  if (ZUVO_RESULT hr = CreatePublicKey(pwszContainerName, pbSignKey, dwKeyLength, lpwCSPName, bRSA, dwKeySpec,
                                       lCertType == 1, hProv, cbSignKey, dwGenerateFlags);
      hr != ZUVO_OK) {
    WTRACE_FAILED("CreatePublicKey-Sign cert", hr, "FAILED(hResult)");
    if (bDouble) {
      // No key generation that failed leaves a container behind: the
      // exchange key's container goes too.
      DeleteKeyContainer(hProv, pwszContainerName.get(), lpwCSPName, bRSA);
      if (!bNameGiven) pwszContainerName.reset();
    }
    return hr;
  }

  PublicKeyBytes sign = RequestKeyBytes(pbSignKey, cbSignKey, bRSA);
  PublicKeyBytes temp = RequestKeyBytes(pbTempKey, cbTempKey, bRSA);
  plat::DWORD dwRequestLen = 0;
  ZUVO_RESULT hr = ZUVO_OK;
  const char16_t* pszStep = nullptr;
  if (bRSA) {
    const char* pszSignAlg = algHash == CALG_SHA1 ? szOID_RSA_SHA1RSA : (algHash == CALG_MD5 ? szOID_RSA_MD5RSA : nullptr);
    if (WTRACE_FAILS(pszSignAlg == nullptr, "invalid hash algorithm", ZUVO_E_INVALID_HASH_ALG, "TRUE")) {
      return ZUVO_E_INVALID_HASH_ALG;
    }
    pszStep = bDouble ? u"PKCS10RequestBase64-RSA-Double Certificate" : u"PKCS10RequestBase64-RSA-Single Certificate";
    hr = PKCS10RequestBase64(dwKeySpec, hProv, lpwSubjectDN, szOID_RSA_RSA, "", sign.pb, sign.cb, temp.pb, temp.cb,
                             algHash, pszSignAlg, false, pszRequest, dwRequestLen);
  } else {
    pszStep = bDouble ? u"PKCS10RequestBase64-SM2-Double Certificate" : u"PKCS10RequestBase64-SM2-Single Certificate";
    hr = PKCS10RequestBase64(dwKeySpec, hProv, lpwSubjectDN, kOidEcPublicKey, kOidSM2Curve, sign.pb, sign.cb, temp.pb,
                             temp.cb, CALG_SM3, kOidSM3WithSM2, true, pszRequest, dwRequestLen);
  }
  if (hr != ZUVO_OK) {
    TraceWideFailed(traceScope_.Name(), pszStep, hr, u"FAILED(hResult)");
    return hr;
  }
  TraceWidePassed(traceScope_.Name(), pszStep);
  TraceValueA("Certificate request", pszRequest.get());
  return ZUVO_OK;
}
