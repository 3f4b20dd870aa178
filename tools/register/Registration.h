#pragma once
// Writes, removes and reports the manifests (and, where the browsers read
// them, the registry values) that let browsers start the host, and the
// registration of the PKCS#11 module (Module.h).
#include "platform/register/Layout.h"
#include "tools/register/Options.h"

namespace reg {

// Each returns 0 or a Win32 error number; what was done goes to stdout,
// what failed to stderr. Status returns ERROR_FILE_NOT_FOUND when a selected
// browser cannot find the host, or with o.module, does not load that module.
int Install(const Options& o);
int Uninstall(const Options& o);
int Status(const Options& o);

// Where browser b would find the manifest now: its registry value, else its
// folder (*pKeyFound: the registry value is there). 0 or a Win32 error number.
int CurrentManifest(const Options& o, Browser b, ManifestPlace* pPlace, bool* pKeyFound);

}  // namespace reg
