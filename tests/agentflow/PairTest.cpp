// The certificate-pair rules as a table: sequences of installation calls
// through the real host, the code of each call, and which key containers
// are left afterwards. A good certificate installs; "AAAA" (three zero
// octets) is no certificate and fails; the encryption import fails
// with a device type of 9 or succeeds with the authority's envelope.
#include <string>
#include <vector>

#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/agentflow/EnrollmentSupport.h"

namespace agentflow {
namespace {

// Replays short scripts of certificate installations against three new key containers and checks
// the code of each call, then which containers survive. A PairCase lists the steps and the
// survivors; the test body turns each Step into a request, with containers and certificates
// prepared once per case. The host remembers the pair between calls, so the order of the steps is
// the substance of a case.
enum class Call { Sign1, Sign2, Sign3, Sign4, EncryptGood, EncryptBad, EncryptNoContainer };
enum class Cert { Good, Bad };
// Failed and KeptFailure expect the same number; they differ in whether this call's own
// certificate was bad or an earlier one's was.
enum class Code { Ok, Failed, KeptFailure, InvalidArg, Broken };

struct Step {
  Call call;
  // Must be in range even for EncryptNoContainer, because the array is indexed before the call is
  // chosen.
  int container;  // 0..2: containers A, B, C
  // Read only by the Sign calls. Encrypt rows write Cert::Good merely to reach the code after it,
  // and {C::Sign3, 0} alone means a good certificate that installs.
  Cert cert = Cert::Good;
  Code code = Code::Ok;
};

struct PairCase {
  const char* name;
  std::vector<Step> steps;
  // Needs exactly three entries, as the final loop reads indices 0 to 2.
  std::vector<bool> left;  // whether A, B, C still exist at the end
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

using C = Call;
const std::string kWrongDevice = "0000000000000009" "0000000000000001" "0000000000000306";
// A first type 3 failure is answered as success and kept; the next type 3 call reports it, and
// both containers go. With A and B installed, a bad C removes A and C but leaves B, so C had taken
// the second place. An encryption import ends the pair whether it succeeds or fails: a bad
// certificate after it counts as a first one again and is answered with Ok.
const PairCase kPairCases[] = {
    {"FirstFailsThePageSeesSuccessTheSecondReportsIt",
     {{C::Sign3, 0, Cert::Bad, Code::Ok}, {C::Sign3, 1, Cert::Good, Code::KeptFailure}},
     {false, false, true}},
    {"KeptFailureIsReportedOnceThenANewPairStarts",
     {{C::Sign3, 0, Cert::Bad, Code::Ok}, {C::Sign3, 1, Cert::Good, Code::KeptFailure},
      {C::Sign3, 2, Cert::Good, Code::Ok}},
     {false, false, true}},
    {"BothSucceedThenTheEncryptionImportEndsThePair",
     {{C::Sign3, 0}, {C::Sign3, 1}, {C::EncryptGood, 1}, {C::Sign3, 2, Cert::Bad, Code::Ok}},
     {true, true, true}},
    {"BothSucceedThenTheEncryptionImportFails",
     {{C::Sign3, 0}, {C::Sign3, 1}, {C::EncryptBad, 1, Cert::Good, Code::Broken}},
     {false, false, true}},
    {"SecondFailsAndBothGo", {{C::Sign3, 0}, {C::Sign3, 1, Cert::Bad, Code::Failed}}, {false, false, true}},
    {"ThirdFailsAndTakesTheFirstWithIt",
     {{C::Sign3, 0}, {C::Sign3, 1}, {C::Sign3, 2, Cert::Bad, Code::Failed}},
     {false, true, false}},
    {"ThirdSucceedsAndReplacesTheSecond",
     {{C::Sign3, 0}, {C::Sign3, 1}, {C::Sign3, 2}, {C::EncryptBad, 2, Cert::Good, Code::Broken}},
     {false, true, false}},
    {"FailedEncryptionImportAfterAFirstFailureDeletesNothing",
     {{C::Sign3, 0, Cert::Bad, Code::Ok}, {C::EncryptBad, 0, Cert::Good, Code::Broken}},
     {true, true, true}},
    // A kept failure ends with its pair: it must not fail the next pair.
    {"KeptFailureIsClearedByTheEncryptionImport",
     {{C::Sign3, 0, Cert::Bad, Code::Ok}, {C::EncryptBad, 0, Cert::Good, Code::Broken}, {C::Sign3, 1},
      {C::Sign3, 2}},
     {true, true, true}},
    {"TypeFourIsRefusedAndTheStateStays",
     {{C::Sign3, 0}, {C::Sign4, 1, Cert::Good, Code::InvalidArg}, {C::Sign3, 1},
      {C::EncryptBad, 1, Cert::Good, Code::Broken}},
     {false, false, true}},
    {"TypesOneAndTwoDoNotTouchThePair",
     {{C::Sign3, 0}, {C::Sign2, 1}, {C::Sign1, 1}, {C::Sign3, 2, Cert::Bad, Code::Failed}},
     {false, true, false}},
    {"EmptyContainerNameClearsThePairNames",
     {{C::Sign3, 0}, {C::Sign3, 1}, {C::EncryptNoContainer, 0, Cert::Good, Code::InvalidArg},
      {C::Sign3, 2, Cert::Bad, Code::Ok}},
     {true, true, true}},
};

class PairRules : public EnrollmentTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairRules, CodesAndContainersFollowThePairTable) {
  const PairCase& c = GetParam();
  const std::u16string provider = MS_ENHANCED_PROV_W;
  std::u16string containers[3];
  std::string requests[3];
  // A failed setup stops the case here, since every step depends on these containers and requests.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(DoubleRequest(provider, 1024, "RSA", &requests[i], &containers[i]));
  Issued sign;
  // Issued for container A's request only, yet used for good installations into B and C as well.
  ASSERT_TRUE(Authority().Sign(requests[0], kEnrollSubject, &sign));
  const std::string bad = "AAAA";

