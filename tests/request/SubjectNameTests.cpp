// Subject names: parsing, attribute table, string types, DER bytes.
#include <gtest/gtest.h>

#include "platform/ErrorCodes.h"
#include "request/SubjectName.h"
#include "RequestTestSupport.h"

using request_test::Bytes;
using request_test::Hex;
using request_test::ToBytes;

namespace {

// Feeds subject strings to ComposeSubject and compares the DER it returns with literal hex or with
// bytes assembled by OneAttributeName, then exercises the parsing, splitting, lookup and
// string-encoding functions directly. Compose turns the buffer-and-length output into a value that
// can be compared, and MustCompose adds the expectation of success. Testing the parser and the
// encoder separately shows where an input is rejected: an unknown attribute name passes
// ParseSubject with an empty OID and fails only in ComposeSubject. The tests share no state, so
// they can run in any order.
struct Composed {
  ZUVO_RESULT hr;
  Bytes name;
};

Composed Compose(const char16_t* subject) {
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ZUVO_RESULT hr = ComposeSubject(subject, pb, cb);
  // The buffer is read only on success; a failed call yields an empty name, whatever pb and cb
  // then hold.
  return {hr, hr == 0 ? ToBytes(pb, cb) : Bytes{}};
}

Bytes MustCompose(const char16_t* subject) {
  Composed c = Compose(subject);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. After
  // a failure the caller still gets an empty name, and this check keeps two failed calls from
  // passing as equal.
  EXPECT_EQ(c.hr, 0) << plat::U16ToUtf8(subject);
  return c.name;
}

// SEQUENCE { SET { SEQUENCE { OID, string } } } of a one-attribute name.
Bytes OneAttributeName(const Bytes& oid, plat::BYTE stringTag, const std::string& value) {
  // Each length is written as a single byte, which is valid DER only up to 127, so atv may hold at
  // most 123 bytes. For CN=Alice atv is 2+3+2+5 = 12 bytes, giving 30 10 31 0E 30 0C in front of
  // it.
  Bytes atv{0x06, static_cast<plat::BYTE>(oid.size())};
  atv.insert(atv.end(), oid.begin(), oid.end());
  atv.push_back(stringTag);
  atv.push_back(static_cast<plat::BYTE>(value.size()));
  atv.insert(atv.end(), value.begin(), value.end());
  Bytes set{0x31, static_cast<plat::BYTE>(atv.size() + 2), 0x30, static_cast<plat::BYTE>(atv.size())};
  set.insert(set.end(), atv.begin(), atv.end());
  Bytes name{0x30, static_cast<plat::BYTE>(set.size())};
  name.insert(name.end(), set.begin(), set.end());
  return name;
}

}  // namespace

TEST(ComposeSubject, ListsTheFirstAttributeLast) {
  // The C attribute takes 13 bytes and CN takes 16, hence the outer length 1D (29). C comes first
  // although the subject names it last.
  EXPECT_EQ(MustCompose(u"CN=Alice,C=CN"),
            Hex("30 1D 31 0B 30 09 06 03 55 04 06 13 02 43 4E 31 0E 30 0C 06 03 55 04 03 0C 05 41 6C 69 63 65"));
}

TEST(ComposeSubject, EquivalentSpellingsGiveTheSameBytes) {
  const std::pair<const char16_t*, const char16_t*> same[] = {
      {u"cn=Alice", u"CN=Alice"},
      {u"Postal Code=310000", u"PostalCode=310000"},
      {u" C N =Alice", u"CN=Alice"},
      {u"ST=North", u"S=North"},
      {u"Email=a@b.cn", u"E=a@b.cn"},
      {u"BUSINESSCATEGORY=Bank", u"businessCategory=Bank"},
  };
  // This proves only that both spellings agree; the exact bytes of the CN, PostalCode, S, E and
  // businessCategory forms are pinned by the next test.
  for (const auto& [a, b] : same) EXPECT_EQ(MustCompose(a), MustCompose(b)) << plat::U16ToUtf8(a);
}

