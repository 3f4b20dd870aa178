#pragma once
// Certificate selection: a store's certificates as a list, and the ones of a
// list that meet every criterion of a CertificateFilter that is set.
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/CertStore.h"
#include "platform/Types.h"

// A byte buffer the filter compares against, with its whole length (for
// buffers made by ConvertStringToBinaryData: the value's bytes and the four
// zero bytes after them). Not set while pbData is null.
struct CertificateFilterBytes {
  const plat::BYTE* pbData = nullptr;
  plat::DWORD cbData = 0;
};

// Fields in this order; a field that is not set does not restrict anything.
// The filter does not own its texts and buffers.
struct CertificateFilter {
  const char16_t* pwszSubjectDN = nullptr;       // "#"-separated; subject contains one of them
  const char16_t* pwszIssuerDN = nullptr;        // "#"-separated; issuer contains one of them
  const char16_t* pwszCSPName = nullptr;         // "||"-separated; key's provider contains one of them
  CertificateFilterBytes pbySubjectKeyID;        // subject key identifier equals the buffer
  CertificateFilterBytes pbySerialNumber;        // serial number (least significant byte first) equals it as a number
  plat::DWORD dwKeyUsage = 0;                    // key usage shares a bit with the mask
  int bPrivateKeyRequired = 0;                   // 1: the private key can be opened
  const char* pszSignatureAlgOID = nullptr;      // signature algorithm OID begins with it
  const plat::FILETIME* pstValidTime = nullptr;  // valid at that time
};

// An ordered list of certificate contexts, each a reference of its own that
// the list releases.
class CertificateList {
 public:
  CertificateList() = default;
  CertificateList(const CertificateList&) = delete;
  CertificateList& operator=(const CertificateList&) = delete;
  ~CertificateList() { Clear(); }

  void Clear();
  // Takes over a reference.
  void Append(const plat::CERT_CONTEXT* pCertContext) { contexts_.push_back(pCertContext); }
  std::size_t size() const { return contexts_.size(); }
  const plat::CERT_CONTEXT* operator[](std::size_t i) const { return contexts_[i]; }

 private:
  std::vector<const plat::CERT_CONTEXT*> contexts_;
};

// A duplicate of every certificate of the store, in enumeration order.
ZUVO_RESULT ExtractCertificatesFromStore(plat::HCERTSTORE hCertStore, CertificateList& certList);

// Cuts the text at every "#" (empty pieces kept, each cut to 255
// characters); a null text gives no pieces.
void ParseFilters(const char16_t* pwszFilter, std::vector<std::u16string>& vecFilters);

// Duplicates of the candidates that pass every check, in candidate order.
ZUVO_RESULT FilterCertificates(const CertificateFilter* pFilter, CertificateList& filteredList,
                               const CertificateList& candidates);

// The checks: 0 when the certificate passes.
ZUVO_RESULT CheckCertSubjectName(const plat::CERT_CONTEXT* pCertContext, plat::DWORD dwStrType,
                                 const std::vector<std::u16string>& vecSubjects);
ZUVO_RESULT CheckCertIssuer(const plat::CERT_CONTEXT* pCertContext, const std::vector<std::u16string>& vecIssuers);
ZUVO_RESULT CheckCertKeyUsage(plat::DWORD dwKeyUsage, const plat::CERT_CONTEXT* pCertContext);
ZUVO_RESULT CheckCertSubjectKeyID(const CertificateFilterBytes& pbySubjectKeyID,
                                  const plat::CERT_CONTEXT* pCertContext);
ZUVO_RESULT CheckCertSerialNumber(const plat::CERT_CONTEXT* pCertContext,
                                  const CertificateFilterBytes& pbySerialNumber);
ZUVO_RESULT CheckCertTimeValidity(const plat::FILETIME* pstValidTime, const plat::CERT_CONTEXT* pCertContext);
ZUVO_RESULT CheckCertSignatureAlg(const char* pszSignatureAlgOID, const plat::CERT_CONTEXT* pCertContext);
ZUVO_RESULT CheckCSPName(const plat::CERT_CONTEXT* pCertContext, const std::vector<std::u16string>& vecCSPNames);
