#pragma once
// Our vendor providers as CryptoAPI finds them on Windows: the CSP DLLs
// varnelsm2.dll and varnelrsa.dll, each registered under
// HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name> with its
// Image Path (the DLL by its full path), Type and SigInFile=0. On Linux the
// providers are part of varnel itself and nothing is registered.
#include "tools/register/Options.h"

namespace reg {

// Each returns 0 or a Win32 error number; what was done goes to stdout, what
// failed to stderr. install-providers registers the DLLs of o.providers.
int InstallProviders(const Options& o);
int UninstallProviders(const Options& o);

}  // namespace reg
