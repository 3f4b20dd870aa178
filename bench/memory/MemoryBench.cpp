// Peak resident memory of the real host for one large parameter: a setter
// (ZUVO_SetCSPInfo with a long provider name) and a request
// (ZUVO_PKCS10CertRequisition with a long subject), each against the size of
// the message and against the framing-only reference host reading the same
// frame, in the same run.
//   memory_bench VARNEL REFERENCE [MiB]
// Each host runs under a fresh copy of this program (--one), the only child
// it waits for, so that its children's peak is that host's peak alone.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Process.h"
#include "tools/nmclient/FrameClient.h"

namespace {

const std::string kSetProvider =
    R"({"function":"ZUVO_SetCSPInfo","params":[1024,"Microsoft Enhanced Cryptographic Provider v1.0"]})";
const std::string kSetAlgorithm = R"({"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]})";

// The one large message of a case: a parameter of size bytes.
std::string LargeMessage(const std::string& kind, std::size_t size) {
  if (kind == "setter") {
    return R"({"function":"ZUVO_SetCSPInfo","params":[1024,")" + std::string(size, 'A') + R"("]})";
  }
  return R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=)" + std::string(size, 'A') + R"(",1,0]})";
}

// Runs one host through a case and prints its peak resident memory in KiB
// (0 when it could not be run). The request case first chooses RSA, as a
// page does.
int MeasureOne(const std::string& program, const std::string& kind, std::size_t size) {
  long peak = 0;
  {
    plat::ChildProcess host;
    if (host.Start(program, {})) {
      std::string body;
      bool ok = true;
      if (kind == "request") {
        ok = frame_client::SendFrame(host, kSetProvider) && frame_client::ReceiveFrame(host, &body) &&
             frame_client::SendFrame(host, kSetAlgorithm) && frame_client::ReceiveFrame(host, &body);
      }
      // An answer longer than a browser takes ends the host after the "no
      // length" header; its peak is what counts here.
      if (ok && frame_client::SendFrame(host, LargeMessage(kind, size))) frame_client::ReceiveFrame(host, &body);
      host.CloseInput();
      host.Wait();
      rusage usage{};
      if (getrusage(RUSAGE_CHILDREN, &usage) == 0) peak = usage.ru_maxrss;
    }
  }
  std::printf("%ld\n", peak);
  return peak != 0 ? 0 : 1;
}

// The peak in KiB of program for a case, measured by a fresh copy of this program.
long PeakKiB(const std::string& self, const std::string& program, const std::string& kind, std::size_t size) {
  plat::ChildProcess measurer;
  if (!measurer.Start(self, {"--one", program, kind, std::to_string(size)})) return 0;
  measurer.CloseInput();
  std::string out;
  char c = 0;
  while (measurer.ReadExactly(&c, 1) == 1) out.push_back(c);
  measurer.Wait();
  return std::atol(out.c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
    return MeasureOne(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: memory_bench VARNEL REFERENCE [MiB]\n");
    return 2;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::size_t size = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 64) << 20;

  // Key containers and settings of our own, for this run only.
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() /
      ("varnel-memory-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (const char* sub : {"user", "machine", "registry"}) std::filesystem::create_directories(work / sub);
  plat::SetEnvironmentValue("VARNEL_DATA_DIR", (work / "user").c_str());
  plat::SetEnvironmentValue("VARNEL_MACHINE_DATA_DIR", (work / "machine").c_str());
  plat::SetEnvironmentValue("VARNEL_REGISTRY_DIR", (work / "registry").c_str());

  const double mib = 1024.0;
  std::printf("peak resident memory for one parameter of %zu MiB (message %.1f MiB):\n", size >> 20,
              static_cast<double>(LargeMessage("setter", size).size()) / (1 << 20));
  for (const char* kind : {"setter", "request"}) {
    const auto reference = static_cast<double>(PeakKiB(self, argv[2], kind, size));
    const auto host = static_cast<double>(PeakKiB(self, argv[1], kind, size));
    const double message = static_cast<double>(LargeMessage(kind, size).size()) / 1024;
    std::printf("  %-8s varnel %.1f MiB, reference %.1f MiB: %.2fx the message, %.2fx the reference\n", kind,
                host / mib, reference / mib, host / message, reference > 0 ? host / reference : 0);
  }
  std::filesystem::remove_all(work);
  return 0;
}
