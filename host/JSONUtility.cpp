/*
 * Turns request text into a function name, parameters and an identifier, and turns a method's
 * result back into response text. ParseAndRespondRequest splits the request first, lets the named
 * method work on the detached parameters, and prints last, which is when the identifier joins the
 * response. If no response object was made, printing falls back to a fixed failure text. Copies
 * and trees handed out belong to the caller, while items looked up inside a tree are only borrowed
 * from it.
 */
#include "host/JSONUtility.h"

#include <cstring>
#include <string>

#include "core/ResultCodes.h"
#include "platform/Text.h"
#include "trace/Trace.h"

namespace {

// The errorcode in the fixed failure text, and also the result when cJSON finds no item at an
// index that passed the range check.
constexpr std::int32_t kFixedFailureCode = NTE_INTERNAL_ERROR;

// psz must not be null. The extra zeroed byte terminates the copy; a null result means that memory
// ran out, so callers test it.
CBuffer CopyText(const char* psz) {
  std::size_t n = std::strlen(psz);
  CBuffer copy(static_cast<char*>(std::calloc(n + 1, 1)));
  if (copy) std::memcpy(copy.get(), psz, n);
  return copy;
}

// The text made well-formed UTF-8: every ill-formed sequence becomes U+FFFD,
// so an echoed name or identifier cannot make the response invalid.
std::string ValidUtf8(const char* psz) { return plat::U16ToUtf8(plat::Utf8ToU16(psz)); }

// The text, made well-formed, as it stands between the quotes of a JSON string.
std::string JsonEscaped(const char* psz) {
  // cJSON does the escaping: a lone string item prints as its text in quotes, and the quotes are
  // then cut off. The three characters a"b print as "a\"b", six characters, of which the middle
  // four are returned. A failed allocation in cJSON gives an empty string.
  JsonPtr item(cJSON_CreateString(ValidUtf8(psz).c_str()));
  if (!item) return std::string();
  CBuffer printed(cJSON_PrintUnformatted(item.get()));
  if (!printed) return std::string();
  std::string s(printed.get());
  return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
}

// The checks both accessors share; logs under the caller's scope.
int GetArrayItem(const TraceHelper& traceScope_, const cJSON* pJSONArray, int nIndex, const cJSON** ppJSONItem) {
  if (TRACE_FAILS(nullptr == pJSONArray || nIndex < 0, "Check Parameters(pJSONArray)", ERROR_INVALID_PARAMETER,
                  "(NULL == pJSONArray || nIndex < 0)")) {
    return ERROR_INVALID_PARAMETER;
  }
  // With two items, index 1 is the last one accepted. A number or a string has no children, so it
  // counts as 0 and is refused.
  int nCount = cJSON_GetArraySize(pJSONArray);
  if (TRACE_FAILS(0 == nCount || nCount <= nIndex, "Check Parameters(JSONArray nIndex)", ERROR_INVALID_PARAMETER,
                  "(0 == nCount || nCount <= nIndex)")) {
    return ERROR_INVALID_PARAMETER;
  }
  TRACE_OK("Check Parameters");
  const cJSON* pJSONItem = cJSON_GetArrayItem(pJSONArray, nIndex);
  if (TRACE_STEP(nullptr == pJSONItem, "cJSON_GetArrayItem", kFixedFailureCode, "NULL == pJSONItem")) {
    return kFixedFailureCode;
  }
  *ppJSONItem = pJSONItem;
  // The item still belongs to the array and must not be freed or used after it.
  return 0;
}

}  // namespace

