#pragma once
// Our vendor providers as CryptoAPI finds them on Windows: the CSP DLLs
// varnelsm2.dll and varnelrsa.dll, each registered under
// HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name> with its
// Image Path (the DLL by its full path), Type and SigInFile=0. On Linux the
// providers are part of varnel itself and nothing is registered.
#include <filesystem>

namespace reg {

// A process finds only providers of its own width, in its own view of the
// registry: 64-bit programs read the 64-bit view, 32-bit ones the 32-bit
// view (Wow6432Node). Own is the view of this program's width.
enum class RegistryView { Own, Bits32, Bits64 };

// Each returns 0 or a Win32 error number; what was done goes to stdout, what
// failed to stderr. InstallProviders registers the DLLs in folder, in view.
int InstallProviders(const std::filesystem::path& folder, RegistryView view);
int UninstallProviders(RegistryView view);

}  // namespace reg
