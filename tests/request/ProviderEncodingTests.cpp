// The wrappers over the provider layer: structure encoder and provider parameters.
#include <gtest/gtest.h>

#include <cstring>

#include "RequestTestSupport.h"
#include "core/ProviderEncoding.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "request/PKCS10Request.h"

using request_test::Hex;
using request_test::ToBytes;

// 03 02 00 A0 is the tag, the length, the count of unused bits and the octet. The empty string
// keeps its count octet, so its length is 1, not 0.
TEST(EncodeObject, BitStringsWithNoUnusedBits) {
  plat::BYTE one = 0xA0;
  plat::CRYPT_BIT_BLOB bits{1, &one, 0};
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(EncodeObject(&bits, X509_BITS, pb, cb), 0);
  EXPECT_EQ(ToBytes(pb, cb), Hex("03 02 00 A0"));
  ASSERT_EQ(ComposeBITString(&one, 1, pb, cb), 0);
  EXPECT_EQ(ToBytes(pb, cb), Hex("03 02 00 A0"));
  plat::CRYPT_BIT_BLOB empty{0, nullptr, 0};
  ASSERT_EQ(EncodeObject(&empty, X509_BITS, pb, cb), 0);
  EXPECT_EQ(ToBytes(pb, cb), Hex("03 01 00"));
}

// The sequence's length 0D is 13: 11 octets for the identifier (06 09 and nine more) and 2 for the
// empty set 31 00. The set has to be there even with no values.
TEST(EncodeObject, AttributeWithoutValueEndsInAnEmptySet) {
  char oid[] = "1.2.840.113549.1.9.7";
  plat::CRYPT_ATTRIBUTE attribute{oid, 0, nullptr};
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(EncodeObject(&attribute, PKCS_ATTRIBUTE, pb, cb), 0);
  EXPECT_EQ(ToBytes(pb, cb), Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 09 07 31 00"));
  // A part that is not a number must come back as an error, not as a shortened identifier.
  char bad[] = "1.2.x";
  plat::CRYPT_ATTRIBUTE refused{bad, 0, nullptr};
  EXPECT_EQ(EncodeObject(&refused, PKCS_ATTRIBUTE, pb, cb), CRYPT_E_ASN1_ERROR);
}

TEST(GetProviderInfo, ReadsTheProviderName) {
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(GetProviderInfo(prov.get(), PP_NAME, pb, cb), 0);
  const char* name = reinterpret_cast<const char*>(pb.get());
  EXPECT_STREQ(name, "Microsoft Enhanced Cryptographic Provider v1.0");
  // The size counts the closing zero, and the name is in narrow characters although the provider
  // was opened by a wide one.
  EXPECT_EQ(cb, std::strlen(name) + 1);
  EXPECT_LT(GetProviderInfo(prov.get(), 0xFFFF, pb, cb), 0);  // no such parameter
}
