/*
 * Writes and reads the host manifest as JSON, and checks the names and ids that go into it. The
 * name and id checks share IsAsciiMatch, which narrows the text before matching the whole of it.
 * ComposeManifest and ParseManifest are each other's inverse for the fields of ManifestFacts, and
 * both take the admission list's key from AllowedKey.
 */
#include "tools/register/Manifest.h"

#include <cjson/cJSON.h>

#include <memory>
#include <regex>

#include "core/Buffers.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"

namespace reg {
namespace {

// cJSON_Print allocates through cJSON's own hooks, so its text must go back through cJSON_free,
// not delete.
struct TextDeleter {
  void operator()(char* p) const { cJSON_free(p); }
};

constexpr std::u16string_view kOriginPrefix = u"chrome-extension://";

const char* AllowedKey(Family family) { return family == Family::Firefox ? "allowed_extensions" : "allowed_origins"; }

// Anything above 0x7F is refused before the cast, which would otherwise drop the high byte: U+0161
// would become 0x61, an 'a'.
bool IsAsciiMatch(std::u16string_view text, const std::regex& pattern) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  return std::regex_match(narrow, pattern);
}

bool AddString(cJSON* object, const char* key, std::u16string_view value) {
  return cJSON_AddStringToObject(object, key, plat::U16ToUtf8(value).c_str()) != nullptr;
}

}  // namespace

bool IsValidHostName(std::u16string_view name) {
  static const std::regex pattern("[a-z0-9_]+(\\.[a-z0-9_]+)*");
  return IsAsciiMatch(name, pattern);
}

bool ChromeOrigin(std::u16string_view idOrOrigin, std::u16string* pOrigin) {
  std::u16string_view id = idOrOrigin;
  // The prefix has 19 characters, so a full origin of 52 leaves 52 - 19 - 1 = 32 for the id. The
  // size test is needed because the bare prefix also ends in '/', and 19 - 19 - 1 would wrap
  // round.
  if (id.substr(0, kOriginPrefix.size()) == kOriginPrefix && id.size() > kOriginPrefix.size() && id.back() == u'/') {
    id = id.substr(kOriginPrefix.size(), id.size() - kOriginPrefix.size() - 1);
  }
  static const std::regex pattern("[a-p]{32}");
  if (!IsAsciiMatch(id, pattern)) return false;
  *pOrigin = std::u16string(kOriginPrefix) + std::u16string(id) + u"/";
  return true;
}

bool IsValidFirefoxId(std::u16string_view id) {
  static const std::regex pattern(
      "[A-Za-z0-9._-]*@[A-Za-z0-9._-]+|\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"
      "\\}");
  return IsAsciiMatch(id, pattern);
}

int ComposeManifest(Family family, const ManifestFacts& facts, std::string* pText) {
  JsonPtr root(cJSON_CreateObject());
  if (!root || !AddString(root.get(), "name", facts.name) ||
      !AddString(root.get(), "description", u"varnel certificate enrolment for the online-banking page") ||
      !AddString(root.get(), "path", facts.path) || !AddString(root.get(), "type", u"stdio")) {
    return static_cast<int>(ERROR_OUTOFMEMORY);
  }
  cJSON* allowed = cJSON_AddArrayToObject(root.get(), AllowedKey(family));
  if (allowed == nullptr) return static_cast<int>(ERROR_OUTOFMEMORY);
  for (const auto& a : facts.allowed) {
    cJSON* item = cJSON_CreateString(plat::U16ToUtf8(a).c_str());
    if (item == nullptr) return static_cast<int>(ERROR_OUTOFMEMORY);
    cJSON_AddItemToArray(allowed, item);
  }
  // *pText is assigned only after printing has succeeded, so an error leaves it as it was.
  std::unique_ptr<char, TextDeleter> printed(cJSON_Print(root.get()));
  if (!printed) return static_cast<int>(ERROR_OUTOFMEMORY);
  *pText = printed.get();
  pText->push_back('\n');
  return 0;
}

int ParseManifest(Family family, const std::string& text, ManifestFacts* pFacts) {
  // Malformed text gives a null root. cJSON's lookups and type tests accept null, so it ends in
  // the same error as a missing field, with *pFacts untouched.
  JsonPtr root(cJSON_Parse(text.c_str()));
  const cJSON* name = cJSON_GetObjectItemCaseSensitive(root.get(), "name");
  const cJSON* path = cJSON_GetObjectItemCaseSensitive(root.get(), "path");
  const cJSON* allowed = cJSON_GetObjectItemCaseSensitive(root.get(), AllowedKey(family));
  if (!cJSON_IsString(name) || !cJSON_IsString(path) || !cJSON_IsArray(allowed)) {
    return static_cast<int>(ERROR_INVALID_DATA);
  }
  pFacts->name = plat::Utf8ToU16(name->valuestring);
  pFacts->path = plat::Utf8ToU16(path->valuestring);
  pFacts->allowed.clear();
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, allowed) {
    if (cJSON_IsString(item)) pFacts->allowed.push_back(plat::Utf8ToU16(item->valuestring));
  }
  return 0;
}

// The comparison is exact, so a Chrome entry must be the full origin with its closing slash, as
// ChromeOrigin builds it.
bool IsPublicTestExtension(std::u16string_view allowed) {
  return allowed == u"chrome-extension://hchcnhnckelhobhhggicilackdegocjn/" || allowed == u"varnel-test@extensions.invalid";
}

}  // namespace reg
