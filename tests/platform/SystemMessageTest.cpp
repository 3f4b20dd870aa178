// Every code our Linux layer defines has a short text in English and in
// Simplified Chinese. The codes are walked as the sources define them, so a
// code added without a text fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "platform/Module.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// Named codes (Win32 numbers and HRESULTs) of every source under platform/,
// as `constexpr <32-bit type> NAME = value` with the platform's prefixes.
std::map<std::string, std::uint32_t> DefinedCodes() {
  static const std::regex kDefinition(
      R"(constexpr\s+(?:std::)?(?:u?int32_t|DWORD|HRESULT|Status|LONG)\s+((?:ERROR|E|NTE|CRYPT_E|SCARD_E|SCARD_W|TRUST_E|CERT_E)_[A-Z0-9_]+)\s*=\s*(?:static_cast<[^>]*>\()?\s*(0[xX][0-9A-Fa-f]+|[0-9]+))");
  std::map<std::string, std::uint32_t> codes;
  for (const auto& entry : fs::recursive_directory_iterator(VARNEL_PLATFORM_SOURCE_DIR)) {
    const std::string strExt = entry.path().extension().string();
    if (!entry.is_regular_file() || (strExt != ".h" && strExt != ".cpp")) continue;
    // The Windows build takes its codes and texts from the system.
    if (entry.path().string().find("/windows/") != std::string::npos) continue;
    std::ifstream in(entry.path());
    const std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(strText.begin(), strText.end(), kDefinition), end; it != end; ++it) {
      codes[(*it)[1].str()] = static_cast<std::uint32_t>(std::stoul((*it)[2].str(), nullptr, 0));
    }
  }
  return codes;
}

std::string Text(std::uint32_t dwCode, const char* pszLocale) {
  ::setenv("LC_ALL", pszLocale, 1);
  char16_t szText[512] = {};
  plat::DWORD n = plat::FormatMessageW(plat::FORMAT_MESSAGE_FROM_SYSTEM_, dwCode, 0, szText, 512);
  return n == 0 ? std::string() : plat::U16ToUtf8(szText);
}

bool HasChinese(const std::string& strText) {
  for (unsigned char c : strText)
    if (c >= 0xE0) return true;  // the lead byte of a CJK character in UTF-8
  return false;
}

TEST(SystemMessages, EveryDefinedCodeHasEnglishAndChineseTexts) {
  const std::map<std::string, std::uint32_t> codes = DefinedCodes();
  // The walk must see the codes the issue names, else it walks nothing.
  for (const char* pszName : {"NTE_PROV_TYPE_NO_MATCH", "E_POINTER", "ERROR_DISK_FULL", "CRYPT_E_ASN1_CHOICE"})
    ASSERT_EQ(codes.count(pszName), 1u) << pszName;
  for (const auto& [strName, dwCode] : codes) {
    SCOPED_TRACE(strName);
    const std::string strEnglish = Text(dwCode, "en_US.UTF-8");
    const std::string strChinese = Text(dwCode, "zh_CN.UTF-8");
    if (strEnglish.size() <= 2) {
      ADD_FAILURE() << "no English text";
      continue;
    }
    EXPECT_EQ(strEnglish.substr(strEnglish.size() - 2), "\r\n");
    EXPECT_FALSE(HasChinese(strEnglish)) << strEnglish;
    EXPECT_TRUE(HasChinese(strChinese)) << strChinese;
  }
  ::unsetenv("LC_ALL");
}

// Simplified Chinese forms choose the Chinese texts; Traditional Chinese
// forms get English, as on Windows, where only Simplified texts exist.
TEST(SystemMessages, OnlySimplifiedChineseLocalesChooseTheChineseTexts) {
  const struct {
    const char* pszLocale;
    bool bChinese;
  } cases[] = {
      {"zh", true},          {"zh_CN.UTF-8", true},     {"zh_SG.UTF-8", true},   {"zh_Hans", true},
      {"zh-Hans-CN", true},  {"zh_CN.GB18030", true},   {"zh_TW.UTF-8", false},  {"zh_HK.UTF-8", false},
      {"zh_MO", false},      {"zh_Hant", false},        {"zh_Hant_TW", false},   {"zh-TW", false},
      {"zh_TW.Big5@x", false}, {"zha_CN", false},       {"en_US.UTF-8", false},  {"C", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasChinese(Text(0, c.pszLocale)), c.bChinese) << c.pszLocale;
  }
  ::unsetenv("LC_ALL");
}

}  // namespace
