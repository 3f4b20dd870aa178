// The request sequences a page sends, through the real host: settings, the
// certificate requests (left for the OpenSSL judge), the container they
// leave behind and the description of the last result.
#include <string>

#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

// As a page writes it, most specific part first; OpenSSL's RFC 2253 form is the same.
const std::string kSubject = "CN=Request User,OU=Requests,O=Varnel Agent Test,C=CN";
const std::string kJudgeSubject = kSubject;
constexpr long long kKeyLengthNotSupported = static_cast<std::int32_t>(0xA0072400);
// The cast gives the signed 32-bit form in which replies carry a code: 0xA0072401 becomes
// -1610144767. Uncast, the literal is the positive 2684822529 and would equal no reply.
constexpr long long kInvalidKeyAlg = static_cast<std::int32_t>(0xA0072401);

std::string SetCSPInfo(int keyLength, const std::u16string& provider) {
  return Request("ZUVO_SetCSPInfo", "[" + std::to_string(keyLength) + "," + Quoted(plat::U16ToUtf8(provider)) + "]");
}
std::string SetKeyAlgorithm(const std::string& algorithm) {
  return Request("ZUVO_SetKeyAlgorithm", "[" + Quoted(algorithm) + "]");
}
// Carries neither provider, key length nor algorithm, so those come from the SetCSPInfo and
// SetKeyAlgorithm requests sent before it. certType 1 asks for a single request and 2 for a double
// one.
std::string CertRequest(const std::string& function, int certType, int flags = 0) {
  return Request(function, "[" + Quoted(kSubject) + "," + std::to_string(certType) + "," + std::to_string(flags) + "]");
}

