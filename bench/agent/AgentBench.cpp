// The agent through the real host against OpenSSL doing the same work:
//  (a) ZUVO_GetAllCertInfo over a store of 1,000 certificates against a
//      program that parses the same DER certificates and prints their
//      subjects (each as a whole process, and warm: one request in a running
//      host against one round of the printer serving in a running process);
//  (b) a page's single-certificate sequence (SetCSPInfo, SetKeyAlgorithm,
//      RSA-2048 PKCS10CertRequisition) in a fresh host against `openssl req`
//      making an RSA-2048 key and request.
// Runs are interleaved so that machine noise hits both sides alike.
// Key generation time varies a lot from key to key: (b) takes more runs.
//   agent_bench VARNEL SUBJECT_PRINTER OPENSSL [listing runs] [sequence runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "bench/agent/BenchCertificates.h"
#include "bench/support/BenchStats.h"
#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/CryptConstants.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "tests/support/ChildOutput.h"
#include "tools/nmclient/FrameClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCertificates = 1000;

// One request and its response body ("" when none came).
std::string Call(plat::ChildProcess& host, const std::string& json) {
  std::string body;
  return frame_client::SendFrame(host, json) && frame_client::ReceiveFrame(host, &body) ? body : std::string();
}

bool Succeeded(const std::string& response) { return response.find("\"errorcode\":0,") != std::string::npos; }

double Milliseconds(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Figures {
  std::vector<double> ours;
  std::vector<double> reference;
};

using bench_support::Median;
double Mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

void Report(const char* what, const Figures& f, double target) {
  double ours = Median(f.ours);
  double reference = Median(f.reference);
  std::printf("%s\n  median: ours %.2f ms, reference %.2f ms, ratio %.2f (target <= %.2f)\n", what, ours, reference,
              reference > 0 ? ours / reference : 0, target);
  std::printf("  mean:   ours %.2f ms, reference %.2f ms, ratio %.2f (%zu runs each)\n", Mean(f.ours),
              Mean(f.reference), Mean(f.reference) > 0 ? Mean(f.ours) / Mean(f.reference) : 0, f.ours.size());
}

// Runs both sides `runs` times, taking turns at going first; a run that
// fails ends the benchmark.
bool Interleave(int runs, Figures& f, const std::function<bool()>& ours, const std::function<bool()>& reference) {
  auto timed = [](const std::function<bool()>& run, std::vector<double>& times) {
    auto t0 = Clock::now();
    if (!run()) return false;
    times.push_back(Milliseconds(t0));
    return true;
  };
  for (int i = 0; i < runs; ++i) {
    bool ok = i % 2 == 0 ? timed(reference, f.reference) && timed(ours, f.ours)
                         : timed(ours, f.ours) && timed(reference, f.reference);
    if (!ok) return false;
  }
  return true;
}

bool FillPersonalStore(const std::vector<DerCertificate>& certs) {
  plat::UniqueCertStore store(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                  CERT_SYSTEM_STORE_CURRENT_USER, u"My"));
  if (!store) return false;
  std::u16string container = u"{00000000-0000-0000-0000-00000000BE4C}";
  std::u16string provider = MS_ENHANCED_PROV_W;
  plat::CRYPT_KEY_PROV_INFO info{container.data(), provider.data(), PROV_RSA_FULL, 0, 0, nullptr, AT_KEYEXCHANGE};
  for (const DerCertificate& der : certs) {
    const plat::CERT_CONTEXT* added = nullptr;
    if (!plat::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                static_cast<plat::DWORD>(der.size()), CERT_STORE_ADD_NEW, &added)) {
      return false;
    }
    plat::UniqueCertContext owned(added);
    if (!plat::CertSetCertificateContextProperty(owned.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info)) return false;
  }
  return true;
}

const std::string kListRequest = R"({"function":"ZUVO_GetAllCertInfo","params":[]})";
const std::string kSequence[] = {
    R"({"function":"ZUVO_SetCSPInfo","params":[2048,"Microsoft Enhanced Cryptographic Provider v1.0"]})",
    R"({"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]})",
    R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=Bench User,O=Varnel Bench,C=CN",1,0]})",
};

bool ListedAll(const std::string& response) {
  std::size_t separators = 0;
  for (std::size_t at = 0; (at = response.find("||", at)) != std::string::npos; at += 2) ++separators;
  return Succeeded(response) && separators == kCertificates - 1;
}

