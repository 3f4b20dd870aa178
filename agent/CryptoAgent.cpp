#include "agent/CryptoAgent.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

#include "core/ErrorDescription.h"
#include "install/ImportOrchestration.h"
#include "install/SigningCertInstallation.h"
#include "platform/BrowserModule.h"
#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "request/CertificateRequisition.h"
#include "store/CertificateInfo.h"
#include "store/ProviderList.h"
#include "trace/Trace.h"

namespace {

constexpr char16_t kAlgorithmRSA[] = u"RSA";
constexpr char16_t kAlgorithmSM2[] = u"SM2";
// One of the two lengths that ZUVO_SetCSPInfo accepts for a Microsoft Base provider, which is the
// provider the permission test uses.
constexpr plat::DWORD kPermissionTestKeyLength = 1024;

// Removes U+0020 (and no other white space) at both ends.
std::u16string TrimSpaces(std::u16string_view text) {
  // For "  RSA " first is 2 and last is 4, so three characters from index 2 are kept. The view
  // must come from a pointer already tested for nullptr, as the callers do.
  std::size_t first = text.find_first_not_of(u' ');
  // Empty or all blanks. Past this test a non-blank character exists, so the search from the end
  // cannot fail.
  if (first == std::u16string_view::npos) return {};
  std::size_t last = text.find_last_not_of(u' ');
  return std::u16string(text.substr(first, last - first + 1));
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  return plat::WcsStr(text, part) != std::u16string_view::npos;
}

// A new BSTR copy of the text into pbstrOut.
ZUVO_RESULT CopyOutText(const char16_t* pwszText, plat::UniqueBstr& pbstrOut) {
  // Any text held before is replaced. A null BSTR is taken as lack of memory, so callers with an
  // optional text must test it first.
  pbstrOut.reset(plat::SysAllocString(pwszText));
  return pbstrOut ? ZUVO_OK : E_OUTOFMEMORY;
}

// The request is Base64, plain ASCII: each byte is its own character,
// widened straight into the BSTR.
ZUVO_RESULT CopyOutAscii(const char* pszText, plat::UniqueBstr& pbstrOut) {
  // A missing text becomes an empty view and so a zero-length BSTR, not an error. HandOutRequest
  // relies on this after a failed request.
  const std::string_view text = pszText != nullptr ? std::string_view(pszText) : std::string_view();
  // The BSTR length is an unsigned int. Without this test a 64-bit size would be cut by the cast,
  // 2^32 + 5 to 5 for instance, and the copy below would write past the allocation.
  if (text.size() >= std::numeric_limits<unsigned int>::max()) return E_OUTOFMEMORY;
  pbstrOut.reset(plat::SysAllocStringLen(nullptr, static_cast<unsigned int>(text.size())));
  if (!pbstrOut) return E_OUTOFMEMORY;
  // The step through unsigned char stops sign extension where char is signed: byte 0xE9 gives
  // U+00E9, not U+FFE9.
  std::transform(text.begin(), text.end(), pbstrOut.get(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return ZUVO_OK;
}

}  // namespace

// The algorithm starts empty, so a request made before ZUVO_SetKeyAlgorithm ends in
// ZUVO_E_INVALID_KEY_ALG. The provider name starts empty and the key length 0.
CCryptoAgent::CCryptoAgent(plat::HMODULE hInstance)
    : m_nLastResult(ZUVO_OK), m_nKeyLength(0), m_nPairFirstResult(0), m_hInstance(hInstance) {}

// Key containers are not touched here: those of an unfinished pair outlive the agent, and just
// their names are lost.
CCryptoAgent::~CCryptoAgent() = default;

// Successes are stored as well, so a later success replaces an earlier failure in what
// GetLastErrorDesc describes.
ZUVO_RESULT CCryptoAgent::Record(ZUVO_RESULT hResult) {
  TraceValueInts("m_nLastResult", {hResult});
  m_nLastResult = hResult;
  return hResult;
}

ZUVO_RESULT CCryptoAgent::ZUVO_GetCSPInfo(plat::UniqueBstr& pbstrCSPInfo) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_GetCSPInfo");
  pbstrCSPInfo.reset();
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    std::unique_ptr<char16_t[]> pwszCSPNames;
    ZUVO_RESULT hr = GetAllCSPName(pwszCSPNames);
    if (WTRACE_STEP(hr < 0, "ZUVO_GetCSPInfo-GetAllCSPName.", hr, "FAILED(hResult)")) return hr;
    if (!pwszCSPNames) return ZUVO_OK;
    hr = CopyOutText(pwszCSPNames.get(), pbstrCSPInfo);
    if (hr < 0) WTRACE_FAILED("SysAllocString", hr, "NULL == *pbstrCSPInfo");
    return hr;
  }();
  return Record(hResult);
}

