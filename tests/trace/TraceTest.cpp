// Tracing read back from the text sink that stands in for the platform's
// event tracing (whose events cannot be observed under Wine).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/Registry.h"
#include "trace/Trace.h"
#include "trace/TraceControl.h"

namespace {

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same path again.
std::string TempPath(const char* name) { return std::string(::testing::TempDir()) + name + std::to_string(::getpid()); }

// The argument part of every event line, in order.
std::vector<std::string> Events(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Cuts everything up to and including the first "} ", so "{...} 1\tInner" becomes "1\tInner".
    // A line without that mark is kept whole, and a file that does not exist gives an empty list.
    std::size_t brace = line.find("} ");
    out.push_back(brace == std::string::npos ? line : line.substr(brace + 2));
  }
  return out;
}

// Each test calls Start with its flags, traces, stops the provider and then reads the file at
// path_. TearDown stops the provider once more, so that a test that ends early does not leave it
// running; stopping twice must therefore stay harmless.
class Tracing : public ::testing::Test {
 protected:
  void Start(const char* flags) {
    path_ = TempPath("trace");
    ::unlink(path_.c_str());
    ::setenv("VARNEL_TRACE_FILE", path_.c_str(), 1);
    ::setenv("VARNEL_TRACE_FLAGS", flags, 1);
    // The file and flags variables are set before this call, and an old file is gone, so the
    // events read later are those of this run.
    TraceProviderStart();
  }
  void TearDown() override {
    TraceProviderStop();
    ::unsetenv("VARNEL_TRACE_FILE");
    ::unsetenv("VARNEL_TRACE_FLAGS");
    ::unlink(path_.c_str());
  }
  std::string path_;
};

// Returns 87 after a failed step or 0 after a passed one, so both kinds of step line occur inside
// a traced function.
int Inner(bool fail) {
  TRACE_FUNCTION("Inner");
  if (fail) {
    TRACE_FAILED("Check Parameters(x)", 87, "NULL == x");
    return 87;
  }
  TRACE_OK("Check Parameters(x)");
  return 0;
}

// Two nested calls in a row, the failing one first; its result is dropped so that the second still
// runs.
int Outer() {
  TRACE_FUNCTION("CCryptoAgent::Outer");
  Inner(true);
  return Inner(false);
}

// With 0x8 alone the step lines of Inner stay out. What remains is three pairs, 1 for an entry and
// 2 for an exit, with both Inner pairs inside that of Outer.
TEST_F(Tracing, FunctionFlagAloneGivesEntryAndExitInNestingOrder) {
  Start("0x8");
  Outer();
  TraceProviderStop();
  EXPECT_EQ(Events(path_), (std::vector<std::string>{"1\tCCryptoAgent::Outer", "1\tInner", "2\tInner", "1\tInner",
                                                      "2\tInner", "2\tCCryptoAgent::Outer"}));
}

TEST_F(Tracing, StepLinesHaveTheirExactFormats) {
  Start("0xF");
  {
    // The scope sits in a block of its own, so its exit is traced while the provider still runs.
    TRACE_FUNCTION("LineFormats");
    TRACE_OK("Check Parameters(nMode)");
    TRACE_FAILED("New memory", -1, "!pszInputMsg");
    WTRACE_OK("UTF8ToUTF16(CSPName)");
    WTRACE_FAILED("pobjCryptoAgent->ZUVO_GetCSPInfo", 0xA0072401u, "FAILED(hResult)");
  }
  TraceProviderStop();
  std::vector<std::string> ev = Events(path_);
  // Looks for a part of a line, so the expectations can leave out the line number of the step.
  auto has = [&](const std::string& want) {
    for (const auto& e : ev) {
      if (e.find(want) != std::string::npos) return true;
    }
    return false;
  };
  // The narrow formats place their brackets differently: ")]:(" after the line number of a passed
  // step, "):](" after that of a failed one.
  EXPECT_TRUE(has("1\t[TraceTest.cpp(" ) && has(")]:(LineFormats -- Check Parameters(nMode))\t\t--OK\\n"));
  EXPECT_TRUE(has(":](LineFormats -- New memory)\t\t--Failed:(0xffffffff) [Reason:!pszInputMsg]\\n"));
  EXPECT_TRUE(has("2\tLineFormats - UTF8ToUTF16(CSPName) | 0 (0x00000000)"));
  // The code is shown as a signed number and in hexadecimal: 0xa0072401 has its top bit set and so
  // reads as -1610144767.
  EXPECT_TRUE(has(":] LineFormats - pobjCryptoAgent->ZUVO_GetCSPInfo [Reason:FAILED(hResult)] | -1610144767 (0xa0072401)"));
}