// A request that lacks "function" or "params" fails before anything is handed out, so its failure
// text carries an empty name and no identifier.
int ParseRequestMsgToJSON(const char* pszRequestMsg, CBuffer* ppszUTF8FuncName, JsonPtr* ppParamsArray,
                          CBuffer* ppszUTF8RandomId) {
  TRACE_FUNCTION("ParseRequestMsgToJSON");
  if (TRACE_STEP(nullptr == pszRequestMsg || 0 == std::strlen(pszRequestMsg), "Check Parameters(pszRequestMsg)",
                 ERROR_INVALID_PARAMETER, "(NULL == pszRequestMsg || 0 == strlen(pszRequestMsg))")) {
    return ERROR_INVALID_PARAMETER;
  }

  // Owns the whole tree until this function returns; the name and identifier found in it are
  // therefore copied.
  JsonPtr pJsonRoot(cJSON_Parse(pszRequestMsg));
  if (TRACE_STEP(nullptr == pJsonRoot, "cJSON_Parse(pszRequestMsg)", -1, "NULL == pJsonRoot")) return -1;

  // This lookup ignores case, so "Function" is found too, and the first of several matches wins.
  const cJSON* pFunction = cJSON_GetObjectItem(pJsonRoot.get(), "function");
  if (TRACE_FAILS(nullptr == pFunction, "cJSON_GetObjectItem(function)", -1, "NULL == pFunction")) return -1;
  // Null for a number, an object or any other parsed value that is not a string, so the next test
  // also checks the type.
  const char* pszUTF8FuncName = pFunction->valuestring;
  if (TRACE_FAILS(nullptr == pszUTF8FuncName, "cJSON_GetObjectItem(pszUTF8FuncName)", -1, "NULL == pszUTF8FuncName")) {
    return -1;
  }
  TRACE_OK("cJSON_GetObjectItem(function)");

  // Only presence is checked: even a JSON null passes here, and the accessors refuse it later.
  cJSON* pParamsArray = cJSON_GetObjectItem(pJsonRoot.get(), "params");
  if (TRACE_STEP(nullptr == pParamsArray, "cJSON_GetObjectItem(param)", -1, "NULL == pParamsArray")) return -1;

  // The identifier may be missing, but one that is present must be a string. An empty one passes
  // and is later treated as none.
  if (const cJSON* pRandomId = cJSON_GetObjectItem(pJsonRoot.get(), "randomId"); nullptr != pRandomId) {
    const char* pszUTF8RandomId = pRandomId->valuestring;
    if (TRACE_FAILS(nullptr == pszUTF8RandomId, "cJSON_GetObjectItem(pszUTF8RandomId)", -1,
                    "NULL == pszUTF8RandomId")) {
      return -1;
    }
    if (nullptr != ppszUTF8RandomId) {
      *ppszUTF8RandomId = CopyText(pszUTF8RandomId);
      if (TRACE_FAILS(!*ppszUTF8RandomId, "New memory", -1, "!*ppszUTF8RandomId")) return -1;
    }
    TRACE_OK("cJSON_GetObjectItem(randomId)");
  }

  if (nullptr != ppszUTF8FuncName) {
    *ppszUTF8FuncName = CopyText(pszUTF8FuncName);
    if (TRACE_FAILS(!*ppszUTF8FuncName, "New memory", -1, "!*ppszUTF8FuncName")) return -1;
  }
  // Taken out of the parsed tree rather than copied: a large parameter then
  // exists once.
  if (nullptr != ppParamsArray) ppParamsArray->reset(cJSON_DetachItemViaPointer(pJsonRoot.get(), pParamsArray));
  TRACE_OK("Hand out request");
  return 0;
}

