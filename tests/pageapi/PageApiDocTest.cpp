// Every example of the page's reference (docs/page-api.md), sent to the real
// host: each example is one session with a fresh host and fresh stores,
// the bank's authority (the test authority) answers for the requests it
// makes, and each answer must be the one the document shows.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/pageapi/AnswerPattern.h"
#include "tests/pageapi/DocExamples.h"
#include "tests/support/HostSession.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace pageapi {
namespace {

using testing_support::Issued;

const std::vector<Example>& DocumentExamples() {
  static const std::vector<Example> examples = [] {
    std::vector<Example> read;
    ReadExamples(VARNEL_PAGE_API_DOC, &read);
    return read;
  }();
  return examples;
}

struct JsonTree {
  explicit JsonTree(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~JsonTree() { cJSON_Delete(root); }
  JsonTree(const JsonTree&) = delete;
  JsonTree& operator=(const JsonTree&) = delete;
  cJSON* root;
};

// The text a JSON string's content stands for ("\r\n" as CR LF).
std::string Unescaped(const std::string& content) {
  JsonTree tree("\"" + content + "\"");
  return cJSON_IsString(tree.root) ? tree.root->valuestring : std::string();
}

// What one example's session keeps: the values seen so far, and for each
// request text the subject and key length it was made with.
class Session {
 public:
  // The request as sent: "${name}" filled in with a value seen before,
  // "${sign(name)}", "${encrypt(name)}" and "${envelope(name)}" with what
  // the authority issues for the request text seen as name.
  bool Fill(const std::string& pattern, std::string* request) {
    std::size_t from = 0, start = 0, end = 0;
    std::string inner;
    request->clear();
    while (FindPlaceholder(pattern, from, &start, &end, &inner)) {
      std::string value;
      if (!Value(inner, &value)) return false;
      *request += pattern.substr(from, start - from) + value;
      from = end;
    }
    *request += pattern.substr(from);
    return true;
  }

  // Checks the answer and remembers what the request set.
  bool Answered(const std::string& request, const std::string& expected, const std::string& actual) {
    const Values before = values_;
    if (!MatchAnswer(expected, actual, &values_)) return false;
    JsonTree tree(request);
    const cJSON* function = cJSON_GetObjectItem(tree.root, "function");
    const cJSON* params = cJSON_GetObjectItem(tree.root, "params");
    if (!cJSON_IsString(function) || !cJSON_IsArray(params)) return true;
    const std::string name = function->valuestring;
    const cJSON* first = cJSON_GetArrayItem(params, 0);
    if (name == "ZUVO_SetCSPInfo" && cJSON_IsNumber(first)) bits_ = first->valueint;
    if (name.rfind("ZUVO_PKCS10CertRequisition", 0) == 0 && cJSON_IsString(first)) {
      for (const auto& [key, text] : values_) {
        if (!before.count(key)) subjects_[key] = {first->valuestring, bits_};
      }
    }
    return true;
  }

 private:
  bool Value(const std::string& inner, std::string* value) {
    const std::size_t open = inner.find('(');
    if (open == std::string::npos) {
      const auto known = values_.find(inner);
      if (known == values_.end()) {
        ADD_FAILURE() << "${" << inner << "} is used before an answer shows it";
        return false;
      }
      *value = known->second;
      return true;
    }
    const std::string what = inner.substr(0, open);
    const std::string of = inner.substr(open + 1, inner.size() - open - 2);
    const auto made = subjects_.find(of);
    if (made == subjects_.end()) {
      ADD_FAILURE() << "${" << inner << "}: no request text was shown as ${" << of << "}";
      return false;
    }
    const std::string requestText = Unescaped(values_[of]);
    const auto& authority = testing_support::TheTestAuthority();
    if (what == "sign") {
      Issued issued;
      if (!authority.Sign(requestText, made->second.subject, &issued)) return false;
      *value = issued.certificate;
      return true;
    }
    if (what != "encrypt" && what != "envelope") {
      ADD_FAILURE() << "${" << inner << "}: the authority issues sign(), encrypt() and envelope()";
      return false;
    }
    auto issued = encrypted_.find(of);
    if (issued == encrypted_.end()) {
      Issued fresh;
      if (!authority.Encrypt(requestText, made->second.subject, made->second.bits, &fresh)) return false;
      issued = encrypted_.emplace(of, fresh).first;
    }
    *value = what == "encrypt" ? issued->second.certificate : issued->second.envelope;
    return true;
  }

