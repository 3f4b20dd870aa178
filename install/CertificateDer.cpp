#include "install/CertificateDer.h"

#include "core/ASN1Engine.h"
#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "trace/Trace.h"

namespace {

// Deeper than any certificate nests; bounds the recursion on hostile input.
constexpr int kMaxDepth = 32;

bool IsConstructed(std::uint8_t byTag) { return (byTag & 0x20) != 0; }

// Whether [qwStart, qwEnd) of the buffer is a run of whole elements with
// definite lengths, nested ones included.
bool DefiniteElements(std::span<const plat::BYTE> der, std::uint64_t qwStart, std::uint64_t qwEnd, int nDepth) {
  if (nDepth > kMaxDepth) return false;
  const auto dwSize = static_cast<std::uint32_t>(der.size());
  for (std::uint64_t q = qwStart; q < qwEnd;) {
    ASN1TLV tlv;
    // More than four length octets could only wrap.
    if (ParseASN1TLV(q, qwEnd, der.data(), dwSize, tlv) != ZUVO_OK || tlv.wIndefinite != 0 ||
        tlv.dwLengthFieldSize > 5) {
      return false;
    }
    const std::uint64_t qwContentEnd = tlv.qwContentOffset + tlv.dwContentLength;
    if (qwContentEnd > qwEnd) return false;
    if (IsConstructed(tlv.byTag) && !DefiniteElements(der, tlv.qwContentOffset, qwContentEnd, nDepth + 1)) {
      return false;
    }
    q = qwContentEnd;
  }
  return true;
}

}  // namespace

ZUVO_RESULT CheckCertificateDer(std::span<const plat::BYTE> der) {
  TRACE_FUNCTION("CheckCertificateDer");
  ASN1TLV tlv;
  if (WTRACE_FAILS(
          der.empty() ||
              ParseASN1TLV(0, der.size(), der.data(), static_cast<std::uint32_t>(der.size()), tlv) != ZUVO_OK ||
              tlv.byTag != 0x30 || tlv.wIndefinite != 0 || tlv.qwContentOffset + tlv.dwContentLength != der.size() ||
              !DefiniteElements(der, 0, der.size(), 0),
          "Check certificate length", CRYPT_E_ASN1_BADTAG, "the header's length != the decoded length")) {
    return CRYPT_E_ASN1_BADTAG;
  }
  plat::UniqueCertContext pCertContext(plat::CertCreateCertificateContext(
      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), static_cast<plat::DWORD>(der.size())));
  if (!pCertContext) {
    return WTRACE_FAILURE("CertCreateCertificateContext", LastErrorToHResult(), "pCertContext == NULL");
  }
  return ZUVO_OK;
}
