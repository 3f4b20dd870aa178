// One process's figures of a provider behind the platform layer, for
// csp_bench.sh, which runs it natively on Linux (our providers) and under
// Wine (our CSP DLLs through advapi32, and Wine's own rsaenh):
//   load PROVIDER   the process's first CryptAcquireContext (CRYPT_VERIFYCONTEXT): loading the provider, ms
//   rounds PROVIDER N   an empty CryptAcquireContext + CryptReleaseContext round, median of N, µs
//   requests N      a complete SM2 single request as the page makes it (container, key, request, Base64),
//                   median of N, ms; each container is deleted afterwards, outside the timing
// Prints "<figure> <value>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "request/CertificateRequisition.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0, double unit) {
  return std::chrono::duration<double>(Clock::now() - t0).count() * unit;
}

plat::DWORD TypeOf(const std::u16string& provider) {
  return provider == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL;
}

int Load(const std::u16string& provider) {
  plat::UniqueCryptProv prov;
  Clock::time_point t0 = Clock::now();
  if (!plat::CryptAcquireContextW(prov.put(), nullptr, provider.c_str(), TypeOf(provider), CRYPT_VERIFYCONTEXT)) {
    return 1;
  }
  std::printf("load_ms %.3f\n", Since(t0, 1e3));
  return 0;
}

int Rounds(const std::u16string& provider, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    Clock::time_point t0 = Clock::now();
    plat::HCRYPTPROV h = 0;
    if (!plat::CryptAcquireContextW(&h, nullptr, provider.c_str(), TypeOf(provider), CRYPT_VERIFYCONTEXT) ||
        !plat::CryptReleaseContext(h, 0)) {
      return 1;
    }
    times.push_back(Since(t0, 1e6));
  }
  std::printf("round_us %.2f\n", bench_support::Median(times));
  return 0;
}

int Requests(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<char[]> request;
    std::unique_ptr<char16_t[]> container;
    Clock::time_point t0 = Clock::now();
    if (PKCS10CertRequisition(request, container, VARNEL_SM2_PROV_W, u"CN=Alice,OU=Dept,O=Bank,C=CN", 1,
                              AT_KEYEXCHANGE, false, 256, 0, CALG_SHA1) != 0) {
      return 1;
    }
    times.push_back(Since(t0, 1e3));
    plat::HCRYPTPROV h = 0;
    plat::CryptAcquireContextW(&h, container.get(), VARNEL_SM2_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
  }
  std::printf("request_ms %.3f\n", bench_support::Median(times));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "load") == 0) return Load(plat::Utf8ToU16(argv[2]));
  if (argc == 4 && std::strcmp(argv[1], "rounds") == 0) return Rounds(plat::Utf8ToU16(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "requests") == 0) return Requests(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: bench_csp load PROVIDER | rounds PROVIDER N | requests N\n");
  return 2;
}
