#pragma once
// Removal of discarded certificates: the intermediates and roots of retired
// authorities named in the two built-in tables (deployment data, see
// store/deployment/).
#include "core/ResultCodes.h"
#include "platform/Types.h"
#include "store/CertificateFilter.h"

// One row of a discarded-certificate table. Intermediate rows name issuer,
// serial number and subject; root rows the root's name (issuer and subject
// at once), its thumbprint and its serial number.
struct DiscardedCertificate {
  enum Kind { Intermediate, Root } kind;
  const char16_t* pwszName1;  // intermediate: issuer; root: name
  const char16_t* pwszName2;  // intermediate: serial number; root: thumbprint
  const char16_t* pwszName3;  // intermediate: subject; root: serial number
};

// Both always succeed; each row's result is only traced.
ZUVO_RESULT DeleteRSADiscardCert();
ZUVO_RESULT DeleteSM2DiscardCert();

ZUVO_RESULT DeleteIntermediateCert(const char16_t* pwszIssuer, const char16_t* pwszSerialNumber,
                                   const char16_t* pwszSubject);
ZUVO_RESULT DeleteTrustedRootCert(const char16_t* pwszIssuer, const char16_t* pwszThumbprint,
                                  const char16_t* pwszSerialNumber, const char16_t* pwszSubject);
// dwFlag: CERT_SYSTEM_STORE_LOCAL_MACHINE or CERT_SYSTEM_STORE_CURRENT_USER.
ZUVO_RESULT DeleteCertificateFromStore(plat::DWORD dwFlag, const CertificateFilter& filter);
