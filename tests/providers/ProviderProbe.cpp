// provider_probe NAME: acquires a verify context of the provider NAME, as
// any program of this width would, and prints the full path of the DLL that
// CryptoAPI loaded for it. Exit 0; 1 with the error when the acquire fails.
#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <initializer_list>

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: provider_probe NAME\n");
    return 2;
  }
  HCRYPTPROV prov = 0;
  if (!::CryptAcquireContextW(&prov, nullptr, argv[1], PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    std::fwprintf(stderr, L"acquire failed: 0x%08lX\n", ::GetLastError());
    return 1;
  }
  // The provider's own DLL is the module its entry point lies in.
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = L"";
  FARPROC entry = nullptr;
  for (const wchar_t* dll : {L"varnelsm2.dll", L"varnelrsa.dll"}) {
    if ((module = ::GetModuleHandleW(dll)) != nullptr && (entry = ::GetProcAddress(module, "CPAcquireContext"))) break;
  }
  if (entry != nullptr) ::GetModuleFileNameW(module, path, MAX_PATH);
  ::CryptReleaseContext(prov, 0);
  std::wprintf(L"%ls\n", path);
  return 0;
}