  // The code a lone failing installation gives, which a kept failure reports later.
  const long long failure = CallParsed(ImportSignCertRequest(1, bad, containers[0])).errorcode;
  // Type 1 serves for this probe because types 1 and 2 leave the pair untouched, so the first step
  // still meets a fresh state. A code of 0 would make Failed indistinguishable from Ok.
  ASSERT_LT(failure, 0);

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const std::u16string& container = containers[s.container];
    const std::string& cert = s.cert == Cert::Good ? sign.certificate : bad;
    Response r;
    switch (s.call) {
      case C::Sign1:
      case C::Sign2:
      case C::Sign3:
      case C::Sign4:
        // Relies on Sign1 to Sign4 being the first enumerators, in this order: C::Sign3 has the
        // value 2 and is sent as type 3.
        r = CallParsed(ImportSignCertRequest(static_cast<int>(s.call) + 1, cert, container));
        break;
      case C::EncryptGood: {
        Issued encrypt;
        // The envelope comes from the request of the same container it is then imported into.
        ASSERT_TRUE(Authority().Encrypt(requests[s.container], kEnrollSubject, 1024, &encrypt));
        r = CallParsed(ImportEncryptCertRequest(encrypt.envelope, encrypt.certificate, container));
        break;
      }
      case C::EncryptBad:
        r = CallParsed(ImportEncryptCertRequest(kWrongDevice, sign.certificate, container));
        break;
      case C::EncryptNoContainer:
        // The envelope is as wrong as in EncryptBad, but the expected code is InvalidArg, so the
        // empty name is what decides the answer.
        r = CallParsed(ImportEncryptCertRequest(kWrongDevice, sign.certificate, u""));
        break;
    }
    switch (s.code) {
      case Code::Ok:
        EXPECT_EQ(r.errorcode, 0);
        EXPECT_TRUE(r.flag);
        break;
      case Code::Failed:
        EXPECT_EQ(r.errorcode, failure);
        EXPECT_FALSE(r.flag);
        break;
      case Code::KeptFailure:
        EXPECT_EQ(r.errorcode, failure) << "the first certificate's failure is reported on the second call";
        EXPECT_FALSE(r.flag);
        break;
      case Code::InvalidArg:
        // The cast makes the constant signed like the reply's code; uncast, 0x80070057 would be a
        // positive number and never match.
        EXPECT_EQ(r.errorcode, static_cast<std::int32_t>(0x80070057));
        break;
      case Code::Broken:
        EXPECT_EQ(r.errorcode, static_cast<std::int32_t>(0xA0071404));
        break;
    }
  }
  for (int i = 0; i < 3; ++i) {
    // Checked after the last step, so a deletion in the middle of a script shows only here. The
    // char cast prints B rather than 66.
    EXPECT_EQ(ContainerExists(containers[i], provider), c.left[static_cast<std::size_t>(i)])
        << "container " << static_cast<char>('A' + i);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PairRules, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace agentflow
