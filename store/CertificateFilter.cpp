#include "store/CertificateFilter.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/Misc.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/Text.h"
#include "store/CertificateQuery.h"
#include "trace/Trace.h"

namespace {

// A longer piece is matched by its first 255 characters only, so a 300-character piece accepts any
// name that contains that beginning.
constexpr std::size_t kMaxFilterChars = 255;

// The name passes when it contains one of the texts, ignoring case; an
// empty text is contained in every name.
bool ContainsOneOf(const char16_t* pwszName, const std::vector<std::u16string>& vecTexts) {
  // pwszName must not be null, since the view measures it up to its terminator. With no texts the
  // result is false, which is why the callers return ZUVO_OK for an empty list before they get
  // here; otherwise an unset criterion would reject every certificate.
  std::u16string_view name(pwszName);
  for (const auto& text : vecTexts) {
    if (plat::WcsStrI(name, text) != std::u16string_view::npos) return true;
  }
  return false;
}

// Compares the certificate's bytes with the buffer's first bytes, over the
// certificate's length; never past the buffer.
bool EqualsBufferStart(const plat::BYTE* pbCert, plat::DWORD cbCert, const CertificateFilterBytes& buffer) {
  // The length test comes first and keeps memcmp inside the buffer: a 20-byte value against a
  // 16-byte buffer fails without a byte being read. A zero length is settled before memcmp, which
  // needs valid pointers even for zero bytes.
  return cbCert <= buffer.cbData && (cbCert == 0 || std::memcmp(pbCert, buffer.pbData, cbCert) == 0);
}

// A serial's length without the zero octets at its most significant end
// (the last ones, in the platform's order).
plat::DWORD SignificantLength(const plat::BYTE* pbSerial, plat::DWORD cbSerial) {
  while (cbSerial > 0 && pbSerial[cbSerial - 1] == 0) --cbSerial;
  return cbSerial;
}

// Whether the certificate's serial and the buffer hold the same number.
bool EqualSerials(const plat::BYTE* pbCert, plat::DWORD cbCert, const CertificateFilterBytes& buffer) {
  plat::DWORD cbSignificant = SignificantLength(pbCert, cbCert);
  return cbSignificant == SignificantLength(buffer.pbData, buffer.cbData) &&
         (cbSignificant == 0 || std::memcmp(pbCert, buffer.pbData, cbSignificant) == 0);
}

}  // namespace

// Emptying the vector after the releases matters because the destructor calls Clear again;
// pointers left in it would be freed twice.
void CertificateList::Clear() {
  for (const plat::CERT_CONTEXT* pCertContext : contexts_) plat::CertFreeCertificateContext(pCertContext);
  contexts_.clear();
}

ZUVO_RESULT ExtractCertificatesFromStore(plat::HCERTSTORE hCertStore, CertificateList& certList) {
  TRACE_FUNCTION("ExtractCertificatesFromStore");
  if (WTRACE_FAILS(hCertStore == nullptr, "Check parameter", E_INVALIDARG, "NULL == hCertStore")) return E_INVALIDARG;
  for (const plat::CERT_CONTEXT* pCertContext = nullptr;
       (pCertContext = plat::CertEnumCertificatesInStore(hCertStore, pCertContext)) != nullptr;) {
    const plat::CERT_CONTEXT* pDuplicate = plat::CertDuplicateCertificateContext(pCertContext);
    if (pDuplicate == nullptr) {
      ZUVO_RESULT hResult = LastErrorToHResult();
      WTRACE_FAILED("CertDuplicateCertificateContext", hResult, "NULL == pDupCertContext");
      plat::CertFreeCertificateContext(pCertContext);
      certList.Clear();
      return hResult;
    }
    certList.Append(pDuplicate);
  }
  return ZUVO_OK;
}

// Pieces are added behind whatever vecFilters already holds. For "CN=A#CN=B" the first round finds
// "#" at position 4, stores "CN=A" and leaves "CN=B"; the second finds none, stores the rest and
// returns.
void ParseFilters(const char16_t* pwszFilter, std::vector<std::u16string>& vecFilters) {
  TRACE_FUNCTION("ParseFilters");
  if (pwszFilter == nullptr) return;
  std::u16string_view rest(pwszFilter);
  for (;;) {
    std::size_t pos = rest.find(u'#');
    // When no "#" is left, pos is npos and substr returns the whole rest, so the last piece needs
    // no separate case.
    std::u16string_view piece = rest.substr(0, pos);
    try {
      vecFilters.emplace_back(piece.substr(0, kMaxFilterChars));
    } catch (const std::bad_alloc&) {
      WTRACE_FAILED("Copy piece", E_OUTOFMEMORY, "Dispatch memory failed.");
    }
    if (pos == std::u16string_view::npos) return;
    // pos + 1 is at most the length of rest, so a "#" at the very end leaves an empty view and the
    // next round stores one empty piece.
    rest.remove_prefix(pos + 1);
  }
}

