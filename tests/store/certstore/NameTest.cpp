// Names as text: CertNameToStrW against openssl's own rendering of the same
// names (the independent judge), and byte for byte in the platform's format
// where openssl has no equivalent (quoting, labels, separators); and
// CertGetNameStringW's simple display name.
#include <cctype>
#include <iostream>

#include "platform/LastError.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

// Reversed order puts the last part of the encoded name first, so a name encoded from C to E reads
// from E to C. Without quoting, a comma inside a value looks just like a separator, so this form
// is for reading and cannot be parsed back reliably.
constexpr plat::DWORD kListingForm = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG | CERT_NAME_STR_NO_QUOTING_FLAG;

// The platform's labels for the attributes of the test certificates.
const std::map<std::string, std::string> kLabels = {{"2.5.4.3", "CN"},
                                                    {"2.5.4.4", "SN"},
                                                    {"2.5.4.5", "SERIALNUMBER"},
                                                    {"2.5.4.6", "C"},
                                                    {"2.5.4.7", "L"},
                                                    {"2.5.4.8", "S"},
                                                    {"2.5.4.9", "STREET"},
                                                    {"2.5.4.10", "O"},
                                                    {"2.5.4.11", "OU"},
                                                    {"2.5.4.12", "T"},
                                                    {"2.5.4.42", "G"},
                                                    {"2.5.4.43", "I"},
                                                    {"1.2.840.113549.1.9.1", "E"},
                                                    {"0.9.2342.19200300.100.1.25", "DC"}};

// openssl writes attribute types as dotted numbers (-nameopt oid); put the
// platform's label, or "OID." and the number, where each type stands.
std::string WithPlatformLabels(const std::string& judged) {
  // Walks the text once, replacing a number that stands as a type and copying everything else one
  // character at a time.
  std::string out;
  std::size_t pos = 0;
  while (pos < judged.size()) {
    bool partStart = pos == 0 || judged.compare(pos - 2, 2, ", ") == 0 || judged.compare(pos - 3, 3, " + ") == 0;
    std::size_t end = pos;
    while (end < judged.size() && (std::isdigit(static_cast<unsigned char>(judged[end])) || judged[end] == '.')) ++end;
    // A run of digits and dots counts as a type if it starts a part and is followed by "=". Digits
    // inside a value, as in "SN-42", are therefore copied unchanged.
    if (partStart && end > pos && end < judged.size() && judged[end] == '=') {
      std::string oid = judged.substr(pos, end - pos);
      auto it = kLabels.find(oid);
      out += it != kLabels.end() ? it->second : "OID." + oid;
      // Moves to the "=", which the next round copies as an ordinary character.
      pos = end;
    } else {
      out.push_back(judged[pos++]);
    }
  }
  return out;
}

// Returns a value, so it can only record a failure with EXPECT; callers must still assert that the
// context is there before they use it.
plat::UniqueCertContext Context(const char* name) {
  plat::UniqueCertContext context = CreateContext(Cert(name));
  EXPECT_TRUE(context) << name;
  return context;
}

// Removes every quote, including doubled ones and those that belong to a value, so it has to be
// applied to both sides of a comparison.
std::string WithoutQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

// Wine's crypt32 writes an attribute the platform has no label for as the
// bare dotted number, without "OID.".
std::string AsWineWrites(std::string text) {
  // Each round removes one prefix of four characters, so the loop ends once none is left.
  for (std::size_t pos; (pos = text.find("OID.")) != std::string::npos;) text.erase(pos, 4);
  return text;
}

// Runs the comparison with openssl once for each certificate named in the list below.
class JudgedNames : public ::testing::TestWithParam<const char*> {};

