#pragma once
// Owners of the C allocations that cross function boundaries in the host:
// message texts (malloc'ed, also by cJSON's printer) and cJSON trees.
#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using CBuffer = std::unique_ptr<char, FreeDeleter>;

struct JsonDeleter {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;