// A one-line step: the condition is tested before the code is read, and
// the line named is the one of the step.
struct OneLineStep {
  // Not only a label: a name that starts with "wide" selects the WTRACE macros, any other the
  // TRACE ones.
  const char* pszName;
  bool bFailed;
  // Selects the STEP macro, which also traces a pass, over the FAILS macro, which is silent on
  // one.
  bool bTracesPass;
  std::vector<std::string> lines;  // with "@" for the step's own line
};

// For both macro families: a failure, a pass that is not told and a pass that is. The step's code
// is -2, hence 0xfffffffe in the failed lines.
const OneLineStep kOneLineSteps[] = {
    {"wide, failed", true, false, {"2\t[TraceTest.cpp(@):] OneLine - Step [Reason:FAILED(hResult)] | -2 (0xfffffffe)"}},
    {"wide, passed, not told", false, false, {}},
    {"wide, passed and told", false, true, {"2\tOneLine - Step | 0 (0x00000000)"}},
    {"narrow, failed", true, false, {"1\t[TraceTest.cpp(@):](OneLine -- Step)\t\t--Failed:(0xfffffffe) [Reason:x < 0]\\n"}},
    {"narrow, passed, not told", false, false, {}},
    {"narrow, passed and told", false, true, {"1\t[TraceTest.cpp(@)]:(OneLine -- Step)\t\t--OK\\n"}},
};

TEST_F(Tracing, OneLineStepsTraceAsTheirBlocksDid) {
  for (const OneLineStep& c : kOneLineSteps) {
    SCOPED_TRACE(c.pszName);
    Start("0xF");
    // Counts how often the macro evaluates its code argument, which in real use may be a call such
    // as GetLastError.
    int nCodeReads = 0;
    auto code = [&] {
      ++nCodeReads;
      return -2;
    };
    bool bEnded = false;
    // Set on the same source line as the macro, since that is the line the event names. This is
    // why formatting is switched off below: a wrapped line would separate the two.
    int nLine = 0;
    {
      TRACE_FUNCTION("OneLine");
      const bool bWide = std::string(c.pszName).rfind("wide", 0) == 0;
      // clang-format off
      if (bWide && c.bTracesPass) { nLine = __LINE__; bEnded = WTRACE_STEP(c.bFailed, "Step", code(), "FAILED(hResult)"); }
      if (bWide && !c.bTracesPass) { nLine = __LINE__; bEnded = WTRACE_FAILS(c.bFailed, "Step", code(), "FAILED(hResult)"); }
      if (!bWide && c.bTracesPass) { nLine = __LINE__; bEnded = TRACE_STEP(c.bFailed, "Step", code(), "x < 0"); }
      if (!bWide && !c.bTracesPass) { nLine = __LINE__; bEnded = TRACE_FAILS(c.bFailed, "Step", code(), "x < 0"); }
      // clang-format on
    }
    TraceProviderStop();
    // The macro's value is the condition itself, and the code is read once on a failure and not at
    // all on a pass.
    EXPECT_EQ(bEnded, c.bFailed);
    EXPECT_EQ(nCodeReads, c.bFailed ? 1 : 0);
    std::vector<std::string> want;
    for (std::string line : c.lines) {
      if (std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, std::to_string(nLine));
      want.push_back(line);
    }
    std::vector<std::string> got = Events(path_);
    std::vector<std::string> steps;
    for (const std::string& e : got) {
      // Flags 0xF also let the entry and exit of OneLine through; these carry no dash after the
      // name and are dropped here.
      if (e.find("OneLine -") != std::string::npos || e.find("(OneLine --") != std::string::npos) steps.push_back(e);
    }
    EXPECT_EQ(steps, want);
    ::unlink(path_.c_str());
  }
}

