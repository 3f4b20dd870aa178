#include "core/Misc.h"

#include <new>

#include "platform/Files.h"
#include "platform/Guid.h"
#include "trace/Trace.h"

namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Closes a file handle on every path.
class FileHandle {
 public:
  explicit FileHandle(plat::HANDLE h) : h_(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) plat::CloseHandle(h_);
  }
  bool valid() const { return h_ != plat::InvalidHandleValue(); }
  plat::HANDLE get() const { return h_; }

 private:
  plat::HANDLE h_;
};

}  // namespace

void SplitStrings(const char16_t* pwszText, std::vector<std::u16string>& vecStrings) {
  TRACE_FUNCTION("SplitStrings");
  if (pwszText == nullptr) return;
  std::u16string_view rest(pwszText);
  for (;;) {
    std::size_t pos = rest.find(kListSeparator);
    std::u16string_view piece = rest.substr(0, pos);
    if (piece.empty()) return;
    try {
      vecStrings.emplace_back(piece);
    } catch (const std::bad_alloc&) {
      WTRACE_FAILED("Copy piece", E_OUTOFMEMORY, "Dispatch memory failed.");
    }
    if (pos == std::u16string_view::npos) return;
    rest.remove_prefix(pos + 2);
  }
}

ZUVO_RESULT ConvertBinaryDataToString(plat::DWORD cbData, std::unique_ptr<char16_t[]>& pwszText,
                                      const plat::BYTE* pbData) {
  TRACE_FUNCTION("ConvertBinaryDataToString");
  if (WTRACE_FAILS(pbData == nullptr && cbData != 0, "Check parameter", E_INVALIDARG, "pbData == NULL")) {
    return E_INVALIDARG;
  }
  std::size_t cch = 2 * static_cast<std::size_t>(cbData) + 1;
  std::unique_ptr<char16_t[]> pwszOut(new (std::nothrow) char16_t[cch]());
  if (WTRACE_FAILS(!pwszOut, "New Memory", E_OUTOFMEMORY, "Dispatch memory failed.")) return E_OUTOFMEMORY;
  for (plat::DWORD i = 0; i < cbData; ++i) {
    plat::BYTE b = pbData[cbData - 1 - i];
    pwszOut[2 * i] = kHexDigits[b >> 4];
    pwszOut[2 * i + 1] = kHexDigits[b & 0x0F];
  }
  pwszText = std::move(pwszOut);
  return ZUVO_OK;
}

ZUVO_RESULT ConvertStringToBinaryData(plat::DWORD& cbData, const char16_t* pwszText,
                                      std::unique_ptr<plat::BYTE[]>& pbData) {
  TRACE_FUNCTION("ConvertStringToBinaryData");
  if (WTRACE_FAILS(pwszText == nullptr, "Check parameter", E_INVALIDARG, "lpwszString == NULL")) return E_INVALIDARG;
  std::size_t cch = 0;
  for (; pwszText[cch] != 0; ++cch) {
    if (WTRACE_FAILS(HexValue(pwszText[cch]) < 0, "Check hexadecimal text", E_INVALIDARG, "wstrHex != lpwszString")) {
      return E_INVALIDARG;
    }
  }
  std::size_t n = cch / 2;
  // Four zero bytes follow the value, so that a platform integer a few
  // bytes longer (leading zeros) compares against it safely.
  std::unique_ptr<plat::BYTE[]> pbOut(new (std::nothrow) plat::BYTE[n + 4]());
  if (WTRACE_FAILS(!pbOut, "New Memory", E_OUTOFMEMORY, "Dispatch memory failed.")) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t pair = n - 1 - i;
    pbOut[i] = static_cast<plat::BYTE>(HexValue(pwszText[2 * pair]) << 4 | HexValue(pwszText[2 * pair + 1]));
  }
  cbData = static_cast<plat::DWORD>(n);
  pbData = std::move(pbOut);
  return ZUVO_OK;
}

