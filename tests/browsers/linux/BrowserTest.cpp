// End to end: the installed varnel started by headless Chromium and Firefox
// for the test extension, over sendNativeMessage and connectNative. Whole
// enrollments from a page run on the integration kit (tests/kit).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/browsers/linux/BrowserTestSetup.h"
#include "tests/browsers/linux/Json.h"
#include "tests/support/FileContents.h"

namespace browsers {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadText;

// Used both to register the host and in each step's "host"; the browser finds the host only if the
// two agree.
constexpr char kHostName[] = "com.zuvo.varnel";
// The fixed failure text's code (NTE_INTERNAL_ERROR).
constexpr char kFailureCode[] = "-2146893779";
// Holds for a whole step, however many messages it carries.
constexpr auto kStepLimit = 20s;

// The type parameter of the suite. kName names the run's work folder as well as the suite, so it
// must differ between browsers.
struct Chromium {
  static constexpr BrowserKind kKind = BrowserKind::Chromium;
  static constexpr const char* kName = "Chromium";
  static constexpr auto kStartLimit = 30s;
};
struct Firefox {
  static constexpr BrowserKind kKind = BrowserKind::Firefox;
  static constexpr const char* kName = "Firefox";
  static constexpr auto kStartLimit = 60s;
};

// messages is the inside of a JSON array, that is objects joined by commas without the brackets.
// It is inserted as it stands, so the caller must supply valid JSON.
std::string SendStep(const std::string& messages) {
  return std::string(R"({"op":"send","host":")") + kHostName + R"(","messages":[)" + messages + "]}";
}
// Unlike a send step, this leaves the port and its host open after the answers, until kCloseStep
// is run.
std::string OpenStep(const std::string& messages) {
  return std::string(R"({"op":"open","host":")") + kHostName + R"(","messages":[)" + messages + "]}";
}
constexpr char kCloseStep[] = R"({"op":"close"})";

// One browser run serves every test of its suite: a browser start is the slow part.
template <typename B>
class BrowserTest : public ::testing::Test {
 protected:
  // Nothing is asserted here: the reason is stored, and SetUp reports it for each test. The calls
  // stop at the first failure, so problem_ holds the reason for that one.
  static void SetUpTestSuite() {
    run_ = new BrowserRun(B::kKind, TestBuildPaths(), std::string(VARNEL_BROWSER_TESTS_WORK) + "/" + B::kName);
    skip_ = run_->Unavailable();
    // A missing browser is named before a missing namespace, and either one leaves run_ without
    // folders or processes.
    if (skip_.empty() && !g_networkProblem.empty()) skip_ = "no private network namespace: " + g_networkProblem;
    if (!skip_.empty()) return;
    if (run_->Prepare(&problem_) && run_->Register(kHostName, InstalledHost(), &problem_)) {
      run_->Start(B::kStartLimit, &problem_);
    }
  }
  // Deleting the run ends the browser before its folder is removed, so that it cannot write there
  // any more. The path has to be copied out first.
  static void TearDownTestSuite() {
    // A failed run's profile and logs stay for a look.
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    // One failed test is enough to keep the folder, since all tests of the suite share it.
    bool keep = suite != nullptr && suite->Failed();
    std::string dir = run_->Dir("");
    delete run_;
    run_ = nullptr;
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(dir, ec);
  }
  // A missing browser or namespace skips the test, while a setup that was tried and went wrong
  // fails it. In both cases the test body does not run.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(problem_, "");
  }

  // Runs one step; its result, or a test failure after the time limit.
  static Json Step(const std::string& step) {
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. After a timeout the caller gets an empty Json.
    std::optional<std::string> result = run_->Run(step, kStepLimit);
    EXPECT_TRUE(result.has_value()) << "no result within the time limit for " << step << "\nbrowser output:\n"
                                    << run_->LogTail();
    return result ? ParseJson(*result) : Json();
  }

  // The answers to messages each sent with sendNativeMessage.
  static std::vector<Json> Send(const std::string& messages) {
    // An item with an error is reported but still adds an entry, so answers keep the positions of
    // their messages.
    std::vector<Json> answers;
    Json result = Step(SendStep(messages));
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, Member(result.get(), "results")) {
      EXPECT_EQ(Member(item, "error"), nullptr) << PrintJson(item);
      // The item belongs to result, which goes away on return; the deep copy outlives it.
      answers.emplace_back(cJSON_Duplicate(Member(item, "answer"), 1));
    }
    return answers;
  }

  // The template gives each browser its own three variables, so a failed Chromium setup does not
  // touch the Firefox suite.
  static inline BrowserRun* run_ = nullptr;
  static inline std::string skip_;
  static inline std::string problem_;
};

// Makes suites show as BrowserTest/Chromium instead of BrowserTest/0, which also helps when
// filtering.
class BrowserNames {
 public:
  template <typename B>
  static std::string GetName(int) {
    return B::kName;
  }
};

using Browsers = ::testing::Types<Chromium, Firefox>;
TYPED_TEST_SUITE(BrowserTest, Browsers, BrowserNames);

// Compares trees and not text: the order of members does not matter, but letter case does, and an
// extra or missing member is a difference. The assertion catches a typing error in expected. It
// leaves only this helper, so the calling test goes on.
void ExpectAnswer(const cJSON* answer, const std::string& expected) {
  Json want = ParseJson(expected);
  ASSERT_TRUE(want) << expected;
  EXPECT_TRUE(cJSON_Compare(answer, want.get(), 1)) << "answer   " << PrintJson(answer) << "\nexpected " << expected;
}

// The three requests travel in one step, and their answers are matched by position. A "randomId"
// comes back only where one was sent and the request was understood.
TYPED_TEST(BrowserTest, RequestsThatNameNoMethodGetTheFixedFailureText) {
  struct Case {
    const char* request;
    std::string expected;
  };
  // A std::string, so that the raw literals below can be joined with + at all.
  const std::string code = kFailureCode;
  const Case cases[] = {
      {R"({"function":"ZUVO_NoSuchMethod","params":[],"randomId":"r-17"})",
       R"({"function":"ZUVO_NoSuchMethod","errorcode":)" + code + R"(,"result":false,"randomId":"r-17"})"},
      {R"({"function":"ZUVO_NoSuchMethod","params":[]})",
       R"({"function":"ZUVO_NoSuchMethod","errorcode":)" + code + R"(,"result":false})"},
      // Without "params" the request is not understood at all: no name comes back.
      {R"({"function":"ZUVO_GetVersion","randomId":"r-18"})",
       R"({"function":"","errorcode":)" + code + R"(,"result":false})"},
  };
  std::string messages;
  for (const Case& c : cases) messages += (messages.empty() ? "" : ",") + std::string(c.request);
  std::vector<Json> answers = this->Send(messages);
  // Fatal, because the loop below indexes cases by the number of answers.
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) ExpectAnswer(answers[i].get(), cases[i].expected);
}

