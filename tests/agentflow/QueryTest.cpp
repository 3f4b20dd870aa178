// Certificate facts by query id, in process, against what openssl says about
// the test certificates; the key's provider and container come from a real
// container named by the key-provider property.
#include <random>
#include <string>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "store/CertificateInfo.h"
#include "store/CertificateQuery.h"
#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

// Creates a real key container, attaches its name to a test certificate and asks for that
// certificate's facts one id at a time. Ask checks the status and the reported length and hands
// back the answer, from which the tests read the text, bytes, usage or time. Certificates lacking
// a fact are queried directly, because there the error code is the result. The unit of the length
// depends on the query, so each expected value is worked out beside its id.
const std::u16string kProvider = MS_ENHANCED_PROV_W;

// Reads up to the terminating null, so the text must be terminated even where the reported length
// leaves the terminator out.
std::string Text(const CertQueryAnswer& answer) { return plat::U16ToUtf8(answer.pwszText.get()); }

// "YYYY-MM-DD hh:mm:ss" of a UTC SYSTEMTIME.
std::string Utc(const plat::SYSTEMTIME& st) {
  char text[64];
  // Zero padding makes the text comparable with the openssl facts as a plain string.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  return text;
}

class Query : public AgentFlowTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, as this setup uses its helpers.
    AgentFlowTest::SetUp();
    // A name of its own: the platform's containers may outlive the test.
    container_ = u"agentflow-query-" + plat::Utf8ToU16(std::to_string(std::random_device()()));
    plat::UniqueCryptProv prov;
    // CRYPT_NEWKEYSET fails if the container already exists, hence the random part of the name.
    ASSERT_TRUE(
        plat::CryptAcquireContextW(prov.put(), container_.c_str(), kProvider.c_str(), PROV_RSA_FULL, CRYPT_NEWKEYSET));
    // Follows directly on the creation, so a failing ASSERT further down cannot skip it.
    KeepTrackOf(container_, kProvider);
    plat::UniqueCryptKey key;
    // The upper 16 bits of the flags carry the key length: 1024 << 16 is 0x04000000, a 1024-bit
    // key.
    ASSERT_TRUE(plat::CryptGenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16, key.put()));
    context_ = CreateContext(Cert("topbit"));
    ASSERT_TRUE(context_);
    // The new key does not belong to the certificate; the provider and container queries need only
    // this property.
    ASSERT_TRUE(SetKeyProvInfo(context_.get(), container_, kProvider));
  }

  // The answer of one query; dwLength must come out as expectedLength.
  CertQueryAnswer Ask(const plat::CERT_CONTEXT* context, plat::DWORD id, plat::DWORD expectedLength) {
    // Uses EXPECT because ASSERT needs a function returning void. After a failed query the caller
    // still gets an answer, possibly an empty one.
    CertQueryAnswer answer;
    plat::DWORD length = 0;
    EXPECT_EQ(QueryCertContextInfo(length, answer, context, id), ZUVO_OK) << "query " << id;
    EXPECT_EQ(length, expectedLength) << "query " << id;
    return answer;
  }

  std::u16string container_;
  plat::UniqueCertContext context_;
};

TEST_F(Query, NamesAsTheListingWritesThem) {
  const TestCert& cert = Cert("topbit");
  const std::string full = cert.Fact("subject_rev");
  const std::string simple = cert.Fact("subject_simple_rev");
  const std::string issuer = cert.Fact("issuer_rev");
  // Name lengths count the terminator: "Top Bit User" has 12 characters and reports 13. size()
  // counts UTF-8 bytes, so the sums hold only for ASCII names.
  EXPECT_EQ(Text(Ask(context_.get(), QUERYID_SUBJECT_FULL, static_cast<plat::DWORD>(full.size() + 1))), full);
  EXPECT_EQ(Text(Ask(context_.get(), QUERYID_SUBJECT_SIMPLE, static_cast<plat::DWORD>(simple.size() + 1))), simple);
  EXPECT_EQ(Text(Ask(context_.get(), QUERYID_ISSUER, static_cast<plat::DWORD>(issuer.size() + 1))), issuer);
  EXPECT_EQ(Text(Ask(context_.get(), QUERYID_CN, 13)), "Top Bit User");
}

