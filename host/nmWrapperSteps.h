#pragma once
// The steps every method wrapper takes: checking the parameter item, reading
// and converting parameters, judging the agent's result, converting its text
// and building the response. Each step is traced under the wrapper's name at
// the wrapper's own line; a failure is traced with its code as a failure code
// (ResultToHResult).
#include <cjson/cJSON.h>

#include <memory>
#include <source_location>

#include "core/Buffers.h"
#include "core/ResultCodes.h"
#include "platform/Bstr.h"
#include "trace/Trace.h"

class WrapperSteps {
 public:
  WrapperSteps(const TraceHelper& scope, const cJSON* pJSONArgs) : m_scope(scope), m_pJSONArgs(pJSONArgs) {}

  using Where = std::source_location;

  // The parameter item is present and holds exactly nArgsCount items: 0;
  // otherwise nFailureCode, the code the wrapper answers with.
  ZUVO_RESULT CheckArgs(int nArgsCount, ZUVO_RESULT nFailureCode, Where where = Where::current()) const;
  // Reads an integer parameter (0 leaves nValue as it is); the accessor's code.
  ZUVO_RESULT ReadInt(int nIndex, const char16_t* pszName, int& nValue, Where where = Where::current()) const;
  // Reads a text parameter and converts it to UTF-16; the accessor's or the
  // converter's code.
  ZUVO_RESULT ReadText(int nIndex, const char16_t* pszName, std::unique_ptr<char16_t[]>& pwszValue,
                       Where where = Where::current()) const;
  // Traces the agent operation's outcome (pszStep: "pobjCryptoAgent->..."); true when it is not negative.
  bool AgentSucceeded(const char16_t* pszStep, ZUVO_RESULT hResult, Where where = Where::current()) const;
  // Converts the agent's out text to UTF-8; the converter's code.
  ZUVO_RESULT ToUTF8(const char16_t* pszName, const char16_t* pwszText, std::unique_ptr<char[]>& pszUTF8,
                     Where where = Where::current()) const;

 private:
  void Passed(const std::u16string& wstrStep) const;
  void Failed(const std::u16string& wstrStep, ZUVO_RESULT nCode, const char16_t* pszReason, Where where) const;

  const TraceHelper& m_scope;
  const cJSON* m_pJSONArgs;
};

// The response with a text result (pszUTF8Result may be null: no "result").
// Always 0; without a response object when it could not be built.
int RespondText(JsonPtr* ppResponseJSON, const char* pszFuncName, ZUVO_RESULT nErrorCode, const char* pszUTF8Result);
// The response with the agent's out flag as boolean result.
int RespondFlag(JsonPtr* ppResponseJSON, const char* pszFuncName, ZUVO_RESULT nErrorCode, plat::VARIANT_BOOL bFlag);