TEST(ComposeSubject, TheAttributeDecidesOidAndStringType) {
  struct Case {
    const char16_t* subject;
    const char* oid;
    plat::BYTE tag;
    const char* value;
  };
  // Tag 0C is UTF8String, 13 PrintableString and 16 IA5String. The last two rows show that spaces
  // around a value survive and that two UTF-16 characters become six UTF-8 bytes.
  const Case cases[] = {
      {u"CN=Alice", "55 04 03", 0x0C, "Alice"},
      {u"SERIALNUMBER=123", "55 04 05", 0x13, "123"},
      {u"C=CN", "55 04 06", 0x13, "CN"},
      {u"L=Hangzhou", "55 04 07", 0x0C, "Hangzhou"},
      {u"S=Zhejiang", "55 04 08", 0x0C, "Zhejiang"},
      {u"STREET=Road 1", "55 04 09", 0x0C, "Road 1"},
      {u"O=Bank", "55 04 0A", 0x0C, "Bank"},
      {u"OU=Dept", "55 04 0B", 0x0C, "Dept"},
      {u"businessCategory=Retail", "55 04 0F", 0x0C, "Retail"},
      {u"PostalCode=310000", "55 04 11", 0x0C, "310000"},
      {u"E=a@b.cn", "2A 86 48 86 F7 0D 01 09 01", 0x16, "a@b.cn"},
      {u"jurisdictionOfIncorporationLocalityName=HZ", "2B 06 01 04 01 82 37 3C 02 01 01", 0x0C, "HZ"},
      {u"jurisdictionOfIncorporationStateOrProvinceName=ZJ", "2B 06 01 04 01 82 37 3C 02 01 02", 0x0C, "ZJ"},
      {u"jurisdictionOfIncorporationCountryName=CN", "2B 06 01 04 01 82 37 3C 02 01 03", 0x13, "CN"},
      {u"CN= Alice ", "55 04 03", 0x0C, " Alice "},
      {u"CN=\u5F20\u4E09", "55 04 03", 0x0C, "\xE5\xBC\xA0\xE4\xB8\x89"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustCompose(c.subject), OneAttributeName(Hex(c.oid), c.tag, c.value)) << plat::U16ToUtf8(c.subject);
  }
}

TEST(ComposeSubject, RefusesMalformedSubjects) {
  // The error code tells which stage refused the subject: a piece without exactly one '=' is bad
  // data, whereas empty values, unknown names and characters outside the string type fail with
  // codes of their own.
  const std::pair<const char16_t*, ZUVO_RESULT> cases[] = {
      {u"CN=a=b", NTE_BAD_DATA},
      {u"CN=Alice,", NTE_BAD_DATA},
      {u"CN=Alice,,C=CN", NTE_BAD_DATA},
      {u",CN=Alice", NTE_BAD_DATA},
      {u"CN", NTE_BAD_DATA},
      {u"CN=", E_FAIL},                                      // empty value cannot be wrapped
      {u"CN=,O=Bank", E_FAIL},                               // nor one with text after it
      {u"", E_FAIL},                                         // empty Name cannot be wrapped
      {u"X=1", CRYPT_E_ASN1_ERROR},                          // unknown name: no OID for the encoder
      {u"CN=Alice,X=1", CRYPT_E_ASN1_ERROR},
      {u"C=\u4E2D\u56FD", CRYPT_E_INVALID_PRINTABLE_STRING},  // non-ASCII country
      {u"SERIALNUMBER=12*3", CRYPT_E_INVALID_PRINTABLE_STRING},
      {u"E=\u00E9@b.cn", CRYPT_E_INVALID_IA5_STRING},
  };
  for (const auto& [subject, hr] : cases) EXPECT_EQ(Compose(subject).hr, hr) << plat::U16ToUtf8(subject);
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  EXPECT_EQ(ComposeSubject(nullptr, pb, cb), E_INVALIDARG);
}

TEST(ParseSubject, KeepsOrderAndValuesAsSent) {
  std::vector<SubjectPair> pairs;
  // Spaces are dropped from the attribute name, so "O u" is looked up as OU, while the value keeps
  // its spaces and trailing tab.
  ASSERT_EQ(ParseSubject(u"CN= Alice ,O u=Dept\t,X=1", pairs), 0);
  // ASSERT stops the test here, since the indexing below needs three pairs.
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].strObjectID, "2.5.4.3");
  EXPECT_EQ(pairs[0].wstrValue, u" Alice ");
  EXPECT_EQ(pairs[1].strObjectID, "2.5.4.11");
  EXPECT_EQ(pairs[1].wstrValue, u"Dept\t");
  EXPECT_EQ(pairs[2].strObjectID, "");
  std::vector<SubjectPair> none;
  // An empty subject parses successfully into no pairs; it is ComposeSubject that turns it into
  // E_FAIL.
  EXPECT_EQ(ParseSubject(u"", none), 0);
  EXPECT_TRUE(none.empty());
}

