#pragma once
// The PKCS#11 2.40 interface as p11-kit's header declares it, NSS's vendor
// trust objects (p11-kit/pkcs11x.h), and the identifiers of the PKCS#11 3.2
// trust object, which newer NSS versions look for and which the 2.40 header
// does not have.
#include <p11-kit/pkcs11.h>
#include <p11-kit/pkcs11x.h>

#include <cstdint>
#include <vector>

namespace p11 {

using Bytes = std::vector<std::uint8_t>;

inline constexpr CK_OBJECT_CLASS kCkoTrust = 0x0B;
inline constexpr CK_ATTRIBUTE_TYPE kCkaTrustServerAuth = 0x62C;
inline constexpr CK_ATTRIBUTE_TYPE kCkaTrustClientAuth = 0x62D;
inline constexpr CK_ATTRIBUTE_TYPE kCkaTrustCodeSigning = 0x62E;
inline constexpr CK_ATTRIBUTE_TYPE kCkaTrustEmailProtection = 0x62F;
inline constexpr CK_ATTRIBUTE_TYPE kCkaHashOfCertificate = 0x635;
inline constexpr CK_ULONG kCktTrustAnchor = 2;
inline constexpr CK_ULONG kCktTrustMustVerifyTrust = 4;

// The one slot and its token.
inline constexpr CK_SLOT_ID kSlotId = 0;

}  // namespace p11