// A failed step whose code the function returns.
int FailsWithItsCode(int& nLine) {
  TRACE_FUNCTION("FailsWithItsCode");
  // The return must stay on the very next line, as nLine is to be the line the macro names.
  nLine = __LINE__ + 1;
  return WTRACE_FAILURE("CryptGetUserKey", -2146893816, "1");
}

// Flag 0x2 leaves out the function's entry and exit, so the failure is the only event. Its code
// comes back unchanged as the function's result.
TEST_F(Tracing, AFailureIsTracedAndGivesItsCode) {
  Start("0x2");
  int nLine = 0;
  EXPECT_EQ(FailsWithItsCode(nLine), -2146893816);
  TraceProviderStop();
  EXPECT_EQ(Events(path_), (std::vector<std::string>{"2\t[TraceTest.cpp(" + std::to_string(nLine) +
                                                     "):] FailsWithItsCode - CryptGetUserKey [Reason:1] | "
                                                     "-2146893816 (0x80090008)"}));
}

// Only a negative result is traced under this flag: 0 and 87 leave no line, -1 does.
TEST_F(Tracing, ResultLoggerGatesBySign) {
  Start("0x2");
  TraceStepResult(0, u"passed");
  TraceStepResult(-1, u"failed");
  TraceStepResult(87, u"positive");
  TraceProviderStop();
  EXPECT_EQ(Events(path_), (std::vector<std::string>{"2\tfailed | -1 (0xffffffff)"}));
}

// A null text is written as NULL and an empty wide one as <NULL>, so the two can be told apart in
// the trace.
TEST_F(Tracing, MissingAndEmptyWideTextsHaveTheirMarkers) {
  Start("0x4");
  TraceValueW("missing", nullptr);
  TraceValueW("empty", u"");
  TraceValueA("narrow", nullptr);
  TraceValueInts("codes", {1, -2});
  TraceProviderStop();
  std::vector<std::string> ev = Events(path_);
  // The four lines are taken from the end, whatever was traced before them. Without this check a
  // shorter list would make ev.size() - 4 wrap around.
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[ev.size() - 4], "2\tmissing | NULL");
  EXPECT_EQ(ev[ev.size() - 3], "2\tempty | <NULL>");
  EXPECT_EQ(ev[ev.size() - 2], "1\tnarrow | NULL");
  EXPECT_EQ(ev[ev.size() - 1], "3\tcodes | 1 (0x00000001) | -2 (0xfffffffe)");
}

// Checked inside the scope and after it, because both the entry and the exit write an event and
// either could disturb the value a caller is about to read.
TEST_F(Tracing, ScopesKeepTheLastError) {
  Start("0xF");
  plat::SetLastError(0x1234);
  { TRACE_FUNCTION("KeepsLastError"); EXPECT_EQ(plat::GetLastError(), 0x1234u); }
  EXPECT_EQ(plat::GetLastError(), 0x1234u);
}

