// Round trips per second through a running host, and cold start to first
// answer, for the real host against the framing-only reference host.
//   host_bench VARNEL REFERENCE [round-trips] [starts]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "platform/Process.h"
#include "tools/nmclient/FrameClient.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kRequest = R"({"function":"ZUVO_GetVersion","params":[],"randomId":"bench"})";

bool RoundTrip(plat::ChildProcess& host, const std::string& frame) {
  std::string body;
  return host.WriteAll(frame.data(), frame.size()) && frame_client::ReceiveFrame(host, &body);
}

double RoundTripsPerSecond(const std::string& program, int count) {
  plat::ChildProcess host;
  if (!host.Start(program, {})) return 0;
  std::string frame = frame_client::Frame(kRequest);
  RoundTrip(host, frame);  // warm up
  auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!RoundTrip(host, frame)) return 0;
  }
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  host.CloseInput();
  host.Wait();
  return count / secs;
}

// Median time from starting the program to its first answer.
double ColdStartMs(const std::string& program, int count) {
  std::vector<double> times;
  std::string frame = frame_client::Frame(kRequest);
  for (int i = 0; i < count; ++i) {
    auto t0 = Clock::now();
    plat::ChildProcess host;
    if (!host.Start(program, {}) || !RoundTrip(host, frame)) return 0;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    host.CloseInput();
    host.Wait();
  }
  return bench_support::Median(times);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: host_bench VARNEL REFERENCE [round-trips] [starts]\n");
    return 2;
  }
  int trips = argc > 3 ? std::atoi(argv[3]) : 20000;
  int starts = argc > 4 ? std::atoi(argv[4]) : 200;
  // Interleave the two so that machine noise hits both alike.
  double refRate = RoundTripsPerSecond(argv[2], trips);
  double hostRate = RoundTripsPerSecond(argv[1], trips);
  double refStart = ColdStartMs(argv[2], starts);
  double hostStart = ColdStartMs(argv[1], starts);
  std::printf("round trips/s: varnel %.0f, reference %.0f, ratio %.2f (target >= 0.80)\n", hostRate, refRate,
              refRate > 0 ? hostRate / refRate : 0);
  std::printf("cold start to first answer (median of %d): varnel %.3f ms, reference %.3f ms, ratio %.2f (target <= 1.50)\n",
              starts, hostStart, refStart, refStart > 0 ? hostStart / refStart : 0);
  return 0;
}
