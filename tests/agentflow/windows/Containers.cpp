// Wine keeps the key containers of its RSA providers in the user's registry,
// one subkey per container.
#include <windows.h>

#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {

std::size_t CountKeyContainers() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Crypto\\RSA", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD subkeys = 0;
  LONG rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS ? subkeys : 0;
}

}  // namespace agentflow
