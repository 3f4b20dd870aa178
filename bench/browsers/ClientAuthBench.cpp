// One TLS 1.3 client-authentication page load in headless Chromium, browser
// start to exit, with the user's key behind our PKCS#11 module (certificate
// and key in varnel's stores, root in our machine ROOT store) against the
// same key, certificate and root in NSS's own database. Runs alternate.
//   client_auth_bench [loads-each]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "tests/browsers/linux/ClientAuthRun.h"
#include "tests/browsers/linux/PrivateMounts.h"
#include "tests/browsers/linux/PrivateNetwork.h"
#include "tests/browsers/linux/Processes.h"
#include "tests/browsers/linux/TlsServer.h"

namespace {

using namespace std::chrono_literals;
using bench_support::Median;

int Fail(const std::string& why) {
  std::fprintf(stderr, "client_auth_bench: %s\n", why.c_str());
  return 1;
}

// Milliseconds of one load; < 0 when the page did not show the client's certificate.
double TimedLoad(browsers::ClientAuthSession& session, const browsers::TlsServer& server, const std::string& home) {
  browsers::PageLoad load = session.LoadInChromium(server.Url(), 30s, nullptr, home);
  bool ok = load.ended && load.exitCode == 0 &&
            load.output.find(std::string("CN=") + browsers::kTestUserCn) != std::string::npos;
  if (!ok) std::fprintf(stderr, "failed load:\n%s\n", load.output.c_str());
  return ok ? std::chrono::duration<double, std::milli>(load.elapsed).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 9;
  const std::string work = VARNEL_BENCH_WORK;
  std::filesystem::create_directories(work);
  std::string why;
  if (!browsers::EnterPrivateNetwork(&why) || !browsers::EnterPrivateMounts(work, &why)) return Fail(why);
  browsers::TakeChargeOfDescendants();
  const browsers::ClientAuthPaths paths = {VARNEL_CHROMIUM_PROGRAM, "", VARNEL_REGISTER_PROGRAM, VARNEL_PKCS11_MODULE,
                                           VARNEL_BROWSER_TESTS_SOURCE "/linux/make_client_auth_pki.sh"};
  if (paths.module[0] == 0) return Fail("the PKCS#11 module is not part of this build");
  browsers::ClientAuthSession session(paths, work + "/session");
  const std::string moduleHome = session.Dir("home");
  const std::string softokenHome = session.Dir("softoken-home");
  if (!session.Prepare(&why) || !session.PlaceEnrollment(&why) || !session.WriteBrowserPolicies(browsers::kTestRootCn, &why) ||
      !session.Register({"install", "--module", paths.module, "--browser", "chromium"}, &why) ||
      !session.FillSoftokenDatabase(softokenHome, &why)) {
    return Fail(why);
  }
  browsers::TlsServer server({session.Pki("server.pem"), session.Pki("server.key"), session.Pki("ca.pem")},
                             session.Dir("logs/s_server.log"));
  if (!server.Start("1.3")) return Fail("s_server did not start:\n" + server.Log());
  // The first load of each profile makes it; not counted.
  if (TimedLoad(session, server, moduleHome) < 0 || TimedLoad(session, server, softokenHome) < 0) {
    return Fail("a warm-up load failed");
  }
  std::vector<double> module, softoken;
  for (int i = 0; i < count; ++i) {
    double m = TimedLoad(session, server, moduleHome);
    double s = TimedLoad(session, server, softokenHome);
    if (m < 0 || s < 0) return Fail("a load failed");
    module.push_back(m);
    softoken.push_back(s);
  }
  server.Stop();
  browsers::EndDescendants();
  double m = Median(module);
  double s = Median(softoken);
  std::printf("TLS 1.3 client-auth page load in headless Chromium, start to exit (%d each, median ms)\n", count);
  std::printf("  key behind the varnel module %7.1f   key in NSS's database %7.1f   ratio %.3f (target <= 1.10)\n", m, s,
              m / s);
  return 0;
}