TEST_F(Query, SerialKeyIdentifierAndUsage) {
  CertQueryAnswer serial = Ask(context_.get(), QUERYID_SERIALNUMBER, 5);
  // Backwards, 01 00 00 A0 00 reads 00A0000001. The fifth byte is the zero that keeps a serial
  // with its top bit set positive.
  EXPECT_EQ(ToHex(Bytes(serial.pbData.get(), serial.pbData.get() + 5)), "010000A000");  // least significant first
  const std::string ski = Cert("topbit").Fact("ski");
  // The fact is hexadecimal, two digits to a byte, so the length is half of it.
  CertQueryAnswer keyID = Ask(context_.get(), QUERYID_SUBJECTKEYID, static_cast<plat::DWORD>(ski.size() / 2));
  EXPECT_EQ(ToHex(Bytes(keyID.pbData.get(), keyID.pbData.get() + ski.size() / 2)), ski);
  EXPECT_EQ(Ask(context_.get(), QUERYID_KEYUSAGE, 4).dwKeyUsage, 0xA0u);  // digital signature, key encipherment
}

TEST_F(Query, ValidityTimesInUtc) {
  // 16 is the size of SYSTEMTIME, eight fields of two bytes.
  EXPECT_EQ(Utc(Ask(context_.get(), QUERYID_FROMDATE, 16).stTime), Cert("topbit").Fact("not_before"));
  EXPECT_EQ(Utc(Ask(context_.get(), QUERYID_TODATE, 16).stTime), Cert("topbit").Fact("not_after"));
}

TEST_F(Query, ProviderAndContainerOfThePrivateKey) {
  const std::string provider = plat::U16ToUtf8(kProvider);
  const std::string container = plat::U16ToUtf8(container_);
  // Unlike the subject and issuer texts, these two lengths leave out the terminator.
  EXPECT_EQ(Text(Ask(context_.get(), QUERYID_PROVIDERNAME, static_cast<plat::DWORD>(provider.size()))), provider);
  EXPECT_EQ(Text(Ask(context_.get(), QUERYID_CONTAINERNAME, static_cast<plat::DWORD>(container.size()))), container);
}

TEST_F(Query, MissingFactsHaveTheirOwnCodes) {
  plat::UniqueCertContext bare = CreateContext(Cert("plain"));
  CertQueryAnswer answer;
  plat::DWORD length = 0;
  EXPECT_EQ(QueryCertContextInfo(length, answer, bare.get(), QUERYID_KEYUSAGE), ZUVO_E_NO_KEY_USAGE);
  EXPECT_EQ(QueryCertContextInfo(length, answer, bare.get(), QUERYID_SUBJECTKEYID), ZUVO_E_NO_SUBJECT_KEY_ID);
  EXPECT_EQ(GetCertSubjectKeyID(bare.get(), nullptr, length), ZUVO_E_NO_SUBJECT_KEY_ID);
  // A null buffer is accepted when the identifier exists; the line before shows that a missing one
  // is still reported as such.
  EXPECT_EQ(GetCertSubjectKeyID(context_.get(), nullptr, length), ZUVO_OK);
  // Pins only that the query fails, not with which code.
  EXPECT_LT(QueryCertContextInfo(length, answer, bare.get(), QUERYID_PROVIDERNAME), 0) << "no key property";
  // Asked of the context that does have the facts, so the refusal can only come from the id.
  for (plat::DWORD id : {0u, 12u}) {
    EXPECT_EQ(QueryCertContextInfo(length, answer, context_.get(), id), ZUVO_E_QUERY_TYPE_NOT_SUPPORTED) << id;
  }
}

// One record: subject, serial, times, provider; a certificate without the
// property is reported as not found, which makes the listing skip it.
TEST_F(Query, RecordOfOneCertificate) {
  std::u16string record;
  ASSERT_EQ(GetCertificateInfo(record, context_.get()), ZUVO_OK);
  const TestCert& cert = Cert("topbit");
  // The record shows local times; they equal the UTC facts because the tests run with TZ=UTC.
  EXPECT_EQ(plat::U16ToUtf8(record), cert.Fact("subject_rev") + ";00a0000001;" + cert.Fact("not_before") + ";" +
                                         cert.Fact("not_after") + ";" + plat::U16ToUtf8(kProvider));
  plat::UniqueCertContext bare = CreateContext(Cert("nokey"));
  EXPECT_EQ(GetCertificateInfo(record, bare.get()), CRYPT_E_NOT_FOUND);
  EXPECT_EQ(GetCertificateInfo(record, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetAllCertificatesInfoinStore(record, nullptr), E_INVALIDARG);
  // The first call filled record, so this proves that a refused call does not leave the old text
  // behind.
  EXPECT_EQ(record, u"");
}

}  // namespace
}  // namespace agentflow
