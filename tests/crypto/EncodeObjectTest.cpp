// The structure encoder: the DER the program relies on, byte for byte, and
// the inputs the platform refuses. The expected bytes are the platform's
// own output, recorded from its encoder.
#include <cstring>

#include "CryptTestSupport.h"

namespace crypto_test {
namespace {

using plat::DWORD;

// Both encoding types are joined here, and SizesAndRefusals shows the other cases:
// X509_ASN_ENCODING alone encodes as well, while 0 is refused with ERROR_FILE_NOT_FOUND.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Outcome of one Encode call. error is filled in when the size query fails, so a refusal is
// recognised by ok being false together with its code.
struct Encoded {
  bool ok = false;
  std::int32_t error = 0;
  DWORD size = 0;
  Bytes bytes;
};

// Encodes in two calls: the first passes no buffer and learns the size, the second fills a buffer
// of that size. A refusal is expected from the size query already, so its code is read right
// there, before another call can replace it.
Encoded Encode(const char* type, const void* info, DWORD encoding = kEncoding) {
  Encoded e;
  DWORD size = 0;
  if (!plat::CryptEncodeObject(encoding, type, info, nullptr, &size)) {
    e.error = LastCode();
    e.size = size;
    return e;
  }
  e.bytes.resize(size);
  e.ok = plat::CryptEncodeObject(encoding, type, info, e.bytes.data(), &size);
  // The size query may announce more than is written; the second call puts the real count in size,
  // and trimming to it keeps stray zero bytes out of the comparisons.
  e.bytes.resize(size);
  return e;
}

// One value for X509_ANY_STRING. cbData is kept apart from value.size() because some rows pass 0
// for text that ends in a NUL, which leaves the encoder to find the length.
struct StringCase {
  const char* what;
  DWORD valueType;
  Bytes value;  // the bytes handed over (UTF-16 for BMP, Universal and UTF-8 strings)
  DWORD cbData;
  const char* der;  // hex; nullptr when refused
  std::int32_t error;
  Where where;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StringCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const StringCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// Takes bytes up to the first NUL and leaves the terminator out; Terminated adds one where a row
// needs it.
Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }
// Low byte first, as the platform lays out wide text: u"A" becomes 41 00. Surrogate pairs stay two
// units, so U+1F600 becomes 3D D8 00 DE.
Bytes Utf16(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}
Bytes Terminated(Bytes b, std::size_t nulWidth) {
  b.insert(b.end(), nulWidth, 0);
  return b;
}

// Each der is tag, length, content: "AB1" as a printable string is 13 03 41 42 31. Lengths change
// with the conversion: the two CJK characters go in as 4 bytes and come out as 6 of UTF-8, and "A"
// with U+1F600 goes in as 6 and comes out as two 4-byte units. BMP text keeps its length but is
// turned to high byte first. A cbData of 0 means NUL-terminated for the text types, yet an empty
// value for the octet string.
const StringCase kStringCases[] = {
    {"octet string", CERT_RDN_OCTET_STRING, Ascii("AB1"), 3, "0403414231", 0, Where::Everywhere},
    {"printable", CERT_RDN_PRINTABLE_STRING, Ascii("AB1"), 3, "1303414231", 0, Where::Everywhere},
    {"printable set", CERT_RDN_PRINTABLE_STRING, Ascii("a b'()+,-./:=?"), 14, "130e6120622728292b2c2d2e2f3a3d3f",
     0, Where::Everywhere},
    {"ia5", CERT_RDN_IA5_STRING, Ascii("AB1"), 3, "1603414231", 0, Where::Everywhere},
    {"utf8 from utf16", CERT_RDN_UTF8_STRING, Utf16(u"AB1"), 6, "0c03414231", 0, Where::Everywhere},
    {"utf8 cjk", CERT_RDN_UTF8_STRING, Utf16(u"\u5f20\u4e09"), 4, "0c06e5bca0e4b889", 0, Where::Everywhere},
    {"bmp", CERT_RDN_BMP_STRING, Utf16(u"AB1"), 6, "1e06004100420031", 0, Where::Everywhere},
    {"printable NUL-terminated", CERT_RDN_PRINTABLE_STRING, Terminated(Ascii("AB"), 1), 0, "13024142", 0,
     Where::Everywhere},
    {"utf8 NUL-terminated", CERT_RDN_UTF8_STRING, Terminated(Utf16(u"AB"), 2), 0, "0c024142", 0, Where::Everywhere},
    {"empty octet string", CERT_RDN_OCTET_STRING, Bytes{0}, 0, "0400", 0, Where::Everywhere},
    {"any type", CERT_RDN_ANY_TYPE, Ascii("AB1"), 3, nullptr, E_INVALIDARG, Where::Everywhere},
    {"unknown type", 14, Ascii("AB1"), 3, nullptr, CRYPT_E_ASN1_CHOICE, Where::Everywhere},
    {"printable star", CERT_RDN_PRINTABLE_STRING, Ascii("A*B"), 3, nullptr,
     CRYPT_E_INVALID_PRINTABLE_STRING, Where::OwnProviders},
    {"printable at", CERT_RDN_PRINTABLE_STRING, Ascii("a@b"), 3, nullptr,
     CRYPT_E_INVALID_PRINTABLE_STRING, Where::OwnProviders},
    {"printable non-ascii", CERT_RDN_PRINTABLE_STRING, Ascii("\xe5\xbc\xa0"), 3, nullptr,
     CRYPT_E_INVALID_PRINTABLE_STRING, Where::OwnProviders},
    {"ia5 non-ascii", CERT_RDN_IA5_STRING, Ascii("a\xe9"), 2, nullptr, CRYPT_E_INVALID_IA5_STRING,
     Where::OwnProviders},
    {"numeric letter", CERT_RDN_NUMERIC_STRING, Ascii("12a"), 3, nullptr,
     CRYPT_E_INVALID_NUMERIC_STRING, Where::OwnProviders},
    {"numeric", CERT_RDN_NUMERIC_STRING, Ascii("12 3"), 4, "120431322033", 0, Where::Everywhere},
    {"universal", CERT_RDN_UNIVERSAL_STRING, Utf16(u"A\U0001F600"), 6, "1c08000000410001f600", 0,
     Where::OwnProviders},
};

class AnyStringTest : public CryptTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(AnyStringTest, Encodes) {
  const StringCase& c = GetParam();
  if (!Runs(c.where)) {
    GTEST_SKIP() << "Wine's encoder does not check character sets nor encode UniversalString; ours does";
  }
  // The platform structure holds a non-const pointer, so the const table row is copied; the copy
  // must live until Encode returns.
  Bytes value = c.value;
  plat::CERT_NAME_VALUE nv{c.valueType, {c.cbData, value.data()}};
  Encoded e = Encode(X509_ANY_STRING, &nv);
  if (c.der == nullptr) {
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, c.error) << std::hex << e.error;
  } else {
    EXPECT_TRUE(e.ok) << std::hex << e.error;
    EXPECT_EQ(Hex(e.bytes), c.der);
  }
}

// Test names come from what, so two rows with the same text would clash when GoogleTest registers
// them.
INSTANTIATE_TEST_SUITE_P(Values, AnyStringTest, ::testing::ValuesIn(kStringCases),
                         [](const ::testing::TestParamInfo<StringCase>& p) { return CaseName(p.param.what); });

struct OidCase {
  const char* oid;
  const char* der;  // nullptr: refused with CRYPT_E_ASN1_ERROR
  Where where;
};
void PrintTo(const OidCase& c, std::ostream* os) { *os << '"' << c.oid << '"'; }

// The first two arcs share one number, 40 * first + second: 1.39 gives 79, which is 4f. Larger
// numbers are split into 7-bit groups: 2.999 gives 1079 = 8 * 128 + 55, so 88 37. 4294967296
// checks an arc beyond 32 bits, and 18446744073709551616 is one more than 64 bits hold. 1.40 is
// refused since the second arc must stay below 40 under 0 and 1, and 3.1 since the first arc ends
// at 2.
const OidCase kOidCases[] = {
    {"1.2.840.113549.1.9.7", "300d06092a864886f70d0109073100", Where::Everywhere},
    {"1.2.840.113549.1.9.63", "300d06092a864886f70d01093f3100", Where::Everywhere},
    {"2.5.4.3", "300706035504033100", Where::Everywhere},
    {"0.0", "30050601003100", Where::Everywhere},
    {"1.39", "300506014f3100", Where::Everywhere},
    {"2.999", "3006060288373100", Where::OwnProviders},
    {"1.2.4294967296", "300a06062a90808080003100", Where::OwnProviders},
    {"", nullptr, Where::Everywhere},
    {"1", nullptr, Where::Everywhere},
    {"1.", nullptr, Where::Everywhere},
    {".1.2", nullptr, Where::Everywhere},
    {"1..2", nullptr, Where::Everywhere},
    {"a.b", nullptr, Where::Everywhere},
    {"1.2a", nullptr, Where::Everywhere},
    {"1.2 ", nullptr, Where::Everywhere},
    {"1.2.", nullptr, Where::OwnProviders},
    {" 1.2", nullptr, Where::OwnProviders},
    {"1.-2", nullptr, Where::OwnProviders},
    {"3.1", nullptr, Where::OwnProviders},
    {"1.40", nullptr, Where::OwnProviders},
    {"1.2.18446744073709551616", nullptr, Where::OwnProviders},
};

class AttributeOidTest : public CryptTest, public ::testing::WithParamInterface<OidCase> {};

TEST_P(AttributeOidTest, EncodesOrRefuses) {
  const OidCase& c = GetParam();
  if (!Runs(c.where)) {
    GTEST_SKIP() << "Wine's encoder accepts and mis-encodes these object identifiers; ours follows X.690";
  }
  std::string oid = c.oid;
  // No values are given, so an accepted row ends in 31 00, the empty SET.
  plat::CRYPT_ATTRIBUTE attr{oid.data(), 0, nullptr};
  Encoded e = Encode(PKCS_ATTRIBUTE, &attr);
  if (c.der == nullptr) {
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, CRYPT_E_ASN1_ERROR) << std::hex << e.error;
  } else {
    EXPECT_TRUE(e.ok) << std::hex << e.error;
    EXPECT_EQ(Hex(e.bytes), c.der);
  }
}

