#pragma once
// Our vendor providers as CryptoAPI finds them on Windows: the CSP DLLs
// varnelsm2.dll and varnelrsa.dll, each registered under
// HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name> with its
// Image Path (the DLL by its full path), Type and SigInFile=0. On Linux the
// providers are part of varnel itself and nothing is registered.
#include <filesystem>

namespace reg {

// Each returns 0 or a Win32 error number; what was done goes to stdout, what
// failed to stderr. InstallProviders registers the DLLs in folder.
int InstallProviders(const std::filesystem::path& folder);
int UninstallProviders();

}  // namespace reg
