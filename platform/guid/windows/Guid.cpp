#include "platform/Guid.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>

#include "platform/core/windows/WideCast.h"

namespace plat {

static_assert(sizeof(::GUID) == sizeof(Guid));

HRESULT CoCreateGuid(Guid* pGuid) {
  if (pGuid == nullptr) return E_INVALIDARG;
  ::GUID g;
  HRESULT hr = ::CoCreateGuid(&g);
  if (hr == S_OK) std::memcpy(pGuid, &g, sizeof(g));
  return hr;
}

int StringFromGUID2(const Guid& guid, char16_t* pszBuffer, int cchMax) {
  ::GUID g;
  std::memcpy(&g, &guid, sizeof(g));
  return ::StringFromGUID2(g, win::W(pszBuffer), cchMax);
}

}  // namespace plat
