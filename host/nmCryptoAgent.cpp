// The method table and one wrapper per method: parameters from JSON to the
// agent's types, the agent's result back to JSON.
//
// Error codes by row group, as the page expects them:
//   no parameters, flag or own-code text (GetCSPInfo, HavePermission...,
//     GetVersion, GetLastErrorDesc): E_INVALIDARG for the parameter item,
//     the agent's and the converter's own codes;
//   listings (GetAllCertInfo, GetContainer): -1 for everything;
//   with parameters (SetCSPInfo, SetKeyAlgorithm, the two imports, the
//     requests): -1 for the
//     parameter item, the accessor's, converter's and agent's own codes.
#include <cstddef>
#include <memory>

#include "agent/CryptoAgent.h"
#include "host/AgentInstance.h"
#include "host/MethodTable.h"
#include "host/nmWrapperSteps.h"
#include "platform/Text.h"
#include "trace/Trace.h"

namespace {

constexpr char kVersion[] = "3.2.0.3";
constexpr ZUVO_RESULT kGenericFailure = -1;

// GetCSPInfo and GetLastErrorDesc: no parameters, one out text; the agent
// operation differs.
using TextOperation = ZUVO_RESULT (CCryptoAgent::*)(plat::UniqueBstr&);

int RespondAgentText(JsonPtr* ppResponseJSON, const WrapperSteps& steps, CCryptoAgent* pobjCryptoAgent,
                     TextOperation pfnOperation, const char16_t* pszStep, const char16_t* pszTextName,
                     const char* pszResponseName) {
  std::unique_ptr<char[]> pszText;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(0, E_INVALIDARG); hr != ZUVO_OK) return hr;
    plat::UniqueBstr bstrText;
    ZUVO_RESULT hr = (pobjCryptoAgent->*pfnOperation)(bstrText);
    if (!steps.AgentSucceeded(pszStep, hr)) return hr;
    return steps.ToUTF8(pszTextName, bstrText.get(), pszText);
  }();
  return RespondText(ppResponseJSON, pszResponseName, hResult, pszText.get());
}

int nmZUVO_GetCSPInfo(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_GetCSPInfo");
  return RespondAgentText(ppResponseJSON, WrapperSteps(traceScope_, pJSONArgs), pobjCryptoAgent,
                          &CCryptoAgent::ZUVO_GetCSPInfo, u"pobjCryptoAgent->ZUVO_GetCSPInfo", u"bstrCSPInfo",
                          "ZUVO_GetCSPInfo");
}

int nmZUVO_GetAllCertInfo(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_GetAllCertInfo");
  WrapperSteps steps(traceScope_, pJSONArgs);
  std::unique_ptr<char[]> pszCertsInfo;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(0, kGenericFailure); hr != ZUVO_OK) return hr;
    plat::UniqueBstr bstrCertsInfo;
    if (!steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_GetAllCertInfo",
                              pobjCryptoAgent->ZUVO_GetAllCertInfo(bstrCertsInfo))) {
      return kGenericFailure;
    }
    return steps.ToUTF8(u"bstrCertsInfo", bstrCertsInfo.get(), pszCertsInfo) < 0 ? kGenericFailure : ZUVO_OK;
  }();
  return RespondText(ppResponseJSON, "ZUVO_GetAllCertInfo", hResult, pszCertsInfo.get());
}

int nmZUVO_SetCSPInfo(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_SetCSPInfo");
  WrapperSteps steps(traceScope_, pJSONArgs);
  plat::VARIANT_BOOL bResult = plat::VARIANT_FALSE_;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(2, kGenericFailure); hr != ZUVO_OK) return hr;
    int nKeyLength = 0;
    ZUVO_RESULT hr = steps.ReadInt(0, u"nKeyLength", nKeyLength);
    if (hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszCSPName;
    hr = steps.ReadText(1, u"CSPName", pwszCSPName);
    if (hr != ZUVO_OK) return hr;
    hr = pobjCryptoAgent->ZUVO_SetCSPInfo(nKeyLength, pwszCSPName.get(), bResult);
    steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_SetCSPInfo", hr);
    return hr;
  }();
  return RespondFlag(ppResponseJSON, "ZUVO_SetCSPInfo", hResult, bResult);
}