ZUVO_RESULT CCryptoAgent::ZUVO_SetCSPInfo(plat::LONG nKeyLength, const char16_t* bstrCSPName,
                                          plat::VARIANT_BOOL& bResult) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_SetCSPInfo");
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (WTRACE_FAILS(bstrCSPName == nullptr, "Invalid parameter.", E_INVALIDARG, "bstrCSPName == NULL")) {
      return E_INVALIDARG;
    }
    std::u16string wstrCSPName = TrimSpaces(bstrCSPName);
    if (WTRACE_FAILS(wstrCSPName.empty(), "CSP name cannot be NULL.", E_INVALIDARG, "wstrCSPName.size() == 0")) {
      return E_INVALIDARG;
    }
    if (Contains(wstrCSPName, u"Microsoft")) {
      if (Contains(wstrCSPName, u"Base")) {
        if (WTRACE_FAILS(nKeyLength != 512 && nKeyLength != 1024, "key length doesnot support(base).",
                         ZUVO_E_KEY_LENGTH_NOT_SUPPORTED, "1")) {
          return ZUVO_E_KEY_LENGTH_NOT_SUPPORTED;
        }
      } else if (nKeyLength != 512 && nKeyLength != 1024 && nKeyLength != 2048 && nKeyLength != 4096) {
        return WTRACE_FAILURE("key length doesnot support(non-base).", ZUVO_E_KEY_LENGTH_NOT_SUPPORTED, "1");
      }
    }
    if (std::size_t pos = plat::WcsStr(wstrCSPName, u"&amp;"); pos != std::u16string::npos) {
      wstrCSPName.replace(pos, 5, u"&");
    }
    m_nKeyLength = nKeyLength;
    m_wstrCSPName = std::move(wstrCSPName);
    TraceValueW("m_wstrCSPName", m_wstrCSPName.c_str());
    TraceValueInts("m_nKeyLength", {m_nKeyLength});
    bResult = plat::VARIANT_TRUE_;
    WTRACE_OK("Set CSP name and key length");
    return ZUVO_OK;
  }();
  return Record(hResult);
}

ZUVO_RESULT CCryptoAgent::ZUVO_SetKeyAlgorithm(const char16_t* bstrKeyAlgorithm, plat::VARIANT_BOOL& bResult) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_SetKeyAlgorithm");
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (WTRACE_FAILS(bstrKeyAlgorithm == nullptr, "Invalid parameter.", E_INVALIDARG, "bstrKeyAlgorithm == NULL")) {
      return E_INVALIDARG;
    }
    std::u16string_view wstrKeyAlgorithm(bstrKeyAlgorithm);
    if (WTRACE_FAILS(wstrKeyAlgorithm.empty(), "key algorithm cannot be null.", E_INVALIDARG,
                     "wstrKeyAlgorithm.size() == 0")) {
      return E_INVALIDARG;
    }
    std::u16string wstrTrimmed = TrimSpaces(wstrKeyAlgorithm);
    if (WTRACE_FAILS(plat::WcsICmp(wstrTrimmed, kAlgorithmRSA) != 0 && plat::WcsICmp(wstrTrimmed, kAlgorithmSM2) != 0,
                     "key algorithm does not support.", ZUVO_E_INVALID_KEY_ALG, "1")) {
      return ZUVO_E_INVALID_KEY_ALG;
    }
    m_wstrKeyAlgorithm = std::move(wstrTrimmed);
    TraceValueW("m_wstrKeyAlgorithm", m_wstrKeyAlgorithm.c_str());
    bResult = plat::VARIANT_TRUE_;
    WTRACE_OK("Set key algorithm");
    return ZUVO_OK;
  }();
  return Record(hResult);
}

