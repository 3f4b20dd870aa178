#pragma once
// The browsers that can start varnel, and the two manifest families they read.
#include <string_view>

namespace reg {

enum class Browser { Chrome, Chromium, Edge, Firefox };
inline constexpr Browser kAllBrowsers[] = {Browser::Chrome, Browser::Chromium, Browser::Edge, Browser::Firefox};

// Chromium-family manifests list "allowed_origins", Firefox's "allowed_extensions".
enum class Family { Chromium, Firefox };

inline Family FamilyOf(Browser b) { return b == Browser::Firefox ? Family::Firefox : Family::Chromium; }

// The name used on the command line and in messages.
std::u16string_view BrowserName(Browser b);
// false when text names no browser.
bool BrowserFromName(std::u16string_view text, Browser* pBrowser);

enum class Scope { User, System };

}  // namespace reg
