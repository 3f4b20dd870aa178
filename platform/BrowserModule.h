#pragma once
// The customer has no moment of their own to make the browsers load our
// PKCS#11 module, so varnel does it when it first installs a certificate for
// the user. Linux: varnel-register (beside the running program) registers the
// installed module (<bindir>/../<libdir>/pkcs11/libvarnel-pkcs11.so) for the
// user, unless the setting RegisterBrowserModule (REG_DWORD 0 under
// HKEY_CURRENT_USER\Software\Varnel) turns this off or the value
// BrowserModuleRegistered there says it was done. The browsers take the module
// at their next start. Windows: the browsers read the certificate stores.
#include <cstdint>

namespace plat {

inline constexpr char16_t kBrowserModuleKey[] = u"Software\\Varnel";
inline constexpr char16_t kRegisterBrowserModuleValue[] = u"RegisterBrowserModule";
inline constexpr char16_t kBrowserModuleRegisteredValue[] = u"BrowserModuleRegistered";

// 0 when registered now, before, or not wanted; otherwise the failure
// (E_FAIL, or 0x8007xxxx). Nothing varnel-register prints reaches our output.
std::int32_t RegisterBrowserModuleOnce();

}  // namespace plat