// The name comes from Requisition or from ZUVO_ImportEncryptCert, whichever ran last. The import
// stores its name before it starts, so the name is there even when that import fails.
ZUVO_RESULT CCryptoAgent::ZUVO_GetContainer(plat::UniqueBstr& pbstrContainerName) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_GetContainer");
  TraceValueW("m_wstrContainerName", m_wstrContainerName.c_str());
  ZUVO_RESULT hResult = CopyOutText(m_wstrContainerName.c_str(), pbstrContainerName);
  if (hResult < 0) WTRACE_FAILED("SysAllocString", hResult, "NULL == *pbstrContainerName");
  return Record(hResult);
}

ZUVO_RESULT CCryptoAgent::ZUVO_ImportSignCert(plat::LONG lCertType, const char16_t* bstrSignCert,
                                              const char16_t* bstrContainerName, plat::VARIANT_BOOL& bResult) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_ImportSignCert");
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (WTRACE_FAILS(bstrSignCert == nullptr, "bstrSignCert Invalid parameter.", E_INVALIDARG,
                     "bstrSignCert == NULL")) {
      return E_INVALIDARG;
    }
    if (WTRACE_FAILS(bstrContainerName == nullptr, "bstrContainerName Invalid parameter.", E_INVALIDARG,
                     "bstrContainerName == NULL")) {
      return E_INVALIDARG;
    }
    std::u16string wstrSignCert = TrimSpaces(bstrSignCert);
    const std::u16string wstrContainerName = TrimSpaces(bstrContainerName);
    TraceValueInts("lCertType", {lCertType});
    plat::DWORD dwKeySpec = 0;
    if (lCertType == 1 || lCertType == 2) {
      dwKeySpec = static_cast<plat::DWORD>(lCertType);
    } else if (lCertType == 3 && m_wstrPairContainer1.empty()) {
      // The first certificate of a new pair: nothing kept from an earlier pair counts.
      m_wstrPairContainer1 = wstrContainerName;
      m_nPairFirstResult = ZUVO_OK;
      dwKeySpec = AT_KEYEXCHANGE;
    } else if (lCertType == 3 && m_nPairFirstResult == ZUVO_OK) {
      m_wstrPairContainer2 = wstrContainerName;
      dwKeySpec = AT_SIGNATURE;
    } else if (lCertType == 3) {
      // The first of the pair failed: the pair goes, and its failure is reported now.
      DeleteMultiCertContainer(m_wstrPairContainer1, wstrContainerName, m_wstrCSPName);
      m_wstrPairContainer1.clear();
      const ZUVO_RESULT hr = ResultToHResult(m_nPairFirstResult);
      m_nPairFirstResult = ZUVO_OK;
      return WTRACE_FAILURE("Import RSA single certificate", hr, "TRUE");
    } else {
      return WTRACE_FAILURE("Check lCertType", E_INVALIDARG, "TRUE");
    }

    ZUVO_RESULT hr = ImportSignCert(m_wstrKeyAlgorithm, wstrSignCert, dwKeySpec, m_wstrCSPName, wstrContainerName);
    if (hr == ZUVO_OK) {
      // The browsers find the certificate through our module (Linux); its
      // registration never fails the installation.
      const ZUVO_RESULT hrModule = plat::RegisterBrowserModuleOnce();
      if (hrModule != ZUVO_OK) WTRACE_FAILED("RegisterBrowserModuleOnce", hrModule, "FAILED(hResult)");
    }
    if (lCertType == 3 && hr != ZUVO_OK) {
      if (!m_wstrPairContainer1.empty() && m_wstrPairContainer2.empty()) {
        // The first of a pair: its failure waits for the second call.
        m_nPairFirstResult = hr;
        TraceValueInts("m_nPairFirstResult", {m_nPairFirstResult});
        hr = ZUVO_OK;
      } else {
        DeleteMultiCertContainer(m_wstrPairContainer1, wstrContainerName, m_wstrCSPName);
        m_wstrPairContainer1.clear();
        m_wstrPairContainer2.clear();
      }
    }
    if (WTRACE_STEP(hr < 0, "ImportSignCert", hr, "FAILED(hResult)")) return hr;
    bResult = plat::VARIANT_TRUE_;
    return ZUVO_OK;
  }();
  return Record(hResult);
}