int nmZUVO_SetKeyAlgorithm(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_SetKeyAlgorithm");
  WrapperSteps steps(traceScope_, pJSONArgs);
  plat::VARIANT_BOOL bResult = plat::VARIANT_FALSE_;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(1, kGenericFailure); hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszKeyAlgorithm;
    ZUVO_RESULT hr = steps.ReadText(0, u"KeyAlgorithm", pwszKeyAlgorithm);
    if (hr != ZUVO_OK) return hr;
    hr = pobjCryptoAgent->ZUVO_SetKeyAlgorithm(pwszKeyAlgorithm.get(), bResult);
    steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_SetKeyAlgorithm", hr);
    return hr;
  }();
  return RespondFlag(ppResponseJSON, "ZUVO_SetKeyAlgorithm", hResult, bResult);
}

int nmZUVO_ImportEncryptCert(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_ImportEncryptCert");
  WrapperSteps steps(traceScope_, pJSONArgs);
  plat::VARIANT_BOOL bResult = plat::VARIANT_FALSE_;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(4, kGenericFailure); hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszEncryptedPrivateKey;
    ZUVO_RESULT hr = steps.ReadText(0, u"EncryptedPrivateKey", pwszEncryptedPrivateKey);
    if (hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszEncryptPublicCert;
    hr = steps.ReadText(1, u"EncryptPublicCert", pwszEncryptPublicCert);
    if (hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszContainerName;
    hr = steps.ReadText(2, u"ContainerName", pwszContainerName);
    if (hr != ZUVO_OK) return hr;
    int nEncryptCertPrivateKeyFlags = 0;
    hr = steps.ReadInt(3, u"nEncryptCertPrivateKeyFlags", nEncryptCertPrivateKeyFlags);
    if (hr != ZUVO_OK) return hr;
    hr = pobjCryptoAgent->ZUVO_ImportEncryptCert(pwszEncryptedPrivateKey.get(), pwszEncryptPublicCert.get(),
                                                 pwszContainerName.get(), nEncryptCertPrivateKeyFlags, bResult);
    steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_ImportEncryptCert", hr);
    return hr;
  }();
  return RespondFlag(ppResponseJSON, "ZUVO_ImportEncryptCert", hResult, bResult);
}

int nmZUVO_GetContainer(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_GetContainer");
  WrapperSteps steps(traceScope_, pJSONArgs);
  std::unique_ptr<char[]> pszContainerName;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(0, kGenericFailure); hr != ZUVO_OK) return hr;
    plat::UniqueBstr bstrContainerName;
    if (!steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_GetContainer",
                              pobjCryptoAgent->ZUVO_GetContainer(bstrContainerName))) {
      return kGenericFailure;
    }
    // The page gets code 0 here even without a text: "result" is then absent.
    steps.ToUTF8(u"bstrContainerName", bstrContainerName.get(), pszContainerName);
    return ZUVO_OK;
  }();
  return RespondText(ppResponseJSON, "ZUVO_GetContainer", hResult, pszContainerName.get());
}

int nmZUVO_ImportSignCert(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_ImportSignCert");
  WrapperSteps steps(traceScope_, pJSONArgs);
  plat::VARIANT_BOOL bResult = plat::VARIANT_FALSE_;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(3, kGenericFailure); hr != ZUVO_OK) return hr;
    int nCertType = 0;
    ZUVO_RESULT hr = steps.ReadInt(0, u"nCertType", nCertType);
    if (hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszSignCert;
    hr = steps.ReadText(1, u"SignCert", pwszSignCert);
    if (hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszContainerName;
    hr = steps.ReadText(2, u"ContainerName", pwszContainerName);
    if (hr != ZUVO_OK) return hr;
    hr = pobjCryptoAgent->ZUVO_ImportSignCert(nCertType, pwszSignCert.get(), pwszContainerName.get(), bResult);
    steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_ImportSignCert", hr);
    return hr;
  }();
  return RespondFlag(ppResponseJSON, "ZUVO_ImportSignCert", hResult, bResult);
}

