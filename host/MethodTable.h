#pragma once
// Request names to agent operations.
#include <cjson/cJSON.h>

#include "core/Buffers.h"

// Calls the wrapper of the named method; its result (0), or -1 with no
// response object for a name the table does not know.
int Invoke(JsonPtr* ppResponseJSON, const char* pszUTF8FuncName, const cJSON* pParams);
