// Benchmark of the probes against plain references, in one run:
// (a) IsWebConnect("127.0.0.1") against the time until `ping -c 4 127.0.0.1`
//     prints its first reply line (IsWebConnect must not wait for the run);
// (b) CheckTelnet against a loopback listener, per call, against a plain
//     loop of socket, connect and close.
// Figures are printed, not asserted.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "netmodule/CNetwork.h"
#include "platform/net/testing/NetTesting.h"

namespace {

using bench_support::Median;

template <typename Fn>
double Seconds(Fn fn) {
  auto tStart = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

void Report(const char* pszName, double dOurs, double dReference, const char* pszUnit, double dScale, double dLimit) {
  double dRatio = dOurs / dReference;
  std::printf("%s: %.1f %s against %.1f %s reference, ratio %.2f (limit %.1f: %s)\n", pszName, dOurs * dScale, pszUnit,
              dReference * dScale, pszUnit, dRatio, dLimit, dRatio <= dLimit ? "within" : "OVER");
}

bool BenchPing(int nRounds) {
  CNetwork objNetwork;
  std::vector<double> vecOurs;
  std::vector<double> vecReference;
  for (int i = 0; i < nRounds; ++i) {
    double dReference = 0;
    if (!plat::net::testing::TimeFirstPingReply("127.0.0.1", dReference)) return false;
    bool bReply = false;
    vecOurs.push_back(Seconds([&] { bReply = objNetwork.IsWebConnect("127.0.0.1"); }));
    if (!bReply) return false;
    vecReference.push_back(dReference);
  }
  Report("(a) IsWebConnect(127.0.0.1), median", Median(vecOurs), Median(vecReference), "ms", 1e3, 1.2);
  return true;
}

bool BenchTelnet(int nRounds, int nCalls) {
  plat::net::testing::LoopbackServer listener(plat::net::testing::LoopbackServer::Kind::Accept);
  if (!listener.Start()) return false;
  const std::string strPort = std::to_string(listener.Port());
  CNetwork objNetwork;
  std::vector<double> vecOurs;
  std::vector<double> vecReference;
  for (int i = 0; i < nRounds; ++i) {
    double dReference = 0;
    if (!plat::net::testing::TimePlainConnects(listener.Port(), nCalls, dReference)) return false;
    bool bAll = true;
    double dOurs = Seconds([&] {
      for (int n = 0; n < nCalls; ++n) bAll = objNetwork.CheckTelnet("127.0.0.1", strPort.c_str()) && bAll;
    });
    if (!bAll) return false;
    vecOurs.push_back(dOurs / nCalls);
    vecReference.push_back(dReference / nCalls);
  }
  Report("(b) CheckTelnet per call, median", Median(vecOurs), Median(vecReference), "us", 1e6, 1.5);
  return true;
}

}  // namespace

int main() {
  if (!BenchPing(15)) {
    std::fprintf(stderr, "ping of 127.0.0.1 failed\n");
    return 1;
  }
  if (!BenchTelnet(7, 2000)) {
    std::fprintf(stderr, "connects to the loopback listener failed\n");
    return 1;
  }
  return 0;
}