ZUVO_RESULT CCryptoAgent::ZUVO_ImportEncryptCert(const char16_t* bstrEncryptedPrivateKey, const char16_t* bstrP7Cert,
                                                 const char16_t* bstrContainerName,
                                                 plat::LONG nEncryptCertPrivateKeyFlags, plat::VARIANT_BOOL& bResult) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_ImportEncryptCert");
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    auto missing = [](const char16_t* p) { return p == nullptr || p[0] == 0; };
    if (WTRACE_FAILS(missing(bstrEncryptedPrivateKey) || missing(bstrP7Cert) || missing(bstrContainerName),
                     "Invalid parameter.", E_INVALIDARG,
                     "bstrEncryptedPrivateKey == NULL || bstrP7Cert == NULL || bstrContainerName == NULL || 0 == "
                     "wcslen(bstrEncryptedPrivateKey) || 0 == wcslen(bstrP7Cert) || 0 == wcslen(bstrContainerName)")) {
      return E_INVALIDARG;
    }
    const std::u16string wstrEncryptedPrivateKey = TrimSpaces(bstrEncryptedPrivateKey);
    const std::u16string wstrP7Cert = TrimSpaces(bstrP7Cert);
    const std::u16string wstrContainerName = TrimSpaces(bstrContainerName);
    m_wstrContainerName = wstrContainerName;
    TraceValueW("m_wstrContainerName", m_wstrContainerName.c_str());
    ZUVO_RESULT hr = ImportEncryptCertEx(m_wstrCSPName, wstrContainerName, m_wstrKeyAlgorithm,
                                         wstrEncryptedPrivateKey, wstrP7Cert, m_nKeyLength,
                                         static_cast<plat::DWORD>(nEncryptCertPrivateKeyFlags));
    if (hr != ZUVO_OK) {
      TraceErrorInt("ImportEncryptCertEx", hr);
      if (!m_wstrPairContainer1.empty() && !m_wstrPairContainer2.empty()) {
        DeleteMultiCertContainer(m_wstrPairContainer1, m_wstrPairContainer2, m_wstrCSPName);
      }
    }
    if (WTRACE_STEP(hr < 0, "ImportEncryptCertEx", hr, "FAILED(hResult)")) return hr;
    bResult = plat::VARIANT_TRUE_;
    return ZUVO_OK;
  }();
  // The pair ends here whatever happened, and so does a result kept for it.
  m_wstrPairContainer1.clear();
  m_wstrPairContainer2.clear();
  m_nPairFirstResult = ZUVO_OK;
  return Record(hResult);
}

// CRYPT_DELETEKEYSET makes CryptAcquireContextW delete the named container instead of opening it.
// The calls' return values are not tested, so a failed first deletion does not keep the second
// from being tried.
ZUVO_RESULT DeleteMultiCertContainer(std::u16string wstrContainer1, std::u16string wstrContainer2,
                                     std::u16string wstrCSPName) {
  TRACE_FUNCTION("DeleteMultiCertContainer");
  // Type 1 whatever the algorithm: a provider that refuses it keeps its container.
  plat::HCRYPTPROV hProv = 0;
  if (!wstrContainer1.empty()) {
    TraceValueW("wstrContainer1", wstrContainer1.c_str());
    plat::CryptAcquireContextW(&hProv, wstrContainer1.c_str(), wstrCSPName.c_str(), PROV_RSA_FULL,
                               CRYPT_DELETEKEYSET);
    WTRACE_OK("CryptAcquireContext-DeleteKeySetRSA");
    TraceValueInts("GetLastError", {static_cast<std::int32_t>(plat::GetLastError())});
  }
  if (!wstrContainer2.empty()) {
    TraceValueW("wstrContainer2", wstrContainer2.c_str());
    // The same call as for the first container, provider type included. The SM2 in the trace text
    // below does not mean another type.
    plat::CryptAcquireContextW(&hProv, wstrContainer2.c_str(), wstrCSPName.c_str(), PROV_RSA_FULL,
                               CRYPT_DELETEKEYSET);
    WTRACE_OK("CryptAcquireContext-DeleteKeySetSM2");
    TraceValueInts("GetLastError", {static_cast<std::int32_t>(plat::GetLastError())});
  }
  if (hProv != 0) plat::CryptReleaseContext(hProv, 0);
  return ZUVO_OK;
}

