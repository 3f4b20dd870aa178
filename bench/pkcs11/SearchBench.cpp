// The module's object searches against SoftHSM2's, over the same 1,000
// certificates with their keys: the searches of a Chromium start, replayed
// in one session of each token, timed over several runs in the same process.
//   pkcs11_bench <our module> <SoftHSM2 module> <store tool> [certificates]
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "bench/pkcs11/BenchFolder.h"
#include "bench/pkcs11/Replay.h"
#include "bench/pkcs11/SoftHsmToken.h"
#include "bench/support/BenchStats.h"

namespace {

using namespace pkcs11_bench;
using pkcs11_fixture::Bytes;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr char kEnhancedProvider[] = "Microsoft Enhanced Cryptographic Provider v1.0";

// Returns null when the library, its entry point or the function list cannot be had. The library
// is left open on purpose of use: the returned list points into it. RTLD_LOCAL keeps the C_
// functions of the two modules apart, as both export the same names.
CK_FUNCTION_LIST* Load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  return getList != nullptr && getList(&f) == CKR_OK ? f : nullptr;
}

// keys[i] is the key of certificates[i]. The keys are owned here and handed on as bare pointers,
// so the population must outlive the filling of both tokens.
struct Population {
  pkcs11_fixture::Key rootKey;
  Bytes root;
  std::vector<pkcs11_fixture::Key> keys;
  std::vector<Bytes> certificates;
  std::vector<Bytes> strangers;
};

// RSA-2048 keys made on several threads; certificates issued by one root.
Population MakePopulation(int count) {
  Population p;
  p.rootKey = pkcs11_fixture::NewRsaKey(2048);
  p.root = pkcs11_fixture::IssueCertificate("Bench Root", p.rootKey.get(), "Bench Root", p.rootKey.get(), 1, true);
  p.keys.resize(static_cast<std::size_t>(count));
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0 when the number is unknown; the outer max then still gives
  // one thread.
  unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < threads; ++t) {
    // Each thread takes every threads-th index from its own number: of 4 threads, thread 1 makes
    // keys 1, 5, 9 and so on. No element is written by two threads and the vector already has its
    // full size, so no lock is needed. t is captured by value because the loop goes on changing
    // it.
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < p.keys.size(); i += threads) p.keys[i] = pkcs11_fixture::NewRsaKey(2048);
    });
  }
  // The certificates below need finished keys, so all threads are joined first.
  for (std::thread& w : workers) w.join();
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Bench User %04d", i);
    p.certificates.push_back(
        pkcs11_fixture::IssueCertificate(name, p.keys[static_cast<std::size_t>(i)].get(), "Bench Root", p.rootKey.get(),
                                         1000 + i, false));
  }
  // The certificates the browser meets elsewhere, none of them on either token.
  pkcs11_fixture::Key strangerKey = pkcs11_fixture::NewRsaKey(1024);
  // As many as the trust look-ups in ChromiumStartSearches, so that each one asks for a different
  // issuer and serial number pair.
  for (int i = 0; i < 166; ++i) {
    std::string name = "Stranger CA " + std::to_string(i);
    p.strangers.push_back(
        pkcs11_fixture::IssueCertificate(name, strangerKey.get(), "Stranger Root", strangerKey.get(), 5000 + i, true));
  }
  return p;
}

// Our stores, filled by the store tool in its own process.
bool FillOurStores(const std::string& storeTool, const fs::path& work, const Population& p) {
  std::string commands;
  WriteFile(work / "root.der", p.root.data(), p.root.size());
  commands += "add-root\t" + (work / "root.der").string() + "\n";
  for (std::size_t i = 0; i < p.certificates.size(); ++i) {
    std::string container = "bench-" + std::to_string(i);
    fs::path key = work / (container + ".pem");
    fs::path cert = work / (container + ".der");
    std::string pem = pkcs11_fixture::PrivateKeyPem(p.keys[i].get());
    WriteFile(key, pem.data(), pem.size());
    WriteFile(cert, p.certificates[i].data(), p.certificates[i].size());
    commands += std::string("import-key\t") + kEnhancedProvider + "\t" + container + "\t1\t" + key.string() + "\n";
    commands += "add-user\t" + cert.string() + "\t" + kEnhancedProvider + "\t" + container + "\t1\n";
  }
  return RunStoreTool(storeTool, commands);
}

