#include <cstddef>

#include "host/MethodTable.h"
#include "platform/Text.h"
#include "trace/Trace.h"

namespace {

using Wrapper = int (*)(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs);

struct MethodRow {
  const char* pszRequestName;
  Wrapper pfnWrapper;
};

// Rows are tested in order; the first name that matches without regard to
// ASCII case wins.
constexpr MethodRow kMethodTable[] = {
    {nullptr, nullptr},
};

}  // namespace

int Invoke(JsonPtr* ppResponseJSON, const char* pszUTF8FuncName, const cJSON* pParams) {
  TRACE_FUNCTION("Invoke");
  TraceValueA("pszUTF8FuncName", pszUTF8FuncName);
  for (const MethodRow& row : kMethodTable) {
    if (row.pszRequestName != nullptr && plat::StrICmp(pszUTF8FuncName, row.pszRequestName) == 0) {
      return row.pfnWrapper(ppResponseJSON, pParams);
    }
  }
  TraceErrorA("Unknown method", pszUTF8FuncName);
  return -1;
}
