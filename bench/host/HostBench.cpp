// Cold start to first answer, and round trips through a running host, for
// each host against the framing-only references, paired: every round runs
// each program once, in an order that turns by one place from round to
// round, and each host's time is divided by each reference's time of the
// same round. The figure is the median of those ratios, with the quartiles.
//   host_bench [--starts N] [--round-trips N] REFERENCE... -- HOST...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "platform/Process.h"
#include "tools/nmclient/FrameClient.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kRequest = R"({"function":"ZUVO_GetVersion","params":[],"randomId":"bench"})";

struct Program {
  std::string path;
  std::vector<double> times;  // milliseconds, one per round
};

struct Options {
  int starts = 200;
  int trips = 20000;
  std::vector<Program> references;
  std::vector<Program> hosts;
};

bool RoundTrip(plat::ChildProcess& host, const std::string& frame) {
  std::string body;
  return host.WriteAll(frame.data(), frame.size()) && frame_client::ReceiveFrame(host, &body);
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Start to first answer; < 0 when the program did not answer.
double TimedStart(const std::string& path, const std::string& frame) {
  auto t0 = Clock::now();
  plat::ChildProcess host;
  if (!host.Start(path, {}) || !RoundTrip(host, frame)) return -1;
  double ms = MsSince(t0);
  host.CloseInput();
  host.Wait();
  return ms;
}

// Every program of the rounds, in the order of round r.
std::vector<Program*> RoundOrder(Options& options, int r) {
  std::vector<Program*> all;
  for (auto& p : options.references) all.push_back(&p);
  for (auto& p : options.hosts) all.push_back(&p);
  std::vector<Program*> order;
  for (std::size_t i = 0; i < all.size(); ++i) order.push_back(all[(i + static_cast<std::size_t>(r)) % all.size()]);
  return order;
}

bool MeasureStarts(Options& options) {
  const std::string frame = frame_client::Frame(kRequest);
  // The first starts pay for the page cache.
  for (int r = 0; r < 3; ++r) {
    for (Program* p : RoundOrder(options, r)) TimedStart(p->path, frame);
  }
  for (int r = 0; r < options.starts; ++r) {
    for (Program* p : RoundOrder(options, r)) {
      double ms = TimedStart(p->path, frame);
      if (ms < 0) {
        std::fprintf(stderr, "%s did not answer\n", p->path.c_str());
        return false;
      }
      p->times.push_back(ms);
    }
  }
  return true;
}

bool MeasureRoundTrips(Options& options) {
  const std::string frame = frame_client::Frame(kRequest);
  std::vector<std::unique_ptr<plat::ChildProcess>> running;
  std::vector<Program*> all = RoundOrder(options, 0);
  for (Program* p : all) {
    running.push_back(std::make_unique<plat::ChildProcess>());
    if (!running.back()->Start(p->path, {}) || !RoundTrip(*running.back(), frame)) {
      std::fprintf(stderr, "%s did not answer\n", p->path.c_str());
      return false;
    }
  }
  for (int r = 0; r < options.trips; ++r) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      std::size_t k = (i + static_cast<std::size_t>(r)) % all.size();
      auto t0 = Clock::now();
      if (!RoundTrip(*running[k], frame)) return false;
      all[k]->times.push_back(MsSince(t0));
    }
  }
  for (auto& child : running) {
    child->CloseInput();
    child->Wait();
  }
  return true;
}

void Report(const char* title, Options& options) {
  std::printf("%s, %zu paired rounds\n", title, options.hosts.front().times.size());
  for (const Program& ref : options.references) {
    std::printf("  reference %s: median %.4f ms\n", ref.path.c_str(), bench_support::Median(ref.times));
  }
  for (const Program& host : options.hosts) {
    std::printf("  %s: median %.4f ms\n", host.path.c_str(), bench_support::Median(host.times));
    for (const Program& ref : options.references) {
      std::vector<double> ratios;
      for (std::size_t i = 0; i < host.times.size(); ++i) ratios.push_back(host.times[i] / ref.times[i]);
      std::printf("    / %s: ratio %.2f (quartiles %.2f-%.2f)\n", ref.path.c_str(), bench_support::Median(ratios),
                  bench_support::Quantile(ratios, 0.25), bench_support::Quantile(ratios, 0.75));
    }
  }
}

void Clear(Options& options) {
  for (auto& p : options.references) p.times.clear();
  for (auto& p : options.hosts) p.times.clear();
}

bool ParseOptions(int argc, char* argv[], Options& options) {
  bool bHosts = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc) {
      options.starts = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--round-trips") == 0 && i + 1 < argc) {
      options.trips = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--") == 0) {
      bHosts = true;
    } else {
      (bHosts ? options.hosts : options.references).push_back({argv[i], {}});
    }
  }
  return !options.references.empty() && !options.hosts.empty() && options.starts > 0 && options.trips > 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: host_bench [--starts N] [--round-trips N] REFERENCE... -- HOST...\n");
    return 2;
  }
  if (!MeasureStarts(options)) return 1;
  Report("cold start to first answer (ZUVO_GetVersion)", options);
  Clear(options);
  if (!MeasureRoundTrips(options)) return 1;
  Report("round trip through a running host (ZUVO_GetVersion)", options);
  return 0;
}