struct Timing {
  std::vector<double> milliseconds;
  std::map<std::string, std::vector<double>> millisecondsByKind;
  ReplayResult last;
};

void Time(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const std::vector<Search>& searches, Timing* timing) {
  auto start = std::chrono::steady_clock::now();
  timing->last = Replay(f, session, searches);
  timing->milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  for (const auto& [what, ms] : timing->last.millisecondsByKind) timing->millisecondsByKind[what].push_back(ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: pkcs11_bench <our module> <SoftHSM2 module> <store tool> [certificates]\n";
    return 2;
  }
  int count = argc > 4 ? std::atoi(argv[4]) : 1000;
  BenchFolder folder("varnel-pkcs11-bench-");
  const fs::path& work = folder.path();
  fs::create_directories(work / "softhsm");
  std::string conf = "directories.tokendir = " + (work / "softhsm").string() + "\nobjectstore.backend = file\nlog.level = ERROR\n";
  WriteFile(work / "softhsm2.conf", conf.data(), conf.size());
  setenv("SOFTHSM2_CONF", (work / "softhsm2.conf").c_str(), 1);

  std::cout << "making " << count << " certificates with RSA-2048 keys..." << std::endl;
  Population p = MakePopulation(count);
  if (!FillOurStores(argv[3], work, p)) {
    std::cerr << "the store tool failed\n";
    return 1;
  }
  CK_FUNCTION_LIST* ours = Load(argv[1]);
  CK_FUNCTION_LIST* softhsm = Load(argv[2]);
  CK_SESSION_HANDLE ourSession = 0;
  CK_SESSION_HANDLE hsmSession = 0;
  if (ours == nullptr || softhsm == nullptr || ours->C_Initialize(nullptr) != CKR_OK ||
      softhsm->C_Initialize(nullptr) != CKR_OK ||
      ours->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &ourSession) != CKR_OK) {
    std::cerr << "cannot load and open the modules\n";
    return 1;
  }
  std::vector<UserObjects> users;
  for (std::size_t i = 0; i < p.certificates.size(); ++i) users.push_back({p.certificates[i], p.keys[i].get()});
  std::string error;
  if (!FillSoftHsm(softhsm, users, p.root, &hsmSession, &error)) {
    std::cerr << error << "\n";
    return 1;
  }

  std::vector<Search> searches = ChromiumStartSearches(p.certificates, p.strangers);
  Timing our;
  Timing hsm;
  // One warm-up each, then the runs taken in turns.
  Replay(ours, ourSession, searches);
  Replay(softhsm, hsmSession, searches);
  for (int run = 0; run < kRuns; ++run) {
    Time(ours, ourSession, searches, &our);
    Time(softhsm, hsmSession, searches, &hsm);
  }
  double ourMedian = bench_support::Median(our.milliseconds);
  double hsmMedian = bench_support::Median(hsm.milliseconds);
  std::printf("object searches of a Chromium start: %zu searches over %d certificates with their keys\n",
              searches.size(), count);
  std::printf("  varnel module: %8.1f ms  (found %zu objects, read %zu attributes)%s\n", ourMedian, our.last.objectsFound,
              our.last.attributesRead, our.last.ok ? "" : "  CALLS FAILED");
  std::printf("  SoftHSM2:      %8.1f ms  (found %zu objects, read %zu attributes)%s\n", hsmMedian,
              hsm.last.objectsFound, hsm.last.attributesRead, hsm.last.ok ? "" : "  CALLS FAILED");
  std::printf("  ratio %.2f (target at most 0.2), median of %d runs each\n", ourMedian / hsmMedian, kRuns);
  std::printf("  by kind of search, median of the runs (ms): varnel / SoftHSM2, ratio (target at most 1.0 but trust)\n");
  for (const auto& [what, times] : our.millisecondsByKind) {
    double mine = bench_support::Median(times);
    double theirs = bench_support::Median(hsm.millisecondsByKind[what]);
    std::printf("    %-42s %8.2f / %8.2f  ratio %.2f\n", what.c_str(), mine, theirs, theirs > 0 ? mine / theirs : 0);
  }

  ours->C_Finalize(nullptr);
  softhsm->C_Finalize(nullptr);
  return 0;
}