int ConstructResponseJSON(JsonPtr* ppResponseJSON, const char* pszFuncName, std::int32_t nErrorCode, int nResultType,
                          const void* pValue) {
  TRACE_FUNCTION("ConstructResponseJSON");
  if (TRACE_FAILS(nullptr == pszFuncName || 0 == std::strlen(pszFuncName), "Check Parameters(pszFuncName)",
                  ERROR_INVALID_PARAMETER, "(NULL == pszFuncName || 0 == strlen(pszFuncName))")) {
    return ERROR_INVALID_PARAMETER;
  }
  JsonPtr pResponseJSON(cJSON_CreateObject());
  if (TRACE_STEP(nullptr == pResponseJSON, "cJSON_CreateObject", ZUVO_E_JSON_CREATE, "NULL == pResponseJSON")) {
    return ZUVO_E_JSON_CREATE;
  }
  cJSON_AddItemToObject(pResponseJSON.get(), "function", cJSON_CreateString(pszFuncName));
  cJSON_AddItemToObject(pResponseJSON.get(), "errorcode", cJSON_CreateNumber(static_cast<double>(nErrorCode)));
  // A nonzero code overrides the value: pValue is not read and "result" is false. With code 0 and
  // a null pValue, "result" is left out.
  if (0 != nErrorCode) {
    cJSON_AddItemToObject(pResponseJSON.get(), "result", cJSON_CreateFalse());
  } else if (nullptr != pValue) {
    cJSON* pResult = nullptr;
    // The type code decides how pValue is read, so the two must agree: an int32 passed as
    // cJSON_Number would be read as eight bytes instead of four.
    switch (nResultType) {
      case cJSON_False:
      case cJSON_True:
        // The byte decides, not the code: cJSON_False with a nonzero byte still gives true.
        pResult = cJSON_CreateBool(*static_cast<const unsigned char*>(pValue) != 0);
        break;
      case cJSON_Number:
        pResult = cJSON_CreateNumber(*static_cast<const double*>(pValue));
        break;
      case cJSON_String:
        pResult = cJSON_CreateString(static_cast<const char*>(pValue));
        break;
      // 7 cannot clash with cJSON's type constants, which are single bits. A double holds every
      // int32 exactly.
      case kResultTypeInt32:
        pResult = cJSON_CreateNumber(static_cast<double>(*static_cast<const std::int32_t*>(pValue)));
        break;
      default:
        TRACE_FAILED("Check Parameters(nResultType)", -1, "unsupported nResultType");
        // The half-built object is freed on return, and the caller's pointer is left as it was.
        return -1;
    }
    cJSON_AddItemToObject(pResponseJSON.get(), "result", pResult);
  }
  TRACE_OK("Add response items");
  if (nullptr != ppResponseJSON) *ppResponseJSON = std::move(pResponseJSON);
  return 0;
}

int ConvertJSONToResponseMsg(const char* pszFuncName, const char* pszRandomId, cJSON* pResponseJSON,
                             CBuffer* ppszResponseMsg) {
  TRACE_FUNCTION("ConvertJSONToResponseMsg");
  TraceValueA("pszFuncName", pszFuncName);
  TraceValueA("pszRandomId", pszRandomId);
  const bool bHasRandomId = nullptr != pszRandomId && 0 != std::strlen(pszRandomId);
  CBuffer pszResponseMsg;
  if (nullptr != pResponseJSON) {
    // This changes the caller's object, so printing the same response twice would add a second
    // "randomId".
    if (bHasRandomId) cJSON_AddItemToObject(pResponseJSON, "randomId", cJSON_CreateString(ValidUtf8(pszRandomId).c_str()));
    // Null if printing fails, though this function still returns 0; callers have to test the
    // buffer, as ParseAndRespondRequest does.
    pszResponseMsg.reset(cJSON_PrintUnformatted(pResponseJSON));
    TRACE_OK("cJSON_PrintUnformatted");
  } else {
    // The texts stand as they are; the inserted strings are made well-formed
    // and JSON-escaped so that a quote, a backslash or a stray byte in them
    // cannot break the page's parser.
    std::string name = JsonEscaped(pszFuncName != nullptr ? pszFuncName : "");
    std::string id = bHasRandomId ? JsonEscaped(pszRandomId) : std::string();
    // The constants cover the fixed characters, the number and the NUL. Without an identifier that
    // is 45 + 11 + 1 = 57, within 59; with one it is 60 + 11 + 1 = 72, within 76. An int32 takes
    // at most 11 characters with its sign. Longer wording in the formats needs larger constants,
    // or snprintf cuts the text short.
    std::size_t nSize = bHasRandomId ? name.size() + id.size() + 76 : name.size() + 59;
    pszResponseMsg.reset(static_cast<char*>(std::calloc(nSize, 1)));
    if (pszResponseMsg) {
      if (bHasRandomId) {
        std::snprintf(pszResponseMsg.get(), nSize, "{\"function\":\"%s\", \"errorcode\":%d, \"result\":false, \"randomId\":\"%s\"}",
                      name.c_str(), kFixedFailureCode, id.c_str());
      } else {
        std::snprintf(pszResponseMsg.get(), nSize, "{\"function\":\"%s\", \"errorcode\":%d, \"result\":false}", name.c_str(),
                      kFixedFailureCode);
      }
    }
    TRACE_OK("Fill fixed failure text");
  }
  if (nullptr != ppszResponseMsg) *ppszResponseMsg = std::move(pszResponseMsg);
  return 0;
}

