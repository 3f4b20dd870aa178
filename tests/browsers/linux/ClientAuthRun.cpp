/*
 * Loads pages in Chromium and Firefox with a client certificate at hand, and records how each load
 * ended, how long it took and what the browser printed. Prepare comes first: it empties the work
 * folder, has a script fill the pki folder and points this process at the stores that the
 * browsers' environment names. The methods that place certificates or fill a database read those
 * pki files. The browser methods differ in command line and in what ends a load, and all leave
 * starting, waiting and stopping to Load.
 */
#include "tests/browsers/linux/ClientAuthRun.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/browsers/linux/Processes.h"
#include "tests/browsers/linux/StorePlacement.h"
#include "tests/browsers/linux/TestServer.h"
#include "tests/support/FileContents.h"

namespace browsers {
namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ReadText;
namespace {

using Clock = std::chrono::steady_clock;

// An error in creating the folder is not looked at here, because opening the file then fails and
// is reported.
bool WriteText(const std::string& file, const std::string& text, std::string* pWhy) {
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  out << text;
  // Written text may still sit in the stream's buffer; only after the flush does the stream's
  // state tell whether it reached the file.
  if (out.flush()) return true;
  *pWhy = "cannot write " + file;
  return false;
}

}  // namespace

ClientAuthSession::ClientAuthSession(ClientAuthPaths paths, std::string workDir)
    : paths_(std::move(paths)), workDir_(std::move(workDir)) {}

// No browser has to be stopped here, since Load stops its own before it returns. The work folder
// is left to the caller.
ClientAuthSession::~ClientAuthSession() {
  std::error_code ec;
  if (!tmpDir_.empty()) fs::remove_all(tmpDir_, ec);
}

// An empty home means the session's own. Another home gives separate browser settings and data,
// but the varnel stores stay the same, as they do not depend on it.
std::vector<std::string> ClientAuthSession::Environment(const std::string& home) const {
  const std::string h = home.empty() ? Dir("home") : home;
  std::vector<std::string> env = {"HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
                                  "XDG_CACHE_HOME=" + h + "/cache", "TMPDIR=" + tmpDir_, "LANG=C.UTF-8",
                                  // The module reads the stores these name, as varnel does.
                                  "VARNEL_DATA_DIR=" + Dir("varnel/user"),
                                  "VARNEL_MACHINE_DATA_DIR=" + Dir("varnel/machine"),
                                  "VARNEL_REGISTRY_DIR=" + Dir("varnel/registry")};
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// The order matters: RunProgram needs the logs folder for its output and tmpDir_ for the
// environment, so both exist before the script runs.
bool ClientAuthSession::Prepare(std::string* pWhy) {
  std::error_code ec;
  fs::remove_all(workDir_, ec);
  for (const char* d : {"home", "pki", "varnel", "logs"}) fs::create_directories(Dir(d), ec);
  // The browsers' sockets live here, and a socket path holds at most 107 bytes.
  char pattern[] = "/tmp/varnel-client-auth-XXXXXX";
  // mkdtemp is called only when there is no folder yet, so a second Prepare keeps the first one's.
  if (tmpDir_.empty() && ::mkdtemp(pattern) == nullptr) {
    *pWhy = "cannot create a temporary folder under /tmp";
    return false;
  }
  if (tmpDir_.empty()) tmpDir_ = pattern;
  if (!RunProgram({"/bin/bash", paths_.pkiScript, Dir("pki")}, Dir("logs/pki.log"), pWhy)) return false;
  // This process's own platform calls go to the same stores as the browsers'.
  for (const std::string& entry : Environment("")) {
    // Splits at the first '=' only, so a value may hold more of them: ASAN_OPTIONS=detect_leaks=0
    // gives the value detect_leaks=0.
    std::size_t eq = entry.find('=');
    ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  return true;
}

// Stops at the first failure, so the reason is that of the step that failed.
bool ClientAuthSession::PlaceEnrollment(std::string* pWhy) {
  return PlaceRoot(ReadBytes(Pki("ca.der")), pWhy) && PlaceUserCertificate("user", pWhy);
}

// The name picks a pair of files: "user" reads user.der and user.blob. The browsers:: is needed,
// as the bare name would find this method itself.
bool ClientAuthSession::PlaceUserCertificate(const std::string& name, std::string* pWhy) {
  return browsers::PlaceUserCertificate(ReadBytes(Pki(name + ".der")), ReadBytes(Pki(name + ".blob")), pWhy);
}

// The certificate alone tells which entry to remove; the key blob is not needed.
bool ClientAuthSession::RemoveUserCertificate(const std::string& name, std::string* pWhy) {
  return browsers::RemoveUserCertificate(ReadBytes(Pki(name + ".der")), pWhy);
}

// Blocks for up to 60 seconds and takes anything but exit code 0 as a failure. argv must not be
// empty. The old log is removed first, so that the reason quotes this run only.
bool ClientAuthSession::RunProgram(const std::vector<std::string>& argv, const std::string& log, std::string* pWhy) {
  Program program;
  int exitCode = -1;
  std::error_code ec;
  fs::remove(log, ec);
  if (!program.Start(argv, Environment(""), log) || !program.Wait(std::chrono::seconds(60), &exitCode) ||
      exitCode != 0) {
    *pWhy = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed:\n" + ReadText(log);
    return false;
  }
  return true;
}

// The tool runs with the session's environment, so it sees the same home and registry folder as
// the browsers.
bool ClientAuthSession::Register(const std::vector<std::string>& args, std::string* pWhy) {
  std::vector<std::string> argv = {paths_.registerTool};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Dir("logs/register.log"), pWhy);
}

// The first file lies under /etc and not in the work folder, so the process must be able to write
// there. issuerCn goes unescaped into a JSON string nested in another, so it must hold no quotes
// or backslashes.
bool ClientAuthSession::WriteBrowserPolicies(const std::string& issuerCn, std::string* pWhy) {
  // Chromium asks with an (invisible) dialog unless a policy picks the certificate.
  const std::string chromium = std::string(R"({"AutoSelectCertificateForUrls": ["{\"pattern\":\"https://[*.]localhost\",)") +
                               R"(\"filter\":{\"ISSUER\":{\"CN\":\")" + issuerCn + R"(\"}}}"]})" + "\n";
  // Firefox's choice as a preference of the profile, read before any page: the
  // policy engine's "Preferences" may come after the first handshake of a start.
  const std::string firefox = R"(user_pref("security.default_personal_cert", "Select Automatically");)"
                              "\n";
  // The second folder is the profile that LoadInFirefox and VisitInFirefox use, so this has to run
  // before them to take effect.
  return WriteText("/etc/chromium/policies/managed/varnel-test.json", chromium, pWhy) &&
         WriteText(Dir("firefox-profile/user.js"), firefox, pWhy);
}