ZUVO_RESULT CheckCertSubjectName(const plat::CERT_CONTEXT* pCertContext, plat::DWORD dwStrType,
                                 const std::vector<std::u16string>& vecSubjects) {
  TRACE_FUNCTION("CheckCertSubjectName");
  if (vecSubjects.empty()) return ZUVO_OK;
  std::unique_ptr<char16_t[]> pwszSubject;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = GetCertSubject(pCertContext, pwszSubject, dwLength, dwStrType);
  if (WTRACE_FAILS(hResult < 0, "GetCertSubject", hResult, "FAILED(hResult)")) return hResult;
  return ContainsOneOf(pwszSubject.get(), vecSubjects) ? ZUVO_OK : E_FAIL;
}

ZUVO_RESULT CheckCertIssuer(const plat::CERT_CONTEXT* pCertContext, const std::vector<std::u16string>& vecIssuers) {
  TRACE_FUNCTION("CheckCertIssuer");
  if (vecIssuers.empty()) return ZUVO_OK;
  std::unique_ptr<char16_t[]> pwszIssuer;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = GetCertIssuer(pCertContext, pwszIssuer, dwLength);
  if (WTRACE_FAILS(hResult < 0, "GetCertIssuer", hResult, "FAILED(hResult)")) return hResult;
  return ContainsOneOf(pwszIssuer.get(), vecIssuers) ? ZUVO_OK : E_FAIL;
}

ZUVO_RESULT CheckCertKeyUsage(plat::DWORD dwKeyUsage, const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("CheckCertKeyUsage");
  if (dwKeyUsage == 0) return ZUVO_OK;
  plat::DWORD dwCertKeyUsage = 0;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = GetCertKeyUsage(pCertContext, dwCertKeyUsage, dwLength);
  if (WTRACE_FAILS(hResult < 0, "GetCertKeyUsage", hResult, "FAILED(hResult)")) return hResult;
  if (WTRACE_FAILS((dwCertKeyUsage & dwKeyUsage) == 0, "Check key usage", ZUVO_E_INVALID_CERT_USAGE,
                   "0 == (dwCertKeyUsage & dwKeyUsage)")) {
    return ZUVO_E_INVALID_CERT_USAGE;
  }
  return ZUVO_OK;
}

ZUVO_RESULT CheckCertSubjectKeyID(const CertificateFilterBytes& pbySubjectKeyID,
                                  const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("CheckCertSubjectKeyID");
  if (pbySubjectKeyID.pbData == nullptr) return ZUVO_OK;
  std::unique_ptr<plat::BYTE[]> pbKeyID;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = GetCertSubjectKeyID(pCertContext, &pbKeyID, dwLength);
  if (WTRACE_FAILS(hResult < 0, "GetCertSubjectKeyID", hResult, "FAILED(hResult)")) return hResult;
  return EqualsBufferStart(pbKeyID.get(), dwLength, pbySubjectKeyID) ? ZUVO_OK : E_FAIL;
}

ZUVO_RESULT CheckCertSerialNumber(const plat::CERT_CONTEXT* pCertContext,
                                  const CertificateFilterBytes& pbySerialNumber) {
  TRACE_FUNCTION("CheckCertSerialNumber");
  if (pbySerialNumber.pbData == nullptr) return ZUVO_OK;
  std::unique_ptr<plat::BYTE[]> pbSerial;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = GetCertSerialNumber(pCertContext, pbSerial, dwLength);
  if (WTRACE_FAILS(hResult < 0, "GetCertSerialNumber", hResult, "FAILED(hResult)")) return hResult;
  // Equal as numbers: a serial is not the low-order part of a longer one,
  // and the leading zero octet of a positive serial with its top bit set
  // (or the zero bytes after a parsed value) does not count.
  return EqualSerials(pbSerial.get(), dwLength, pbySerialNumber) ? ZUVO_OK : E_FAIL;
}

ZUVO_RESULT CheckCertTimeValidity(const plat::FILETIME* pstValidTime, const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("CheckCertTimeValidity");
  if (pstValidTime == nullptr) return ZUVO_OK;
  // CertVerifyTimeValidity gives -1 before the validity period, 1 after it and 0 inside it, so
  // both nonzero results are rejected.
  return plat::CertVerifyTimeValidity(pstValidTime, pCertContext->pCertInfo) == 0 ? ZUVO_OK : E_FAIL;
}

