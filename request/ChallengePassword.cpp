#include "request/ChallengePassword.h"

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "request/SubjectName.h"
#include "trace/Trace.h"

namespace {
constexpr plat::DWORD kMaxChars = 255;  // upper bound of the attribute's value
}  // namespace

std::string ReadChallengePassword() {
  TRACE_FUNCTION("ReadChallengePassword");
  plat::RegKey key;
  if (plat::RegOpenKeyExW(plat::HKeyCurrentUser(), kSettingsKey, 0, plat::KEY_READ_, key.put()) != ERROR_SUCCESS) {
    WTRACE_OK("No settings key: default challenge password");
    return kDefaultChallengePassword;
  }
  char16_t szValue[kMaxChars + 1] = {};
  plat::DWORD dwType = 0;
  plat::DWORD cbValue = sizeof(szValue) - sizeof(char16_t);
  if (plat::RegQueryValueExW(key.get(), kChallengePasswordValue, &dwType, reinterpret_cast<plat::BYTE*>(szValue),
                             &cbValue) != ERROR_SUCCESS ||
      dwType != plat::REG_SZ_) {
    WTRACE_OK("No challenge password setting: default");
    return kDefaultChallengePassword;
  }
  std::string strPassword;
  for (plat::DWORD i = 0; i < cbValue / sizeof(char16_t) && szValue[i] != 0; ++i) {
    if (WTRACE_FAILS(!IsPrintableStringChar(szValue[i]), "Check challenge password", E_INVALIDARG,
                     "not a PrintableString: default used")) {
      return kDefaultChallengePassword;
    }
    strPassword.push_back(static_cast<char>(szValue[i]));
  }
  if (WTRACE_FAILS(strPassword.empty(), "Check challenge password", E_INVALIDARG, "empty: default used")) {
    return kDefaultChallengePassword;
  }
  return strPassword;
}
