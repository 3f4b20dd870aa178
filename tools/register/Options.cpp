/*
 * Turns the command line into an Options, or into an exit code for the caller. ParseOptions lets
 * the shared parser split the arguments by the specs in kOptions, settles the command from the
 * operands, then takes the options one by one if that command accepts them. Rules that tie several
 * options together are checked only after that, when all values are in. ChooseBrowsers comes last
 * because it needs the command, the ids and the folder. Errors found along the way go through
 * Fail, whose false result is passed straight up.
 */
#include "tools/register/Options.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/CommandLine.h"
#include "platform/Text.h"
#include "platform/Translation.h"
#include "platform/register/Module.h"
#include "tools/register/Manifest.h"

namespace reg {
namespace {

constexpr char kProgram[] = "varnel-register";

// A usage error, reported.
bool Fail(const char* what, std::u16string_view value = {}) {
  // The message is translated here, so callers pass the plain literal, and the constant false lets
  // them report and leave in one statement.
  cli::UsageError(kProgram, plat::Tr(what), plat::U16ToUtf8(value));
  return false;
}

bool AddBrowsers(std::u16string_view list, std::vector<Browser>* pBrowsers) {
  // Takes one name off the front in each round. In "chrome,edge,chrome" the second chrome is
  // dropped, and so is one repeated in a later --browser, since pBrowsers carries over. After
  // "chrome," the rest is empty and the loop ends.
  while (!list.empty()) {
    std::size_t comma = list.find(u',');
    std::u16string_view item = list.substr(0, comma);
    Browser b{};
    if (!BrowserFromName(item, &b)) return Fail("unknown browser", item);
    if (std::find(pBrowsers->begin(), pBrowsers->end(), b) == pBrowsers->end()) pBrowsers->push_back(b);
    list = comma == std::u16string_view::npos ? std::u16string_view() : list.substr(comma + 1);
  }
  return true;
}

// Ids belong to a family, not to a browser: one Chrome origin serves every browser outside the
// Firefox family.
bool HasIdsFor(const Options& o, Browser b) {
  return FamilyOf(b) == Family::Firefox ? !o.firefoxIds.empty() : !o.chromeOrigins.empty();
}

// Install writes only manifests that admit someone; the other commands, and
// the module, concern every browser.
bool ChooseBrowsers(Options* o) {
  // Recorded before the defaults are filled in; afterwards a list the person typed looks the same
  // as one made here.
  o->browsersChosen = !o->browsers.empty();
  if (o->command == Command::Install && !o->host.empty()) {
    if (o->chromeOrigins.empty() && o->firefoxIds.empty()) {
      return Fail("install needs --chrome-extension or --firefox-extension");
    }
    // A browser named without an id for its family is an error, while one left unnamed is just not
    // chosen. So --firefox-extension alone picks the Firefox family, but adding --browser chrome
    // to it is refused.
    for (Browser b : o->browsers) {
      if (!HasIdsFor(*o, b)) return Fail("no extension id given for", BrowserName(b));
    }
    if (o->browsers.empty()) {
      for (Browser b : kAllBrowsers) {
        if (HasIdsFor(*o, b)) o->browsers.push_back(b);
      }
    }
  } else if (o->browsers.empty()) {
    o->browsers.assign(std::begin(kAllBrowsers), std::end(kAllBrowsers));
  }
  // One folder holds one NAME.json, so one family.
  if (!o->dir.empty() && o->command != Command::Uninstall) {
    // This judges the final list, defaults included: install with ids of both families and --dir
    // is refused even when no --browser was given.
    for (Browser b : o->browsers) {
      if (FamilyOf(b) != FamilyOf(o->browsers.front())) {
        return Fail("--dir takes browsers of one family: Chrome, Chromium, Edge, or Firefox");
      }
    }
  }
  return true;
}

// The result is normalised by its text alone, so /a/../b becomes /b without a look at the disk:
// the file need not exist and symbolic links are not resolved. On failure *p keeps its old value.
bool MakeAbsolute(std::filesystem::path* p) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(*p, ec);
  if (ec) return false;
  *p = full.lexically_normal();
  return true;
}

// The commands, options and defaults are written out by hand here, so a change to kCommands or
// kOptions needs one in this text too.
constexpr const char* kUsage = plat::TrLater(
    "usage: varnel-register install --host PATH [--chrome-extension ID]... [--firefox-extension ID]... "
    "[OPTION]...\n"
    "       varnel-register install --module PATH [OPTION]...\n"
    "       varnel-register uninstall [OPTION]...\n"
    "       varnel-register status [OPTION]...\n"
    "       varnel-register doctor [OPTION]...\n"
    "       varnel-register clean\n"
    "       varnel-register trace on [--file FILE] [--flags FLAGS] | off | show\n"
    "       varnel-register install-providers --providers DIR [--view 32|64] | uninstall-providers [--view 32|64]\n"
    "Registers varnel as the native-messaging host NAME for the given extensions, and the PKCS#11\n"
    "module through which the browsers use varnel's certificates and keys. clean removes the\n"
    ".ZUVO files of certificate installations older than a week from the temporary folder;\n"
    "trace turns the host's trace on or off (for every user of the machine). doctor checks the\n"
    "manifests, the host as each browser starts it, the data folder and the .ZUVO files, with\n"
    "the command that mends each finding. install-providers registers varnel's SM2 and RSA providers\n"
    "(Windows) with CryptoAPI for every user of the machine.\n"
    "  --host PATH               the varnel program the browsers start\n"
    "  --module PATH             the PKCS#11 module (Linux); with status and doctor: check that each browser\n"
    "                            and profile loads it\n"
    "  --chrome-extension ID     a Chrome, Chromium or Edge extension id (or chrome-extension://ID/)\n"
    "  --firefox-extension ID    a Firefox add-on id\n"
    "  --browser LIST            chrome,chromium,edge,firefox (default: those with ids; all for "
    "status/uninstall)\n"
    "  --system                  for every user of the machine (default: the current user)\n"
    "  --name NAME               the host name the extension connects to (default com.zuvo.varnel)\n"
    "  --dir DIR                 keep the manifest in DIR as NAME.json (a browser profile folder, say)\n"
    "  --root DIR                write the files below DIR, as a staging folder for a package\n"
    "  --file FILE               trace on: the trace file (default: the temporary folder's varnel-trace.log)\n"
    "  --flags FLAGS             trace on: a number, or errors,results,steps,functions (default: all)\n"
    "  --providers DIR           install-providers: the folder holding varnelsm2.dll and varnelrsa.dll\n"
    "  --view 32|64              install-providers, uninstall-providers: the registry view of the programs\n"
    "                            of that width, for DLLs of that width (default: this program's)\n"
    "  -h, --help                this text\n"
    "      --version             the version\n"
    "Exit status: 0 done (status: every browser finds the host; doctor: all is well), 1 failed,\n"
    "2 a usage error.\n");

struct CommandName {
  std::string_view name;
  Command command;
};
// Words are matched exactly against this table: case counts, and a shortened command is unknown.
constexpr CommandName kCommands[] = {
    {"install", Command::Install}, {"uninstall", Command::Uninstall}, {"status", Command::Status},
    {"trace", Command::Trace}, {"clean", Command::Clean},
    {"doctor", Command::Doctor}, {"install-providers", Command::InstallProviders},
    {"uninstall-providers", Command::UninstallProviders}};

struct TraceActionName {
  std::string_view name;
  TraceAction action;
};
constexpr TraceActionName kTraceActions[] = {
    {"on", TraceAction::On}, {"off", TraceAction::Off}, {"show", TraceAction::Show}};

// Gives each command a bit of its own, so a set of commands fits in one unsigned and membership is
// a single AND. This holds while Command's values stay below the number of bits in unsigned.
constexpr unsigned Bit(Command c) { return 1u << static_cast<unsigned>(c); }
constexpr unsigned kEvery =
    Bit(Command::Install) | Bit(Command::Uninstall) | Bit(Command::Status) | Bit(Command::Doctor);

// Counting up from 0x101 keeps the ids clear of single-byte characters such as 'a'. Each id needs
// a row in kOptions and a case in TakeOption; without the case, the option would be accepted and
// its value dropped.
enum OptionId : int {
  kHost = 0x101, kModule, kChromeExtension, kFirefoxExtension, kBrowser, kSystem, kName, kDir, kRoot, kFile, kFlags, kProviders, kView
};

// Each option and the commands it belongs to.
struct RegisterOption {
  cli::OptionSpec spec;
  // Bits of the commands that accept the option; ParseOptions refuses it for others before looking
  // at its value.
  unsigned commands;
};
constexpr RegisterOption kOptions[] = {
    {{"host", 0, true, kHost}, Bit(Command::Install)},
    {{"module", 0, true, kModule}, Bit(Command::Install) | Bit(Command::Status) | Bit(Command::Doctor)},
    {{"chrome-extension", 0, true, kChromeExtension}, Bit(Command::Install)},
    {{"firefox-extension", 0, true, kFirefoxExtension}, Bit(Command::Install)},
    {{"browser", 0, true, kBrowser}, kEvery},
    {{"system", 0, false, kSystem}, kEvery},
    {{"name", 0, true, kName}, kEvery},
    {{"dir", 0, true, kDir}, kEvery},
    {{"root", 0, true, kRoot}, kEvery},
    {{"file", 0, true, kFile}, Bit(Command::Trace)},
    {{"flags", 0, true, kFlags}, Bit(Command::Trace)},
    {{"providers", 0, true, kProviders}, Bit(Command::InstallProviders)},
    {{"view", 0, true, kView}, Bit(Command::InstallProviders) | Bit(Command::UninstallProviders)},
};

// The parser hands back only ids of the table.
const RegisterOption& FindOption(int id) {
  // The search result is dereferenced without a test for the end, which holds because ParseOptions
  // builds the parser's specs from this same table.
  return *std::find_if(std::begin(kOptions), std::end(kOptions), [&](const RegisterOption& r) { return r.spec.id == id; });
}

// trace's own operand: on, off or show.
bool ChooseTraceAction(const std::vector<std::string>& operands, TraceAction* pAction) {
  // operands[0] is the word trace itself, so the action is operands[1] and a third operand is one
  // too many: "trace on now" fails at now.
  if (operands.size() < 2) return Fail("trace needs on, off or show");
  const TraceActionName* found = std::find_if(std::begin(kTraceActions), std::end(kTraceActions),
                                              [&](const TraceActionName& a) { return operands[1] == a.name; });
  if (found == std::end(kTraceActions)) return Fail("trace needs on, off or show", plat::Utf8ToU16(operands[1]));
  *pAction = found->action;
  if (operands.size() > 2) return Fail("unexpected argument", plat::Utf8ToU16(operands[2]));
  return true;
}

bool ChooseCommand(const std::vector<std::string>& operands, Command* pCommand, TraceAction* pTraceAction) {
  if (operands.empty()) return Fail("no command");
  const CommandName* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                          [&](const CommandName& c) { return operands.front() == c.name; });
  if (found == std::end(kCommands)) return Fail("unknown command", plat::Utf8ToU16(operands.front()));
  *pCommand = found->command;
  // Only trace has an operand of its own, so it branches off before the test that refuses a second
  // one.
  if (found->command == Command::Trace) return ChooseTraceAction(operands, pTraceAction);
  if (operands.size() > 1) return Fail("unexpected argument", plat::Utf8ToU16(operands[1]));
  return true;
}