TEST_F(Tracing, ControlCallbackEnablesDisablesAndRefuses) {
  Start("0x8");
  ASSERT_TRUE(TraceWanted(TRACE_FLAG_FUNCTION));
  TraceControlBlock* block = g_pTraceControlList;
  // Request 7 is neither enable nor disable: it is answered with 87 and the flags stay as they
  // were.
  EXPECT_EQ(TraceControlCallback(7, block, nullptr, nullptr), 87u);
  EXPECT_TRUE(TraceWanted(TRACE_FLAG_FUNCTION)) << "an unknown request changes nothing";
  EXPECT_EQ(TraceControlCallback(plat::TRACE_DISABLE_REQUEST, block, nullptr, nullptr), 0u);
  EXPECT_FALSE(TraceWanted(TRACE_FLAG_FUNCTION));
  { TRACE_FUNCTION("Silent"); }
  // The scope above ran while tracing was disabled, so not even its entry and exit may be in the
  // file.
  TraceProviderStop();
  EXPECT_TRUE(Events(path_).empty());
}

// Without a trace file no flag is wanted, neither while the provider is started nor after it is
// stopped.
TEST(TracingOff, NothingIsProducedWithoutALogger) {
  ::unsetenv("VARNEL_TRACE_FILE");
  TraceProviderStart();
  for (std::uint32_t flag : {TRACE_FLAG_ERROR, TRACE_FLAG_FAILED_RESULT, TRACE_FLAG_INFO, TRACE_FLAG_FUNCTION}) {
    EXPECT_FALSE(TraceWanted(flag));
  }
  TraceProviderStop();
  EXPECT_FALSE(TraceWanted(TRACE_FLAG_FUNCTION));
}

// With no trace file variable set, the provider takes its log file and flags from the registry.
// The keys are written and closed in the block before the start.
TEST(TracingGlobalLogger, RegistrySettingsEnableTheProviderAtStart) {
  std::string hive = TempPath("hive");
  std::string log = TempPath("global");
  // A file left by an earlier process of the same id must not add its lines.
  ::unlink(log.c_str());
  ::setenv("VARNEL_REGISTRY_DIR", hive.c_str(), 1);
  ::unsetenv("VARNEL_TRACE_FILE");
  {
    plat::RegKey logger;
    ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyLocalMachine(), u"SYSTEM\\CurrentControlSet\\Control\\Wmi\\GlobalLogger",
                                    plat::KEY_ALL_ACCESS_, logger.put(), nullptr),
              0);
    plat::DWORD start = 1;
    plat::RegSetValueExW(logger.get(), u"Start", plat::REG_DWORD_, reinterpret_cast<plat::BYTE*>(&start), 4);
    std::u16string file(log.begin(), log.end());
    // The size is in bytes and includes the terminating zero: a path of 10 characters gives 22.
    plat::RegSetValueExW(logger.get(), u"FileName", plat::REG_SZ_, reinterpret_cast<const plat::BYTE*>(file.c_str()),
                         static_cast<plat::DWORD>((file.size() + 1) * 2));
    plat::RegKey provider;
    ASSERT_EQ(plat::RegCreateKeyExW(logger.get(), u"6f1c3a52-8d0e-4b7a-9c35-2e8b41d7a960", plat::KEY_ALL_ACCESS_,
                                    provider.put(), nullptr),
              0);
    plat::DWORD flags = 0x80000008u;  // the top bit is not a flag
    plat::RegSetValueExW(provider.get(), u"Flags", plat::REG_DWORD_, reinterpret_cast<plat::BYTE*>(&flags), 4);
  }
  TraceProviderStart();
  EXPECT_TRUE(TraceWanted(TRACE_FLAG_FUNCTION));
  EXPECT_FALSE(TraceWanted(TRACE_FLAG_INFO));
  // The stored 0x80000008 has become 0x8, so the top bit was masked off and only the function flag
  // is on.
  EXPECT_EQ(g_pTraceControlList->dwEnableFlags, 0x8u);
  { TRACE_FUNCTION("UnderGlobalLogger"); }
  TraceProviderStop();
  EXPECT_EQ(Events(log), (std::vector<std::string>{"1\tUnderGlobalLogger", "2\tUnderGlobalLogger"}));
  ::unsetenv("VARNEL_REGISTRY_DIR");
  ::unlink(log.c_str());
}

}  // namespace