// Environment(home) names home/data as XDG_DATA_HOME, so the database goes below it. Unlike in the
// load methods, an empty home is not replaced by the session's here.
bool ClientAuthSession::FillSoftokenDatabase(const std::string& home, std::string* pWhy) {
  const std::string db = "sql:" + home + "/data/pki/nssdb";
  std::error_code ec;
  fs::create_directories(home + "/data/pki/nssdb", ec);
  // The database must exist before anything is added to it. The "C" in the first trust field makes
  // the root count as an issuer of TLS server certificates.
  return RunProgram({"/usr/bin/certutil", "-N", "-d", db, "--empty-password"}, Dir("logs/certutil.log"), pWhy) &&
         RunProgram({"/usr/bin/certutil", "-A", "-d", db, "-n", kTestRootCn, "-t", "C,,", "-i", Pki("ca.pem")},
                    Dir("logs/certutil.log"), pWhy) &&
         RunProgram({"/usr/bin/pk12util", "-d", db, "-i", Pki("user.p12"), "-W", "", "-K", ""}, Dir("logs/pk12util.log"),
                    pWhy);
}

// Ends when the browser exits, the limit passes or giveUp returns true; ended is set only in the
// first case. giveUp is asked about every 10 milliseconds, so it should be quick. If the browser
// cannot start, the result is an untouched PageLoad.
PageLoad ClientAuthSession::Load(const std::vector<std::string>& argv, const std::string& home, const std::string& log,
                                 std::chrono::milliseconds limit, const std::function<bool()>& giveUp) {
  PageLoad load;
  Program browser;
  const auto start = Clock::now();
  if (!browser.Start(argv, Environment(home), log)) return load;
  for (auto deadline = start + limit;;) {
    // This wait is also the loop's only pause. It comes before the deadline check, so a browser
    // that ends just at the limit still counts as ended.
    if (browser.Wait(std::chrono::milliseconds(10), &load.exitCode)) {
      load.ended = true;
      break;
    }
    if (Clock::now() >= deadline || (giveUp && giveUp())) break;
  }
  // Taken before Stop, so the time spent ending the browser is not part of the load.
  load.elapsed = Clock::now() - start;
  // Its helpers go with it; the TLS server, also ours, stays.
  browser.Stop(std::chrono::milliseconds(500));
  // Read after Stop, so that it includes what the browser wrote while it was ending.
  load.output = ReadText(log);
  return load;
}

