// Result codes and their descriptions, read from the image's string table
// and the system's message texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/ErrorDescription.h"
#include "core/ResultCodes.h"
#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/Text.h"

namespace {

TEST(ResultToHResult, MapsPositiveCodes) {
  struct {
    std::int32_t in;
    std::uint32_t out;
  } cases[] = {{87, 0x80070057u},
               {0x20001402, 0xA0071402u},
               {0x20001041, 0xA0071041u},
               {5, 0x80070005u},
               {-1, 0xFFFFFFFFu},
               {0, 0u},
               {static_cast<std::int32_t>(0xA0072400u), 0xA0072400u},
               {static_cast<std::int32_t>(0x80090016u), 0x80090016u}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(ResultToHResult(c.in)), c.out) << c.in;
}

// Read after a failed call: a failure that left the last error at 0 must
// not come back as success; any other last error follows ResultToHResult.
TEST(LastErrorToHResult, NeverReportsAFailureAsSuccess) {
  struct {
    std::uint32_t lastError;
    std::uint32_t out;
  } cases[] = {{0u, static_cast<std::uint32_t>(E_FAIL)},
               {87u, 0x80070057u},
               {0x20001402u, 0xA0071402u},
               {0x80090016u, 0x80090016u}};
  for (const auto& c : cases) {
    plat::SetLastError(c.lastError);
    EXPECT_EQ(static_cast<std::uint32_t>(LastErrorToHResult()), c.out) << std::hex << c.lastError;
  }
}

std::string Describe(std::uint32_t code) {
  return plat::U16ToUtf8(DescribeResult(plat::GetModuleHandleW(nullptr), static_cast<ZUVO_RESULT>(code)));
}

// Set by each run: whether its locale chooses the Simplified Chinese texts.
bool ChineseUi() {
  const char* v = std::getenv("VARNEL_TEST_CHINESE_TEXTS");
  return v != nullptr && std::string(v) == "1";
}

// The same cases run under English, Simplified and Traditional Chinese locales.
TEST(Describe, OwnCodesUseTheStringTable) {
  const bool zh = ChineseUi();
  EXPECT_EQ(Describe(0xA0072401u), std::string(zh ? "无效的密钥算法" : "Invalid key algorithm.") + "\n(0xa0072401)");
  EXPECT_EQ(Describe(0xA0072400u), std::string(zh ? "密钥长度不支持" : "Key length is not supported.") + "\n(0xa0072400)");
  EXPECT_EQ(Describe(0x20001041u), std::string(zh ? "ASN.1解码失败" : "ASN1 decode failed.") + "\n(0x20001041)");
  EXPECT_EQ(Describe(0xA0071007u), std::string(zh ? "文件为空" : "Empty file") + "\n(0xa0071007)");
}

TEST(Describe, CodesWithoutTextGiveOnlyTheSuffix) {
  EXPECT_EQ(Describe(0xA0073204u), "\n(0xa0073204)");
  EXPECT_EQ(Describe(0xA0073202u), "\n(0xa0073202)");
}

std::string Suffix(std::uint32_t code) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "\n(0x%08x)", code);
  return suffix;
}

TEST(Describe, PlatformCodesUseTheSystemText) {
  for (std::uint32_t code : {0u, 0x80070057u}) {
    std::string d = Describe(code);
    std::string tail = "\r\n" + Suffix(code);
    ASSERT_GT(d.size(), tail.size()) << d;
    EXPECT_EQ(d.substr(d.size() - tail.size()), tail) << "system text, its line break, then the suffix: " << d;
  }
}

TEST(Describe, PlatformCodesEndWithTheSuffixWithOrWithoutText) {
  // Wine has no texts for some provider codes; the suffix line stays.
  for (std::uint32_t code : {0x80090016u, 0x80092004u, 0x8009002Du, 0xDEAD0001u}) {
    std::string d = Describe(code);
    ASSERT_GE(d.size(), Suffix(code).size());
    EXPECT_EQ(d.substr(d.size() - Suffix(code).size()), Suffix(code));
    if (d.size() > Suffix(code).size()) {
      EXPECT_EQ(d.substr(d.size() - Suffix(code).size() - 2, 2), "\r\n");
    }
  }
  EXPECT_EQ(Describe(0xDEAD0001u), Suffix(0xDEAD0001u)) << "a code without a system text gives only the suffix";
}

TEST(Describe, EveryTableEntryHasBothLanguages) {
  // Each of our texts must be found by its identifier, whatever the language.
  for (std::uint32_t id : {0x1001u, 0x1002u, 0x1003u, 0x1004u, 0x1005u, 0x1006u, 0x1007u, 0x1020u, 0x1021u, 0x1031u,
                           0x1032u, 0x1033u, 0x1034u, 0x1035u, 0x1041u, 0x1042u, 0x1400u, 0x1401u, 0x1402u, 0x1403u,
                           0x1404u, 0x1405u, 0x1406u, 0x2001u, 0x2002u, 0x2003u, 0x2020u, 0x2021u, 0x2022u, 0x2023u,
                           0x2400u, 0x2401u}) {
    char16_t buf[512];
    EXPECT_GT(plat::LoadStringW(plat::GetModuleHandleW(nullptr), id, buf, 512), 0) << std::hex << id;
  }
}

}  // namespace