int ConverJSONArrayItemtoNULLEndString(const cJSON* pJSONArray, int nIndex, CBuffer* ppszNULLEndString) {
  TRACE_FUNCTION("ConverJSONArrayItemtoNULLEndString");
  const cJSON* pJSONItem = nullptr;
  if (int nResult = GetArrayItem(traceScope_, pJSONArray, nIndex, &pJSONItem); 0 != nResult) return nResult;

  const char* pszJSONItem = nullptr;
  if (cJSON_IsObject(pJSONItem)) {
    const cJSON* pParam = cJSON_GetObjectItem(pJSONItem, "param");
    // The low byte of type is the kind; the bits above it are cJSON's flags. A missing "param"
    // becomes cJSON_Invalid and fails the same test as a wrong type.
    int nItemType = pParam != nullptr ? (pParam->type & 0xFF) : cJSON_Invalid;
    if (TRACE_FAILS(cJSON_String != nItemType, "cJSON_GetObjectItem(type)", ZUVO_E_JSON_ITEM_TYPE,
                    "cJSON_String != nItemType")) {
      return ZUVO_E_JSON_ITEM_TYPE;
    }
    pszJSONItem = pParam->valuestring;
    if (TRACE_FAILS(nullptr == pszJSONItem, "cJSON_GetObjectItem(valuestring)", ZUVO_E_JSON_ITEM_TYPE,
                    "NULL == pszJSONItem")) {
      return ZUVO_E_JSON_ITEM_TYPE;
    }
  } else if (cJSON_IsString(pJSONItem)) {
    pszJSONItem = pJSONItem->valuestring;
    if (TRACE_FAILS(nullptr == pszJSONItem, "JSONItem(valuestring)", ZUVO_E_JSON_ITEM_TYPE, "NULL == pszJSONItem")) {
      return ZUVO_E_JSON_ITEM_TYPE;
    }
  } else {
    TRACE_FAILED("JSONItem(type)", ZUVO_E_JSON_ITEM_TYPE, "cJSON_String != pJSONItem->type");
    return ZUVO_E_JSON_ITEM_TYPE;
  }
  TRACE_OK("JSONItem(type)");

  // Copied so that the text can outlive the parameter array. An empty string gives a one-byte
  // buffer, not null.
  CBuffer pszNULLEndString = CopyText(pszJSONItem);
  if (TRACE_FAILS(!pszNULLEndString, "New memory", -1, "!pszNULLEndString")) return -1;
  if (nullptr != ppszNULLEndString) *ppszNULLEndString = std::move(pszNULLEndString);
  return 0;
}

int ConverJSONArrayItemtoint(const cJSON* pJSONArray, int nIndex, int* pnValue) {
  TRACE_FUNCTION("ConverJSONArrayItemtoint");
  const cJSON* pJSONItem = nullptr;
  if (int nResult = GetArrayItem(traceScope_, pJSONArray, nIndex, &pJSONItem); 0 != nResult) return nResult;

  // 5 and {"param": 5} are read alike; an object without "param" gives null and fails the type
  // test below.
  const cJSON* pNumber = cJSON_IsObject(pJSONItem) ? cJSON_GetObjectItem(pJSONItem, "param") : pJSONItem;
  int nItemType = pNumber != nullptr ? (pNumber->type & 0xFF) : cJSON_Invalid;
  if (TRACE_STEP(cJSON_Number != nItemType, "cJSON_GetObjectItem(type)", ZUVO_E_JSON_ITEM_TYPE,
                 "(cJSON_Number != nItemType)")) {
    return ZUVO_E_JSON_ITEM_TYPE;
  }
  // valueint is the number cut to an int, so 2.9 is stored as 2 and 0.5 counts as zero. For zero
  // the call succeeds without storing, so the caller must set *pnValue beforehand.
  if (0 != pNumber->valueint && nullptr != pnValue) *pnValue = pNumber->valueint;
  return 0;
}