// Rows 8 and 10: the same parameters, the agent operation differs.
using RequestOperation = ZUVO_RESULT (CCryptoAgent::*)(const char16_t*, plat::LONG, plat::LONG, plat::UniqueBstr&);

int RespondCertRequest(JsonPtr* ppResponseJSON, const WrapperSteps& steps, CCryptoAgent* pobjCryptoAgent,
                       RequestOperation pfnOperation, const char16_t* pszStep, const char* pszResponseName) {
  std::unique_ptr<char[]> pszCertRequest;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(3, kGenericFailure); hr != ZUVO_OK) return hr;
    std::unique_ptr<char16_t[]> pwszSubjectDN;
    ZUVO_RESULT hr = steps.ReadText(0, u"SubjectDN", pwszSubjectDN);
    if (hr != ZUVO_OK) return hr;
    int nCertType = 0;
    hr = steps.ReadInt(1, u"nCertType", nCertType);
    if (hr != ZUVO_OK) return hr;
    int nSignPrivateKeyGenerateFlags = 0;
    hr = steps.ReadInt(2, u"nSignPrivateKeyGenerateFlags", nSignPrivateKeyGenerateFlags);
    if (hr != ZUVO_OK) return hr;
    plat::UniqueBstr bstrCertRequest;
    hr =
        (pobjCryptoAgent->*pfnOperation)(pwszSubjectDN.get(), nCertType, nSignPrivateKeyGenerateFlags, bstrCertRequest);
    if (!steps.AgentSucceeded(pszStep, hr)) return hr;
    return steps.ToUTF8(u"bstrCertRequest", bstrCertRequest.get(), pszCertRequest);
  }();
  return RespondText(ppResponseJSON, pszResponseName, hResult, pszCertRequest.get());
}

int nmZUVO_PKCS10CertRequisition(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_PKCS10CertRequisition");
  return RespondCertRequest(ppResponseJSON, WrapperSteps(traceScope_, pJSONArgs), pobjCryptoAgent,
                            &CCryptoAgent::ZUVO_PKCS10CertRequisition, u"pobjCryptoAgent->ZUVO_PKCS10CertRequisition",
                            "ZUVO_PKCS10CertRequisition");
}

int nmZUVO_PKCS10CertRequisitionwithMD5(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs,
                                        CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_PKCS10CertRequisitionwithMD5");
  return RespondCertRequest(ppResponseJSON, WrapperSteps(traceScope_, pJSONArgs), pobjCryptoAgent,
                            &CCryptoAgent::ZUVO_PKCS10CertRequisitionwithMD5,
                            u"pobjCryptoAgent->ZUVO_PKCS10CertRequisitionwithMD5", "ZUVO_PKCS10CertRequisitionwithMD5");
}

int nmZUVO_HavePermissiontoGenerateKeyPair(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs,
                                           CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmZUVO_HavePermissiontoGenerateKeyPair");
  WrapperSteps steps(traceScope_, pJSONArgs);
  plat::VARIANT_BOOL bResult = plat::VARIANT_FALSE_;
  ZUVO_RESULT hResult = [&]() -> ZUVO_RESULT {
    if (ZUVO_RESULT hr = steps.CheckArgs(0, E_INVALIDARG); hr != ZUVO_OK) return hr;
    ZUVO_RESULT hr = pobjCryptoAgent->ZUVO_HavePermissiontoGenerateKeyPair(bResult);
    steps.AgentSucceeded(u"pobjCryptoAgent->ZUVO_HavePermissiontoGenerateKeyPair", hr);
    return hr;
  }();
  return RespondFlag(ppResponseJSON, "ZUVO_HavePermissiontoGenerateKeyPair", hResult, bResult);
}