// Checks and stores one option on its own; it cannot judge combinations, because the others may
// not have been taken yet. A repeated option replaces the earlier value, except that extension ids
// and browsers add up.
bool TakeOption(int id, std::u16string_view value, Options* o) {
  switch (id) {
    case kSystem:
      o->scope = Scope::System;
      break;
    case kHost:
      o->host = std::u16string(value);
      break;
    case kModule:
      if (!ModuleSupported())
        return Fail("the PKCS#11 module is for Linux; Windows browsers read the certificate stores");
      o->module = std::u16string(value);
      break;
    case kChromeExtension: {
      std::u16string origin;
      // What is kept is the origin, not the text as typed, so a bare id and its full origin lead
      // to the same manifest entry.
      if (!ChromeOrigin(value, &origin)) return Fail("not a Chrome extension id (32 letters a to p)", value);
      o->chromeOrigins.push_back(origin);
      break;
    }
    case kFirefoxExtension:
      if (!IsValidFirefoxId(value)) return Fail("not a Firefox add-on id (name@domain or {GUID})", value);
      o->firefoxIds.emplace_back(value);
      break;
    case kBrowser:
      return AddBrowsers(value, &o->browsers);
    case kName:
      if (!IsValidHostName(value)) return Fail("not a host name (a-z, 0-9, _ in dot-separated parts)", value);
      o->name = value;
      break;
    case kDir:
      o->dir = std::u16string(value);
      break;
    case kRoot:
      o->root = std::u16string(value);
      break;
    case kFile:
      o->trace.file = std::u16string(value);
      break;
    case kProviders:
      o->providers = std::u16string(value);
      break;
    case kView:
      if (value != u"32" && value != u"64") return Fail("not a registry view (32 or 64)", value);
      // Only "32" and "64" get past the test above, so whatever is not 32 here is 64.
      o->view = value == u"32" ? RegistryView::Bits32 : RegistryView::Bits64;
      break;
    case kFlags:
      if (!ParseTraceFlags(value, &o->trace.flags)) {
        return Fail("not trace flags (1 to 0xF, or errors,results,steps,functions)", value);
      }
      break;
  }
  return true;
}

}  // namespace

