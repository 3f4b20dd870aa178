// What the method wrappers trace, read back from the text sink of our Linux
// layer while the real host serves requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/FileContents.h"
#include "tests/support/HostSession.h"
#include "tests/support/TestEnvironment.h"

namespace {

struct CountCase {
  const char* pszName;
  const char* pszParams;    // one item more than the row takes
  const char* pszCode;      // the code the page gets, as the sink writes it
  const char* pszReason;
};

// Rows with parameters, and the listings, answer -1 to a wrong count; the
// rows without parameters answer E_INVALIDARG.
constexpr CountCase kCountCases[] = {
    {"ZUVO_GetCSPInfo", "[1]", "-2147024809 (0x80070057)", "0 != nArgsCount"},
    {"ZUVO_GetAllCertInfo", "[1]", "-1 (0xffffffff)", "0 != nArgsCount"},
    {"ZUVO_SetCSPInfo", "[1024,\"a\",1]", "-1 (0xffffffff)", "2 != nArgsCount"},
    {"ZUVO_SetKeyAlgorithm", "[\"RSA\",1]", "-1 (0xffffffff)", "1 != nArgsCount"},
    {"ZUVO_GetContainer", "[1]", "-1 (0xffffffff)", "0 != nArgsCount"},
    {"ZUVO_PKCS10CertRequisition", "[\"CN=a\",1,0,1]", "-1 (0xffffffff)", "3 != nArgsCount"},
    {"ZUVO_HavePermissiontoGenerateKeyPair", "[1]", "-2147024809 (0x80070057)", "0 != nArgsCount"},
    {"ZUVO_PKCS10CertRequisitionwithMD5", "[\"CN=a\",1,0,1]", "-1 (0xffffffff)", "3 != nArgsCount"},
    {"ZUVO_GetVersion", "[1]", "-2147024809 (0x80070057)", "0 != nArgsCount"},
    {"GetLastErrorDesc", "[1]", "-2147024809 (0x80070057)", "0 != nArgsCount"},
};

class WrapperTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::path(::testing::TempDir()) / ("wrapper-trace-" + std::to_string(::getpid()));
    std::filesystem::remove(path_);
    testing_support::SetEnvironment("VARNEL_TRACE_FILE", path_.string());
    testing_support::SetEnvironment("VARNEL_TRACE_FLAGS", "0xF");
  }
  void TearDown() override {
    testing_support::SetEnvironment("VARNEL_TRACE_FILE", "");
    std::filesystem::remove(path_);
  }
  // Serves the requests in one host process and returns its trace.
  std::string Serve(const std::vector<std::string>& requests) {
    testing_support::HostSession host;
    EXPECT_TRUE(host.started());
    for (const std::string& r : requests) EXPECT_NE(host.Call(r), "") << r;
    host.CloseInput();
    host.Drain();
    EXPECT_EQ(host.Wait(), 0);
    return testing_support::ReadText(path_);
  }
  // The trace line that holds the text.
  static std::string LineWith(const std::string& trace, const std::string& text) {
    std::size_t at = trace.find(text);
    if (at == std::string::npos) return std::string();
    std::size_t begin = trace.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return trace.substr(begin, trace.find('\n', at) - begin);
  }
  std::filesystem::path path_;
};

// The failed count step is traced at the wrapper's own line with the code
// the page receives.
TEST_F(WrapperTrace, WrongCountIsTracedAtTheWrapperWithTheReturnedCode) {
  std::vector<std::string> requests;
  for (const CountCase& c : kCountCases) {
    requests.push_back(std::string(R"({"function":")") + c.pszName + R"(","params":)" + c.pszParams + "}");
  }
  const std::string trace = Serve(requests);
  ASSERT_FALSE(trace.empty()) << "nothing was traced to " << path_;
  for (const CountCase& c : kCountCases) {
    const std::string line =
        LineWith(trace, std::string(" nm") + c.pszName + " - Check parameter(Args count) [Reason:" + c.pszReason + "]");
    ASSERT_NE(line, "") << c.pszName << "\n" << trace;
    EXPECT_NE(line.find("[nmCryptoAgent.cpp("), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("| ") + c.pszCode), std::string::npos) << line;
  }
}

// Two different steps of one wrapper are told apart by their lines.
TEST_F(WrapperTrace, ParameterReadAndCountFailuresShowDifferentLines) {
  const std::string trace = Serve({R"({"function":"ZUVO_SetCSPInfo","params":["a",1]})",
                                   R"({"function":"ZUVO_SetCSPInfo","params":[1]})"});
  const std::string read = LineWith(trace, "nmZUVO_SetCSPInfo - ConverJSONArrayItemtoint(nKeyLength)");
  const std::string count = LineWith(trace, "nmZUVO_SetCSPInfo - Check parameter(Args count)");
  ASSERT_NE(read, "") << trace;
  ASSERT_NE(count, "") << trace;
  // "[nmCryptoAgent.cpp(<line>" of each.
  auto where = [](const std::string& line) {
    std::size_t begin = line.find("[nmCryptoAgent.cpp(");
    return begin == std::string::npos ? std::string() : line.substr(begin, line.find("):]", begin) - begin);
  };
  EXPECT_NE(where(read), "") << read;
  EXPECT_NE(where(count), "") << count;
  EXPECT_NE(where(read), where(count));
}

}  // namespace
