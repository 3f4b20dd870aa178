#include "host/nmWrapperSteps.h"

#include <string>

#include "core/TextConversion.h"
#include "host/JSONUtility.h"

namespace {

// The reasons name the expected count as the checks are written.
const char16_t* CountReason(int nArgsCount) {
  // The index is the expected count, so a wrapper expecting 2 arguments traces "2 != nArgsCount";
  // a count outside 0 to 4 gets the generic text.
  static constexpr const char16_t* kReasons[] = {u"0 != nArgsCount", u"1 != nArgsCount", u"2 != nArgsCount",
                                                 u"3 != nArgsCount", u"4 != nArgsCount"};
  return nArgsCount >= 0 && nArgsCount < 5 ? kReasons[nArgsCount] : u"nExpected != nArgsCount";
}

std::u16string Step(const char16_t* pszAction, const char16_t* pszName) {
  return std::u16string(pszAction) + u"(" + pszName + u")";
}

}  // namespace

void WrapperSteps::Passed(const std::u16string& wstrStep) const { TraceWidePassed(m_scope.Name(), wstrStep.c_str()); }

// The location has no default here, so every step must pass on the one it received; a default
// would record a line of this file instead of the wrapper's.
void WrapperSteps::Failed(const std::u16string& wstrStep, ZUVO_RESULT nCode, const char16_t* pszReason,
                          Where where) const {
  TraceWideFailed(m_scope.Name(), wstrStep.c_str(), ResultToHResult(nCode), pszReason, where);
}

ZUVO_RESULT WrapperSteps::CheckArgs(int nArgsCount, ZUVO_RESULT nFailureCode, Where where) const {
  // Tested before the size, since cJSON reports size 0 for a null item and a wrapper expecting no
  // arguments would then accept a missing one.
  if (m_pJSONArgs == nullptr) {
    Failed(u"Check parameter(pArgs)", nFailureCode, u"NULL == pJSONArgs", where);
    return nFailureCode;
  }
  if (cJSON_GetArraySize(m_pJSONArgs) != nArgsCount) {
    Failed(u"Check parameter(Args count)", nFailureCode, CountReason(nArgsCount), where);
    return nFailureCode;
  }
  Passed(u"Check parameter");
  return ZUVO_OK;
}

ZUVO_RESULT WrapperSteps::ReadInt(int nIndex, const char16_t* pszName, int& nValue, Where where) const {
  std::u16string wstrStep = Step(u"ConverJSONArrayItemtoint", pszName);
  int nResult = ConverJSONArrayItemtoint(m_pJSONArgs, nIndex, &nValue);
  // Any non-zero accessor code is a failure here, whereas the converter and agent checks reject
  // only negative codes.
  if (nResult != ZUVO_OK) {
    Failed(wstrStep, nResult, u"ZUVO_OK != nResult", where);
    return nResult;
  }
  Passed(wstrStep);
  return ZUVO_OK;
}

// Runs two traced steps, each with its own label: the item is fetched as UTF-8 into a local
// buffer, then converted into pwszValue. The first failure ends the call.
ZUVO_RESULT WrapperSteps::ReadText(int nIndex, const char16_t* pszName, std::unique_ptr<char16_t[]>& pwszValue,
                                   Where where) const {
  std::u16string wstrStep = Step(u"ConverJSONArrayItemtoNULLEndString", pszName);
  CBuffer pszUTF8;
  int nResult = ConverJSONArrayItemtoNULLEndString(m_pJSONArgs, nIndex, &pszUTF8);
  if (nResult != ZUVO_OK) {
    Failed(wstrStep, nResult, u"ZUVO_OK != nResult", where);
    return nResult;
  }
  Passed(wstrStep);
  wstrStep = Step(u"UTF8ToUTF16", pszName);
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = UTF8ToUTF16(pszUTF8.get(), pwszValue, dwLength);
  // A positive converter code counts as success and is not passed on; the caller then gets
  // ZUVO_OK.
  if (hResult < 0) {
    Failed(wstrStep, hResult, u"FAILED(hResult)", where);
    return hResult;
  }
  Passed(wstrStep);
  return ZUVO_OK;
}

bool WrapperSteps::AgentSucceeded(const char16_t* pszStep, ZUVO_RESULT hResult, Where where) const {
  if (hResult < 0) {
    Failed(pszStep, hResult, u"FAILED(hResult)", where);
    return false;
  }
  Passed(pszStep);
  return true;
}

ZUVO_RESULT WrapperSteps::ToUTF8(const char16_t* pszName, const char16_t* pwszText, std::unique_ptr<char[]>& pszUTF8,
                                 Where where) const {
  std::u16string wstrStep = Step(u"UTF16ToUTF8", pszName);
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = UTF16ToUTF8(pwszText, pszUTF8, dwLength);
  if (hResult < 0) {
    Failed(wstrStep, hResult, u"FAILED(hResult)", where);
    return hResult;
  }
  Passed(wstrStep);
  return ZUVO_OK;
}

int RespondText(JsonPtr* ppResponseJSON, const char* pszFuncName, ZUVO_RESULT nErrorCode, const char* pszUTF8Result) {
  // The build result is only traced, so a caller learns of a failed build from the response
  // pointer, not from the return value.
  int nResult = ConstructResponseJSON(ppResponseJSON, pszFuncName, nErrorCode, cJSON_String, pszUTF8Result);
  TraceValueInts("ConstructResponseJSON", {nResult, nErrorCode});
  return 0;
}

int RespondFlag(JsonPtr* ppResponseJSON, const char* pszFuncName, ZUVO_RESULT nErrorCode, plat::VARIANT_BOOL bFlag) {
  // Only VARIANT_TRUE_ itself becomes 1; every other value, including other non-zero ones, becomes
  // 0.
  const unsigned char byFlag = bFlag == plat::VARIANT_TRUE_ ? 1 : 0;
  // cJSON_True is passed as the item type for both outcomes; the byte behind the pointer carries
  // the actual value.
  int nResult = ConstructResponseJSON(ppResponseJSON, pszFuncName, nErrorCode, cJSON_True, &byFlag);
  TraceValueInts("ConstructResponseJSON", {nResult, nErrorCode});
  return 0;
}
