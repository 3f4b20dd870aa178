// Windows: our vendor providers' CSP DLLs in CryptoAPI's provider list.
#include "platform/register/Providers.h"

#include <iostream>
#include <system_error>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Translation.h"
#include "platform/register/Files.h"

namespace reg {
namespace fs = std::filesystem;
namespace {

struct ProviderDll {
  const char16_t* name;
  const char16_t* file;
  plat::DWORD type;
};
constexpr ProviderDll kProviders[] = {
    {VARNEL_SM2_PROV_W, u"varnelsm2.dll", PROV_RSA_FULL},
    {VARNEL_RSA_PROV_W, u"varnelrsa.dll", PROV_RSA_FULL},
};

constexpr char16_t kProviderKey[] = u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\";
constexpr char16_t kProviderList[] = u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider";

// The access flag that opens a key in view (KEY_WOW64_32KEY, KEY_WOW64_64KEY).
plat::DWORD ViewFlag(RegistryView view) {
  switch (view) {
    case RegistryView::Bits32:
      return 0x0200;
    case RegistryView::Bits64:
      return 0x0100;
    default:
      return 0;
  }
}

int SetValue(plat::HKEY key, const char16_t* name, plat::DWORD type, const void* data, std::size_t size) {
  return plat::RegSetValueExW(key, name, type, static_cast<const plat::BYTE*>(data), static_cast<plat::DWORD>(size));
}

int Register(const ProviderDll& p, const fs::path& dll, RegistryView view) {
  std::u16string keyName = std::u16string(kProviderKey) + p.name;
  plat::RegKey key;
  plat::LONG rc = plat::RegCreateKeyExW(plat::HKeyLocalMachine(), keyName.c_str(), plat::KEY_WRITE_ | ViewFlag(view),
                                        key.put(), nullptr);
  if (rc != 0) return Report(rc, "cannot create the registry key", keyName);
  std::u16string image = dll.u16string();
  const plat::DWORD noSignature = 0;
  if ((rc = SetValue(key.get(), u"Image Path", plat::REG_SZ_, image.c_str(), (image.size() + 1) * sizeof(char16_t))) !=
          0 ||
      (rc = SetValue(key.get(), u"Type", plat::REG_DWORD_, &p.type, sizeof p.type)) != 0 ||
      (rc = SetValue(key.get(), u"SigInFile", plat::REG_DWORD_, &noSignature, sizeof noSignature)) != 0) {
    return Report(rc, "cannot set the registry key", keyName);
  }
  std::cout << Utf8(p.name) << ": " << Utf8(image) << "\n";
  return 0;
}

}  // namespace

// The Image Path is the DLL's full path: a 32-bit process reads it as it
// stands (only system32 is redirected for it), so the DLLs of both widths
// stay in the folders they were installed in.
int InstallProviders(const fs::path& folder, RegistryView view) {
  for (const ProviderDll& p : kProviders) {
    fs::path dll = folder / p.file;
    std::error_code ec;
    if (!fs::is_regular_file(dll, ec)) return Report(static_cast<int>(ERROR_FILE_NOT_FOUND), "no provider at", dll.u16string());
  }
  for (const ProviderDll& p : kProviders) {
    if (int rc = Register(p, folder / p.file, view); rc != 0) return rc;
  }
  return 0;
}

int UninstallProviders(RegistryView view) {
  // The list opened in view: its subkeys are then that view's.
  plat::RegKey list;
  plat::LONG rc = plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kProviderList, 0, plat::KEY_ALL_ACCESS_ | ViewFlag(view),
                                      list.put());
  if (rc == static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND)) return 0;
  if (rc != 0) return Report(rc, "cannot open the registry key", kProviderList);
  for (const ProviderDll& p : kProviders) {
    rc = plat::RegDeleteKeyW(list.get(), p.name);
    if (rc == static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND)) continue;
    if (rc != 0) return Report(rc, "cannot remove the registry key", std::u16string(kProviderKey) + p.name);
    std::cout << plat::Tr("removed ") << Utf8(p.name) << "\n";
  }
  return 0;
}

}  // namespace reg