// Each request has its own name and id, so a lost or swapped answer shows: the third must carry
// ZUVO_Probe2 and p-2.
TYPED_TEST(BrowserTest, SeveralFramesOverOnePortAreAnsweredInOrder) {
  std::string messages;
  const int count = 6;
  for (int i = 0; i < count; ++i) {
    messages += (i ? "," : "") + std::string(R"({"function":"ZUVO_Probe)") + std::to_string(i) +
                R"(","params":[],"randomId":"p-)" + std::to_string(i) + R"("})";
  }
  Json result = this->Step(OpenStep(messages));
  // Closed before any check: the browser is shared, and a fatal assertion would otherwise leave
  // the port open for the next test.
  this->Step(kCloseStep);
  EXPECT_EQ(Member(result.get(), "disconnected"), nullptr) << PrintJson(result.get());
  const cJSON* answers = Member(result.get(), "answers");
  ASSERT_EQ(cJSON_GetArraySize(answers), count) << PrintJson(result.get());
  for (int i = 0; i < count; ++i) {
    ExpectAnswer(cJSON_GetArrayItem(answers, i), R"({"function":"ZUVO_Probe)" + std::to_string(i) +
                                                     R"(","errorcode":)" + kFailureCode +
                                                     R"(,"result":false,"randomId":"p-)" + std::to_string(i) + R"("})");
  }
}