// Dots are not allowed in test names, so the row's index is used; a row inserted in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(Oids, AttributeOidTest, ::testing::ValuesIn(kOidCases),
                         [](const ::testing::TestParamInfo<OidCase>& p) { return "oid" + std::to_string(p.index); });

class EncodeObjectTest : public CryptTest {};

TEST_F(EncodeObjectTest, AttributeValuesGoIntoTheSetUnchangedAndOrdered) {
  std::string oid = "1.2.840.113549.1.9.7";
  Bytes printable = FromHex("1303414231");
  Bytes integer = FromHex("020105");
  // The values are handed over as finished DER. DER orders a SET OF by its encoded bytes, so the
  // integer (02 01 05) comes out ahead of the string (13 03 ...) although it is passed second.
  plat::CRYPT_ATTR_BLOB values[] = {{5, printable.data()}, {3, integer.data()}};
  plat::CRYPT_ATTRIBUTE one{oid.data(), 1, values};
  EXPECT_EQ(Hex(Encode(PKCS_ATTRIBUTE, &one).bytes), "301206092a864886f70d01090731051303414231");
  plat::CRYPT_ATTRIBUTE two{oid.data(), 2, values};
  EXPECT_EQ(Hex(Encode(PKCS_ATTRIBUTE, &two).bytes), "301506092a864886f70d01090731080201051303414231");
  // A null identifier is a bad argument, not a malformed OID, hence E_INVALIDARG where the OID
  // table expects CRYPT_E_ASN1_ERROR.
  plat::CRYPT_ATTRIBUTE noOid{nullptr, 0, nullptr};
  Encoded e = Encode(PKCS_ATTRIBUTE, &noOid);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.error, E_INVALIDARG);
}

