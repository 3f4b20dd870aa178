// Binary resources of the image: the table the build generated from the
// program's resource files.
#include <cstdint>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/Text.h"

// An HRSRC points at its entry of the table.

namespace plat {

HRSRC FindResourceW(HMODULE hModule, const char16_t* pszName, const char16_t* pszType) {
  auto id = reinterpret_cast<std::uintptr_t>(pszName);
  // Only integer names exist in our images, and types are named by text.
  if (hModule == nullptr || pszType == nullptr || reinterpret_cast<std::uintptr_t>(pszType) <= 0xFFFF || id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  std::size_t count = 0;
  const ImageResource* table = ImageResourceTable(&count);
  bool typeFound = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (WcsICmp(table[i].pszType, pszType) != 0) continue;
    typeFound = true;
    if (table[i].uID == id) return reinterpret_cast<HRSRC>(const_cast<ImageResource*>(&table[i]));
  }
  SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (hModule == nullptr || hResInfo == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const ImageResource*>(hResInfo)->cbData;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (hModule == nullptr || hResInfo == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE*>(reinterpret_cast<const ImageResource*>(hResInfo)->pbData);
}

const void* LockResource(HGLOBAL hResData) { return hResData; }

}  // namespace plat
