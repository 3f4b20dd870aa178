#pragma once
// The host manifest a browser reads to find and admit a native-messaging host.
#include <string>
#include <string_view>
#include <vector>

#include "platform/register/Browsers.h"

namespace reg {

// Lower-case letters, digits and '_' in dot-separated parts, as browsers require.
bool IsValidHostName(std::u16string_view name);
// The origin "chrome-extension://ID/" for an extension id (32 letters a-p) or
// for that origin itself; false for anything else.
bool ChromeOrigin(std::u16string_view idOrOrigin, std::u16string* pOrigin);
// A Firefox add-on id: "name@domain" or a braced GUID.
bool IsValidFirefoxId(std::u16string_view id);

struct ManifestFacts {
  std::u16string name;
  std::u16string path;
  std::vector<std::u16string> allowed;  // origins or extension ids, by family
};

// The project's test extension (tests/browsers/extension), whose key is
// public: a manifest that admits it admits anyone who loads it unpacked.
bool IsPublicTestExtension(std::u16string_view allowed);

// The manifest text (UTF-8 JSON) for the family's browsers. 0 or a Win32 error number.
int ComposeManifest(Family family, const ManifestFacts& facts, std::string* pText);
// Reads back what ComposeManifest wrote; ERROR_INVALID_DATA when text is no such manifest.
int ParseManifest(Family family, const std::string& text, ManifestFacts* pFacts);

}  // namespace reg
