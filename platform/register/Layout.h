#pragma once
// Where each browser looks for a host's manifest. Linux browsers read the
// manifest files from fixed folders; Windows browsers read a registry value
// that names the manifest file. Each target's table is in its own folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/register/Browsers.h"

namespace reg {

struct ManifestPlace {
  std::filesystem::path file;  // the manifest as the browser will find it
  std::u16string registryKey;  // under HKCU (user) or HKLM (system); its default value names file; empty: none
};

// Where browser b finds host `name`'s manifest: in chosenDir as NAME.json
// when one is given, else in the browser's standard place. hostDir is the
// folder of the host program (Windows keeps the manifests beside it).
// Returns 0 or a Win32 error number, with the reason written to stderr.
int PlaceOf(Browser b, Scope scope, std::u16string_view name, const std::filesystem::path& chosenDir,
            const std::filesystem::path& hostDir, ManifestPlace* pPlace);

}  // namespace reg