ZUVO_RESULT CCryptoAgent::ZUVO_PKCS10CertRequisition(const char16_t* bstrSubjectDN, plat::LONG lCertType,
                                                     plat::LONG nSignPrivateKeyGenerateFlags,
                                                     plat::UniqueBstr& pbstrCertRequest) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_PKCS10CertRequisition");
  pbstrCertRequest.reset();
  std::unique_ptr<char[]> pszCertRequest;
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    const bool bRSA = plat::WcsICmp(m_wstrKeyAlgorithm, kAlgorithmRSA) == 0;
    if (WTRACE_FAILS(!bRSA && plat::WcsICmp(m_wstrKeyAlgorithm, kAlgorithmSM2) != 0, "Invalid key algorithm.",
                     ZUVO_E_INVALID_KEY_ALG, "true")) {
      return ZUVO_E_INVALID_KEY_ALG;
    }
    // The subject is the lower layers' to check.
    const plat::DWORD dwKeySpec = lCertType == 1 ? AT_KEYEXCHANGE : AT_SIGNATURE;
    return Requisition(traceScope_, pszCertRequest, bstrSubjectDN, lCertType, dwKeySpec, bRSA,
                       nSignPrivateKeyGenerateFlags, CALG_SHA1);
  }();
  return Record(HandOutRequest(traceScope_, hResult, pszCertRequest.get(), pbstrCertRequest));
}

ZUVO_RESULT CCryptoAgent::ZUVO_PKCS10CertRequisitionwithMD5(const char16_t* bstrSubjectDN, plat::LONG lCertType,
                                                            plat::LONG nSignPrivateKeyGenerateFlags,
                                                            plat::UniqueBstr& pbstrCertRequest) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_PKCS10CertRequisitionwithMD5");
  pbstrCertRequest.reset();
  std::unique_ptr<char[]> pszCertRequest;
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (WTRACE_FAILS(plat::WcsICmp(m_wstrKeyAlgorithm, kAlgorithmRSA) != 0, "Invalid key algorithm.",
                     ZUVO_E_INVALID_KEY_ALG, "true")) {
      return ZUVO_E_INVALID_KEY_ALG;
    }
    if (WTRACE_FAILS(bstrSubjectDN == nullptr || bstrSubjectDN[0] == 0, "Invalid parameter.", E_INVALIDARG,
                     "bstrSubjectDN == NULL || 0 == wcslen(bstrSubjectDN)")) {
      return E_INVALIDARG;
    }
    if (WTRACE_FAILS(lCertType != 1 && lCertType != 2, "lCertType Invalid parameter.", E_INVALIDARG, "TRUE")) {
      return E_INVALIDARG;
    }
    return Requisition(traceScope_, pszCertRequest, bstrSubjectDN, lCertType, static_cast<plat::DWORD>(lCertType), true,
                       nSignPrivateKeyGenerateFlags, CALG_MD5);
  }();
  return Record(HandOutRequest(traceScope_, hResult, pszCertRequest.get(), pbstrCertRequest));
}

ZUVO_RESULT CCryptoAgent::Requisition(const TraceHelper& traceScope_, std::unique_ptr<char[]>& pszCertRequest,
                                      const char16_t* bstrSubjectDN, plat::LONG lCertType, plat::DWORD dwKeySpec,
                                      bool bRSA, plat::LONG nSignPrivateKeyGenerateFlags, plat::ALG_ID algHash) {
  std::unique_ptr<char16_t[]> pwszContainerName;
  ZUVO_RESULT hResult = PKCS10CertRequisition(pszCertRequest, pwszContainerName, m_wstrCSPName.c_str(), bstrSubjectDN,
                                              lCertType, dwKeySpec, bRSA, static_cast<plat::DWORD>(m_nKeyLength),
                                              static_cast<plat::DWORD>(nSignPrivateKeyGenerateFlags), algHash);
  if (WTRACE_FAILS(hResult < 0, "PKCS10CertRequisition FAILED", hResult, "FAILED(hResult)")) return hResult;
  WTRACE_OK("PKCS10CertRequisition");
  m_wstrContainerName = pwszContainerName ? pwszContainerName.get() : u"";
  TraceValueW("m_wstrContainerName", m_wstrContainerName.c_str());
  return ZUVO_OK;
}

ZUVO_RESULT CCryptoAgent::HandOutRequest(const TraceHelper& traceScope_, ZUVO_RESULT hResult,
                                         const char* pszCertRequest, plat::UniqueBstr& pbstrCertRequest) {
  ZUVO_RESULT hCopy = CopyOutAscii(pszCertRequest, pbstrCertRequest);
  if (hCopy < 0) {
    WTRACE_FAILED("SysAllocString", hCopy, "NULL == *pbstrCertRequest");
    // The request's own failure takes precedence: a failed copy is returned only when the request
    // itself had succeeded.
    if (hResult >= 0) return hCopy;
  }
  return hResult;
}