struct Sequence {
  const char* name;
  const char16_t* provider;
  int keyLength;
  const char* algorithm;  // as the page writes it
  const char* function;
  int certType;
  // Not checked in this program; it is handed to the judge along with the saved request.
  const char* digest;  // OpenSSL's name
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class PageSequence : public AgentFlowTest, public ::testing::WithParamInterface<Sequence> {};

// Provider, algorithm, request, container: the request is signed by the
// container's key, and a double request carries the exchange key as well.
TEST_P(PageSequence, GivesARequestSignedInTheNamedContainer) {
  const Sequence& s = GetParam();
  const bool rsa = plat::WcsICmp(plat::Utf8ToU16(s.algorithm), u"RSA") == 0;
  if (!rsa && !VendorProvidersInstalled()) GTEST_SKIP() << "our SM2 provider is not installed";
  const std::u16string provider = s.provider;

  Response set = CallParsed(SetCSPInfo(s.keyLength, provider));
  EXPECT_EQ(set.errorcode, 0);
  EXPECT_TRUE(set.flag);
  Response alg = CallParsed(SetKeyAlgorithm(s.algorithm));
  EXPECT_EQ(alg.errorcode, 0);
  EXPECT_TRUE(alg.flag);
  const std::size_t containersBefore = CountKeyContainers();

  Response request = CallParsed(CertRequest(s.function, s.certType));
  ASSERT_EQ(request.errorcode, 0) << request.text;
  EXPECT_EQ(request.function, s.function);
  ASSERT_TRUE(request.isString);
  Response container = CallParsed(Request("ZUVO_GetContainer", "[]"));
  ASSERT_EQ(container.errorcode, 0);
  EXPECT_EQ(container.function, "ZUVO_GetContainer");
  const std::u16string name = plat::Utf8ToU16(container.text);
  KeepTrackOf(name, provider);
  EXPECT_EQ(name.size(), 38u) << container.text;
  EXPECT_EQ(CountKeyContainers(), containersBefore + 1);

  const Bytes der = Base64Decode(request.text);
  const plat::DWORD signingSpec = s.certType == 1 ? AT_KEYEXCHANGE : AT_SIGNATURE;
  EXPECT_TRUE(Contains(der, ContainerPublicKey(name, provider, signingSpec, rsa)))
      << "the request key is not the container's";
  if (s.certType == 2) {
    EXPECT_TRUE(rsa ? Contains(der, ContainerPublicKey(name, provider, AT_KEYEXCHANGE, true))
                    : !ContainerPublicKey(name, provider, AT_KEYEXCHANGE, false).empty())
        << "the container has no exchange key for the double request";
  }
  SaveForJudge(request.text, s.certType == 1 ? "single" : "double", rsa ? "rsa" : "sm2", s.digest, kJudgeSubject);
}

// The lambda turns each row's name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores. The base provider's row has to stay below 2048 bits, a length
// which that provider refuses in a later test.
INSTANTIATE_TEST_SUITE_P(
    Requests, PageSequence,
    ::testing::Values(
        Sequence{"RsaSingle", MS_ENHANCED_PROV_W, 2048, "RSA", "ZUVO_PKCS10CertRequisition", 1, "sha1"},
        Sequence{"RsaDouble", MS_ENHANCED_PROV_W, 2048, "RSA", "ZUVO_PKCS10CertRequisition", 2, "sha1"},
        Sequence{"RsaBaseProvider", MS_DEF_PROV_W, 1024, "rsa", "ZUVO_PKCS10CertRequisition", 1, "sha1"},
        Sequence{"RsaAesProvider", MS_ENH_RSA_AES_PROV_W, 2048, "RSA", "ZUVO_PKCS10CertRequisition", 1, "sha1"},
        Sequence{"RsaMd5Single", MS_ENHANCED_PROV_W, 1024, "RSA", "ZUVO_PKCS10CertRequisitionwithMD5", 1, "md5"},
        Sequence{"RsaMd5Double", MS_ENHANCED_PROV_W, 1024, "RSA", "ZUVO_PKCS10CertRequisitionwithMD5", 2, "md5"},
        Sequence{"Sm2Single", VARNEL_SM2_PROV_W, 256, "SM2", "ZUVO_PKCS10CertRequisition", 1, "sm3"},
        Sequence{"Sm2Double", VARNEL_SM2_PROV_W, 256, "sm2", "ZUVO_PKCS10CertRequisition", 2, "sm3"}),
    [](const ::testing::TestParamInfo<Sequence>& p) { return std::string(p.param.name); });

using Session = AgentFlowTest;

TEST_F(Session, EachRequestLeavesItsOwnContainerAndTheLastOneIsKept) {
  ASSERT_EQ(CallParsed(SetCSPInfo(1024, MS_ENHANCED_PROV_W)).errorcode, 0);
  ASSERT_EQ(CallParsed(SetKeyAlgorithm("RSA")).errorcode, 0);
  // The whole reply is compared as text: before the first request the name is an empty string, not
  // an error.
  EXPECT_EQ(Call(Request("ZUVO_GetContainer", "[]")), R"({"function":"ZUVO_GetContainer","errorcode":0,"result":""})");
  std::u16string names[2];
  for (std::u16string& name : names) {
    Response request = CallParsed(CertRequest("ZUVO_PKCS10CertRequisition", 1));
    ASSERT_EQ(request.errorcode, 0);
    name = plat::Utf8ToU16(CallParsed(Request("ZUVO_GetContainer", "[]")).text);
    KeepTrackOf(name, MS_ENHANCED_PROV_W);
    SaveForJudge(request.text, "single", "rsa", "sha1", kJudgeSubject);
  }
  EXPECT_NE(names[0], names[1]);
  // Both must exist: a second request may not replace or delete the container of the first.
  EXPECT_TRUE(ContainerExists(names[0], MS_ENHANCED_PROV_W));
  EXPECT_TRUE(ContainerExists(names[1], MS_ENHANCED_PROV_W));
}

// Surrounding blanks are not part of the names: the provider is found and
// the algorithm accepted in the letter case the page sent.
TEST_F(Session, SettingsWithSurroundingBlanksStillWork) {
  const std::u16string provider = MS_ENHANCED_PROV_W;
  ASSERT_EQ(CallParsed(SetCSPInfo(1024, u"  " + provider + u"  ")).errorcode, 0);
  ASSERT_EQ(CallParsed(SetKeyAlgorithm("  rsa ")).errorcode, 0);
  Response request = CallParsed(CertRequest("ZUVO_PKCS10CertRequisition", 1));
  ASSERT_EQ(request.errorcode, 0) << request.text;
  std::u16string name = plat::Utf8ToU16(CallParsed(Request("ZUVO_GetContainer", "[]")).text);
  KeepTrackOf(name, provider);
  // Asked with the unpadded name, so the check fails if the blanks became part of the provider.
  EXPECT_TRUE(ContainerExists(name, provider));
}

// A refused setting keeps the previous provider and key length, and the
// description names the refusal.
TEST_F(Session, FailedSettingKeepsThePreviousProviderAndIsDescribed) {
  ASSERT_EQ(CallParsed(SetCSPInfo(1024, MS_ENHANCED_PROV_W)).errorcode, 0);
  EXPECT_EQ(Call(SetCSPInfo(2048, MS_DEF_PROV_W)),
            R"({"function":"ZUVO_SetCSPInfo","errorcode":-1610144768,"result":false})");
  // The ~ delimiter is needed because the text contains a closing parenthesis followed by a quote,
  // which would end a plain raw string. The \n is two characters here, the JSON escape. The
  // request goes out without the ZUVO_ prefix, yet the reply names the function with it.
  EXPECT_EQ(
      Call(Request("GetLastErrorDesc", "[]")),
      R"~({"function":"ZUVO_GetLastErrorDesc","errorcode":0,"result":"Key length is not supported.\n(0xa0072400)"})~");
  ASSERT_EQ(CallParsed(SetKeyAlgorithm("RSA")).errorcode, 0);
  Response request = CallParsed(CertRequest("ZUVO_PKCS10CertRequisition", 1));
  ASSERT_EQ(request.errorcode, 0);
  std::u16string name = plat::Utf8ToU16(CallParsed(Request("ZUVO_GetContainer", "[]")).text);
  KeepTrackOf(name, MS_ENHANCED_PROV_W);
  EXPECT_TRUE(ContainerExists(name, MS_ENHANCED_PROV_W)) << "the request did not use the earlier provider";
  // The size tells which key length was kept: 128 modulus bytes plus a leading zero and 3 header
  // bytes make 132, a three-byte exponent with its header 5, and the outer header 3, together 140.
  // A 2048-bit key would give 270.
  EXPECT_EQ(ContainerPublicKey(name, MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, true).size(), 140u)
      << "a 1024-bit key (RSAPublicKey of 140 bytes) was expected";
}

// Depends on a session in which no algorithm has been set yet, as settings last from one request
// to the next. A refused request must leave no container behind, hence the count on both sides of
// it.
TEST_F(Session, RequestWithoutAlgorithmIsRefusedAndDescribed) {
  ASSERT_EQ(CallParsed(SetCSPInfo(1024, MS_ENHANCED_PROV_W)).errorcode, 0);
  const std::size_t containersBefore = CountKeyContainers();
  Response request = CallParsed(CertRequest("ZUVO_PKCS10CertRequisition", 1));
  EXPECT_EQ(request.errorcode, kInvalidKeyAlg);
  EXPECT_FALSE(request.flag);
  EXPECT_EQ(CountKeyContainers(), containersBefore);
  EXPECT_EQ(CallParsed(Request("GetLastErrorDesc", "[]")).text, "Invalid key algorithm.\n(0xa0072401)");
}

// A provider that refuses the key: the provider's own code reaches the page
// and the description, and the container name stays as it was.
TEST_F(Session, ProviderRefusalIsPassedOnAndDescribed) {
  // Setting an unknown provider succeeds; the failure shows up only with the request.
  ASSERT_EQ(CallParsed(SetCSPInfo(1024, u"No Such Provider")).errorcode, 0);
  ASSERT_EQ(CallParsed(SetKeyAlgorithm("RSA")).errorcode, 0);
  Response request = CallParsed(CertRequest("ZUVO_PKCS10CertRequisition", 1));
  EXPECT_LT(request.errorcode, 0);
  EXPECT_FALSE(request.flag);
  Response desc = CallParsed(Request("GetLastErrorDesc", "[]"));
  char suffix[16];
  // Parentheses, 0x and eight digits make 12 characters, the length cut from the end of the
  // description; with the terminator that is 13 of the 16 bytes. The cast prints a negative code
  // as its 32-bit pattern, so -1610144768 would read (0xa0072400).
  std::snprintf(suffix, sizeof suffix, "(0x%08x)", static_cast<unsigned>(request.errorcode));
  EXPECT_EQ(desc.text.substr(desc.text.size() - 12), suffix) << desc.text;
  EXPECT_EQ(CallParsed(Request("ZUVO_GetContainer", "[]")).text, "");
}

}  // namespace
}  // namespace agentflow
