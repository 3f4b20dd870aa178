/*
 * Checks the text helpers against literal results: printf-like formatting into a bounded UTF-16
 * buffer, comparison without case, substring search, and conversion between UTF-8 and UTF-16.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

std::u16string Fmt(const char16_t* fmt, ...) {
  // Room for 63 characters and the NUL. The result code is dropped, so a longer expectation would
  // fail on cut text.
  char16_t buf[64];
  va_list args;
  va_start(args, fmt);
  plat::FormatWV(buf, 64, fmt, args);
  va_end(args);
  return buf;
}

TEST(FormatW, Conversions) {
  EXPECT_EQ(Fmt(u"%ws - %ws", u"F", u"step"), u"F - step");
  EXPECT_EQ(Fmt(u"[%ws(%d):]", u"a.cpp", 42), u"[a.cpp(42):]");
  EXPECT_EQ(Fmt(u"\n(0x%08x)", 0xA0072401u), u"\n(0xa0072401)");
  // The width counts the sign: -42 in five places is -0042.
  EXPECT_EQ(Fmt(u"%d|%u|%X|%5d|%-3d|%05d", -7, 7u, 255u, 12, 1, -42), u"-7|7|FF|   12|1  |-0042");
  EXPECT_EQ(Fmt(u"%hs %s %%", "narrow", u"宽"), u"narrow 宽 %");
  EXPECT_EQ(Fmt(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(FormatW, BoundedAndTerminated) {
  char16_t buf[5];
  // Five units hold four characters and the NUL; the overflow returns -1 but leaves terminated
  // text.
  EXPECT_EQ(plat::FormatW(buf, 5, u"%ws", u"abcdefgh"), -1);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(plat::FormatW(buf, 5, u"ab"), 2);
  EXPECT_EQ(std::u16string(buf), u"ab");
}

TEST(WideCompare, IgnoresCaseLikeThePlatform) {
  EXPECT_EQ(plat::WcsICmp(u"-I", u"-i"), 0);
  EXPECT_EQ(plat::WcsICmp(u"My", u"MY"), 0);
  EXPECT_LT(plat::WcsICmp(u"a", u"b"), 0);
  EXPECT_NE(plat::WcsICmp(u"-i", u"-ix"), 0);
  EXPECT_EQ(plat::StrICmp("zuvo_getversion", "ZUVO_GetVersion"), 0);
  EXPECT_NE(plat::StrICmp("ZUVO_GetVersio", "ZUVO_GetVersion"), 0);
  EXPECT_EQ(plat::WcsStr(u"Microsoft Base", u"Microsoft"), 0u);
  EXPECT_EQ(plat::WcsStr(u"Vendor CSP", u"Microsoft"), std::u16string::npos);
}

TEST(Utf, RoundTripAndReplacement) {
  EXPECT_EQ(plat::Utf8ToU16("a张😀"), u"a张😀");
  EXPECT_EQ(plat::U16ToUtf8(u"a张😀"), "a张😀");
  // An overlong form: each of its two bytes is replaced separately.
  EXPECT_EQ(plat::Utf8ToU16("\xC0\xAF"), u"\uFFFD\uFFFD");
  // A lone surrogate, built from its number because a literal cannot spell it.
  EXPECT_EQ(plat::U16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
