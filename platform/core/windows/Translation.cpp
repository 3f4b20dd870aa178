// The image's string tables hold each message in English and in the
// catalogue's language; LoadStringW picks the table of the user's UI
// language, as for the result texts.
#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/Text.h"
#include "platform/Translation.h"
#include "platform/core/windows/MessageIds.h"

namespace plat {

std::string Tr(const char* msgid) {
  for (unsigned i = 0; i < win::kMessageIdCount; ++i) {
    if (std::strcmp(win::kMessageIds[i].msgid, msgid) != 0) continue;
    // A length of 0 asks for the resource's own read-only text.
    const wchar_t* text = nullptr;
    int n = ::LoadStringW(::GetModuleHandleW(nullptr), win::kMessageIds[i].id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || text == nullptr) break;
    return U16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(n)));
  }
  // Not in the tables, or an image without them: the English text.
  return msgid;
}

}  // namespace plat
