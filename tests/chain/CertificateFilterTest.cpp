// Certificate selection by a CertificateFilter, a table of cases over a few
// test certificates.
#include <functional>
#include <memory>

#include "core/Misc.h"
#include "platform/Text.h"
#include "store/CertificateFilter.h"
#include "tests/chain/ChainTestSupport.h"

namespace chain_test {
namespace {

// ca (key usage keyCertSign|cRLSign), inter, serial255 (platform ff 00),
// serialneg (platform ff), nokeyusage (subject O=Other Org).
const char* const kCandidates[] = {"ca", "inter", "serial255", "serialneg", "nokeyusage"};

// A serial buffer as the removal makes it: the parsed value and four zero bytes.
struct SerialBuffer {
  std::unique_ptr<plat::BYTE[]> pbData;
  plat::DWORD cbData = 0;
  // ASSERT_ macros return from the enclosing function and cannot stand in a constructor, so a
  // serial that fails to parse is recorded as a failure and the case still runs.
  explicit SerialBuffer(const char16_t* hex) { EXPECT_EQ(ConvertStringToBinaryData(cbData, hex, pbData), 0); }
  // The view reaches four bytes past the parsed length, so a one-byte serial goes to the filter as
  // five bytes. It points into pbData, so the SerialBuffer has to outlive the filter that uses it.
  CertificateFilterBytes Bytes() const { return CertificateFilterBytes{pbData.get(), cbData + 4}; }
};

struct FilterCase {
  const char* name;
  std::function<void(CertificateFilter&)> set;
  // Listed in the order of kCandidates, because ExpectPassing compares sequences and not sets.
  std::vector<const char*> passing;
};

// The setters run in the test body, after this function has returned, so the buffers and the time
// they refer to are static; a static also needs no capture. The two bPrivateKeyRequired cases show
// that a value of 1 drops all five candidates while 2 drops none of them.
std::vector<FilterCase> Cases() {
  static const SerialBuffer ff(u"ff");
  static const SerialBuffer zeroff(u"00ff");
  static const SerialBuffer oneff(u"01ff");
  static const SerialBuffer fe(u"fe");
  // FILETIME counts steps of 100 nanoseconds from the start of 1601: 15.9 billion seconds are
  // about 503.8 years, which ends late in 2104.
  static const plat::FILETIME y2100 = plat::UInt64ToFileTime(159'000'000'000'000'000ull);  // year 2104
  return {
      {"NothingSetPassesAllInOrder", [](CertificateFilter&) {}, {"ca", "inter", "serial255", "serialneg", "nokeyusage"}},
      {"EmptySubjectTextMatchesAll", [](CertificateFilter& f) { f.pwszSubjectDN = u""; },
       {"ca", "inter", "serial255", "serialneg", "nokeyusage"}},
      {"SubjectContainmentIgnoresCase", [](CertificateFilter& f) { f.pwszSubjectDN = u"o=varnel chain test, c=cn"; },
       {"ca", "inter", "serial255", "serialneg"}},
      {"OneOfTheHashSeparatedTexts", [](CertificateFilter& f) { f.pwszSubjectDN = u"nothing like it#OTHER ORG"; },
       {"nokeyusage"}},
      {"IssuerOfTheTestRoot", [](CertificateFilter& f) { f.pwszIssuerDN = u"CN=Varnel Chain Test Root"; },
       {"ca", "inter", "serial255", "serialneg", "nokeyusage"}},
      {"SerialFfMatchesBothFfSerials", [](CertificateFilter& f) { f.pbySerialNumber = ff.Bytes(); },
       {"serial255", "serialneg"}},
      {"Serial00ffMatchesBothFfSerials", [](CertificateFilter& f) { f.pbySerialNumber = zeroff.Bytes(); },
       {"serial255", "serialneg"}},
      {"Serial01ffMatchesNeitherFfSerial", [](CertificateFilter& f) { f.pbySerialNumber = oneff.Bytes(); }, {}},
      {"SerialFeMatchesNone", [](CertificateFilter& f) { f.pbySerialNumber = fe.Bytes(); }, {}},
      {"SerialAndNamesTogether",
       [](CertificateFilter& f) {
         // Both conditions have to hold: serial ff alone passes serial255 and serialneg, and the
         // subject text then leaves serial255.
         f.pbySerialNumber = ff.Bytes();
         f.pwszSubjectDN = u"CN=Serial 255";
       },
       {"serial255"}},
      {"KeyUsageExcludesCertificatesWithoutIt", [](CertificateFilter& f) { f.dwKeyUsage = 0x04; }, {"ca", "inter"}},
      {"KeyUsageWithoutACommonBit", [](CertificateFilter& f) { f.dwKeyUsage = 0x80; }, {}},
      {"SignatureOidPrefix", [](CertificateFilter& f) { f.pszSignatureAlgOID = "1.2.840.113549.1.1.1"; },
       {"ca", "inter", "serial255", "serialneg", "nokeyusage"}},
      {"SignatureOidOfAnotherAlgorithm", [](CertificateFilter& f) { f.pszSignatureAlgOID = "1.2.156.10197"; }, {}},
      {"ValidInTheFarFuture", [](CertificateFilter& f) { f.pstValidTime = &y2100; }, {}},
      {"PrivateKeyTestOnlyForOne", [](CertificateFilter& f) { f.bPrivateKeyRequired = 2; },
       {"ca", "inter", "serial255", "serialneg", "nokeyusage"}},
      {"PrivateKeyRequiredWithoutKeys", [](CertificateFilter& f) { f.bPrivateKeyRequired = 1; }, {}},
      {"ProviderNameWithoutKeyProperty", [](CertificateFilter& f) { f.pwszCSPName = u"Microsoft"; }, {}},
  };
}

// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// The thumbprints of the candidates that pass the filter, and of the ones
// expected to.
template <class Names>
void ExpectPassing(const Names& candidateNames, const CertificateFilter& filter,
                   const std::vector<const char*>& passing) {
  CertificateList candidates;
  for (const char* name : candidateNames) {
    plat::UniqueCertContext context = testing_support::CreateContext(Cert(name));
    // A failed ASSERT_ leaves this helper but not the test that called it, so a caller with a loop
    // goes on to its next case.
    ASSERT_TRUE(context) << name;
    // release hands the context over to the list; this scope no longer frees it.
    candidates.Append(context.release());
  }
  CertificateList passed;
  ASSERT_EQ(FilterCertificates(&filter, passed, candidates), 0);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < passed.size(); ++i) got.push_back(Thumbprint(passed[i]));
  std::vector<std::string> expected;
  for (const char* name : passing) expected.push_back(Cert(name).Fact("sha1"));
  // The comparison is by position, so the right certificates in another order, or one of them
  // twice, fail as well.
  EXPECT_EQ(got, expected);
}

class FilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, SelectTheCertificatesThatPass) {
  CertificateFilter filter;
  GetParam().set(filter);
  ExpectPassing(kCandidates, filter, GetParam().passing);
}

// The case's name becomes part of the test's name, so names have to be unique and made of letters
// and digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Filter, FilterCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FilterCase>& param) { return param.param.name; });

// Serials match as numbers: the low-order part of a serial is another
// serial, and only zero octets at the most significant end do not count.
TEST(FilterSerials, MatchOnlyTheSameNumber) {
  // The cases below tell a match by number from a match by part: 90010001 ends in the octets 01 00
  // 01 and still must not find lookalike010001, and 01 must not find lookalike0102. 0201 is 0102
  // with its octets swapped, so it catches a comparison in the wrong byte order.
  const char* const lookalikes[] = {"lookalike01", "lookalike02", "lookalike0102", "lookalike010001"};
  struct {
    const char16_t* serial;
    std::vector<const char*> passing;
  } cases[] = {
      {u"90010001", {}},
      {u"0102", {"lookalike0102"}},
      {u"000102", {"lookalike0102"}},
      {u"01", {"lookalike01"}},
      {u"0001", {"lookalike01"}},
      {u"010001", {"lookalike010001"}},
      {u"0201", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.serial));
    // Declared before the filter and alive for the whole iteration, as the filter is given a view
    // of its bytes.
    SerialBuffer serial(c.serial);
    CertificateFilter filter;
    filter.pbySerialNumber = serial.Bytes();
    ExpectPassing(lookalikes, filter, c.passing);
  }
}

