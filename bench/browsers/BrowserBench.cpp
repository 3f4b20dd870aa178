// From the test extension, in one browser run: the time of a ZUVO_GetVersion
// round trip through sendNativeMessage, host start included, for varnel
// against the framing-only reference host. Each message starts a new host.
//   browser_bench [round-trips-per-host]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "tests/browsers/linux/BrowserRun.h"
#include "tests/browsers/linux/Json.h"
#include "tests/browsers/linux/PrivateNetwork.h"
#include "tests/browsers/linux/Processes.h"

namespace {

using namespace std::chrono_literals;
using browsers::BrowserKind;

// Each name is used twice, to register the program with the browser and as the host in the send
// step; the two uses must agree for the browser to find the host.
constexpr char kVarnel[] = "com.zuvo.varnel";
constexpr char kReference[] = "com.zuvo.reference_host";
constexpr char kRequest[] = R"({"function":"ZUVO_GetVersion","params":[],"randomId":"bench"})";

// The same index in both vectors belongs to the same round.
struct Figures {
  std::vector<double> varnel, reference;
};

using bench_support::Median;

// The milliseconds the extension measured for one sendNativeMessage; < 0 on failure.
double TimedSend(browsers::BrowserRun& run, const char* host) {
  // kRequest goes in without quotes because it is already a JSON object: the step reads
  // {"op":"send","host":"com.zuvo.varnel","messages":[{...}]}.
  std::string step = std::string(R"({"op":"send","host":")") + host + R"(","messages":[)" + kRequest + "]}";
  std::optional<std::string> result = run.Run(step, 20s);
  if (!result) return -1;
  browsers::Json json = browsers::ParseJson(*result);
  // The step carries one message, so its outcome is the first result.
  const cJSON* first = cJSON_GetArrayItem(browsers::Member(json.get(), "results"), 0);
  const cJSON* answer = browsers::Member(first, "answer");
  const cJSON* ms = browsers::Member(first, "ms");
  // A time counts only when the host answered with errorcode 0; otherwise a quick error reply
  // would pass for a fast round trip. valuedouble is read only after the type check has passed.
  if (!cJSON_IsNumber(browsers::Member(answer, "errorcode")) ||
      browsers::Member(answer, "errorcode")->valuedouble != 0 || !cJSON_IsNumber(ms)) {
    std::fprintf(stderr, "unexpected result from %s: %s\n", host, result->c_str());
    return -1;
  }
  return ms->valuedouble;
}

// The && chain stops at the first step that fails and leaves its reason in why, printed at the
// end. Both hosts are registered before the browser starts.
bool MeasureIn(browsers::BrowserRun& run, const char* label, int count, Figures* figures) {
  std::string why = run.Unavailable();
  if (why.empty() && run.Prepare(&why) && run.Register(kVarnel, VARNEL_HOST_PROGRAM, &why) &&
      run.Register(kReference, VARNEL_REFERENCE_PROGRAM, &why) && run.Start(60s, &why)) {
    // Warm-up: the first start of each program pays for the page cache.
    for (int i = 0; i < 3; ++i) {
      // The results are ignored, so a failure here does not end the measurement.
      TimedSend(run, kVarnel);
      TimedSend(run, kReference);
    }
    // Alternating, so both see the same state of the browser and the machine.
    for (int i = 0; i < count; ++i) {
      double v = TimedSend(run, kVarnel);
      double r = TimedSend(run, kReference);
      // Checked before either value is stored, so the vectors keep equal length. One failed send
      // gives up this browser.
      if (v < 0 || r < 0) return false;
      figures->varnel.push_back(v);
      figures->reference.push_back(r);
    }
    return true;
  }
  std::fprintf(stderr, "%s: %s\n", label, why.c_str());
  return false;
}

bool Measure(BrowserKind kind, const char* label, int count, Figures* figures) {
  browsers::BuildPaths paths{VARNEL_BROWSER_TESTS_SOURCE, VARNEL_REGISTER_PROGRAM, VARNEL_CHROMIUM_PROGRAM,
                             VARNEL_FIREFOX_PROGRAM, VARNEL_WEB_EXT};
  const std::string dir = std::string(VARNEL_BENCH_WORK) + "/" + label;
  bool ok = false;
  {
    // The inner block destroys the run before its directory is removed below. The error_code
    // overload keeps a failed removal from throwing, so it does not change the result.
    browsers::BrowserRun run(kind, paths, dir);
    ok = MeasureIn(run, label, count, figures);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  // Comes before any browser is started, so that what is started later runs inside the private
  // network.
  if (!browsers::EnterPrivateNetwork(&why)) {
    std::fprintf(stderr, "browser_bench: %s\n", why.c_str());
    return 1;
  }
  browsers::TakeChargeOfDescendants();
  int count = argc > 1 ? std::atoi(argv[1]) : 40;
  std::printf("sendNativeMessage round trip of ZUVO_GetVersion, host start included (%d each, median ms)\n", count);
  int measured = 0;
  // A browser that cannot be measured is skipped, and the exit code is 0 as long as one of the two
  // gave figures.
  for (auto [kind, label] :
       {std::pair{BrowserKind::Chromium, "Chromium"}, std::pair{BrowserKind::Firefox, "Firefox"}}) {
    Figures f;
    if (!Measure(kind, label, count, &f)) continue;
    ++measured;
    double v = Median(f.varnel);
    double r = Median(f.reference);
    // Above 1 varnel is the slower one: 26 ms against 20 ms gives 1.30, just on the target.
    std::printf("  %-9s varnel %7.2f   reference host %7.2f   ratio %.2f (target <= 1.30)\n", label, v, r, v / r);
  }
  browsers::EndDescendants();
  return measured > 0 ? 0 : 1;
}