// A fresh host answers the requests, then its input closes.
bool RunHost(const std::string& varnel, const std::vector<std::string>& requests,
                 const std::function<bool(const std::string&)>& judge) {
  plat::ChildProcess host;
  if (!host.Start(varnel, {})) return false;
  bool answered = true;
  for (const std::string& request : requests) answered = answered && judge(Call(host, request));
  host.CloseInput();
  return host.Wait() == 0 && answered;
}

bool PrintSubjectsProcess(const std::string& printer, const std::string& bundlePath) {
  plat::ChildProcess reference;
  if (!reference.Start(printer, {bundlePath})) return false;
  reference.CloseInput();
  std::string out = testing_support::ReadToEnd(reference);
  return reference.Wait() == 0 && std::count(out.begin(), out.end(), '\n') == kCertificates;
}

// One round of the serving printer: a line in, the count back.
bool PrintSubjectsServed(plat::ChildProcess& printer) {
  if (!printer.WriteAll("\n", 1)) return false;
  std::string line;
  for (char c = 0; printer.ReadExactly(&c, 1) == 1 && c != '\n';) line.push_back(c);
  return line == std::to_string(kCertificates);
}

// `openssl req` making an RSA-2048 key and a request; through exec in a
// shell only to silence the key generation's progress dots.
bool OpensslRequest(const std::string& openssl, const std::filesystem::path& work) {
  plat::ChildProcess reference;
  if (!reference.Start("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>/dev/null", openssl, "req", "-new", "-newkey",
                                   "rsa:2048", "-nodes", "-keyout", (work / "reference.key").string(), "-sha1", "-subj",
                                   "/C=CN/O=Varnel Bench/CN=Bench User", "-out", (work / "reference.csr").string()})) {
    return false;
  }
  reference.CloseInput();
  testing_support::ReadToEnd(reference);
  return reference.Wait() == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: agent_bench VARNEL SUBJECT_PRINTER OPENSSL [listing runs] [sequence runs]\n");
    return 2;
  }
  const std::string varnel = argv[1], printer = argv[2], openssl = argv[3];
  const int runs = argc > 4 ? std::atoi(argv[4]) : 21;
  const int sequenceRuns = argc > 5 ? std::atoi(argv[5]) : 101;

  // Stores and key containers of our own, for this run only.
  const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                     ("varnel-agent-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  for (const char* sub : {"user", "machine", "registry"}) std::filesystem::create_directories(work / sub);
  plat::SetEnvironmentValue("VARNEL_DATA_DIR", (work / "user").c_str());
  plat::SetEnvironmentValue("VARNEL_MACHINE_DATA_DIR", (work / "machine").c_str());
  plat::SetEnvironmentValue("VARNEL_REGISTRY_DIR", (work / "registry").c_str());

  std::vector<DerCertificate> certs = MakeBenchCertificates(kCertificates);
  std::vector<unsigned char> bundle;
  for (const DerCertificate& der : certs) bundle.insert(bundle.end(), der.begin(), der.end());
  const std::string bundlePath = (work / "certs.der").string();
  std::ofstream(bundlePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
  bool ok = certs.size() == kCertificates && FillPersonalStore(certs);

  Figures cold;
  ok = ok && Interleave(
                 runs, cold, [&] { return RunHost(varnel, {kListRequest}, ListedAll); },
                 [&] { return PrintSubjectsProcess(printer, bundlePath); });

  Figures warm;
  plat::ChildProcess session;
  plat::ChildProcess printing;
  ok = ok && session.Start(varnel, {}) && ListedAll(Call(session, kListRequest));
  ok = ok && printing.Start(printer, {"--serve", bundlePath}) && PrintSubjectsServed(printing);
  ok = ok && Interleave(
                 runs, warm, [&] { return ListedAll(Call(session, kListRequest)); },
                 [&] { return PrintSubjectsServed(printing); });
  session.CloseInput();
  session.Wait();
  printing.CloseInput();
  printing.Wait();

  Figures sequence;
  ok = ok && Interleave(
                 sequenceRuns, sequence,
                 [&] {
                   return RunHost(varnel, {std::begin(kSequence), std::end(kSequence)}, Succeeded);
                 },
                 [&] { return OpensslRequest(openssl, work); });

  std::filesystem::remove_all(work);
  if (!ok) {
    std::fprintf(stderr, "agent_bench: a run failed\n");
    return 1;
  }
  Report("(a) ZUVO_GetAllCertInfo, 1,000 certificates, whole processes: varnel vs subject_printer", cold, 1.0);
  Report("(a) ZUVO_GetAllCertInfo, 1,000 certificates, warm: one request vs one round of the serving printer", warm,
         1.0);
  Report("(b) single-certificate sequence, RSA-2048: varnel vs openssl req", sequence, 1.15);
  return 0;
}