ZUVO_RESULT CCryptoAgent::ZUVO_GetAllCertInfo(plat::UniqueBstr& pbstrCertsInfo) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_GetAllCertInfo");
  pbstrCertsInfo.reset();
  const ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    plat::UniqueCertStore hCertStore(plat::CertOpenStore(
        CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_SYSTEM_STORE_CURRENT_USER, u"My"));
    if (!hCertStore) return WTRACE_FAILURE("CertOpenStore", LastErrorToHResult(), "hCertStore == NULL");
    std::u16string wstrCertsInfo;
    ZUVO_RESULT hr = GetAllCertificatesInfoinStore(wstrCertsInfo, hCertStore.get());
    if (WTRACE_STEP(hr < 0, "GetAllCertificatesInfoinStore.", hr, "FAILED(hResult)")) return hr;
    hr = CopyOutText(wstrCertsInfo.c_str(), pbstrCertsInfo);
    if (hr < 0) WTRACE_FAILED("SysAllocString", hr, "NULL == *pbstrCertsInfo");
    return hr;
  }();
  return Record(hResult);
}

ZUVO_RESULT CCryptoAgent::ZUVO_HavePermissiontoGenerateKeyPair(plat::VARIANT_BOOL& bResult) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_HavePermissiontoGenerateKeyPair");
  bResult = plat::VARIANT_FALSE_;
  std::unique_ptr<char16_t[]> pwszCSPNames;
  ZUVO_RESULT hResult = GetAllCSPName(pwszCSPNames);
  if (WTRACE_FAILS(hResult < 0, "GetAllCSPName", hResult, "FAILED(hResult)")) return hResult;
  if (WTRACE_FAILS(!pwszCSPNames || !Contains(pwszCSPNames.get(), MS_DEF_PROV_W),
                   "Find Microsoft Base Cryptographic Provider v1.0", E_ACCESSDENIED, "FAILED(hResult)")) {
    return E_ACCESSDENIED;
  }
  std::unique_ptr<char16_t[]> pwszContainerName;
  std::unique_ptr<plat::BYTE[]> pbPublicKey;
  plat::DWORD cbPublicKey = 0;
  plat::UniqueCryptProv hProv;
  hResult = CreatePublicKey(pwszContainerName, pbPublicKey, kPermissionTestKeyLength, MS_DEF_PROV_W, true,
                            AT_KEYEXCHANGE, true, *hProv.put(), cbPublicKey, 0);
  if (hResult < 0) {
    WTRACE_FAILED("CreatePublicKey", hResult, "FAILED(hResult)");
  } else {
    WTRACE_OK("CreatePublicKey");
    bResult = plat::VARIANT_TRUE_;
  }
  if (hResult == ZUVO_OK && pwszContainerName) {
    // The test key pair goes again, with its container.
    plat::HCRYPTPROV hTest = hProv.release();
    if (ZUVO_RESULT hDelete = DeleteKeyContainer(hTest, pwszContainerName.get(), MS_DEF_PROV_W, true);
        hDelete == ZUVO_OK) {
      WTRACE_OK("CryptAcquireContextW(CRYPT_DELETEKEYSET)");
    } else {
      WTRACE_FAILED("CryptAcquireContextW(CRYPT_DELETEKEYSET)", hDelete, "bRetCode == FALSE");
    }
  }
  return hResult;
}

ZUVO_RESULT CCryptoAgent::ZUVO_GetVersion(plat::UniqueBstr& pbstrVersion) {
  TRACE_FUNCTION("CCryptoAgent::ZUVO_GetVersion");
  pbstrVersion.reset();
  return ZUVO_OK;
}

ZUVO_RESULT CCryptoAgent::GetLastErrorDesc(plat::UniqueBstr& pbstrErrorDesc) {
  TRACE_FUNCTION("CCryptoAgent::GetLastErrorDesc");
  pbstrErrorDesc.reset();
  // Before any recorded operation this describes 0, the success code. A failure to copy the text
  // is returned but not recorded, so a second call still describes the same result.
  std::u16string wstrDesc = DescribeResult(m_hInstance, m_nLastResult);
  ZUVO_RESULT hResult = CopyOutText(wstrDesc.c_str(), pbstrErrorDesc);
  if (hResult < 0) WTRACE_FAILED("SysAllocString", hResult, "NULL == *pbstrErrorDesc");
  return hResult;
}