ZUVO_RESULT WriteDatatoFile(const char16_t* pwszPath, const plat::BYTE* pbData, plat::DWORD cbData) {
  TRACE_FUNCTION("WriteDatatoFile");
  if (plat::GetFileAttributesW(pwszPath) != plat::INVALID_FILE_ATTRIBUTES_ && !plat::DeleteFileW(pwszPath)) {
    return WTRACE_FAILURE("DeleteFile", LastErrorToHResult(), "FALSE == bRet");
  }
  FileHandle file(plat::CreateFileW(pwszPath, plat::GENERIC_READ_ | plat::GENERIC_WRITE_, 0, plat::CREATE_ALWAYS_,
                                    plat::FILE_ATTRIBUTE_NORMAL_));
  if (!file.valid()) return WTRACE_FAILURE("CreateFile", LastErrorToHResult(), "INVALID_HANDLE_VALUE == hFile");
  plat::DWORD cbWritten = 0;
  if (!plat::WriteFile(file.get(), pbData, cbData, &cbWritten)) {
    return WTRACE_FAILURE("WriteFile", LastErrorToHResult(), "FALSE == bRet");
  }
  return ZUVO_OK;
}

void DumpDatatoTempFile(std::u16string& wstrPath, const plat::BYTE* pbData, plat::DWORD cbData) {
  TRACE_FUNCTION("DumpDatatoTempFile");
  std::u16string wstrGUID;
  if (ZUVO_RESULT hr = CreateGUIDStr(wstrGUID); WTRACE_FAILS(hr != ZUVO_OK, "CreateGUIDStr", hr, "FAILED(hResult)")) {
    return;
  }
  std::u16string wstrDir;
  if (ZUVO_RESULT hr = GetTempDirPath(wstrDir); WTRACE_FAILS(hr != ZUVO_OK, "GetTempDirPath", hr, "FAILED(hResult)")) {
    return;
  }
  std::u16string wstrFile = wstrDir + wstrGUID + u".ZUVO";
  if (ZUVO_RESULT hr = WriteDatatoFile(wstrFile.c_str(), pbData, cbData);
      WTRACE_STEP(hr != ZUVO_OK, "WriteDatatoFile", hr, "FAILED(hResult)")) {
    return;
  }
  wstrPath = std::move(wstrFile);
}

ZUVO_RESULT CreateGUIDStr(std::u16string& wstrGUID) {
  TRACE_FUNCTION("CreateGUIDStr");
  plat::Guid guid{};
  if (plat::HRESULT hr = plat::CoCreateGuid(&guid); WTRACE_FAILS(hr != S_OK, "CoCreateGuid", hr, "FAILED(hResult)")) {
    return hr;
  }
  char16_t szGUID[64] = {};
  // StringFromGUID2 sets no last error: its failure is E_FAIL.
  if (WTRACE_FAILS(plat::StringFromGUID2(guid, szGUID, 64) == 0, "StringFromGUID2", E_FAIL, "0 == nRet")) return E_FAIL;
  wstrGUID = szGUID;
  return ZUVO_OK;
}

ZUVO_RESULT GetTempDirPath(std::u16string& wstrPath) {
  TRACE_FUNCTION("GetTempDirPath");
  constexpr plat::DWORD kPathChars = 260;
  std::u16string wstrBuffer(kPathChars, u'\0');
  plat::DWORD dwLen = plat::GetTempPathW(kPathChars, wstrBuffer.data());
  if (dwLen > kPathChars) {
    // A longer path than usual: ask again with the size the platform needs.
    wstrBuffer.assign(dwLen, u'\0');
    dwLen = plat::GetTempPathW(dwLen, wstrBuffer.data());
  }
  if (dwLen == 0 || dwLen >= wstrBuffer.size()) {
    return WTRACE_FAILURE("GetTempPathW", dwLen == 0 ? LastErrorToHResult() : E_FAIL, "0 == dwRet");
  }
  wstrBuffer.resize(dwLen);
  wstrPath = std::move(wstrBuffer);
  return ZUVO_OK;
}
