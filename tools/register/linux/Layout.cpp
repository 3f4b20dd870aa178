// Linux: Chromium-family browsers read <config>/<browser>/NativeMessagingHosts
// (the config folder is $XDG_CONFIG_HOME, else ~/.config) and a folder under
// /etc; Firefox reads ~/.mozilla/native-messaging-hosts and
// /usr/lib/mozilla/native-messaging-hosts. No registry is involved.
#include "tools/register/Layout.h"

#include <cstdlib>
#include <iostream>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"

namespace reg {
namespace {

// user is relative to the folder userBase selects; system is a complete path.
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
      // Firefox shares the return below the switch, which also gives the function a result on
      // every path.
      break;
  }
  return {"home", ".mozilla/native-messaging-hosts", "/usr/lib/mozilla/native-messaging-hosts"};
}

// An absolute folder from the environment; false when unset or relative.
bool AbsoluteFromEnv(const char* pszName, std::filesystem::path* pPath) {
  const char* value = std::getenv(pszName);
  // A variable that is set but empty fails here too, as its first character is the terminator.
  if (value == nullptr || value[0] != '/') return false;
  *pPath = std::filesystem::path(plat::Utf8ToU16(value));
  return true;
}

int UserBase(const char* pszBase, std::filesystem::path* pBase) {
  // Only "config" looks at XDG_CONFIG_HOME. If that holds a relative path such as "conf", it is
  // ignored and HOME=/home/u gives /home/u/.config.
  if (std::string_view(pszBase) == "config" && AbsoluteFromEnv("XDG_CONFIG_HOME", pBase)) return 0;
  std::filesystem::path home;
  if (!AbsoluteFromEnv("HOME", &home)) {
    std::cerr << "varnel-register: HOME is not set to an absolute folder\n";
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
  *pBase = std::string_view(pszBase) == "config" ? home / ".config" : home;
  return 0;
}

}  // namespace

int PlaceOf(Browser b, Scope scope, std::u16string_view name, const std::filesystem::path& chosenDir,
            const std::filesystem::path& /*hostDir*/, ManifestPlace* pPlace) {
  Folders folders = FoldersOf(b);
  std::filesystem::path dir;
  // A chosen folder overrides the scope. The environment is read only for the user scope, so the
  // other two cases work without HOME.
  if (!chosenDir.empty()) {
    dir = chosenDir;
  } else if (scope == Scope::System) {
    dir = folders.system;
  } else {
    if (int rc = UserBase(folders.userBase, &dir); rc != 0) return rc;
    dir /= folders.user;
  }
  // The suffix is appended as text because names contain dots: replace_extension would turn
  // com.zuvo.varnel into com.zuvo.json.
  pPlace->file = dir / (std::u16string(name) + u".json");
  // An empty key tells callers that this browser reads a folder; clearing it also drops any key
  // left from an earlier use of *pPlace.
  pPlace->registryKey.clear();
  return 0;
}

}  // namespace reg
