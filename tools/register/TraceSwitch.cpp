/*
 * Turns the host's tracing on or off in the machine's registry and shows the current state.
 * ParseTraceFlags turns text into the kind of mask that TraceRequest carries. Trace opens the
 * logger key and the provider key below it, lays the request over the values already stored,
 * writes them with Start last and prints the outcome. Showing takes a separate path that only
 * reads.
 */
#include "tools/register/TraceSwitch.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "core/CommandLine.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Translation.h"

namespace reg {
namespace {

constexpr char16_t kLoggerKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Wmi\\GlobalLogger";
constexpr char16_t kProviderKey[] = u"6f1c3a52-8d0e-4b7a-9c35-2e8b41d7a960";
// All four bits of kFlagNames together, 0x1 + 0x2 + 0x4 + 0x8 = 15, which is also the largest
// number ParseTraceFlags accepts.
constexpr plat::DWORD kEveryFlag = 0xF;

struct FlagName {
  std::u16string_view name;
  plat::DWORD bit;
};
// These bits must match the TRACE_FLAG_ constants in trace/Trace.h: errors is TRACE_FLAG_ERROR,
// results TRACE_FLAG_FAILED_RESULT, steps TRACE_FLAG_INFO and functions TRACE_FLAG_FUNCTION.
constexpr FlagName kFlagNames[] = {{u"errors", 0x1}, {u"results", 0x2}, {u"steps", 0x4}, {u"functions", 0x8}};

int SetDword(plat::HKEY key, const char16_t* name, plat::DWORD value) {
  return plat::RegSetValueExW(key, name, plat::REG_DWORD_, reinterpret_cast<const plat::BYTE*>(&value), sizeof value);
}

// FileName, "" when it is not set.
std::u16string ReadFileName(plat::HKEY logger) {
  char16_t path[1024] = {};
  plat::DWORD type = 0;
  // One unit is held back so the zeroed buffer stays terminated even if the stored text has no
  // terminator: 2048 - 2 = 2046 bytes. A longer value makes the query fail and reads as not set.
  plat::DWORD size = sizeof path - sizeof(char16_t);
  if (plat::RegQueryValueExW(logger, u"FileName", &type, reinterpret_cast<plat::BYTE*>(path), &size) != ERROR_SUCCESS ||
      type != plat::REG_SZ_) {
    return std::u16string();
  }
  return path;
}

std::u16string DefaultFile() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::u16string() : (temp / "varnel-trace.log").u16string();
}

void SayState(bool on, const std::u16string& file, plat::DWORD flags) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
  cli::Say((on ? plat::Tr("trace on") : plat::Tr("trace off")) + "\n" + plat::Tr("file: ") + plat::U16ToUtf8(file) +
           "\n" + plat::Tr("flags: ") + hex + "\n");
}

// Hands rc back so that a caller can report and return in one statement.
int Failed(const char* what, int rc) {
  cli::SayError("varnel-register: " + plat::Tr(what) + plat::Tr(" (error ") + std::to_string(rc) + ")\n");
  return rc;
}

}  // namespace

bool ParseTraceFlags(std::u16string_view text, plat::DWORD* pFlags) {
  std::string narrow = plat::U16ToUtf8(text);
  char* end = nullptr;
  // Base 0 takes the radix from the prefix: "0x9" and "9" give 9, "010" is octal and gives 8.
  unsigned long number = std::strtoul(narrow.c_str(), &end, 0);
  // The whole text must be a number from 1 to 15. "0" and "0x10" (16) fall through to the names
  // and are refused there.
  if (!narrow.empty() && *end == 0 && number != 0 && number <= kEveryFlag) {
    *pFlags = static_cast<plat::DWORD>(number);
    return true;
  }
  plat::DWORD flags = 0;
  // Takes one name per round: "errors,steps" gives 0x1, then 0x1 | 0x4 = 0x5.
  while (!text.empty()) {
    std::size_t comma = text.find(u',');
    std::u16string_view item = text.substr(0, comma);
    const FlagName* found = nullptr;
    for (const FlagName& f : kFlagNames) {
      if (f.name == item) found = &f;
    }
    // An empty item matches no name, so "errors,,steps" is refused; a trailing comma passes,
    // because the rest is then empty and the loop ends.
    if (found == nullptr) return false;
    flags |= found->bit;
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
  }
  *pFlags = flags;
  // Zero is left only for empty text, since each name sets a bit.
  return flags != 0;
}

int Trace(const TraceRequest& r) {
  plat::RegKey logger;
  plat::RegKey provider;
  // Opens the keys for reading and creates nothing; missing keys are shown as trace off, with no
  // file and no flags.
  if (r.action == TraceAction::Show) {
    plat::DWORD start = 0;
    plat::DWORD flags = 0;
    if (plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kLoggerKey, 0, plat::KEY_READ_, logger.put()) == ERROR_SUCCESS) {
      plat::RegReadDword(logger.get(), u"Start", &start);
      if (plat::RegOpenKeyExW(logger.get(), kProviderKey, 0, plat::KEY_READ_, provider.put()) == ERROR_SUCCESS) {
        plat::RegReadDword(provider.get(), u"Flags", &flags);
      }
    }
    SayState(start == 1, logger.get() != nullptr ? ReadFileName(logger.get()) : std::u16string(), flags);
    return 0;
  }
  if (int rc =
          plat::RegCreateKeyExW(plat::HKeyLocalMachine(), kLoggerKey, plat::KEY_ALL_ACCESS_, logger.put(), nullptr);
      rc != ERROR_SUCCESS) {
    return Failed("cannot write the machine's trace settings (administrator rights needed)", rc);
  }
  if (int rc = plat::RegCreateKeyExW(logger.get(), kProviderKey, plat::KEY_ALL_ACCESS_, provider.put(), nullptr);
      rc != ERROR_SUCCESS) {
    return Failed("cannot write the machine's trace settings (administrator rights needed)", rc);
  }
  // Read before anything is written: On falls back to these values, and Off prints them.
  std::u16string file = ReadFileName(logger.get());
  plat::DWORD flags = 0;
  plat::RegReadDword(provider.get(), u"Flags", &flags);
  if (r.action == TraceAction::On) {
    // The request wins, then the stored value, then the default. With stored flags 0x5, a request
    // of 0 keeps 0x5; with none stored it becomes 0xF.
    if (!r.file.empty()) file = r.file.u16string();
    if (file.empty()) file = DefaultFile();
    if (r.flags != 0) flags = r.flags;
    if (flags == 0) flags = kEveryFlag;
    int rc = plat::RegSetValueExW(logger.get(), u"FileName", plat::REG_SZ_,
                                  reinterpret_cast<const plat::BYTE*>(file.c_str()),
                                  static_cast<plat::DWORD>((file.size() + 1) * sizeof(char16_t)));
    if (rc == ERROR_SUCCESS) rc = SetDword(provider.get(), u"Flags", flags);
    if (rc != ERROR_SUCCESS) return Failed("cannot write the trace settings", rc);
  }
  // Written last, so Start becomes 1 only after the file and flags were stored. Off changes
  // nothing but Start, so a later On finds the earlier file and flags.
  if (int rc = SetDword(logger.get(), u"Start", r.action == TraceAction::On ? 1 : 0); rc != ERROR_SUCCESS) {
    return Failed("cannot write the trace settings", rc);
  }
  SayState(r.action == TraceAction::On, file, flags);
  return 0;
}

}  // namespace reg
