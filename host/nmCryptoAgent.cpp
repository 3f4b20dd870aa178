// The method table and the one wrapper that serves every row: parameters
// from JSON to the agent's types, the agent's result back to JSON. Each row
// traces under its own wrapper name ("nm" and the request name).
#include <array>
#include <cstddef>
#include <memory>

#include "agent/CryptoAgent.h"
#include "host/AgentCall.h"
#include "host/AgentInstance.h"
#include "host/MethodTable.h"
#include "host/nmWrapperSteps.h"
#include "platform/Text.h"
#include "trace/Trace.h"

namespace {

constexpr char kVersion[] = "3.2.0.3";
// Replaces the detailed code wherever a row reports -1, so the page cannot tell such failures
// apart.
constexpr ZUVO_RESULT kGenericFailure = -1;

// The codes a row answers failures with, as the page expects them.
enum class Answers {
  OwnCodes,        // E_INVALIDARG for the parameter item, else each step's own code
  GenericFailure,  // -1 for everything (the listings)
  ParameterCodes,  // -1 for the parameter item, else each step's own code
};

enum class ResultKind {
  Flag,       // the agent's out flag
  Text,       // the agent's out text, whose conversion is judged
  TextIfAny,  // the agent's out text; code 0 and no "result" when it does not convert
  Version,    // the fixed version text, without the agent
};

struct Param {
  ParamKind kind;
  const char16_t* pszName;  // as its steps are traced
};

// The texts of a row: the request name is matched without regard to ASCII
// case; the wrapper's name is its trace scope, wide and narrow; the agent
// step is "pobjCryptoAgent->" and the operation's name (nullptr: none).
struct RowNames {
  const char* pszRequestName;
  const char* pszResponseName;
  const char16_t* pszWrapperName;
  const char* pszWrapperNarrowName;
  const char16_t* pszAgentStep;
};

struct MethodRow {
  RowNames names;
  Operation pfnOperation = nullptr;  // nullptr: the row calls no agent operation
  std::size_t cParams = 0;
  std::array<Param, kMaxParams> params{};
  ResultKind result;
  const char16_t* pszResultName = nullptr;  // the out text's name in the conversion step
  Answers answers;
};

// A row of an agent operation; its parameter names in index order.
template <auto pfnMember, ResultKind kResult, typename... Names>
constexpr MethodRow AgentRow(const RowNames& names, Answers answers, const char16_t* pszResultName,
                             Names... pszParamNames) {
  using Signature = OperationSignature<pfnMember>;
  static_assert(sizeof...(Names) == Signature::kParams, "one name for each parameter of the operation");
  static_assert((kResult == ResultKind::Flag) == kHandsOutFlag<pfnMember>, "the result kind of the operation");
  MethodRow row{names, CallAgent<pfnMember>, Signature::kParams, {}, kResult, pszResultName, answers};
  const char16_t* paramNames[] = {pszParamNames..., nullptr};
  for (std::size_t i = 0; i < Signature::kParams; ++i) row.params[i] = {Signature::kKinds[i], paramNames[i]};
  return row;
}

// The names of a row all come from its agent operation's name (which is the
// request name) and the response name.
#define AGENT_ROW(member, response, answers, result, ...)                                                       \
  AgentRow<&CCryptoAgent::member, ResultKind::result>(                                                          \
      RowNames{#member, response, u"nm" #member, "nm" #member, u"pobjCryptoAgent->" #member}, Answers::answers, \
      __VA_ARGS__)

// Rows are tested in order; the first name that matches wins.
constexpr MethodRow kMethodTable[] = {
    AGENT_ROW(ZUVO_GetCSPInfo, "ZUVO_GetCSPInfo", OwnCodes, Text, u"bstrCSPInfo"),
    AGENT_ROW(ZUVO_GetAllCertInfo, "ZUVO_GetAllCertInfo", GenericFailure, Text, u"bstrCertsInfo"),
    AGENT_ROW(ZUVO_SetCSPInfo, "ZUVO_SetCSPInfo", ParameterCodes, Flag, nullptr, u"nKeyLength", u"CSPName"),
    AGENT_ROW(ZUVO_SetKeyAlgorithm, "ZUVO_SetKeyAlgorithm", ParameterCodes, Flag, nullptr, u"KeyAlgorithm"),
    AGENT_ROW(ZUVO_ImportEncryptCert, "ZUVO_ImportEncryptCert", ParameterCodes, Flag, nullptr, u"EncryptedPrivateKey",
              u"EncryptPublicCert", u"ContainerName", u"nEncryptCertPrivateKeyFlags"),
    AGENT_ROW(ZUVO_GetContainer, "ZUVO_GetContainer", GenericFailure, TextIfAny, u"bstrContainerName"),
    AGENT_ROW(ZUVO_ImportSignCert, "ZUVO_ImportSignCert", ParameterCodes, Flag, nullptr, u"nCertType", u"SignCert",
              u"ContainerName"),
    AGENT_ROW(ZUVO_PKCS10CertRequisition, "ZUVO_PKCS10CertRequisition", ParameterCodes, Text, u"bstrCertRequest",
              u"SubjectDN", u"nCertType", u"nSignPrivateKeyGenerateFlags"),
    AGENT_ROW(ZUVO_HavePermissiontoGenerateKeyPair, "ZUVO_HavePermissiontoGenerateKeyPair", OwnCodes, Flag, nullptr),
    AGENT_ROW(ZUVO_PKCS10CertRequisitionwithMD5, "ZUVO_PKCS10CertRequisitionwithMD5", ParameterCodes, Text,
              u"bstrCertRequest", u"SubjectDN", u"nCertType", u"nSignPrivateKeyGenerateFlags"),
    {.names = {"ZUVO_GetVersion", "ZUVO_GetVersion", u"nmZUVO_GetVersion", "nmZUVO_GetVersion", nullptr},
     .result = ResultKind::Version,
     .answers = Answers::OwnCodes},
    AGENT_ROW(GetLastErrorDesc, "ZUVO_GetLastErrorDesc", OwnCodes, Text, u"bstrErrorDesc"),
};

#undef AGENT_ROW

// The row's steps up to the code its response carries; the agent's out
// values and the UTF-8 text stay with the caller for the response.
ZUVO_RESULT Serve(const MethodRow& row, const WrapperSteps& steps, CCryptoAgent* pobjCryptoAgent, AgentOut& out,
                  std::unique_ptr<char[]>& pszText) {
  const ZUVO_RESULT nItemFailure = row.answers == Answers::OwnCodes ? E_INVALIDARG : kGenericFailure;
  if (ZUVO_RESULT hr = steps.CheckArgs(static_cast<int>(row.cParams), nItemFailure); hr != ZUVO_OK) return hr;
  Arguments args;
  for (std::size_t i = 0; i < row.cParams; ++i) {
    const Param& param = row.params[i];
    const int nIndex = static_cast<int>(i);
    ZUVO_RESULT hr = param.kind == ParamKind::Int ? steps.ReadInt(nIndex, param.pszName, args.nValues[i])
                                                  : steps.ReadText(nIndex, param.pszName, args.wstrTexts[i]);
    if (hr != ZUVO_OK) return hr;
  }
  if (row.pfnOperation == nullptr) return ZUVO_OK;
  const bool bGeneric = row.answers == Answers::GenericFailure;
  ZUVO_RESULT hr = row.pfnOperation(*pobjCryptoAgent, args, out);
  if (!steps.AgentSucceeded(row.names.pszAgentStep, hr)) return bGeneric ? kGenericFailure : hr;
  if (row.result == ResultKind::Flag) return hr;
  ZUVO_RESULT hrText = steps.ToUTF8(row.pszResultName, out.bstrText.get(), pszText);
  if (row.result == ResultKind::TextIfAny) return ZUVO_OK;
  return bGeneric && hrText < 0 ? kGenericFailure : hrText;
}

// The wrapper of every row, under the row's own trace scope.
int Wrap(const MethodRow& row, JsonPtr* ppResponseJSON, const cJSON* pJSONArgs, CCryptoAgent* pobjCryptoAgent) {
  TraceHelper traceScope_(row.names.pszWrapperName, row.names.pszWrapperNarrowName);
  AgentOut out;
  std::unique_ptr<char[]> pszText;
  ZUVO_RESULT hResult = Serve(row, WrapperSteps(traceScope_, pJSONArgs), pobjCryptoAgent, out, pszText);
  if (row.result == ResultKind::Flag) return RespondFlag(ppResponseJSON, row.names.pszResponseName, hResult, out.bFlag);
  const char* pszResult = row.result == ResultKind::Version && hResult == ZUVO_OK ? kVersion : pszText.get();
  return RespondText(ppResponseJSON, row.names.pszResponseName, hResult, pszResult);
}

}  // namespace

int Invoke(JsonPtr* ppResponseJSON, const char* pszUTF8FuncName, const cJSON* pParams) {
  TRACE_FUNCTION("Invoke");
  TraceValueA("pszUTF8FuncName", pszUTF8FuncName);
  for (const MethodRow& row : kMethodTable) {
    if (plat::StrICmp(pszUTF8FuncName, row.names.pszRequestName) != 0) continue;
    // Without the process's one agent (an image that never made it) a row
    // that calls it cannot be served.
    if (row.pfnOperation != nullptr && g_pobjCryptoAgent == nullptr) {
      TraceErrorA("No agent", "NULL == g_pobjCryptoAgent");
      return -1;
    }
    return Wrap(row, ppResponseJSON, pParams, g_pobjCryptoAgent);
  }
  TraceErrorA("Unknown method", pszUTF8FuncName);
  return -1;
}
