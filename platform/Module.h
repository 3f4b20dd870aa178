#pragma once
// The program's own image and the resources compiled into it.
#include "platform/Types.h"

namespace plat {

// Like GetModuleHandleW: the named module, or the program's own image for
// a missing name; nullptr with the last error set on failure.
HMODULE GetModuleHandleW(const char16_t* pszModuleName);

// Like LoadStringW: copies string uID of the program's string table, in the
// language of the user interface, into the buffer (at most cchBufferMax-1
// characters, NUL-terminated). Returns the characters copied, 0 when there
// is no such string.
int LoadStringW(HMODULE hInstance, unsigned int uID, char16_t* pszBuffer, int cchBufferMax);

inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM_ = 0x00001000;

// Like FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM, no source and no
// inserts: the system's text for dwMessageId (ending in a line break), or 0.
DWORD FormatMessageW(DWORD dwFlags, DWORD dwMessageId, DWORD dwLanguageId, char16_t* pszBuffer, DWORD nSize);

using HRSRC = struct ResourceOpaque*;
using HGLOBAL = void*;

// An integer resource name or type, as MAKEINTRESOURCEW makes it.
inline const char16_t* MakeIntResourceW(WORD wId) {
  return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(wId));
}

// Like FindResourceW: the resource of the named type (text) and name (an
// integer resource) in the image, in the language of the user interface or
// any other it has; nullptr with ERROR_RESOURCE_NAME_NOT_FOUND (or
// ERROR_RESOURCE_TYPE_NOT_FOUND) when there is none.
HRSRC FindResourceW(HMODULE hModule, const char16_t* pszName, const char16_t* pszType);
// Its size in bytes; 0 with the last error set on failure.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Its bytes, valid for the life of the image; nullptr on failure.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
const void* LockResource(HGLOBAL hResData);

}  // namespace plat

namespace plat {

// The binary resources of the program's image. The Windows build compiles
// them as resources; elsewhere the build generates this table from the
// same files and links it into the images that load them.
struct ImageResource {
  const char16_t* pszType;
  WORD wLanguage;
  unsigned int uID;
  const BYTE* pbData;
  DWORD cbData;
};
const ImageResource* ImageResourceTable(std::size_t* pcEntries);

// The string table of the program's image. The Windows build compiles it as
// a resource; elsewhere the build generates this table from the same .rc
// file and links it into every image that loads strings.
struct StringResource {
  WORD wLanguage;  // 1033 English, 2052 Simplified Chinese
  unsigned int uID;
  const char16_t* pszText;
};
const StringResource* ImageStringTable(std::size_t* pcEntries);

}  // namespace plat
