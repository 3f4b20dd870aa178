/*
 * Runs a series of checks on the registration, the host and the user's files, and prints the
 * outcome as ok or PROBLEM lines. Doctor makes one Findings and lends it to each check in turn;
 * the checks return nothing, so the problem count gathered there alone decides the exit status.
 * The browser check goes from the manifest's place to its text, to the ids it admits, to a trial
 * start of the host, and stops early where the next step would have nothing to work on.
 */
#include "tools/register/Doctor.h"

#include <string>
#include <system_error>

#include "core/CommandLine.h"
#include "platform/DistributionTrust.h"
#include "platform/ErrorCodes.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Translation.h"
#include "platform/register/DataFolder.h"
#include "platform/register/Dumps.h"
#include "platform/register/Files.h"
#include "platform/register/Module.h"
#include "tools/nmclient/FrameClient.h"
#include "tools/register/Manifest.h"
#include "tools/register/Registration.h"

namespace reg {
namespace fs = std::filesystem;
namespace {

// The same limit as in Clean.cpp, compared the same way: a file aged exactly 604800 seconds is not
// yet old. Change both together, or doctor would suggest clean for files that clean keeps.
constexpr std::int64_t kWeekSeconds = 7 * 24 * 60 * 60;
constexpr char kVersionRequest[] = R"({"function":"ZUVO_GetVersion","params":[]})";

std::string Utf8(std::u16string_view s) { return plat::U16ToUtf8(s); }
fs::path Utf8ToPath(const std::u16string& s) { return fs::path(s); }
// A path for the person, in UTF-8 whatever the target's narrow code page.
std::string Text(const fs::path& p) { return plat::U16ToUtf8(p.u16string()); }

// Prints each finding at once and keeps only the number of problems, so the lines appear in the
// order of the checks.
class Findings {
 public:
  void Ok(const std::string& what) { cli::Say(plat::Tr("ok       ") + what + "\n"); }
  void Problem(const std::string& what, const std::string& fix) {
    cli::Say(plat::Tr("PROBLEM  ") + what + "\n" + plat::Tr("         fix: ") + fix + "\n");
    ++problems_;
  }
  int problems() const { return problems_; }

