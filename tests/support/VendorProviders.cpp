/*
 * Asks for the providers by rising index until the SM2 vendor's name turns up, or until the
 * enumeration fails, which means it is not installed.
 */
#include "tests/support/VendorProviders.h"

#include <string_view>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"

namespace testing_support {

bool VendorProvidersInstalled() {
  for (plat::DWORD i = 0;; ++i) {
    plat::DWORD type = 0;
    char16_t name[128];
    plat::DWORD size = sizeof name;
    if (!plat::CryptEnumProvidersW(i, nullptr, 0, &type, name, &size)) return false;
    if (std::u16string_view(name) == VARNEL_SM2_PROV_W) return true;
  }
}

}  // namespace testing_support