TEST_P(JudgedNames, AgreeWithOpenssl) {
  plat::UniqueCertContext context = Context(GetParam());
  ASSERT_TRUE(context);
  const TestCert& cert = Cert(GetParam());
  const plat::CERT_INFO& info = *context->pCertInfo;
  // Each pair holds the platform's text and then openssl's. The simple form has no attribute
  // types, so its text from openssl needs no relabelling.
  const std::pair<std::string, std::string> cases[] = {
      {Utf8(NameToStr(info.Subject, kListingForm)), WithPlatformLabels(cert.Fact("subject_x500_rev"))},
      {Utf8(NameToStr(info.Subject, CERT_X500_NAME_STR | CERT_NAME_STR_NO_QUOTING_FLAG)),
       WithPlatformLabels(cert.Fact("subject_x500"))},
      {Utf8(NameToStr(info.Subject, CERT_SIMPLE_NAME_STR | CERT_NAME_STR_REVERSE_FLAG | CERT_NAME_STR_NO_QUOTING_FLAG)),
       cert.Fact("subject_simple_rev")},
      {Utf8(NameToStr(info.Issuer, kListingForm)), WithPlatformLabels(cert.Fact("issuer_x500_rev"))}};
  for (const auto& [actual, judged] : cases) {
    // On Windows the two texts must be identical. Under Wine the missing "OID." is allowed for
    // first, and quotes are set aside only if the texts still differ.
    if (!kUnderWine) {
      EXPECT_EQ(actual, judged);
    } else if (actual != AsWineWrites(judged)) {
      // Wine keeps quotes despite CERT_NAME_STR_NO_QUOTING_FLAG (and puts
      // them around some values that need none); PlatformFormat holds its
      // exact output. Everything but the quotes must still agree.
      EXPECT_EQ(WithoutQuotes(actual), WithoutQuotes(AsWineWrites(judged)));
      // The test passes in this case, so the note keeps the difference visible in the log.
      std::cout << "[   NOTE   ] Wine quotes despite CERT_NAME_STR_NO_QUOTING_FLAG: " << actual << "\n";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TestPki, JudgedNames,
                         ::testing::Values("ca", "user", "second", "nokey", "expired", "attributes", "quoting",
                                           "email", "teletex"));

// One name, one set of flags and the exact text they must give. A null wineExpected means that
// Wine is held to the same text as Windows.
struct FormatCase {
  const char* cert;
  plat::DWORD strType;
  const char* expected;      // the platform's documented format
  const char* wineExpected;  // where Wine's crypt32 writes otherwise, what it writes (see kWineDifference)
};

constexpr char kWineDifference[] =
    "Wine's crypt32 keeps quotes despite CERT_NAME_STR_NO_QUOTING_FLAG, quotes some values that need none, "
    "and writes unlabelled attributes without \"OID.\"";

// The flags are printed too, because the same certificate appears with several of them.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.cert << " 0x" << std::hex << c.strType; }

class PlatformFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PlatformFormat, ByteForByte) {
  const FormatCase& c = GetParam();
  plat::UniqueCertContext context = Context(c.cert);
  ASSERT_TRUE(context);
  std::string actual = Utf8(NameToStr(context->pCertInfo->Subject, c.strType));
  // Wine's own text is compared exactly as well, so a change in its behaviour fails here.
  if (kUnderWine && c.wineExpected != nullptr) {
    EXPECT_EQ(actual, c.wineExpected) << kWineDifference;
    std::cout << "[   NOTE   ] " << kWineDifference << ": " << actual << "\n";
  } else {
    EXPECT_EQ(actual, c.expected);
  }
}

// Short names for the table below. The three combined are the same flags as kListingForm.
constexpr plat::DWORD kX500 = CERT_X500_NAME_STR;
constexpr plat::DWORD kReverse = CERT_NAME_STR_REVERSE_FLAG;
constexpr plat::DWORD kNoQuoting = CERT_NAME_STR_NO_QUOTING_FLAG;

// Quoting applies to values with separators or other special characters, or with spaces at their
// ends, and a quote inside is doubled: Say "Hi" becomes "Say ""Hi""". The semicolon and CRLF flags
// replace the ", " between parts. In "multivalued" two attributes share one part: they are joined
// by " + ", or by a space with CERT_NAME_STR_NO_PLUS_FLAG, and reversing the parts leaves their
// order within the part alone.
INSTANTIATE_TEST_SUITE_P(
    Names, PlatformFormat,
    ::testing::Values(
        FormatCase{"user", kX500 | kReverse,
                   "E=test.user@example.com, CN=Test User, OU=R&D Dept, O=\"Acme, Inc.\", C=CN",
                   "E=test.user@example.com, CN=\"Test User\", OU=R&D Dept, O=\"Acme, Inc.\", C=CN"},
        FormatCase{"user", kListingForm, "E=test.user@example.com, CN=Test User, OU=R&D Dept, O=Acme, Inc., C=CN",
                   "E=test.user@example.com, CN=\"Test User\", OU=R&D Dept, O=\"Acme, Inc.\", C=CN"},
        FormatCase{"user", kX500, "C=CN, O=\"Acme, Inc.\", OU=R&D Dept, CN=Test User, E=test.user@example.com",
                   "C=CN, O=\"Acme, Inc.\", OU=R&D Dept, CN=\"Test User\", E=test.user@example.com"},
        FormatCase{"user", CERT_SIMPLE_NAME_STR | kReverse | kNoQuoting,
                   "test.user@example.com, Test User, R&D Dept, Acme, Inc., CN",
                   "test.user@example.com, \"Test User\", R&D Dept, \"Acme, Inc.\", CN"},
        FormatCase{"user", kListingForm | CERT_NAME_STR_SEMICOLON_FLAG,
                   "E=test.user@example.com; CN=Test User; OU=R&D Dept; O=Acme, Inc.; C=CN",
                   "E=test.user@example.com; CN=\"Test User\"; OU=R&D Dept; O=\"Acme, Inc.\"; C=CN"},
        FormatCase{"second", kListingForm | CERT_NAME_STR_CRLF_FLAG, "CN=Second User\r\nO=Second Org\r\nC=CN", nullptr},
        FormatCase{"quoting", kX500 | kReverse,
                   "CN=\"x=y+z\", S=\"a;b\", L=\"#hash\", OU=\" padded \", O=\"Say \"\"Hi\"\"\", C=CN", nullptr},
        FormatCase{"quoting", kListingForm, "CN=x=y+z, S=a;b, L=#hash, OU= padded , O=Say \"Hi\", C=CN",
                   "CN=\"x=y+z\", S=\"a;b\", L=\"#hash\", OU=\" padded \", O=\"Say \"\"Hi\"\"\", C=CN"},
        FormatCase{"attributes", kListingForm,
                   "CN=Attribute User, OID.1.2.3.4.5=custom value, OID.0.9.2342.19200300.100.1.1=uid-7, "
                   "SERIALNUMBER=SN-42, I=I.J., SN=Family, G=Given, T=Engineer, OU=Unit, O=Attr Org, "
                   "STREET=1 Main Street, L=Haidian, S=Beijing, C=CN, DC=example, DC=com",
                   "CN=Attribute User, 1.2.3.4.5=custom value, 0.9.2342.19200300.100.1.1=uid-7, "
                   "SERIALNUMBER=SN-42, I=I.J., SN=Family, G=Given, T=Engineer, OU=Unit, O=Attr Org, "
                   "STREET=\"1 Main Street\", L=Haidian, S=Beijing, C=CN, DC=example, DC=com"},
        FormatCase{"multivalued", kX500, "C=CN, O=Multi Org, CN=Multi Name + OU=Multi Unit", nullptr},
        FormatCase{"multivalued", kListingForm, "CN=Multi Name + OU=Multi Unit, O=Multi Org, C=CN", nullptr},
        FormatCase{"multivalued", kListingForm | CERT_NAME_STR_NO_PLUS_FLAG,
                   "CN=Multi Name OU=Multi Unit, O=Multi Org, C=CN", nullptr},
        FormatCase{"multivalued", CERT_OID_NAME_STR | kNoQuoting,
                   "2.5.4.6=CN, 2.5.4.10=Multi Org, 2.5.4.3=Multi Name + 2.5.4.11=Multi Unit", nullptr}));

TEST(NameToStr, SizeFirstThenAnyBufferIsFilledAndTerminated) {
  plat::UniqueCertContext context = Context("second");
  ASSERT_TRUE(context);
  const plat::CERT_NAME_BLOB& name = context->pCertInfo->Subject;
  const std::u16string full = u"CN=Second User, O=Second Org, C=CN";
  // The returned size counts the terminator: 34 characters of text give 35.
  EXPECT_EQ(plat::CertNameToStrW(X509_ASN_ENCODING, &name, kListingForm, nullptr, 0), full.size() + 1);
  char16_t small[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  // A buffer that is too small gets a cut text, not an error. Five places hold "CN=S" and the
  // terminator, and the return value is again the count with the terminator.
  EXPECT_EQ(plat::CertNameToStrW(X509_ASN_ENCODING, &name, kListingForm, small, 5), 5u);
  EXPECT_EQ(std::u16string(small), full.substr(0, 4));
}

// With flags 0 the name comes from the subject; CERT_NAME_ISSUER_FLAG takes it from the issuer.
struct DisplayCase {
  const char* cert;
  plat::DWORD flags;
  const char* expected;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.cert << " flags " << c.flags; }

class SimpleDisplayName : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(SimpleDisplayName, PicksThePlatformsAttribute) {
  const DisplayCase& c = GetParam();
  plat::UniqueCertContext context = Context(c.cert);
  ASSERT_TRUE(context);
  // The first call has no buffer and returns the size needed, terminator included. The second call
  // must report the same count.
  plat::DWORD size =
      plat::CertGetNameStringW(context.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, c.flags, nullptr, nullptr, 0);
  std::u16string text(size, u'\0');
  EXPECT_EQ(plat::CertGetNameStringW(context.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, c.flags, nullptr, text.data(), size),
            size);
  // Drops the terminator, which the call wrote into the string as its last character; otherwise
  // the comparison would fail on the extra zero.
  text.resize(size - 1);
  EXPECT_EQ(Utf8(text), c.expected);
}

// The cases cover the common name, the issuer's name, the fallback to the alternative e-mail
// address, and a value that the X.500 form above puts in quotes but that comes out plain here.
INSTANTIATE_TEST_SUITE_P(TestPki, SimpleDisplayName,
                         ::testing::Values(DisplayCase{"user", 0, "Test User"},  // the common name
                                           DisplayCase{"user", CERT_NAME_ISSUER_FLAG, "Varnel Store Test CA"},
                                           DisplayCase{"email", 0, "alt.user@example.com"},  // no CN, OU, O or E
                                           DisplayCase{"quoting", 0, "x=y+z"}));             // never quoted

}  // namespace
}  // namespace store_test
