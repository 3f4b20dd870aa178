// Linux: Chromium-family browsers read <config>/<browser>/NativeMessagingHosts
// (the config folder is $XDG_CONFIG_HOME, else ~/.config) and a folder under
// /etc; Firefox reads ~/.mozilla/native-messaging-hosts and
// /usr/lib/mozilla/native-messaging-hosts. No registry is involved.
#include "platform/register/Layout.h"

#include <string_view>

#include "platform/register/linux/UserFolders.h"

namespace reg {
namespace {

struct Folders {
  const char* userBase;  // "config" or "home"
  const char* user;
  const char* system;
};

Folders FoldersOf(Browser b) {
  switch (b) {
    case Browser::Chrome:
      return {"config", "google-chrome/NativeMessagingHosts", "/etc/opt/chrome/native-messaging-hosts"};
    case Browser::Chromium:
      return {"config", "chromium/NativeMessagingHosts", "/etc/chromium/native-messaging-hosts"};
    case Browser::Edge:
      return {"config", "microsoft-edge/NativeMessagingHosts", "/etc/opt/edge/native-messaging-hosts"};
    case Browser::Firefox:
      break;
  }
  return {"home", ".mozilla/native-messaging-hosts", "/usr/lib/mozilla/native-messaging-hosts"};
}

}  // namespace

int PlaceOf(Browser b, Scope scope, std::u16string_view name, const std::filesystem::path& chosenDir,
            const std::filesystem::path& /*hostDir*/, ManifestPlace* pPlace) {
  Folders folders = FoldersOf(b);
  std::filesystem::path dir;
  if (!chosenDir.empty()) {
    dir = chosenDir;
  } else if (scope == Scope::System) {
    dir = folders.system;
  } else {
    int rc = std::string_view(folders.userBase) == "config" ? ConfigFolder(&dir) : HomeFolder(&dir);
    if (rc != 0) return rc;
    dir /= folders.user;
  }
  pPlace->file = dir / (std::u16string(name) + u".json");
  pPlace->registryKey.clear();
  return 0;
}

}  // namespace reg