// True means the command can run with *o. False means the caller should stop with *pExitCode: 0
// after help or version, 2 after a usage error, which is why 2 is set before anything can fail. In
// that case *o may be partly filled.
bool ParseOptions(int argc, char16_t* argv[], Options* o, int* pExitCode) {
  *pExitCode = 2;
  std::vector<cli::OptionSpec> specs;
  for (const RegisterOption& r : kOptions) specs.push_back(r.spec);
  cli::ParsedLine line;
  if (!cli::ParseCommandLine(kProgram, cli::Utf8Arguments(argc, argv), specs, cli::Operands::Mixed, &line)) {
    return false;
  }
  // Help and version are answered before the command is looked for, so they work without one.
  if (line.request != cli::Request::Run) {
    line.request == cli::Request::Help ? cli::Say(plat::Tr(kUsage)) : cli::SayVersion(kProgram);
    *pExitCode = 0;
    return false;
  }
  // The command must be known before the loop below, which tests every option against it.
  if (!ChooseCommand(line.operands, &o->command, &o->trace.action)) return false;
  for (const auto& [id, value] : line.options) {
    const RegisterOption& option = FindOption(id);
    // For trace with --host, the mask holds only Install's bit, the AND with Trace's bit gives 0,
    // and the option is refused.
    if ((option.commands & Bit(o->command)) == 0) {
      return Fail("not an option of this command", u"--" + plat::Utf8ToU16(option.spec.name));
    }
    if (!TakeOption(id, plat::Utf8ToU16(value), o)) return false;
  }
  // install can do without --host only when it registers a module and nothing else. --module M
  // passes; --module M with an extension id does not, because ids go into a manifest and a
  // manifest needs a host to name.
  if (o->command == Command::Install && o->host.empty() &&
      (o->module.empty() || !o->chromeOrigins.empty() || !o->firefoxIds.empty())) {
    return Fail("install needs --host");
  }
  if (!o->module.empty() && o->command == Command::Install && !o->dir.empty()) {
    return Fail("--dir names a manifest folder; register the module without it");
  }
  if (!o->module.empty() && !o->root.empty() && o->scope == Scope::User) {
    return Fail("--root stages the files of --system only");
  }
  // An empty path means the option was not given and must stay empty, since ChooseBrowsers tests
  // host and dir that way. The others are resolved against the present working directory, because
  // a manifest or a module entry is read later by programs started elsewhere.
  if ((!o->host.empty() && !MakeAbsolute(&o->host)) || (!o->module.empty() && !MakeAbsolute(&o->module)) ||
      (!o->dir.empty() && !MakeAbsolute(&o->dir)) || (!o->root.empty() && !MakeAbsolute(&o->root)) ||
      (!o->trace.file.empty() && !MakeAbsolute(&o->trace.file)) ||
      (!o->providers.empty() && !MakeAbsolute(&o->providers))) {
    return Fail("cannot make a path absolute");
  }
  if (o->command == Command::InstallProviders && o->providers.empty()) return Fail("install-providers needs --providers");
  // flags of 0 counts as not given, so off and show pass only when neither trace option has set
  // anything.
  if (o->command == Command::Trace && o->trace.action != TraceAction::On &&
      (!o->trace.file.empty() || o->trace.flags != 0)) {
    return Fail("--file and --flags belong to trace on");
  }
  return ChooseBrowsers(o);
}

}  // namespace reg
