#pragma once
// cJSON trees owned by a unique_ptr, for reading the steps' results.
#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "core/Buffers.h"

namespace browsers {

using Json = JsonPtr;

inline Json ParseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str())); }

inline std::string PrintJson(const cJSON* item) {
  if (item == nullptr) return "(none)";
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(item), &cJSON_free);
  return text ? text.get() : "(unprintable)";
}

inline const cJSON* Member(const cJSON* object, const char* key) {
  return cJSON_GetObjectItemCaseSensitive(object, key);
}

}  // namespace browsers