TYPED_TEST(BrowserTest, HostEndsWhenThePortDisconnects) {
  // Hosts that earlier tests started may still be ending, so only processes that are new after the
  // open step count.
  std::vector<pid_t> before = DescendantsRunning(InstalledHost());
  // Waiting for an answer proves that the host is up and reading before its process is looked for.
  Json opened = this->Step(OpenStep(R"({"function":"ZUVO_Probe","params":[]})"));
  ASSERT_EQ(cJSON_GetArraySize(Member(opened.get(), "answers")), 1) << PrintJson(opened.get());
  std::vector<pid_t> hosts;
  for (pid_t pid : DescendantsRunning(InstalledHost())) {
    if (std::find(before.begin(), before.end(), pid) == before.end()) hosts.push_back(pid);
  }
  // Fatal, because hosts[0] is used below.
  ASSERT_EQ(hosts.size(), 1u) << "one host serves the open port";

  ExpectAnswer(this->Step(kCloseStep).get(), R"({"closed":true})");
  // Browsers kill a host that lingers after two seconds; a host that reads
  // the end of its input ends long before.
  auto deadline = std::chrono::steady_clock::now() + 1500ms;
  while (!HasEnded(hosts[0]) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // The wait stops at 1.5 seconds, short of the browser's own two, so a host that the browser had
  // to kill does not pass.
  EXPECT_TRUE(HasEnded(hosts[0])) << "the host still runs after its port was closed";
}

TYPED_TEST(BrowserTest, VersionIsAnswered) {
  // The second request shows that a method is found whatever the letter case, and that the answer
  // gives the name in its own spelling, not the caller's. It sends no id and gets none back.
  std::vector<Json> answers = this->Send(
      R"({"function":"ZUVO_GetVersion","params":[],"randomId":"v-1"},{"function":"zuvo_getversion","params":[]})");
  ASSERT_EQ(answers.size(), 2u);
  ExpectAnswer(answers[0].get(), R"({"function":"ZUVO_GetVersion","errorcode":0,"result":"3.2.0.3","randomId":"v-1"})");
  ExpectAnswer(answers[1].get(), R"({"function":"ZUVO_GetVersion","errorcode":0,"result":"3.2.0.3"})");
}

// The benchmark reads the extension's timings: they must resolve less than a
// millisecond (a browser that rounds them to whole ones makes every one whole).
TYPED_TEST(BrowserTest, SendTimesResolveLessThanAMillisecond) {
  // Several samples are taken because a fine-grained time can be whole by chance; one fractional
  // time among the six is enough.
  std::string messages;
  for (int i = 0; i < 6; ++i) messages += std::string(i ? "," : "") + R"({"function":"ZUVO_GetVersion","params":[]})";
  Json result = this->Step(SendStep(messages));
  std::vector<double> times;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, Member(result.get(), "results")) {
    // A result without a numeric time is left out here and shows up as a wrong count below.
    if (cJSON_IsNumber(Member(item, "ms"))) times.push_back(Member(item, "ms")->valuedouble);
  }
  ASSERT_EQ(times.size(), 6u) << PrintJson(result.get());
  // A time of 3.4 differs from its floor 3 and passes; 3.0 equals its floor and does not count.
  EXPECT_TRUE(std::any_of(times.begin(), times.end(), [](double ms) { return ms != std::floor(ms); }))
      << "every time is a whole number of milliseconds: " << PrintJson(result.get());
}

// Both names must match the host's exactly: they are searched for in its provider list and sent to
// it to select a provider.
constexpr char kRsaProvider[] = "Microsoft Enhanced Cryptographic Provider v1.0";
constexpr char kSm2Provider[] = "Varnel SM2 Software Cryptographic Provider";

// The list is one string. Searching it for each name leaves its order, its separators and further
// providers open.
TYPED_TEST(BrowserTest, ProviderListNamesTheInstalledProviders) {
  std::vector<Json> answers = this->Send(R"({"function":"ZUVO_GetCSPInfo","params":[]})");
  ASSERT_EQ(answers.size(), 1u);
  const cJSON* list = Member(answers[0].get(), "result");
  ASSERT_TRUE(cJSON_IsString(list)) << PrintJson(answers[0].get());
  EXPECT_EQ(Member(answers[0].get(), "errorcode")->valuedouble, 0);
  std::string text = list->valuestring;
  EXPECT_NE(text.find(kRsaProvider), std::string::npos) << text;
  EXPECT_NE(text.find(kSm2Provider), std::string::npos) << text;
}