TEST(SplidWstr, SplitsAtEverySeparator) {
  using List = std::vector<std::u16string_view>;
  const std::pair<const char16_t*, List> cases[] = {
      {u"a,b", {u"a", u"b"}}, {u"a,", {u"a", u""}}, {u",a", {u"", u"a"}}, {u"a,,b", {u"a", u"", u"b"}},
      {u"", {}},              {u",", {u"", u""}},   {u"abc", {u"abc"}},
  };
  for (const auto& [text, expected] : cases) {
    List out;
    EXPECT_EQ(SplidWstr(text, u',', out), 0);
    EXPECT_EQ(out, expected) << plat::U16ToUtf8(text);
  }
  EXPECT_EQ(ReplaceWchar(u" a b  c ", u' '), u"abc");
  EXPECT_EQ(GetObjectID(u"email"), "1.2.840.113549.1.9.1");
  EXPECT_EQ(GetObjectID(u"CNX"), "");
}

TEST(ComposeSpecialAttribute, BuildsOidWithValueOrNull) {
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(ComposeSpecialAttribute("1.2.840.113549.1.9.7", nullptr, 0, pb, cb), 0);
  // A null value is encoded as NULL (05 00), so the content is 2+9+2 = 13 bytes, length 0D.
  EXPECT_EQ(ToBytes(pb, cb), Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 09 07 05 00"));
  const Bytes value = Hex("13 03 41 42 31");
  // The value passed in is already a complete DER element and goes in unchanged: 2+9+5 = 16 bytes,
  // length 10. The same pb and cb are reused and must now describe the new result.
  ASSERT_EQ(ComposeSpecialAttribute("1.2.840.113549.1.9.7", value.data(), 5, pb, cb), 0);
  EXPECT_EQ(ToBytes(pb, cb), Hex("30 10 06 09 2A 86 48 86 F7 0D 01 09 07 13 03 41 42 31"));
  // A value whose tag the DER builder refuses, or with empty content.
  const Bytes bitString = Hex("03 02 00 AA"), empty = Hex("0C 00");
  // The OID is valid in these two calls, so E_FAIL comes from the value; the two calls after them
  // fail on the OID instead.
  EXPECT_EQ(ComposeSpecialAttribute("2.5.4.3", bitString.data(), 4, pb, cb), E_FAIL);
  EXPECT_EQ(ComposeSpecialAttribute("2.5.4.3", empty.data(), 2, pb, cb), E_FAIL);
  EXPECT_EQ(ComposeSpecialAttribute("", nullptr, 0, pb, cb), CRYPT_E_ASN1_ERROR);
  EXPECT_EQ(ComposeSpecialAttribute("1.2.x", value.data(), 5, pb, cb), CRYPT_E_ASN1_ERROR);
}

TEST(ComposeAnyString, EncodesTheValueTypes) {
  struct Case {
    plat::DWORD type;
    Bytes input;
    Bytes der;
  };
  // Two UTF-16 units occupy four bytes in memory, which is why the type 13 input below ends at +4;
  // its UTF-8 form is six bytes long.
  const std::u16string zhang = u"\u5F20\u4E09";
  const Case cases[] = {
      {2, Hex("41 42 31"), Hex("04 03 41 42 31")},
      {4, Hex("41 42 31"), Hex("13 03 41 42 31")},
      {7, Hex("41 40 31"), Hex("16 03 41 40 31")},
      {13, Bytes(reinterpret_cast<const plat::BYTE*>(zhang.data()), reinterpret_cast<const plat::BYTE*>(zhang.data()) + 4),
       Hex("0C 06 E5 BC A0 E4 B8 89")},
  };
  for (const Case& c : cases) {
    std::unique_ptr<plat::BYTE[]> pb;
    plat::DWORD cb = 0;
    // The length argument counts bytes, not characters, for the UTF-16 input too. ASSERT keeps a
    // failed call's buffer from being read, and ends the remaining cases as well.
    ASSERT_EQ(ComposeAnyString(c.type, static_cast<plat::DWORD>(c.input.size()), c.input.data(), pb, cb), 0) << c.type;
    EXPECT_EQ(ToBytes(pb, cb), c.der) << c.type;
  }
}