int nmZUVO_GetVersion(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs) {
  TRACE_FUNCTION("nmZUVO_GetVersion");
  WrapperSteps steps(traceScope_, pJSONArgs);
  if (ZUVO_RESULT hr = steps.CheckArgs(0, E_INVALIDARG); hr != ZUVO_OK) {
    return RespondText(ppResponseJSON, "ZUVO_GetVersion", hr, nullptr);
  }
  return RespondText(ppResponseJSON, "ZUVO_GetVersion", ZUVO_OK, kVersion);
}

int nmGetLastErrorDesc(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TRACE_FUNCTION("nmGetLastErrorDesc");
  return RespondAgentText(ppResponseJSON, WrapperSteps(traceScope_, pJSONArgs), pobjCryptoAgent,
                          &CCryptoAgent::GetLastErrorDesc, u"pobjCryptoAgent->GetLastErrorDesc", u"bstrErrorDesc",
                          "ZUVO_GetLastErrorDesc");
}

using Wrapper = int (*)(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs);

// The wrappers that call the agent reach it through the process's one agent;
// without one (an image that never made it) the request cannot be served.
template <int (*pfnWrapper)(JsonPtr*, const cJSON*, CCryptoAgent*)>
int WithAgent(JsonPtr* ppResponseJSON, const cJSON* pJSONArgs) {
  if (g_pobjCryptoAgent == nullptr) {
    TraceErrorA("No agent", "NULL == g_pobjCryptoAgent");
    return -1;
  }
  return pfnWrapper(ppResponseJSON, pJSONArgs, g_pobjCryptoAgent);
}

struct MethodRow {
  const char* pszRequestName;
  Wrapper pfnWrapper;
};

// Rows are tested in order; the first name that matches without regard to
// ASCII case wins.
constexpr MethodRow kMethodTable[] = {
    {"ZUVO_GetCSPInfo", WithAgent<nmZUVO_GetCSPInfo>},
    {"ZUVO_GetAllCertInfo", WithAgent<nmZUVO_GetAllCertInfo>},
    {"ZUVO_SetCSPInfo", WithAgent<nmZUVO_SetCSPInfo>},
    {"ZUVO_SetKeyAlgorithm", WithAgent<nmZUVO_SetKeyAlgorithm>},
    {"ZUVO_ImportEncryptCert", WithAgent<nmZUVO_ImportEncryptCert>},
    {"ZUVO_GetContainer", WithAgent<nmZUVO_GetContainer>},
    {"ZUVO_ImportSignCert", WithAgent<nmZUVO_ImportSignCert>},
    {"ZUVO_PKCS10CertRequisition", WithAgent<nmZUVO_PKCS10CertRequisition>},
    {"ZUVO_HavePermissiontoGenerateKeyPair", WithAgent<nmZUVO_HavePermissiontoGenerateKeyPair>},
    {"ZUVO_PKCS10CertRequisitionwithMD5", WithAgent<nmZUVO_PKCS10CertRequisitionwithMD5>},
    {"ZUVO_GetVersion", nmZUVO_GetVersion},
    {"GetLastErrorDesc", WithAgent<nmGetLastErrorDesc>},
};

}  // namespace

int Invoke(JsonPtr* ppResponseJSON, const char* pszUTF8FuncName, const cJSON* pParams) {
  TRACE_FUNCTION("Invoke");
  TraceValueA("pszUTF8FuncName", pszUTF8FuncName);
  for (const MethodRow& row : kMethodTable) {
    if (plat::StrICmp(pszUTF8FuncName, row.pszRequestName) == 0) {
      return row.pfnWrapper(ppResponseJSON, pParams);
    }
  }
  TraceErrorA("Unknown method", pszUTF8FuncName);
  return -1;
}
