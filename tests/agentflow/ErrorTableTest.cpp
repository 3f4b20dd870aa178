// The method table's answers as the page sees them: for each case a fresh
// host and a sequence of requests with the exact responses expected. The
// codes follow the row groups of the table (E_INVALIDARG, -1, or the code of
// the accessor, the converter or the agent).
#include <string>
#include <vector>

#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

// Sends literal JSON requests to the agent and compares the replies character by character.
// Cases() holds the rows, and gtest makes one test of each, in which Call receives the steps in
// order on one fixture. State set by an earlier step is therefore part of what a later one
// expects: the chosen algorithm, the provider, the container name and the last recorded result
// carry over. Answer, Refused and Accepted build the usual replies, while rows with a randomId
// spell theirs out. Reordering or removing a step can change the right answer of those after it.
struct Step {
  std::string request;
  std::string response;
};

struct TableCase {
  // Becomes the suffix of the gtest name, so it must be unique in the table and hold only letters
  // and digits.
  const char* name;
  // Run from first to last on the same fixture. In the Requests case the same request kind is
  // refused with kKeyAlg while SM2 is set, and gets as far as kInvalidArg once a later step has
  // set RSA.
  std::vector<Step> steps;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// TableCase. Without it a failure would print the bytes of the struct instead of the case name.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// The two providers whose key lengths the table sees checked: 2048 is refused for the base one,
// 3072 and 0 for the enhanced one, while 4096 passes there. A name that differs, such as "Vendor
// CSP", is accepted even with a length of -5.
const std::string kBase = "Microsoft Base Cryptographic Provider v1.0";
const std::string kEnhanced = "Microsoft Enhanced Cryptographic Provider v1.0";

std::string Answer(const std::string& function, long long code, const std::string& result) {
  return "{\"function\":\"" + function + "\",\"errorcode\":" + std::to_string(code) + ",\"result\":" + result + "}";
}
// A refusal carries the bare literal false, whichever code it has.
std::string Refused(const std::string& function, long long code) { return Answer(function, code, "false"); }
std::string Accepted(const std::string& function) { return Answer(function, 0, "true"); }

// Replies print codes as signed decimals, so the constants are the 32-bit values read as negative
// numbers: 0x80070057 is 2147942487, and minus 4294967296 that gives -2147024809.
constexpr long long kInvalidArg = -2147024809;  // E_INVALIDARG
// An item of the wrong JSON type, such as 5 where a text is expected. This code is not recorded as
// the last result: in the descriptions case the text after such a refusal is still the one for the
// earlier 0x80070057.
constexpr long long kItemType = -1610141180;    // ZUVO_E_JSON_ITEM_TYPE
constexpr long long kKeyLength = -1610144768;   // ZUVO_E_KEY_LENGTH_NOT_SUPPORTED
// Given for an unknown algorithm name and also when a request is made before an algorithm is set.
// Blanks count as an unknown name here, whereas an empty text gives kInvalidArg.
constexpr long long kKeyAlg = -1610144767;      // ZUVO_E_INVALID_KEY_ALG
// Mostly a wrong number of parameters. That check comes before the type check: three texts for
// ZUVO_ImportEncryptCert give -1, and a fourth item of the wrong type gives kItemType. Some rows
// without parameters answer a surplus one with kInvalidArg instead, so look up the function before
// adding a row.
constexpr long long kGeneric = -1;

// Within a case, the refusals tend to run from count to type to value, so each row passes the
// checks before the one it is about. The last steps often show a side effect:
// ZUVO_ImportEncryptCert with container "c" is refused, yet ZUVO_GetContainer then answers "c", so
// the name is kept although the import failed.
const std::vector<TableCase>& Cases() {
  // Built once, on the first call, and the returned reference stays valid until the program ends.
  // In the raw strings \r and \n are a backslash and a letter, which is how the JSON reply carries
  // them. Descriptions end in )" and so need the R"~( delimiter; a plain R"( would stop at that
  // point.
  static const std::vector<TableCase> cases = {
      {"VersionInAnyCase",
       {{R"({"function":"zuvo_getversion","params":[]})", Answer("ZUVO_GetVersion", 0, "\"3.2.0.3\"")},
        {R"({"function":"ZUVO_GETVERSION","params":[],"randomId":"v1"})",
         R"({"function":"ZUVO_GetVersion","errorcode":0,"result":"3.2.0.3","randomId":"v1"})"}}},
      {"NoParameterRowsWithAParameter",
       {{R"({"function":"ZUVO_GetVersion","params":[1]})", Refused("ZUVO_GetVersion", kInvalidArg)},
        {R"({"function":"ZUVO_GetCSPInfo","params":[1]})", Refused("ZUVO_GetCSPInfo", kInvalidArg)},
        {R"({"function":"ZUVO_HavePermissiontoGenerateKeyPair","params":["x"]})",
         Refused("ZUVO_HavePermissiontoGenerateKeyPair", kInvalidArg)},
        {R"({"function":"GetLastErrorDesc","params":[0]})", Refused("ZUVO_GetLastErrorDesc", kInvalidArg)},
        {R"({"function":"ZUVO_GetAllCertInfo","params":[1]})", Refused("ZUVO_GetAllCertInfo", kGeneric)},
        {R"({"function":"ZUVO_GetContainer","params":[1]})", Refused("ZUVO_GetContainer", kGeneric)}}},
      {"KeyAlgorithm",
       {{R"({"function":"ZUVO_SetKeyAlgorithm","params":[]})", Refused("ZUVO_SetKeyAlgorithm", kGeneric)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":[5]})", Refused("ZUVO_SetKeyAlgorithm", kItemType)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":["RSA1024"]})", Refused("ZUVO_SetKeyAlgorithm", kKeyAlg)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":[""]})", Refused("ZUVO_SetKeyAlgorithm", kInvalidArg)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":["   "]})", Refused("ZUVO_SetKeyAlgorithm", kKeyAlg)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":["rsa"]})", Accepted("ZUVO_SetKeyAlgorithm")},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":[{"param":" Sm2 "}]})", Accepted("ZUVO_SetKeyAlgorithm")}}},
      {"ProviderAndKeyLength",
       {{R"({"function":"ZUVO_SetCSPInfo","params":[1024]})", Refused("ZUVO_SetCSPInfo", kGeneric)},
        {R"({"function":"ZUVO_SetCSPInfo","params":[")" + kBase + R"(",1024]})", Refused("ZUVO_SetCSPInfo", kItemType)},
        {R"({"function":"ZUVO_SetCSPInfo","params":[1024,7]})", Refused("ZUVO_SetCSPInfo", kItemType)},
        {R"({"function":"ZUVO_SetCSPInfo","params":[2048,")" + kBase + R"("]})",
         Refused("ZUVO_SetCSPInfo", kKeyLength)},
        {R"({"function":"ZUVO_SetCSPInfo","params":[1024,{"param":")" + kBase + R"("}]})", Accepted("ZUVO_SetCSPInfo")},
        {R"({"function":"ZUVO_SetCSPInfo","params":[1024.9,")" + kBase + R"("]})", Accepted("ZUVO_SetCSPInfo")},
        {R"({"function":"ZUVO_SetCSPInfo","params":[3072,")" + kEnhanced + R"("]})",
         Refused("ZUVO_SetCSPInfo", kKeyLength)},
        {R"({"function":"ZUVO_SetCSPInfo","params":[4096,")" + kEnhanced + R"("]})", Accepted("ZUVO_SetCSPInfo")},
        {R"({"function":"ZUVO_SetCSPInfo","params":[0,")" + kEnhanced + R"("]})",
         Refused("ZUVO_SetCSPInfo", kKeyLength)},
        {R"({"function":"ZUVO_SetCSPInfo","params":[-5,"Vendor CSP"]})", Accepted("ZUVO_SetCSPInfo")},
        {R"({"function":"ZUVO_SetCSPInfo","params":[3072,"microsoft base cryptographic provider"]})",
         Accepted("ZUVO_SetCSPInfo")},
        {R"({"function":"ZUVO_SetCSPInfo","params":[1024,"   "]})", Refused("ZUVO_SetCSPInfo", kInvalidArg)},
        {R"({"function":"ZUVO_SetCSPInfo","params":{"length":512,"name":")" + kBase + R"("}})",
         Accepted("ZUVO_SetCSPInfo")}}},
      {"Requests",
       {{R"({"function":"ZUVO_PKCS10CertRequisition","params":[]})", Refused("ZUVO_PKCS10CertRequisition", kGeneric)},
        {R"({"function":"ZUVO_PKCS10CertRequisition","params":[1,1,0]})",
         Refused("ZUVO_PKCS10CertRequisition", kItemType)},
        {R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=A","1",0]})",
         Refused("ZUVO_PKCS10CertRequisition", kItemType)},
        {R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=A",1,0]})",
         Refused("ZUVO_PKCS10CertRequisition", kKeyAlg)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":["SM2"]})", Accepted("ZUVO_SetKeyAlgorithm")},
        {R"({"function":"ZUVO_PKCS10CertRequisitionwithMD5","params":["",7,0]})",
         Refused("ZUVO_PKCS10CertRequisitionwithMD5", kKeyAlg)},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]})", Accepted("ZUVO_SetKeyAlgorithm")},
        {R"({"function":"ZUVO_PKCS10CertRequisitionwithMD5","params":["",1,0]})",
         Refused("ZUVO_PKCS10CertRequisitionwithMD5", kInvalidArg)},
        {R"({"function":"ZUVO_PKCS10CertRequisitionwithMD5","params":["CN=A",3,0]})",
         Refused("ZUVO_PKCS10CertRequisitionwithMD5", kInvalidArg)},
        {R"({"function":"ZUVO_PKCS10CertRequisitionwithMD5","params":["CN=A",1]})",
         Refused("ZUVO_PKCS10CertRequisitionwithMD5", kGeneric)}}},
      {"DescriptionsFollowTheLastRecordedResult",
       {{R"({"function":"GetLastErrorDesc","params":[]})",
         kUnderWine
             ? Answer("ZUVO_GetLastErrorDesc", 0, R"~("Success.\r\n\n(0x00000000)")~")
             : Answer("ZUVO_GetLastErrorDesc", 0, R"~("The operation completed successfully.\r\n\n(0x00000000)")~")},
        {R"({"function":"ZUVO_SetCSPInfo","params":[1024,"  "]})", Refused("ZUVO_SetCSPInfo", kInvalidArg)},
        {R"({"function":"getlasterrordesc","params":[]})",
         Answer("ZUVO_GetLastErrorDesc", 0,
                kUnderWine ? R"~("Invalid parameter.\r\n\n(0x80070057)")~"
                           : R"~("The parameter is incorrect.\r\n\n(0x80070057)")~")},
        {R"({"function":"ZUVO_GetVersion","params":[]})", Answer("ZUVO_GetVersion", 0, "\"3.2.0.3\"")},
        {R"({"function":"ZUVO_SetKeyAlgorithm","params":[7]})", Refused("ZUVO_SetKeyAlgorithm", kItemType)},
        {R"({"function":"GetLastErrorDesc","params":[]})",
         Answer("ZUVO_GetLastErrorDesc", 0,
                kUnderWine ? R"~("Invalid parameter.\r\n\n(0x80070057)")~"
                           : R"~("The parameter is incorrect.\r\n\n(0x80070057)")~")},
        {R"({"function":"ZUVO_GetContainer","params":[]})", Answer("ZUVO_GetContainer", 0, "\"\"")},
        {R"({"function":"GetLastErrorDesc","params":[]})",
         kUnderWine
             ? Answer("ZUVO_GetLastErrorDesc", 0, R"~("Success.\r\n\n(0x00000000)")~")
             : Answer("ZUVO_GetLastErrorDesc", 0, R"~("The operation completed successfully.\r\n\n(0x00000000)")~")}}},
      {"InstallationRowsCheckTheirParameters",
       {{R"({"function":"zuvo_importsigncert","params":[1,"MIIB"],"randomId":"r5"})",
         R"({"function":"ZUVO_ImportSignCert","errorcode":-1,"result":false,"randomId":"r5"})"},
        {R"({"function":"ZUVO_ImportSignCert","params":["1","MIIB","{X}"]})", Refused("ZUVO_ImportSignCert", kItemType)},
        {R"({"function":"ZUVO_ImportSignCert","params":[1,2,"{X}"]})", Refused("ZUVO_ImportSignCert", kItemType)},
        {R"({"function":"ZUVO_ImportSignCert","params":[4,"MIIB","{X}"]})", Refused("ZUVO_ImportSignCert", kInvalidArg)},
        {R"({"function":"ZUVO_ImportEncryptCert","params":["a","b","c"]})", Refused("ZUVO_ImportEncryptCert", kGeneric)},
        {R"({"function":"ZUVO_ImportEncryptCert","params":["a","b","c","0"]})",
         Refused("ZUVO_ImportEncryptCert", kItemType)},
        {R"({"function":"ZUVO_ImportEncryptCert","params":["","b","c",0]})",
         Refused("ZUVO_ImportEncryptCert", kInvalidArg)},
        // No provider set: the import refuses the empty provider name.
        {R"({"function":"ZUVO_ImportEncryptCert","params":["a","b","c",0]})",
         Refused("ZUVO_ImportEncryptCert", kInvalidArg)},
        {R"({"function":"ZUVO_GetContainer","params":[]})", Answer("ZUVO_GetContainer", 0, "\"c\"")}}},
  };
  return cases;
}

// gtest constructs a new fixture for each TableCase, so state passes between the steps of a case
// but not through the fixture to the next case.
class ErrorTable : public AgentFlowTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(ErrorTable, AnswersAsThePageExpects) {
  for (const Step& step : GetParam().steps) {
    // EXPECT rather than ASSERT lets the remaining steps run after a mismatch. Read the first
    // failure first, as later ones may only follow from it. The request is printed because all
    // steps share this line.
    EXPECT_EQ(Call(step.request), step.response) << "request: " << step.request;
  }
}

// The generator names tests after their case instead of an index, for example
// Rows/ErrorTable.AnswersAsThePageExpects/KeyAlgorithm, so a filter survives the insertion of new
// cases.
INSTANTIATE_TEST_SUITE_P(Rows, ErrorTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TableCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace agentflow
