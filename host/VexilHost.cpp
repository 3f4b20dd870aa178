#include "host/VexilHost.h"

#include <new>
#include <utility>

#include "agent/CryptoAgent.h"
#include "core/ModuleHandle.h"
#include "host/AgentInstance.h"
#include "host/HostCommandLine.h"
#include "host/IOStream.h"
#include "host/JSONUtility.h"
#include "host/MethodTable.h"
#include "platform/Com.h"
#include "platform/DistributionTrust.h"
#include "platform/Module.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "store/CertificateChainDelete.h"
#include "store/CertificateChainOperate.h"
#include "trace/Trace.h"

namespace {

bool IsInstallMode(int argc, char16_t* argv[]) { return argc == 2 && plat::WcsICmp(argv[1], u"-i") == 0; }

// Install mode: removes the retired authorities' certificates, installs the
// production and test RSA chains, then hands the machine's roots on to the
// distribution's trust store; each result is only traced.
void RunInstallMode() {
  TRACE_FUNCTION("RunInstallMode");
  plat::CoInitialize();
  TraceStepResult(DeleteRSADiscardCert(), u"DeleteRSADiscardCert");
  TraceStepResult(DeleteSM2DiscardCert(), u"DeleteSM2DiscardCert");
  TraceStepResult(ImportCertificateChainfromResoure(IDR_CHAIN_RSA_OPERATION),
                  u"ImportCertificateChainfromResoure(RSA Operation)");
  TraceStepResult(ImportCertificateChainfromResoure(IDR_CHAIN_RSA_TEST), u"ImportCertificateChainfromResoure(RSA Test)");
  // The distribution's trust store follows the machine's root store (Linux).
  TraceStepResult(plat::PublishMachineRoots(), u"PublishMachineRoots");
  plat::CoUninitialize();
}

int RunMessagingMode() {
  TRACE_FUNCTION("RunMessagingMode");
  g_pobjCryptoAgent = new (std::nothrow) CCryptoAgent(g_hInstance);
  if (TRACE_STEP(nullptr == g_pobjCryptoAgent, "new CScriptablePluginObject", 0, "NULL == g_pobjCryptoAgent")) return 0;

  int nResult = SetTranslationMode(plat::O_BINARY_MODE);
  if (TRACE_STEP(0 != nResult, "SetTranslationMode", nResult, "ZUVO_OK != nResult")) return nResult;

  nResult = MsgHandleProc();
  if (0 != nResult) {
    TRACE_FAILED("MsgHandleProc", nResult, "ZUVO_OK != nResult");
  }
  return nResult;
}

}  // namespace

int wmain(int argc, char16_t* argv[]) {
  if (AnswerPersonsQuestion(argc, argv)) return 0;
  TraceProviderStart();
  int nExitCode = 0;
  {
    TRACE_FUNCTION("wmain");
    g_hInstance = plat::GetModuleHandleW(nullptr);
    if (nullptr == g_hInstance) {
      TRACE_FAILED("GetModuleHandleW", 0, "NULL == g_hInstance");
    } else if (IsInstallMode(argc, argv)) {
      TRACE_OK("Install mode");
      RunInstallMode();
    } else {
      TRACE_OK("Messaging mode");
      nExitCode = RunMessagingMode();
    }
    delete g_pobjCryptoAgent;
    g_pobjCryptoAgent = nullptr;
  }
  TraceProviderStop();
  return nExitCode;
}

int MsgHandleProc() {
  TRACE_FUNCTION("MsgHandleProc");
  for (;;) {
    CBuffer pszRequestMsg;
    std::uint32_t nMsgLength = 0;
    int nResult = ReadFromNativeMessaging(plat::STDIN_FD, &pszRequestMsg, &nMsgLength);
    if (TRACE_FAILS(0 != nResult, "ReadFromNativeMessaging", nResult, "ZUVO_OK != nResult")) return nResult;
    TraceValueA("pszRequestMsg", pszRequestMsg.get());
    if (0 == nMsgLength) {
      TraceValueA("MsgHandleProc", "empty message: end of session");
      return 0;
    }

    CBuffer pszResponseMsg;
    if (0 != ParseAndRespondRequest(std::move(pszRequestMsg), &pszResponseMsg)) continue;
    TraceValueA("pszResponseMsg", pszResponseMsg.get());

    nResult = WriteToNativeMessaging(pszResponseMsg.get(), plat::STDOUT_FD);
    if (TRACE_STEP(0 != nResult, "WriteToNativeMessaging", nResult, "ZUVO_OK != nResult")) return nResult;
  }
}

int ParseAndRespondRequest(CBuffer pszRequestMsg, CBuffer* ppszResponseMsg) {
  TRACE_FUNCTION("ParseAndRespondRequest");
  TraceValueA("pszRequestMsg", pszRequestMsg.get());
  CBuffer pszUTF8FuncName;
  CBuffer pszUTF8RandomId;
  CBuffer pszResponseMsg;
  // Running out of memory anywhere in the request's work is caught here, in
  // one place: the request is answered with the fixed failure text (its
  // memory is released by then) and the loop goes on.
  try {
    JsonPtr pParams;
    JsonPtr pResponseJSON;
    int nResult = ParseRequestMsgToJSON(pszRequestMsg.get(), &pszUTF8FuncName, &pParams, &pszUTF8RandomId);
    TraceValueInts("ParseRequestMsgToJSON", {nResult});
    // The parameters hold what the method needs: a large request text is
    // not kept while the method runs.
    pszRequestMsg.reset();
    if (0 == nResult) {
      nResult = Invoke(&pResponseJSON, pszUTF8FuncName.get(), pParams.get());
      TraceValueInts("Invoke", {nResult});
    }
    ConvertJSONToResponseMsg(pszUTF8FuncName.get(), pszUTF8RandomId.get(), pResponseJSON.get(), &pszResponseMsg);
  } catch (const std::bad_alloc&) {
    try {
      TRACE_FAILED("Serve the request", -1, "std::bad_alloc");
      ConvertJSONToResponseMsg(pszUTF8FuncName.get(), pszUTF8RandomId.get(), nullptr, &pszResponseMsg);
    } catch (const std::bad_alloc&) {
      pszResponseMsg.reset();
    }
  }
  if (TRACE_FAILS(!pszResponseMsg, "ConvertJSONToResponseMsg", -1, "NULL == pszResponseMsg")) return -1;
  if (nullptr != ppszResponseMsg) *ppszResponseMsg = std::move(pszResponseMsg);
  return 0;
}
