#include "store/RootStoreRegistry.h"

#include <memory>

#include "platform/Registry.h"
#include "store/Base64Text.h"
#include "trace/Trace.h"

namespace {

constexpr char16_t kRootCertificatesKey[] = u"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates";

// A key of the machine's hive, opened for every access; a failure is traced
// in the caller's scope with the caller's reason text.
ZUVO_RESULT OpenMachineKey(const TraceHelper& traceScope_, const char16_t* pwszKeyPath, const char16_t* pwszReason,
                           plat::RegKey& hKey) {
  plat::LONG nError = plat::RegOpenKeyExW(plat::HKeyLocalMachine(), pwszKeyPath, 0, plat::KEY_ALL_ACCESS_, hKey.put());
  if (nError != 0) {
    ZUVO_RESULT hResult = ResultToHResult(nError);
    TraceWideFailed(traceScope_.Name(), u"RegOpenKeyExW", hResult, pwszReason);
    return hResult;
  }
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT WriteCertificatetoRegistry(const char16_t* pwszImportPath, const char16_t* pwszEntryPoint,
                                       const char16_t* pwszContent) {
  TRACE_FUNCTION("WriteCertificatetoRegistry");
  std::unique_ptr<plat::BYTE[]> pbBlob;
  plat::DWORD cbBlob = 0;
  ZUVO_RESULT hResult = DecodeBase64Text(traceScope_, pwszContent, pbBlob, cbBlob);
  if (hResult < 0) return hResult;
  hResult = RegWriteBinaryValue(pwszImportPath, pwszEntryPoint, pbBlob.get(), cbBlob);
  if (WTRACE_FAILS(hResult < 0, "RegWriteBinaryValue", hResult, "FAILED(hResult)")) return hResult;
  return ZUVO_OK;
}

ZUVO_RESULT RegWriteBinaryValue(const char16_t* pwszKeyPath, const char16_t* pwszSubKey, const plat::BYTE* pbData,
                                plat::DWORD cbData) {
  TRACE_FUNCTION("RegWriteBinaryValue");
  plat::RegKey hKey;
  ZUVO_RESULT hResult = OpenMachineKey(traceScope_, pwszKeyPath, u"RegOpenKeyEx FAILED.", hKey);
  if (hResult < 0) return hResult;
  plat::RegKey hSubKey;
  plat::LONG nError = plat::RegCreateKeyExW(hKey.get(), pwszSubKey, plat::KEY_READ_ | plat::KEY_WRITE_, hSubKey.put(),
                                            nullptr);
  if (WTRACE_FAILS(nError != 0, "RegCreateKeyExW", ResultToHResult(nError), "RegCreateKeyEx FAILED.")) {
    return ResultToHResult(nError);
  }
  nError = plat::RegSetValueExW(hSubKey.get(), u"Blob", plat::REG_BINARY_, pbData, cbData);
  if (WTRACE_FAILS(nError != 0, "RegSetValueExW", ResultToHResult(nError), "RegSetValueEx FAILED.")) {
    return ResultToHResult(nError);
  }
  return ZUVO_OK;
}

ZUVO_RESULT DeleteRegistryKey(const char16_t* pwszSubKey) {
  TRACE_FUNCTION("DeleteRegistryKey");
  plat::RegKey hKey;
  ZUVO_RESULT hResult = OpenMachineKey(traceScope_, kRootCertificatesKey, u"ERROR_SUCCESS != lRet", hKey);
  if (hResult < 0) return hResult;
  plat::LONG nError = plat::RegDeleteKeyW(hKey.get(), pwszSubKey);
  if (nError != 0) {
    return WTRACE_FAILURE("RegDeleteKeyW", ResultToHResult(nError), "ERROR_SUCCESS != lRet");
  }
  return ZUVO_OK;
}