TEST_F(EncodeObjectTest, BitStrings) {
  Bytes bits = FromHex("a0ffff");
  plat::CRYPT_BIT_BLOB a0{1, bits.data(), 0};
  EXPECT_EQ(Hex(Encode(X509_BITS, &a0).bytes), "030200a0");
  // Even with no data the content holds one octet, the count of unused bits: 03 01 00.
  plat::CRYPT_BIT_BLOB empty{0, nullptr, 0};
  EXPECT_EQ(Hex(Encode(X509_BITS, &empty).bytes), "030100");
  // With 3 unused bits the last octet loses its low three bits, ff becoming f8, and the count 03
  // leads the content.
  plat::CRYPT_BIT_BLOB unused{3, bits.data(), 3};
  EXPECT_EQ(Hex(Encode(X509_BITS, &unused).bytes), "030403a0fff8") << "unused bits are cleared";
  // A long key: the length takes two octets.
  Bytes key(270, 0x5A);
  // The content is 270 octets plus the unused-bits octet, 271 = 0x010f, so the header is 03 82 01
  // 0f and the total is 1 + 3 + 271 = 275.
  plat::CRYPT_BIT_BLOB big{270, key.data(), 0};
  Bytes der = Encode(X509_BITS, &big).bytes;
  EXPECT_EQ(Hex(Bytes(der.begin(), der.begin() + 5)), "0382010f00");
  EXPECT_EQ(der.size(), 275u);
}

TEST_F(EncodeObjectTest, SizesAndRefusals) {
  Bytes text = Ascii("AB1");
  plat::CERT_NAME_VALUE nv{CERT_RDN_PRINTABLE_STRING, {3, text.data()}};
  // One byte short of the five that 13 03 41 42 31 needs, so the call must fail and still report
  // 5.
  Bytes small(4);
  DWORD size = static_cast<DWORD>(small.size());
  EXPECT_FALSE(plat::CryptEncodeObject(kEncoding, X509_ANY_STRING, &nv, small.data(), &size));
  EXPECT_EQ(LastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(Encode(X509_ANY_STRING, &nv, X509_ASN_ENCODING).ok);
  EXPECT_EQ(Encode(X509_ANY_STRING, &nv, 0).error, static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));
  // Predefined structure types are small integers passed in the pointer itself; 999 stands for
  // none of them and there is no string behind it to read.
  EXPECT_EQ(Encode(reinterpret_cast<const char*>(std::uintptr_t{999}), &nv).error,
            static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Encode("1.2.3.4", &nv).error, static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));

  // 300 is 0x012c, too long for a one-octet length, so the header takes four octets: 13 82 01 2c.
  Bytes longText(300, 'A');
  plat::CERT_NAME_VALUE longValue{CERT_RDN_PRINTABLE_STRING, {300, longText.data()}};
  Bytes der = Encode(X509_ANY_STRING, &longValue).bytes;
  ASSERT_EQ(der.size(), 304u);
  EXPECT_EQ(Hex(Bytes(der.begin(), der.begin() + 4)), "1382012c");
}

}  // namespace
}  // namespace crypto_test