ZUVO_RESULT CheckCertSignatureAlg(const char* pszSignatureAlgOID, const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("CheckCertSignatureAlg");
  if (pszSignatureAlgOID == nullptr) return ZUVO_OK;
  const char* pszCertOID = pCertContext->pCertInfo->SignatureAlgorithm.pszObjId;
  // Comparing over the filter's length makes it a prefix test: "1.2.840.113549.1.1" accepts
  // "1.2.840.113549.1.1.11", while a full OID accepts itself.
  std::size_t cch = std::strlen(pszSignatureAlgOID);
  if (pszCertOID != nullptr && std::strncmp(pszCertOID, pszSignatureAlgOID, cch) == 0) return ZUVO_OK;
  return E_FAIL;
}

ZUVO_RESULT CheckCSPName(const plat::CERT_CONTEXT* pCertContext, const std::vector<std::u16string>& vecCSPNames) {
  TRACE_FUNCTION("CheckCSPName");
  if (vecCSPNames.empty()) return ZUVO_OK;
  std::unique_ptr<plat::BYTE[]> pbData;
  plat::DWORD cbData = 0;
  ZUVO_RESULT hResult = GetCertificateContextProperty(cbData, pCertContext, pbData);
  if (WTRACE_FAILS(hResult < 0, "GetCertificateContextProperty", hResult, "FAILED(hResult)")) return hResult;
  const auto* pstKeyProvInfo = reinterpret_cast<const plat::CRYPT_KEY_PROV_INFO*>(pbData.get());
  if (WTRACE_FAILS(pstKeyProvInfo->pwszProvName == nullptr, "Check ProvName", E_FAIL,
                   "NULL == pstKeyProvInfo->pwszProvName")) {
    return E_FAIL;
  }
  return ContainsOneOf(pstKeyProvInfo->pwszProvName, vecCSPNames) ? ZUVO_OK : E_FAIL;
}

namespace {

// 0 when the certificate's private key can be opened.
ZUVO_RESULT CheckPrivateKey(const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("CheckPrivateKey");
  plat::HCRYPTPROV hProv = 0;
  plat::DWORD dwKeySpec = 0;
  plat::BOOL fCallerFreeProv = plat::FALSE_;
  if (!plat::CryptAcquireCertificatePrivateKey(pCertContext, 0, nullptr, &hProv, &dwKeySpec, &fCallerFreeProv)) {
    return WTRACE_FAILURE("CryptAcquireCertificatePrivateKey", LastErrorToHResult(), "FALSE == bRet");
  }
  plat::UniqueCryptProv provider(fCallerFreeProv ? hProv : 0);
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT FilterCertificates(const CertificateFilter* pFilter, CertificateList& filteredList,
                               const CertificateList& candidates) {
  TRACE_FUNCTION("FilterCertificates");
  // A null pFilter becomes a filter with nothing set. The copy is shallow, so the caller's texts
  // and buffers must live until the call returns.
  const CertificateFilter filter = pFilter != nullptr ? *pFilter : CertificateFilter{};
  std::vector<std::u16string> vecSubjects;
  std::vector<std::u16string> vecIssuers;
  std::vector<std::u16string> vecCSPNames;
  ParseFilters(filter.pwszSubjectDN, vecSubjects);
  ParseFilters(filter.pwszIssuerDN, vecIssuers);
  SplitStrings(filter.pwszCSPName, vecCSPNames);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const plat::CERT_CONTEXT* pCertContext = candidates[i];
    // The checks run left to right and stop at the first nonzero result. Opening the private key
    // comes last, so key containers are touched only for certificates that met all the other
    // criteria.
    if (CheckCertSubjectName(pCertContext, CERT_X500_NAME_STR, vecSubjects) != 0 ||
        CheckCertIssuer(pCertContext, vecIssuers) != 0 || CheckCertKeyUsage(filter.dwKeyUsage, pCertContext) != 0 ||
        CheckCertSubjectKeyID(filter.pbySubjectKeyID, pCertContext) != 0 ||
        CheckCertSerialNumber(pCertContext, filter.pbySerialNumber) != 0 ||
        CheckCertTimeValidity(filter.pstValidTime, pCertContext) != 0 ||
        CheckCertSignatureAlg(filter.pszSignatureAlgOID, pCertContext) != 0 ||
        CheckCSPName(pCertContext, vecCSPNames) != 0 ||
        (filter.bPrivateKeyRequired == 1 && CheckPrivateKey(pCertContext) != 0)) {
      continue;
    }
    // The candidate list keeps and later releases its own reference, so the result needs a second
    // one. If that fails, filteredList is emptied, including entries from before the call.
    const plat::CERT_CONTEXT* pDuplicate = plat::CertDuplicateCertificateContext(pCertContext);
    if (pDuplicate == nullptr) {
      ZUVO_RESULT hResult = LastErrorToHResult();
      WTRACE_FAILED("CertDuplicateCertificateContext", hResult, "NULL == pDupCertContext");
      filteredList.Clear();
      return hResult;
    }
    filteredList.Append(pDuplicate);
  }
  return ZUVO_OK;
}