 private:
  int problems_ = 0;
};

// The command is meant to be completed by the person: ID is left as a word to fill in, and so is
// PATH when host is empty.
std::string InstallCommand(Browser b, const fs::path& host) {
  std::string id = FamilyOf(b) == Family::Firefox ? "--firefox-extension ID" : "--chrome-extension ID";
  return "varnel-register install --host " + (host.empty() ? std::string("PATH") : Text(host)) + " --browser " +
         Utf8(BrowserName(b)) + " " + id;
}

// The host started as the browser starts it (Chrome's family: the caller's
// origin; Firefox: the manifest's path and the add-on id), one request.
bool HostAnswers(Browser b, const fs::path& manifest, const ManifestFacts& facts) {
  std::vector<std::string> args;
  // Only the first admitted entry plays the caller. With none, an empty string is still passed, so
  // the host gets its usual number of arguments.
  std::string caller = facts.allowed.empty() ? std::string() : Utf8(facts.allowed.front());
  if (FamilyOf(b) == Family::Firefox) args.push_back(Text(manifest));
  args.push_back(caller);
  plat::ChildProcess host;
  if (!host.Start(Utf8(facts.path), args) || !frame_client::SendFrame(host, kVersionRequest)) return false;
  host.CloseInput();
  std::string body;
  bool answered = frame_client::ReceiveFrame(host, &body);
  // Closing the output before Wait keeps a host that is still writing from blocking on a pipe
  // nobody reads any more, which would hold up Wait too.
  host.CloseOutput();
  host.Wait();
  // A complete frame is not enough. The body is searched as text, not parsed, so the host has to
  // write "errorcode":0 with no space after the colon to count as answering.
  return answered && body.find("\"errorcode\":0") != std::string::npos;
}

void CheckBrowser(const Options& o, Browser b, Findings* f) {
  const std::string name = Utf8(BrowserName(b));
  ManifestPlace place;
  bool keyFound = false;
  std::string text;
  ManifestFacts facts;
  if (CurrentManifest(o, b, &place, &keyFound) != 0) {
    f->Problem(name + plat::Tr(": cannot tell where it looks for the manifest (see above)"), "export HOME=/home/USER");
    return;
  }
  // keyFound matters only where the place names a registry key; elsewhere the manifest is found by
  // its file alone.
  if (!place.registryKey.empty() && !keyFound) {
    f->Problem(name + plat::Tr(": no registry key ") + Utf8(place.registryKey), InstallCommand(b, o.host));
    return;
  }
  if (ReadText(place.file, &text) != 0) {
    f->Problem(name + plat::Tr(": no manifest at ") + Text(place.file), InstallCommand(b, o.host));
    return;
  }
  // A manifest that parses but carries another name is treated like an unreadable one, since the
  // name is what the extension connects to.
  if (ParseManifest(FamilyOf(b), text, &facts) != 0 || facts.name != o.name) {
    f->Problem(name + plat::Tr(": unreadable manifest ") + Text(place.file), InstallCommand(b, o.host));
    return;
  }
  f->Ok(name + plat::Tr(": manifest ") + Text(place.file));
  // One list can give several problems. Each test extension is reported, and a list with no other
  // entry, an empty one included, adds another: the test origin alone gives two problems, the test
  // origin beside a customer's gives one.
  bool admitsCustomers = false;
  for (const std::u16string& a : facts.allowed) {
    if (IsPublicTestExtension(a)) {
      f->Problem(name + plat::Tr(": admits the test extension ") + Utf8(a) + plat::Tr(", whose key is public"),
                 InstallCommand(b, Utf8ToPath(facts.path)) + plat::Tr(" (the bank's ids only)"));
    } else {
      admitsCustomers = true;
    }
  }
  if (!admitsCustomers) {
    f->Problem(name + plat::Tr(": admits none of the bank's extensions"), InstallCommand(b, Utf8ToPath(facts.path)));
  }
  std::error_code ec;
  // With the error_code overload a path that cannot be examined does not throw; it counts as no
  // regular file.
  if (!fs::is_regular_file(Utf8ToPath(facts.path), ec)) {
    f->Problem(name + plat::Tr(": no host program at ") + Utf8(facts.path), InstallCommand(b, o.host));
  } else if (!HostAnswers(b, place.file, facts)) {
    f->Problem(name + plat::Tr(": the host ") + Utf8(facts.path) + plat::Tr(" does not answer as ") + name +
                   plat::Tr(" starts it"),
               plat::Tr("reinstall varnel, then: ") + InstallCommand(b, Utf8ToPath(facts.path)));
  } else {
    f->Ok(name + plat::Tr(": the host answers"));
  }
}

void CheckDataFolder(Findings* f) {
  std::string what;
  std::string fix;
  if (DataFolderPrivate(&what, &fix)) {
    // An empty what means there is nothing to tell, so neither kind of line is printed.
    if (!what.empty()) f->Ok(what);
  } else {
    f->Problem(what, fix);
  }
}

// Each browser and profile, as status shows them (their lines go out as they are read).
void CheckModule(const Options& o, Findings* f) {
  if (o.module.empty()) return;
  bool allLoad = true;
  // A failed status query is reported like a module that is not loaded, and allLoad is read only
  // after a result of 0.
  if (ModuleStatus(o, &allLoad) != 0 || !allLoad) {
    f->Problem(plat::Tr("not every browser and profile loads ") + Text(o.module),
               "varnel-register install --module " + Text(o.module));
  } else {
    f->Ok(plat::Tr("every browser and profile loads ") + Text(o.module));
  }
}

void CheckStaleModules(const Options& o, Findings* f) {
  std::vector<StaleModule> stale;
  if (StaleModules(o, &stale) != 0) return;
  for (const StaleModule& m : stale) {
    f->Problem(Text(m.db) + plat::Tr(": module entry ") + Utf8(kModuleName) + plat::Tr(" names a missing library ") +
                   Text(m.library),
               "modutil -dbdir sql:" + Text(m.db) + " -delete " + Utf8(kModuleName) + " -force");
  }
}

// Install mode's roots, as the machine's other programs (OpenSSL's) see them.
void CheckRootTrust(Findings* f) {
  std::vector<std::string> untrusted;
  if (plat::UntrustedMachineRoots(&untrusted) != 0) {
    f->Problem(plat::Tr("cannot read the machine's root store"), plat::Tr("varnel -i (as root)"));
    return;
  }
  for (const std::string& thumbprint : untrusted) {
    f->Problem(plat::Tr("the distribution does not trust the installed root ") + thumbprint,
               plat::Tr("varnel -i (as root)"));
  }
  if (untrusted.empty()) f->Ok(plat::Tr("the distribution trusts the installed roots"));
}

void CheckDumps(Findings* f) {
  fs::path folder;
  std::vector<Dump> dumps;
  if (ListDumps(&folder, &dumps) != 0) return;
  std::uintmax_t bytes = 0;
  std::size_t old = 0;
  for (const Dump& d : dumps) {
    bytes += d.bytes;
    if (d.ageSeconds > kWeekSeconds) ++old;
  }
  std::string count = std::to_string(dumps.size()) + plat::Tr(" .ZUVO files (") + std::to_string(bytes) +
                      plat::Tr(" bytes) in ") + Text(folder);
  if (old == 0) {
    f->Ok(count);
  } else {
    f->Problem(count + plat::Tr(", ") + std::to_string(old) + plat::Tr(" older than a week"), "varnel-register clean");
  }
}

}  // namespace

// Every check runs whatever the earlier ones found, so one run shows all the problems together.
int Doctor(const Options& o) {
  Findings f;
  // Before the host runs: it would tighten a loose folder of its own.
  CheckDataFolder(&f);
  for (Browser b : o.browsers) CheckBrowser(o, b, &f);
  CheckModule(o, &f);
  CheckStaleModules(o, &f);
  CheckRootTrust(&f);
  CheckDumps(&f);
  return f.problems() == 0 ? 0 : static_cast<int>(ERROR_INVALID_DATA);
}

}  // namespace reg