TEST(FilterLists, HashSeparatedPieces) {
  struct {
    const char16_t* text;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {nullptr, {}},
      {u"", {u""}},
      {u"a#b", {u"a", u"b"}},
      {u"a##", {u"a", u"", u""}},
  };
  // Each separator adds one piece, so "a##" with two of them gives three, the last two empty. A
  // null text gives no piece at all, while an empty text gives one empty piece.
  for (const auto& c : cases) {
    std::vector<std::u16string> pieces;
    ParseFilters(c.text, pieces);
    EXPECT_EQ(pieces, c.pieces);
  }
  std::vector<std::u16string> pieces;
  // Of the 300 characters the last 45 are dropped; they do not start a second piece, which the
  // size check of 1 makes sure of.
  std::u16string longText(300, u'x');
  ParseFilters(longText.c_str(), pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 255u) << "a piece is cut to 255 characters";
}

// With no candidates even a null filter is a success with an empty result, whereas a null store is
// an argument error and not taken for an empty store.
TEST(FilterLists, EmptyCandidatesAndNullStore) {
  CertificateList none;
  CertificateList passed;
  EXPECT_EQ(FilterCertificates(nullptr, passed, none), 0);
  EXPECT_EQ(passed.size(), 0u);
  EXPECT_EQ(ExtractCertificatesFromStore(nullptr, passed), E_INVALIDARG);
}

}  // namespace
}  // namespace chain_test
