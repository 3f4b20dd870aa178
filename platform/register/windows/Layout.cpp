// Windows: each browser reads the default value of its key under HKCU and
// HKLM, which names the manifest file. Chrome, Chromium, Edge share one
// manifest and Firefox has its own; both are kept beside the host program.
#include "platform/register/Layout.h"

namespace reg {
namespace {

std::u16string_view KeyOf(Browser b) {
  switch (b) {
    case Browser::Chrome:
      return u"Software\\Google\\Chrome\\NativeMessagingHosts\\";
    case Browser::Chromium:
      return u"Software\\Chromium\\NativeMessagingHosts\\";
    case Browser::Edge:
      return u"Software\\Microsoft\\Edge\\NativeMessagingHosts\\";
    case Browser::Firefox:
      break;
  }
  return u"Software\\Mozilla\\NativeMessagingHosts\\";
}

}  // namespace

int PlaceOf(Browser b, Scope /*scope*/, std::u16string_view name, const std::filesystem::path& chosenDir,
            const std::filesystem::path& hostDir, ManifestPlace* pPlace) {
  std::u16string file(name);
  if (!chosenDir.empty()) {
    pPlace->file = chosenDir / (file + u".json");
  } else {
    file += FamilyOf(b) == Family::Firefox ? u".firefox.json" : u".chromium.json";
    pPlace->file = hostDir / file;
  }
  pPlace->registryKey = std::u16string(KeyOf(b)) + std::u16string(name);
  return 0;
}

}  // namespace reg
