/*
 * Turns the command line into an Options value that the commands can use without further checks of
 * its form. ParseOptions reads the command first, because it decides which options are accepted,
 * then takes the options one by one and validates ids and names as they come. Rules that span
 * several options wait until all are read, so their order on the command line does not matter.
 * Paths are then made absolute, and ChooseBrowsers fills in or checks the browser list last. The
 * first problem is printed through Fail and ends parsing.
 */
#include "tools/register/Options.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <system_error>

#include "platform/Text.h"
#include "tools/register/Manifest.h"
#include "tools/register/Module.h"

namespace reg {
namespace {

// The result is false in every case, so that callers can print the reason and return in one
// statement.
bool Fail(std::u16string_view what, std::u16string_view value = {}) {
  std::cerr << "varnel-register: " << plat::U16ToUtf8(what);
  if (!value.empty()) std::cerr << ": " << plat::U16ToUtf8(value);
  std::cerr << "\n";
  return false;
}

bool AddBrowsers(std::u16string_view list, std::vector<Browser>* pBrowsers) {
  while (!list.empty()) {
    // For "chrome,edge" the comma is at 6, so the item is "chrome" and "edge" remains; the next
    // search finds none, the item is the whole rest and the loop ends. A trailing comma is
    // accepted, but an empty item before a comma is an unknown browser.
    std::size_t comma = list.find(u',');
    std::u16string_view item = list.substr(0, comma);
    Browser b{};
    if (!BrowserFromName(item, &b)) return Fail(u"unknown browser", item);
    // Repeated --browser options add to one list; a browser named twice is kept once, at its first
    // position.
    if (std::find(pBrowsers->begin(), pBrowsers->end(), b) == pBrowsers->end()) pBrowsers->push_back(b);
    list = comma == std::u16string_view::npos ? std::u16string_view() : list.substr(comma + 1);
  }
  return true;
}

bool HasIdsFor(const Options& o, Browser b) {
  return FamilyOf(b) == Family::Firefox ? !o.firefoxIds.empty() : !o.chromeOrigins.empty();
}

// Install writes only manifests that admit someone; the other commands, and
// the module, concern every browser.
bool ChooseBrowsers(Options* o) {
  // Recorded before the defaults are filled in below, after which a chosen list and a default one
  // look alike.
  o->browsersChosen = !o->browsers.empty();
  if (o->command == Command::Install && !o->host.empty()) {
    if (o->chromeOrigins.empty() && o->firefoxIds.empty()) {
      return Fail(u"install needs --chrome-extension or --firefox-extension");
    }
    for (Browser b : o->browsers) {
      // A browser named explicitly must have an id of its family: "--browser chrome,firefox" with
      // only a Chrome id fails here instead of leaving Firefox out silently.
      if (!HasIdsFor(*o, b)) return Fail(u"no extension id given for", BrowserName(b));
    }
    if (o->browsers.empty()) {
      // With only Chrome ids this picks Chrome, Chromium and Edge. At least one id list is filled
      // by now, so the result is not empty.
      for (Browser b : kAllBrowsers) {
        if (HasIdsFor(*o, b)) o->browsers.push_back(b);
      }
    }
  } else if (o->browsers.empty()) {
    o->browsers.assign(std::begin(kAllBrowsers), std::end(kAllBrowsers));
  }
  // One folder holds one NAME.json, so one family.
  if (!o->dir.empty() && o->command != Command::Uninstall) {
    // The list has at least one entry by now, which front() relies on. The default of all browsers
    // spans both families, so status with --dir needs --browser as well.
    for (Browser b : o->browsers) {
      if (FamilyOf(b) != FamilyOf(o->browsers.front())) {
        return Fail(u"--dir takes browsers of one family: Chrome, Chromium, Edge, or Firefox");
      }
    }
  }
  return true;
}

// Works on the text of the path alone: "." and ".." are folded without following links, and the
// file need not exist.
bool MakeAbsolute(std::filesystem::path* p) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(*p, ec);
  if (ec) return false;
  *p = full.lexically_normal();
  return true;
}

}  // namespace

