// The listings through the real host: the user's certificates bound to a
// key, and the installed providers. The store is filled with certificates of
// the test CA (make_agent_pki.sh); the expected records come from what
// openssl says about them.
#include <fstream>
#include <string>
#include <vector>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

const std::u16string kProvider = MS_ENHANCED_PROV_W;
const std::string kProviderUtf8 = plat::U16ToUtf8(kProvider);

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  for (std::size_t start = 0;;) {
    std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return pieces;
    start = at + separator.size();
  }
}

std::string Join(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string text;
  for (const std::string& piece : pieces) text += (text.empty() ? "" : separator) + piece;
  return text;
}

// subject;serial;valid from;valid to;provider with the times as given.
std::string Record(const TestCert& cert, const std::string& from, const std::string& to) {
  return cert.Fact("subject_rev") + ";" + ListedSerial(cert) + ";" + from + ";" + to + ";" + kProviderUtf8;
}
// The same with the times in UTC (the tests run with TZ=UTC).
std::string UtcRecord(const std::string& name) {
  const TestCert& cert = Cert(name);
  return Record(cert, cert.Fact("not_before"), cert.Fact("not_after"));
}

class Listing : public AgentFlowTest {
 protected:
  // The listing; under Wine the user's store may hold certificates of other
  // programs, so only the records of our test certificates are kept there.
  std::string CertInfo() {
    Response r = CallParsed(Request("ZUVO_GetAllCertInfo", "[]"));
    EXPECT_EQ(r.function, "ZUVO_GetAllCertInfo");
    EXPECT_EQ(r.errorcode, 0);
    if (!kUnderWine) return r.text;
    std::vector<std::string> ours;
    for (const std::string& record : Split(r.text, "||")) {
      for (const char* name : {"topbit", "nokey", "plain", "comma"}) {
        if (record.rfind(Cert(name).Fact("subject_rev") + ";", 0) == 0) ours.push_back(record);
      }
    }
    return Join(ours, "||");
  }
};

TEST_F(Listing, EmptyStoreGivesAnEmptyText) { EXPECT_EQ(CertInfo(), ""); }

TEST_F(Listing, CertificatesWithoutKeyPropertyAreLeftOut) {
  AddToMyStore(Cert("nokey"), u"");
  AddToMyStore(Cert("plain"), u"");
  EXPECT_EQ(CertInfo(), "");
}

// Three certificates, the middle one without a key: two records joined by
// one separator, in the store's enumeration order. The serial A0000001 has
// its top bit set and is listed with the zero byte of its DER form.
TEST_F(Listing, RecordsFollowTheStoreOrder) {
  AddToMyStore(Cert("topbit"), kProvider);
  AddToMyStore(Cert("nokey"), u"");
  AddToMyStore(Cert("plain"), kProvider);
  std::vector<std::string> expected;
  for (const std::string& name : MyStoreOrder({"topbit", "plain"})) expected.push_back(UtcRecord(name));
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(CertInfo(), Join(expected, "||"));
  EXPECT_EQ(ListedSerial(Cert("topbit")), "00a0000001");
}

TEST_F(Listing, CommaInsideAValueIsNotQuoted) {
  if (kUnderWine) GTEST_SKIP() << "Wine's CertNameToStrW keeps quotes despite CERT_NAME_STR_NO_QUOTING_FLAG";
  AddToMyStore(Cert("comma"), kProvider);
  EXPECT_EQ(CertInfo(), UtcRecord("comma"));
  EXPECT_NE(CertInfo().find("O=Acme, Inc., C=CN;"), std::string::npos);
}

// The times are local: here UTC+8 without daylight saving.
TEST_F(Listing, TimesAreShownInTheLocalTimeZone) {
  if (!SetTimeZone("CST-8", 8 * 60)) {
    ASSERT_TRUE(kUnderWine) << "TZ is not applied";
    GTEST_SKIP() << "this Wine process was not started with TZ=CST-8 (agentflow.wine_time_zone runs it so)";
  }
  AddToMyStore(Cert("topbit"), kProvider);
  EXPECT_EQ(CertInfo(), Record(Cert("topbit"), "2020-01-01 08:00:00", "2041-01-01 04:00:00"));
}

TEST_F(Listing, StoreThatCannotOpenAnswersMinusOneAndIsDescribed) {
  if (kUnderWine) GTEST_SKIP() << "Wine's personal store cannot be made to fail from a test";
  // A data folder below a plain file cannot be created.
  SetEnvironment("VARNEL_DATA_DIR", folder() + "/registry/blocked/user");
  { std::ofstream(folder() + "/registry/blocked"); }
  EXPECT_EQ(Call(Request("ZUVO_GetAllCertInfo", "[]")),
            R"({"function":"ZUVO_GetAllCertInfo","errorcode":-1,"result":false})");
  std::string desc = CallParsed(Request("GetLastErrorDesc", "[]")).text;
  ASSERT_GE(desc.size(), 12u);
  std::string suffix = desc.substr(desc.size() - 12);
  EXPECT_EQ(suffix.substr(0, 4), "(0x8") << "the store's failure code is described: " << desc;
  EXPECT_NE(suffix, "(0xffffffff)");
}

// The provider list is the platform's enumeration, "||" between names.
TEST_F(Listing, ProviderListIsThePlatformsEnumeration) {
  std::vector<std::string> names;
  for (plat::DWORD i = 0;; ++i) {
    plat::DWORD type = 0;
    plat::DWORD size = 0;
    if (!plat::CryptEnumProvidersW(i, nullptr, 0, &type, nullptr, &size)) break;
    std::u16string name(size / 2, u'\0');
    ASSERT_TRUE(plat::CryptEnumProvidersW(i, nullptr, 0, &type, name.data(), &size));
    names.push_back(plat::U16ToUtf8(name.c_str()));
  }
  Response r = CallParsed(Request("ZUVO_GetCSPInfo", "[]"));
  EXPECT_EQ(r.errorcode, 0);
  EXPECT_EQ(r.text, Join(names, "||"));
  for (const char16_t* named : {MS_DEF_PROV_W, MS_ENHANCED_PROV_W, MS_ENH_RSA_AES_PROV_W}) {
    EXPECT_NE(r.text.find(plat::U16ToUtf8(named)), std::string::npos) << plat::U16ToUtf8(named);
  }
}

}  // namespace
}  // namespace agentflow
