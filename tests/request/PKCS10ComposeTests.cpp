// Fixed layouts of the request: key info, attributes, algorithm identifiers,
// signature encodings, and the challenge-password setting.
#include <gtest/gtest.h>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "request/ChallengePassword.h"
#include "request/PKCS10Request.h"
#include "RequestTestSupport.h"

using request_test::Bytes;
using request_test::Hex;
using request_test::ToBytes;
using request_test::ToHex;

namespace {

// Joins parts in order, so an expected encoding can be written as headers and contents side by
// side.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The attributes element for the temporary key AA BB CC and the password.
Bytes ExpectedAttributes(const std::string& password) {
  // The object identifier 1.2.840.113549.1.9.7, then tag 13 (PrintableString) and a single length
  // octet.
  Bytes pw = Concat({Hex("06 09 2A 86 48 86 F7 0D 01 09 07 13"), {static_cast<plat::BYTE>(password.size())},
                     Bytes(password.begin(), password.end())});
  Bytes attr1 = Concat({{0x30, static_cast<plat::BYTE>(pw.size())}, pw});
  // The OCTET STRING holds a SEQUENCE of INTEGER 1 and the key as an inner OCTET STRING. The
  // lengths 17, 0A, 08 and 03 are fixed and fit only a key of three bytes, as Attributes passes.
  Bytes attr2 = Hex("30 17 06 09 2A 86 48 86 F7 0D 01 09 3F 04 0A 30 08 02 01 01 04 03 AA BB CC");
  // The lengths are written in short form, so the sum must stay below 128. It is 40 plus the
  // password's length: 46 for "402913".
  return Concat({{0xA0, static_cast<plat::BYTE>(attr1.size() + attr2.size())}, attr1, attr2});
}

Bytes Attributes() {
  const Bytes key = Hex("AA BB CC");
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  // No password is passed in: the composer looks up the setting itself, so the result depends on
  // what SetPasswordSetting stored before.
  EXPECT_EQ(ComposeAttributes(key.data(), 3, pb, cb), 0);
  return ToBytes(pb, cb);
}

// Writes (or, for null, removes) the challenge-password setting.
void SetPasswordSetting(const char16_t* value) {
  plat::RegKey key;
  // Creating opens the key or makes it, so this works in an empty hive too. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), kSettingsKey, plat::KEY_ALL_ACCESS_, key.put(), nullptr), 0);
  if (value == nullptr) {
    // The result is not checked, so removing a value that was not set does not fail the test.
    plat::RegDeleteValueW(key.get(), kChallengePasswordValue);
    return;
  }
  // The registry counts bytes and the terminator belongs to the data: u"a@b" gives (3 + 1) * 2 =
  // 8, and an empty text gives 2.
  auto cb = static_cast<plat::DWORD>((std::char_traits<char16_t>::length(value) + 1) * sizeof(char16_t));
  ASSERT_EQ(plat::RegSetValueExW(key.get(), kChallengePasswordValue, plat::REG_SZ_,
                                 reinterpret_cast<const plat::BYTE*>(value), cb),
            0);
}

class ChallengePasswordSetting : public request_test::FreshStore {
 protected:
  void TearDown() override {
    // The setting is removed first, while the hive's folder still exists; the base class then
    // deletes the folder.
    SetPasswordSetting(nullptr);
    FreshStore::TearDown();
  }
};

}  // namespace

TEST(ComposeSignPublicKeyData, Sm2KeyInfo) {
  // An uncompressed point is 04 followed by X and Y of 32 bytes each, 65 in all.
  Bytes point(65, 0x11);
  point[0] = 0x04;
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(ComposeSignPublicKeyData(kOidEcPublicKey, kOidSM2Curve, point.data(), 65, true, pb, cb), 0);
  // The algorithm holds the key type and the curve as two object identifiers. The BIT STRING's 42
  // is 66: one octet for the unused bits and the 65 of the point. The outer 59 is 89: 21 for the
  // algorithm and 68 for the BIT STRING.
  EXPECT_EQ(ToBytes(pb, cb), Concat({Hex("30 59 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 81 1C CF 55 01 82 2D"),
                                     Hex("03 42 00"), point}));
}

TEST(ComposeSignPublicKeyData, RsaKeyInfo) {
  const Bytes rsaKey = Hex("30 06 02 01 03 02 01 03");
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(ComposeSignPublicKeyData(szOID_RSA_RSA, "", rsaKey.data(), 8, false, pb, cb), 0);
  // For RSA the algorithm's parameters are NULL (05 00) where SM2 names a curve. The key's 8 bytes
  // go into the BIT STRING unchanged, after the octet for unused bits, so its length is 9.
  EXPECT_EQ(ToBytes(pb, cb),
            Concat({Hex("30 1A 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 09 00"), rsaKey}));
}