void PrintUsage() {
  std::cerr << "usage: varnel-register install --host PATH [--chrome-extension ID]... [--firefox-extension ID]... "
               "[OPTION]...\n"
               "       varnel-register install --module PATH [OPTION]...\n"
               "       varnel-register uninstall [OPTION]...\n"
               "       varnel-register status [OPTION]...\n"
               "Registers varnel as the native-messaging host NAME for the given extensions, and the PKCS#11\n"
               "module through which the browsers use varnel's certificates and keys.\n"
               "  --host PATH               the varnel program the browsers start\n"
               "  --module PATH             the PKCS#11 module (Linux); with status: check that each browser loads "
               "it\n"
               "  --chrome-extension ID     a Chrome, Chromium or Edge extension id (or chrome-extension://ID/)\n"
               "  --firefox-extension ID    a Firefox add-on id\n"
               "  --browser LIST            chrome,chromium,edge,firefox (default: those with ids; all for "
               "status/uninstall)\n"
               "  --system                  for every user of the machine (default: the current user)\n"
               "  --name NAME               the host name the extension connects to (default com.zuvo.varnel)\n"
               "  --dir DIR                 keep the manifest in DIR as NAME.json (a browser profile folder, say)\n"
               "  --root DIR                write the files below DIR, as a staging folder for a package\n";
}

bool ParseOptions(int argc, char16_t* argv[], Options* o) {
  if (argc < 2) return Fail(u"no command");
  std::u16string_view command = argv[1];
  if (command == u"install") {
    o->command = Command::Install;
  } else if (command == u"uninstall") {
    o->command = Command::Uninstall;
  } else if (command == u"status") {
    o->command = Command::Status;
  } else {
    return Fail(u"unknown command", command);
  }
  for (int i = 2; i < argc; ++i) {
    std::u16string_view option = argv[i];
    // The one option without a value, so it must be handled before the next argument is taken as
    // one.
    if (option == u"--system") {
      o->scope = Scope::System;
      continue;
    }
    if (i + 1 >= argc) return Fail(u"missing value after", option);
    std::u16string_view value = argv[++i];
    // An option that does not fit the command fails its condition and falls through to "unknown
    // option" at the end of the chain.
    if (option == u"--host" && o->command == Command::Install) {
      o->host = std::u16string(value);
    } else if (option == u"--module" && o->command != Command::Uninstall) {
      if (!ModuleSupported()) return Fail(u"the PKCS#11 module is for Linux; Windows browsers read the certificate stores");
      o->module = std::u16string(value);
    } else if (option == u"--chrome-extension" && o->command == Command::Install) {
      std::u16string origin;
      if (!ChromeOrigin(value, &origin)) return Fail(u"not a Chrome extension id (32 letters a to p)", value);
      // Stored as the full origin, whichever form was typed, since that is what the manifest
      // lists.
      o->chromeOrigins.push_back(origin);
    } else if (option == u"--firefox-extension" && o->command == Command::Install) {
      if (!IsValidFirefoxId(value)) return Fail(u"not a Firefox add-on id (name@domain or {GUID})", value);
      o->firefoxIds.emplace_back(value);
    } else if (option == u"--browser") {
      if (!AddBrowsers(value, &o->browsers)) return false;
    } else if (option == u"--name") {
      if (!IsValidHostName(value)) return Fail(u"not a host name (a-z, 0-9, _ in dot-separated parts)", value);
      o->name = value;
    } else if (option == u"--dir") {
      o->dir = std::u16string(value);
    } else if (option == u"--root") {
      o->root = std::u16string(value);
    } else {
      return Fail(u"unknown option", option);
    }
  }
  // Install may go without --host only when it registers just the module: "--module PATH" alone
  // passes, but adding an extension id asks for a manifest, which needs a host to point to.
  if (o->command == Command::Install && o->host.empty() &&
      (o->module.empty() || !o->chromeOrigins.empty() || !o->firefoxIds.empty())) {
    return Fail(u"install needs --host");
  }
  if (!o->module.empty() && o->command == Command::Install && !o->dir.empty()) {
    return Fail(u"--dir names a manifest folder; register the module without it");
  }
  if (!o->module.empty() && !o->root.empty() && o->scope == Scope::User) {
    return Fail(u"--root stages the files of --system only");
  }
  // The host path is written into manifests that other processes read, where one relative to this
  // working directory would mean nothing. Unset paths are skipped, because an empty path means
  // "not given" to the code that follows.
  if ((!o->host.empty() && !MakeAbsolute(&o->host)) || (!o->module.empty() && !MakeAbsolute(&o->module)) ||
      (!o->dir.empty() && !MakeAbsolute(&o->dir)) || (!o->root.empty() && !MakeAbsolute(&o->root))) {
    return Fail(u"cannot make a path absolute");
  }
  return ChooseBrowsers(o);
}

}  // namespace reg
