// Benchmark of the probes against plain references, in one run:
// (a) IsWebConnect("127.0.0.1") against the time until `ping -c 4 127.0.0.1`
//     prints its first reply line and is stopped and reaped, as IsWebConnect
//     stops and reaps it (IsWebConnect must not wait for the run); paired
//     round by round, the two in turns, the figure the median of the
//     rounds' ratios;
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
  std::vector<double> vecRatios;
  std::vector<double> vecOurs;
  std::vector<double> vecReference;
  for (int i = 0; i < nRounds; ++i) {
    double dReference = 0;
    double dOurs = 0;
    bool bReply = false;
    auto ours = [&] { dOurs = Seconds([&] { bReply = objNetwork.IsWebConnect("127.0.0.1"); }); };
    // Each goes first in every other round.
    if (i % 2 == 0) ours();
    if (!plat::net::testing::TimeFirstPingReply("127.0.0.1", dReference)) return false;
    if (i % 2 != 0) ours();
    if (!bReply) return false;
    vecOurs.push_back(dOurs);
    vecReference.push_back(dReference);
    vecRatios.push_back(dOurs / dReference);
  }
  double dRatio = Median(vecRatios);
  std::printf("(a) IsWebConnect(127.0.0.1), %d paired rounds: %.3f ms against %.3f ms reference (medians), "
              "ratio %.2f (quartiles %.2f-%.2f; limit 1.1: %s)\n",
              nRounds, Median(vecOurs) * 1e3, Median(vecReference) * 1e3, dRatio,
              bench_support::Quantile(vecRatios, 0.25), bench_support::Quantile(vecRatios, 0.75),
              dRatio <= 1.1 ? "within" : "OVER");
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
  if (!BenchPing(60)) {
    std::fprintf(stderr, "ping of 127.0.0.1 failed\n");
    return 1;
  }
  if (!BenchTelnet(7, 2000)) {
    std::fprintf(stderr, "connects to the loopback listener failed\n");
    return 1;
  }
  return 0;
}