TEST(ComposeSignAlgorithm, AlgorithmIdentifiersWithNull) {
  // Each identifier ends in an explicit NULL, SM3 with SM2 included, and the outer length counts
  // its two octets: 10 + 2 gives 0C.
  const std::pair<const char*, Bytes> cases[] = {
      {kOidSM3WithSM2, Hex("30 0C 06 08 2A 81 1C CF 55 01 83 75 05 00")},
      {szOID_RSA_SHA1RSA, Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00")},
      {szOID_RSA_MD5RSA, Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 04 05 00")},
  };
  for (const auto& [oid, der] : cases) {
    std::unique_ptr<plat::BYTE[]> pb;
    plat::DWORD cb = 0;
    ASSERT_EQ(ComposeSignAlgorithm(oid, pb, cb), 0);
    EXPECT_EQ(ToBytes(pb, cb), der) << oid;
  }
}

// r and s as DER INTEGERs: as few octets as the value needs, with a 00
// only before a set top bit. Each case is the start of a 32-byte half (the
// rest 0x22) and the start of its INTEGER's content.
struct IntegerCase {
  // Names the failing case in the trace.
  const char* what;
  Bytes half;     // first octets of the half
  Bytes content;  // first octets of the INTEGER's content, the rest 0x22 up to the half's end
};
// The pairs differ in whether a zero octet goes or stays. 00 22 loses its zero, while 00 80 keeps
// it, since without it the top bit would make the number negative. In the last case 05 and 28 fill
// octets remain, 29 in all.
const IntegerCase kIntegerCases[] = {
    {"top bit set", Hex("80"), Hex("00 80")},
    {"already minimal", Hex("22"), Hex("22")},
    {"one zero octet", Hex("00 22"), Hex("22")},
    {"zero before a set top bit", Hex("00 80"), Hex("00 80")},
    {"several zero octets", Hex("00 00 00 05"), Hex("05")},
};

Bytes Half(const Bytes& start) {
  Bytes half = start;
  // Fills up to 32 octets; an empty start gives a half made of 0x22 alone.
  half.resize(32, 0x22);
  return half;
}

// Builds the expected INTEGER: the given start and halfRest fill octets. For a start of 00 80 with
// 31 fill octets the length is 33, one more than the half, because of the added zero.
Bytes Integer(const Bytes& start, std::size_t halfRest) {
  Bytes content = start;
  content.insert(content.end(), halfRest, 0x22);
  return Concat({Bytes{0x02, static_cast<plat::BYTE>(content.size())}, content});
}

TEST(SM2EncodeRawSignature, IntegersAreMinimalDer) {
  // 0x22 has its top bit clear, so this half is an INTEGER of exactly 32 octets and any difference
  // comes from the other half.
  const Bytes plain = Half({});
  const Bytes plainInteger = Integer({}, 32);
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.what);
    const Bytes half = Half(c.half);
    const Bytes integer = Integer(c.content, 32 - c.half.size());
    // Each case is tried in both places, so an error in handling only one of r and s shows.
    for (bool asR : {true, false}) {
      Bytes raw = asR ? Concat({half, plain}) : Concat({plain, half});
      Bytes body = asR ? Concat({integer, plainInteger}) : Concat({plainInteger, integer});
      std::unique_ptr<plat::BYTE[]> pb;
      plat::DWORD cb = 0;
      ASSERT_EQ(SM2EncodeRawSignature(raw.data(), 64, pb, cb), 0);
      // The body is at most 35 + 34 = 69 octets, so one length octet is enough. Comparing as hex
      // makes a mismatch readable.
      EXPECT_EQ(ToHex(ToBytes(pb, cb)), ToHex(Concat({Bytes{0x30, static_cast<plat::BYTE>(body.size())}, body})))
          << (asR ? "as r" : "as s");
    }
  }
  // Zero itself is one octet.
  Bytes zero(64, 0x00);
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(SM2EncodeRawSignature(zero.data(), 64, pb, cb), 0);
  // Stripping zeros must stop at the last octet, because an INTEGER cannot have empty content.
  EXPECT_EQ(ToBytes(pb, cb), Hex("30 06 02 01 00 02 01 00"));
}

