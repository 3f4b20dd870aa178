#pragma once
// Request parsing, response building and printing, and the two typed
// parameter accessors of the method wrappers.
#include <cjson/cJSON.h>

#include <cstdint>

#include "core/Buffers.h"

// Result type codes of ConstructResponseJSON besides cJSON's own type bits.
inline constexpr int kResultTypeInt32 = 7;

// Splits a request into its function name, a copy of its parameters and its
// identifier (absent when the request has none). 0, 87 or -1.
int ParseRequestMsgToJSON(const char* pszRequestMsg, CBuffer* ppszUTF8FuncName, JsonPtr* ppParamsArray,
                          CBuffer* ppszUTF8RandomId);

// Builds {"function","errorcode"[,"result"]}. nResultType: cJSON_False/True
// (pValue -> one byte), cJSON_Number (double), cJSON_String (UTF-8 text),
// kResultTypeInt32 (int32). 0, 87, ZUVO_E_JSON_CREATE or -1.
int ConstructResponseJSON(JsonPtr* ppResponseJSON, const char* pszFuncName, std::int32_t nErrorCode, int nResultType,
                          const void* pValue);

// Prints the response (adding "randomId"), or the fixed failure text when
// there is no response object. Always 0.
int ConvertJSONToResponseMsg(const char* pszFuncName, const char* pszRandomId, cJSON* pResponseJSON,
                             CBuffer* ppszResponseMsg);

// The text parameter at nIndex (bare or {"param": ...}), as a new copy.
int ConverJSONArrayItemtoNULLEndString(const cJSON* pJSONArray, int nIndex, CBuffer* ppszNULLEndString);
// The integer parameter at nIndex; *pnValue is left alone when it is 0.
int ConverJSONArrayItemtoint(const cJSON* pJSONArray, int nIndex, int* pnValue);