  struct Made {
    std::string subject;
    int bits;
  };
  Values values_;
  int bits_ = 0;
  std::map<std::string, Made> subjects_;
  std::map<std::string, Issued> encrypted_;
};

class PageApiExample : public ::testing::TestWithParam<Example> {
 protected:
  void SetUp() override {
    folder_ = testing_support::MakeTestFolder("varnel-page-api-");
    for (const char* sub : {"user", "machine", "registry"}) {
      std::filesystem::create_directories(folder_ + "/" + sub);
    }
    testing_support::SetEnvironment("VARNEL_DATA_DIR", folder_ + "/user");
    testing_support::SetEnvironment("VARNEL_MACHINE_DATA_DIR", folder_ + "/machine");
    testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", folder_ + "/registry");
    // The document shows the English descriptions and times in UTC.
    testing_support::SetEnvironment("LC_ALL", "en_US.UTF-8");
    testing_support::SetEnvironment("TZ", "UTC");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

TEST_P(PageApiExample, TheHostAnswersAsTheDocumentShows) {
  const Example& example = GetParam();
  ASSERT_TRUE(example.problem.empty()) << example.problem;
  testing_support::HostSession host;
  ASSERT_TRUE(host.started()) << "cannot start " << testing_support::HostProgram();
  Session session;
  for (const Exchange& exchange : example.exchanges) {
    std::string request;
    ASSERT_TRUE(session.Fill(exchange.request, &request)) << "docs/page-api.md:" << exchange.line;
    const std::string actual = host.Call(request);
    ASSERT_TRUE(session.Answered(request, exchange.answer, actual))
        << "docs/page-api.md:" << exchange.line << " answers otherwise than the document shows\n"
        << "  sent:     " << request.substr(0, 300) << "\n  document: " << exchange.answer
        << "\n  host:     " << actual;
  }
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
}

}  // namespace

void PrintTo(const Example& example, std::ostream* os) { *os << example.name; }

namespace {

std::string ExampleName(const ::testing::TestParamInfo<Example>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Document, PageApiExample, ::testing::ValuesIn(DocumentExamples()), ExampleName);

// The reference shows every method at work at least once.
TEST(PageApiDocument, ShowsEveryMethod) {
  ASSERT_FALSE(DocumentExamples().empty()) << "no examples in " << VARNEL_PAGE_API_DOC;
  std::set<std::string> shown;
  for (const Example& example : DocumentExamples()) {
    for (const Exchange& exchange : example.exchanges) {
      JsonTree tree(exchange.request);
      const cJSON* function = cJSON_GetObjectItem(tree.root, "function");
      if (cJSON_IsString(function)) shown.insert(function->valuestring);
    }
  }
  for (const char* method : {"ZUVO_GetCSPInfo", "ZUVO_GetAllCertInfo", "ZUVO_SetCSPInfo", "ZUVO_SetKeyAlgorithm",
                             "ZUVO_ImportEncryptCert", "ZUVO_GetContainer", "ZUVO_ImportSignCert",
                             "ZUVO_PKCS10CertRequisition", "ZUVO_HavePermissiontoGenerateKeyPair",
                             "ZUVO_PKCS10CertRequisitionwithMD5", "ZUVO_GetVersion", "GetLastErrorDesc"}) {
    EXPECT_TRUE(shown.count(method)) << method << " has no example";
  }
}

}  // namespace
}  // namespace pageapi