struct RequestCase {
  const char* algorithm;
  const char* provider;
  int keyLength;
  std::vector<std::string> verifyOptions;
  const char* keyText;  // what `openssl req -text` shows of the key
};

// openssl's verdict on a request, and its description of the key.
std::string OpensslOn(const std::string& pemFile, const std::vector<std::string>& options, const std::string& log) {
  // Returns the text of the log and not a result code, since the caller searches it for both the
  // verdict and the key.
  std::vector<std::string> argv = {"/usr/bin/openssl", "req", "-in", pemFile, "-noout", "-verify", "-text"};
  argv.insert(argv.end(), options.begin(), options.end());
  Program openssl;
  int exitCode = -1;
  // The cases share one log name; without this, the text of an earlier case could pass for this
  // one's.
  std::filesystem::remove(log);
  // This text holds none of the phrases the caller looks for, so the test fails and shows it.
  if (!openssl.Start(argv, {}, log) || !openssl.Wait(20s, &exitCode)) return "openssl did not run";
  return ReadText(log);
}

TYPED_TEST(BrowserTest, CertificateRequestsOverOnePortPassOpensslVerification) {
  // An SM2 signature also covers an identifier of the signer, so openssl must be told the one that
  // was used. RSA has nothing of the kind and needs no options.
  const RequestCase cases[] = {
      {"RSA", kRsaProvider, 2048, {}, "rsaEncryption"},
      {"SM2", kSm2Provider, 256, {"-vfyopt", "distid:1234567812345678"}, "SM2"},
  };
  // The first two messages choose the provider and the algorithm for the third. They go over one
  // port, and so to one host process, whereas sendNativeMessage starts a host for each message.
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.algorithm);
    std::string messages =
        R"({"function":"ZUVO_SetCSPInfo","params":[)" + std::to_string(c.keyLength) + R"(,")" + c.provider +
        R"("]},{"function":"ZUVO_SetKeyAlgorithm","params":[")" + c.algorithm +
        R"("]},{"function":"ZUVO_PKCS10CertRequisition","params":["CN=Browser Test,O=Varnel,C=CN",1,0]})";
    Json result = this->Step(OpenStep(messages));
    this->Step(kCloseStep);
    const cJSON* answers = Member(result.get(), "answers");
    ASSERT_EQ(cJSON_GetArraySize(answers), 3) << PrintJson(result.get());
    ExpectAnswer(cJSON_GetArrayItem(answers, 0), R"({"function":"ZUVO_SetCSPInfo","errorcode":0,"result":true})");
    ExpectAnswer(cJSON_GetArrayItem(answers, 1), R"({"function":"ZUVO_SetKeyAlgorithm","errorcode":0,"result":true})");
    const cJSON* request = cJSON_GetArrayItem(answers, 2);
    ASSERT_TRUE(cJSON_IsString(Member(request, "result"))) << PrintJson(request);

    std::string pem = this->run_->Dir("request.pem");
    // The result is only the base64 body, so the PEM lines are added here. The stream is a
    // temporary that closes at the end of the statement, so the file is complete before openssl
    // reads it.
    std::ofstream(pem) << "-----BEGIN CERTIFICATE REQUEST-----\n"
                       << Member(request, "result")->valuestring << "\n-----END CERTIFICATE REQUEST-----\n";
    std::string verdict = OpensslOn(pem, c.verifyOptions, this->run_->Dir("openssl.log"));
    // openssl ends with 0 whatever its verdict: the line is what counts.
    EXPECT_NE(verdict.find("Certificate request self-signature verify OK"), std::string::npos) << verdict;
    // The signature check alone would also pass for a key of the wrong kind, such as RSA in the
    // SM2 case.
    EXPECT_NE(verdict.find(c.keyText), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("CN = Browser Test"), std::string::npos) << verdict;
  }
}

}  // namespace
}  // namespace browsers
