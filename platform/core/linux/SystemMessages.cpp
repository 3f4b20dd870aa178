// The system's message texts for the platform codes this program produces
// or passes on, in English and Simplified Chinese. HRESULTs of Win32 errors
// (0x8007xxxx) share the text of the Win32 number, as on the platform.
#include <string_view>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/core/linux/UiLanguage.h"

namespace plat {
namespace {

// One row of the table: a full 32-bit code and its text in both languages. FormatMessageW builds a
// string view from whichever pointer it picks, which reads up to the terminating zero, so neither
// pointer may be null, even where a translation is missing.
struct SystemMessage {
  std::uint32_t code;
  const char16_t* english;
  const char16_t* chinese;
};

// Find scans the rows in order and takes the first whose code matches, so a second row for the
// same code would never be reached. Win32 errors are listed under their plain number only; their
// 0x8007xxxx forms are derived in Find and need no rows of their own. The texts carry no line
// break, because FormatMessageW appends one and counts it in its size check. The casts give the
// HRESULT constants the unsigned type of the code field.
constexpr SystemMessage kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.", u"操作成功完成。"},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.", u"系统找不到指定的文件。"},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.", u"系统找不到指定的路径。"},
    {ERROR_ACCESS_DENIED, u"Access is denied.", u"拒绝访问。"},
    {ERROR_INVALID_HANDLE, u"The handle is invalid.", u"句柄无效。"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command.",
     u"存储空间不足，无法处理此命令。"},
    {ERROR_INVALID_DATA, u"The data is invalid.", u"数据无效。"},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation.",
     u"存储空间不足，无法完成此操作。"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.", u"不支持该请求。"},
    {ERROR_DISK_FULL, u"There is not enough space on the disk.", u"磁盘空间不足。"},
    {ERROR_FILE_EXISTS, u"The file exists.", u"文件存在。"},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.", u"参数错误。"},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended.", u"管道已结束。"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.", u"传递给系统调用的数据区域太小。"},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long.", u"文件名或扩展名太长。"},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.", u"当文件已存在时，无法创建该文件。"},
    {ERROR_MORE_DATA, u"More data is available.", u"有更多数据可用。"},
    {ERROR_NO_MORE_ITEMS, u"No more data is available.", u"没有可用的数据了。"},
    {ERROR_MR_MID_NOT_FOUND, u"The system cannot find message text for the message number.",
     u"系统找不到该消息号的消息文本。"},
    {ERROR_INVALID_FLAGS, u"Invalid flags.", u"无效标志。"},
    {ERROR_BADKEY, u"The configuration registry key is invalid.", u"配置注册表项无效。"},
    {ERROR_CANTOPEN, u"The configuration registry key could not be opened.", u"无法打开配置注册表项。"},
    {ERROR_CANTREAD, u"The configuration registry key could not be read.", u"无法读取配置注册表项。"},
    {ERROR_CANTWRITE, u"The configuration registry key could not be written.", u"无法写入配置注册表项。"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The specified resource type cannot be found in the image file.",
     u"映像文件中找不到指定的资源类型。"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The specified resource name cannot be found in the image file.",
     u"映像文件中找不到指定的资源名。"},
    {static_cast<std::uint32_t>(E_FAIL), u"Unspecified error", u"未指定的错误"},
    {static_cast<std::uint32_t>(E_NOTIMPL), u"Not implemented", u"未实现"},
    {static_cast<std::uint32_t>(E_POINTER), u"Invalid pointer", u"无效指针"},
    {static_cast<std::uint32_t>(NTE_BAD_UID), u"Bad UID.", u"错误的 UID。"},
    {static_cast<std::uint32_t>(NTE_BAD_HASH), u"Bad hash.", u"错误的哈希。"},
    {static_cast<std::uint32_t>(NTE_BAD_KEY), u"Bad key.", u"错误的密钥。"},
    {static_cast<std::uint32_t>(NTE_BAD_LEN), u"Bad length.", u"错误的长度。"},
    {static_cast<std::uint32_t>(NTE_BAD_DATA), u"Bad data.", u"错误的数据。"},
    {static_cast<std::uint32_t>(NTE_BAD_SIGNATURE), u"Invalid signature.", u"无效的签名。"},
    {static_cast<std::uint32_t>(NTE_BAD_ALGID), u"Invalid algorithm specified.", u"指定了无效的算法。"},
    {static_cast<std::uint32_t>(NTE_BAD_FLAGS), u"Invalid flags specified.", u"指定了无效的标志。"},
    {static_cast<std::uint32_t>(NTE_BAD_TYPE), u"Invalid type specified.", u"指定了无效的类型。"},
    {static_cast<std::uint32_t>(NTE_BAD_KEY_STATE), u"Key not valid for use in specified state.",
     u"在指定状态中使用的密钥无效。"},
    {static_cast<std::uint32_t>(NTE_BAD_HASH_STATE), u"Hash not valid for use in specified state.",
     u"在指定状态中使用的哈希无效。"},
    {static_cast<std::uint32_t>(NTE_NO_KEY), u"Key does not exist.", u"密钥不存在。"},
    {static_cast<std::uint32_t>(NTE_NO_MEMORY), u"Insufficient memory available for the operation.",
     u"内存不足，无法完成此操作。"},
    {static_cast<std::uint32_t>(NTE_EXISTS), u"Object already exists.", u"对象已存在。"},
    {static_cast<std::uint32_t>(NTE_PERM), u"Access denied.", u"拒绝访问。"},
    {static_cast<std::uint32_t>(NTE_NOT_FOUND), u"Object was not found.", u"找不到对象。"},
    {static_cast<std::uint32_t>(NTE_BAD_PROVIDER), u"Invalid provider specified.", u"指定了无效的提供程序。"},
    {static_cast<std::uint32_t>(NTE_BAD_PROV_TYPE), u"Invalid provider type specified.", u"指定了无效的提供程序类型。"},
    {static_cast<std::uint32_t>(NTE_BAD_PUBLIC_KEY), u"Bad Public Key.", u"公钥错误。"},
    {static_cast<std::uint32_t>(NTE_BAD_KEYSET), u"Keyset does not exist", u"密钥集不存在"},
    {static_cast<std::uint32_t>(NTE_PROV_TYPE_NOT_DEF), u"Provider type not defined.", u"未定义提供程序类型。"},
    {static_cast<std::uint32_t>(NTE_KEYSET_NOT_DEF), u"The keyset is not defined.", u"未定义密钥集。"},
    {static_cast<std::uint32_t>(NTE_PROV_TYPE_NO_MATCH), u"Provider type does not match registered value.",
     u"提供程序类型与注册的值不匹配。"},
    {static_cast<std::uint32_t>(NTE_BAD_KEYSET_PARAM), u"The keyset parameter is invalid.", u"密钥集参数无效。"},
    {static_cast<std::uint32_t>(NTE_FAIL), u"An internal error occurred.", u"出现了内部错误。"},
    {static_cast<std::uint32_t>(NTE_INTERNAL_ERROR), u"An internal consistency check failed.", u"内部一致性检查失败。"},
    {static_cast<std::uint32_t>(CRYPT_E_NOT_FOUND), u"Cannot find object or property.", u"找不到对象或属性。"},
    {static_cast<std::uint32_t>(CRYPT_E_EXISTS), u"The object or property already exists.", u"对象或属性已经存在。"},
    {static_cast<std::uint32_t>(CRYPT_E_NO_KEY_PROPERTY), u"Cannot find the certificate and private key for decryption.",
     u"找不到用于解密的证书和私钥。"},
    {static_cast<std::uint32_t>(CRYPT_E_BAD_ENCODE), u"An error occurred during encode or decode operation.",
     u"在编码或解码操作时出错。"},
    {static_cast<std::uint32_t>(CRYPT_E_INVALID_NUMERIC_STRING), u"The string contains a non-numeric character.",
     u"字符串包含非数字字符。"},
    {static_cast<std::uint32_t>(CRYPT_E_INVALID_PRINTABLE_STRING), u"The string contains a non-printable character.",
     u"字符串包含不可打印的字符。"},
    {static_cast<std::uint32_t>(CRYPT_E_INVALID_IA5_STRING), u"The string contains a character not in the 7 bit ASCII character set.",
     u"字符串包含不在 7 位 ASCII 字符集中的字符。"},
    {static_cast<std::uint32_t>(CRYPT_E_OID_FORMAT), u"Invalid OID format.", u"OID 格式无效。"},
    {static_cast<std::uint32_t>(CRYPT_E_UNKNOWN_ALGO), u"Unknown cryptographic algorithm.", u"未知的加密算法。"},
    {static_cast<std::uint32_t>(CRYPT_E_ASN1_ERROR), u"ASN1 internal encode or decode error.", u"ASN1 内部编码或解码错误。"},
    {static_cast<std::uint32_t>(CRYPT_E_ASN1_BADTAG), u"ASN1 bad tag value met.", u"遇到 ASN1 错误标记值。"},
    {static_cast<std::uint32_t>(CRYPT_E_ASN1_CHOICE), u"ASN1 bad choice value.", u"ASN1 错误的选择值。"},
};