// With --dump-dom Chromium prints the loaded page and exits, so the output holds the page itself.
// Loads with the same home share one profile and what it remembers.
PageLoad ClientAuthSession::LoadInChromium(const std::string& url, std::chrono::milliseconds limit,
                                           const std::function<bool()>& giveUp, const std::string& home) {
  const std::string h = home.empty() ? Dir("home") : home;
  std::vector<std::string> argv = {paths_.chromium, "--user-data-dir=" + h + "/chromium", "--headless=new",
                                   "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--dump-dom"};
  // Chromium refuses to run as root with its sandbox.
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back(url);
  // The counter gives each load a log of its own.
  return Load(argv, h, Dir("logs/chromium-" + std::to_string(++runs_) + ".log"), limit, giveUp);
}

// The counter goes up once per load, at the screenshot's name, so picture and log share a number.
// Chromium's loads use it too: firefox-2 may follow chromium-1.
PageLoad ClientAuthSession::LoadInFirefox(const std::string& url, std::chrono::milliseconds limit,
                                          const std::function<bool()>& giveUp) {
  const std::string profile = Dir("firefox-profile");
  std::error_code ec;
  fs::create_directories(profile, ec);
  // Firefox exits once it has written the screenshot, that is once the page has loaded.
  const std::string shot = Dir("logs/firefox-" + std::to_string(++runs_) + ".png");
  return Load({paths_.firefox, "--headless", "-no-remote", "-profile", profile, "--screenshot", shot, url}, "",
              Dir("logs/firefox-" + std::to_string(runs_) + ".log"), limit, giveUp);
}

// Without a screenshot Firefox does not exit by itself, so settled or the limit ends the visit.
// The browser opens a local page first, which moves on to url after 1.5 seconds; limit and elapsed
// include that time. url is put into the script unescaped, so it must hold no double quotes.
PageLoad ClientAuthSession::VisitInFirefox(const std::string& url, std::chrono::milliseconds limit,
                                          const std::function<bool()>& settled) {
  TestServer start("<!DOCTYPE html><title>start</title><script>setTimeout(() => location.replace(\"" + url +
                   "\"), 1500);</script>\n");
  if (!start.Start()) return {};
  const std::string profile = Dir("firefox-profile");
  PageLoad load = Load({paths_.firefox, "--headless", "-no-remote", "-profile", profile, start.Url()}, "",
                       Dir("logs/firefox-" + std::to_string(++runs_) + ".log"), limit, settled);
  // The start page is served until Load is done, since the browser fetches it during the visit.
  start.Stop();
  return load;
}

}  // namespace browsers