TEST(SM2EncodeRawSignature, RefusesOtherLengths) {
  // The buffer has 65 bytes, so each length tried below stays within it.
  const Bytes raw(65, 0x01);
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  EXPECT_EQ(SM2EncodeRawSignature(raw.data(), 63, pb, cb), HRESULT_INVALID_DATA);
  EXPECT_EQ(SM2EncodeRawSignature(raw.data(), 65, pb, cb), HRESULT_INVALID_DATA);
  // The SM2 form goes through the same length check, and its error comes back unchanged.
  EXPECT_EQ(ComposeSignature(raw.data(), 63, true, pb, cb), HRESULT_INVALID_DATA);
}

TEST(ComposeSignature, BitStringOfTheSignature) {
  Bytes rsa(128);
  // The bytes run from 1 to 128 without repeating, so reversed or shifted content would show.
  for (std::size_t i = 0; i < rsa.size(); ++i) rsa[i] = static_cast<plat::BYTE>(i + 1);
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(ComposeSignature(rsa.data(), 128, false, pb, cb), 0);
  // 129 octets, the unused-bits octet and the 128 of the signature, need the long length form 81
  // 81.
  EXPECT_EQ(ToBytes(pb, cb), Concat({Hex("03 81 81 00"), rsa}));

  Bytes sm2(64, 0x01);
  ASSERT_EQ(ComposeSignature(sm2.data(), 64, true, pb, cb), 0);
  // For SM2 the raw halves become a SEQUENCE first: 2 * 34 = 68 (44), and with its header and the
  // unused-bits octet 71 (47).
  EXPECT_EQ(ToBytes(pb, cb), Concat({Hex("03 47 00 30 44 02 20"), Bytes(32, 0x01), Hex("02 20"), Bytes(32, 0x01)}));
}

TEST(ComposeCertRequestInfo, SingleRequestsHaveNoAttributes) {
  const Bytes key = Hex("30 06 02 01 03 02 01 03");
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  // Without a temporary key there is no attributes element at all, not even an empty one.
  ASSERT_EQ(ComposeCertRequestInfo(u"CN=Alice,C=CN", szOID_RSA_RSA, "", key.data(), 8, nullptr, 0, false, pb, cb), 0);
  // The parts are encoded in the reverse of the text's order: C comes first, then CN. The country
  // is a PrintableString (13) and the common name a UTF8String (0C).
  const Bytes name =
      Hex("30 1D 31 0B 30 09 06 03 55 04 06 13 02 43 4E 31 0E 30 0C 06 03 55 04 03 0C 05 41 6C 69 63 65");
  const Bytes keyInfo = Concat({Hex("30 1A 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 09 00"), key});
  // 02 01 00 is the version. 3 octets for it, 31 for the name and 28 for the key info make 62,
  // which is 3E.
  EXPECT_EQ(ToBytes(pb, cb), Concat({Hex("30 3E 02 01 00"), name, keyInfo}));
}

TEST(ComposeCertRequestInfo, SubjectFailureIsReturned) {
  const Bytes key = Hex("30 06 02 01 03 02 01 03");
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  // The second '=' makes the subject unreadable, and the parser's error must arrive unchanged.
  EXPECT_EQ(ComposeCertRequestInfo(u"CN=a=b", szOID_RSA_RSA, "", key.data(), 8, nullptr, 0, false, pb, cb),
            NTE_BAD_DATA);
}

TEST_F(ChallengePasswordSetting, DefaultWhenNotSet) {
  SetPasswordSetting(nullptr);
  EXPECT_EQ(ReadChallengePassword(), "402913");
  EXPECT_EQ(Attributes(), ExpectedAttributes("402913"));
}

TEST_F(ChallengePasswordSetting, ConfiguredValueIsSentAsItStands) {
  // Spaces, parentheses and digits all belong to PrintableString, so nothing is replaced or cut.
  SetPasswordSetting(u"Pass (1) word");
  EXPECT_EQ(ReadChallengePassword(), "Pass (1) word");
  EXPECT_EQ(Attributes(), ExpectedAttributes("Pass (1) word"));
}

TEST_F(ChallengePasswordSetting, UnprintableOrEmptyValueFallsBackToTheDefault) {
  // '*', U+00E4 and '@' lie outside PrintableString, and the empty text has nothing to send. Each
  // round overwrites the value of the one before.
  for (const char16_t* value : {u"pass*word", u"p\u00E4ss", u"", u"a@b"}) {
    SetPasswordSetting(value);
    EXPECT_EQ(ReadChallengePassword(), "402913") << plat::U16ToUtf8(value);
  }
}