// Looks for the exact code first and falls back to the Win32 number inside an HRESULT only when
// that fails, so a row for a full 0x8007xxxx value would win over the shared text. The result
// points into the constant table: it stays valid for the whole run and must not be freed. Null
// means that neither form of the code has a row.
const SystemMessage* Find(std::uint32_t code) {
  for (const auto& m : kMessages) {
    if (m.code == code) return &m;
  }
  // The upper half must be exactly 0x8007; the lower half is then the Win32 number. For example
  // 0x80070005 has no row, is masked to 5 and finds the text of ERROR_ACCESS_DENIED. The recursion
  // ends after one step, since a masked code has a zero upper half and cannot pass this test
  // again.
  if ((code & 0xFFFF0000u) == 0x80070000u) return Find(code & 0xFFFFu);
  return nullptr;
}

}  // namespace

// Returns the number of UTF-16 units written, without the terminating zero, or 0 with the last
// error set. Each check comes before the first write, so a failed call leaves the buffer as it
// was. The language argument is ignored: the locale variables decide the language, as they do for
// LoadStringW.
DWORD FormatMessageW(DWORD dwFlags, DWORD dwMessageId, DWORD /*dwLanguageId*/, char16_t* pszBuffer, DWORD nSize) {
  // Only the system table can be a source here, so the flag for it is required; other bits in
  // dwFlags are neither checked nor acted on.
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM_) == 0 || pszBuffer == nullptr || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const SystemMessage* m = Find(dwMessageId);
  if (m == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // The locale is read again on each call, not cached. Locales that ask for Traditional Chinese,
  // such as zh_TW, get the English text.
  std::u16string_view text = linux_impl::UiLanguageIsChinese() ? m->chinese : m->english;
  // The system's texts end with their own line break.
  if (text.size() + 3 > nSize) {
    // The 3 extra units are the carriage return, the line feed and the terminating zero. "Access
    // is denied." has 17 units, so it needs nSize to be at least 20; with 19 the call fails here.
    // A text is never cut short to fit, unlike in LoadStringW.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The loop needs no bounds test of its own, because the size check above has already made room
  // for the text and the three units after it.
  DWORD n = 0;
  for (char16_t c : text) pszBuffer[n++] = c;
  pszBuffer[n++] = u'\r';
  pszBuffer[n++] = u'\n';
  // The zero is stored without advancing n, so it is not part of the returned length: 19 for the
  // 17-unit example.
  pszBuffer[n] = 0;
  return n;
}

}  // namespace plat
