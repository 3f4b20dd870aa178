// Small shared helpers: list splitting, hexadecimal text, files, GUID names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/Misc.h"
#include "platform/Text.h"

namespace {

using Bytes = std::vector<plat::BYTE>;
namespace fs = std::filesystem;

std::vector<std::u16string> Split(const char16_t* text) {
  std::vector<std::u16string> out;
  SplitStrings(text, out);
  return out;
}

std::u16string ToHex(const Bytes& b) {
  std::unique_ptr<char16_t[]> psz;
  EXPECT_EQ(ConvertBinaryDataToString(static_cast<plat::DWORD>(b.size()), psz, b.data()), ZUVO_OK);
  return psz.get();
}

fs::path NativePath(const std::u16string& p) { return fs::path(plat::U16ToUtf8(p)); }

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hexadecimal digits.
bool IsGuidString(const std::u16string& s) {
  if (s.size() != 38 || s.front() != u'{' || s.back() != u'}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    const char16_t c = s[i];
    if (hyphen ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

}  // namespace

TEST(SplitStrings, StopsAtTheFirstEmptyPiece) {
  using List = std::vector<std::u16string>;
  const std::pair<const char16_t*, List> cases[] = {
      {u"a||b||c", {u"a", u"b", u"c"}}, {u"a||", {u"a"}},   {u"||a", {}},          {u"a||||b", {u"a"}},
      {u"", {}},                        {u"one", {u"one"}}, {u"a|b||c", {u"a|b", u"c"}}, {u" a || b", {u" a ", u" b"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Split(text), expected) << plat::U16ToUtf8(text);
  EXPECT_TRUE(Split(nullptr).empty());
  std::vector<std::u16string> existing{u"x"};
  SplitStrings(u"y||z", existing);
  EXPECT_EQ(existing, (List{u"x", u"y", u"z"}));
}

TEST(HexText, BinaryToStringReversesTheBytes) {
  EXPECT_EQ(ToHex({0x01, 0x02, 0xAB}), u"ab0201");
  EXPECT_EQ(ToHex({}), u"");
  EXPECT_EQ(ToHex({0x00, 0xFF}), u"ff00");
}

TEST(HexText, StringToBinaryReversesThePairs) {
  const std::pair<const char16_t*, Bytes> cases[] = {
      {u"AB0201", {0x01, 0x02, 0xAB}}, {u"0a1b2c", {0x2C, 0x1B, 0x0A}}, {u"abc", {0xAB}}, {u"", {}}, {u"Ff", {0xFF}}};
  for (const auto& [text, expected] : cases) {
    std::unique_ptr<plat::BYTE[]> pb;
    plat::DWORD cb = 99;
    ASSERT_EQ(ConvertStringToBinaryData(cb, text, pb), ZUVO_OK);
    ASSERT_EQ(cb, expected.size());
    EXPECT_EQ(Bytes(pb.get(), pb.get() + cb), expected);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pb[cb + i], 0) << "zero tail";
  }
}

TEST(HexText, StringToBinaryRefusesOtherCharacters) {
  for (const char16_t* text : {u"ab cd", u"0x1234", u"12g4", u" ab", u"ab\u00e9"}) {
    std::unique_ptr<plat::BYTE[]> pb;
    plat::DWORD cb = 0;
    EXPECT_EQ(ConvertStringToBinaryData(cb, text, pb), E_INVALIDARG) << plat::U16ToUtf8(text);
    EXPECT_FALSE(pb);
  }
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  EXPECT_EQ(ConvertStringToBinaryData(cb, nullptr, pb), E_INVALIDARG);
}

TEST(HexText, ConversionsAreInverse) {
  const std::u16string text = u"00ff7e80a5c3";
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  ASSERT_EQ(ConvertStringToBinaryData(cb, text.c_str(), pb), ZUVO_OK);
  EXPECT_EQ(ToHex(Bytes(pb.get(), pb.get() + cb)), text);
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("misc-test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::u16string Path(const char* name) const { return plat::Utf8ToU16((dir_ / name).string()); }
  fs::path dir_;
};

TEST_F(TempFolder, WriteDatatoFileReplacesTheContent) {
  const std::u16string path = Path("data.bin");
  const Bytes first(100, 0x11), second{0x22, 0x33};
  ASSERT_EQ(WriteDatatoFile(path.c_str(), first.data(), static_cast<plat::DWORD>(first.size())), ZUVO_OK);
  EXPECT_EQ(ReadFile(NativePath(path)), first);
  ASSERT_EQ(WriteDatatoFile(path.c_str(), second.data(), static_cast<plat::DWORD>(second.size())), ZUVO_OK);
  EXPECT_EQ(ReadFile(NativePath(path)), second);
}

TEST_F(TempFolder, WriteDatatoFileFailsWithThePlatformError) {
  const Bytes data{1};
  const std::u16string missing = Path("no-such-folder/data.bin");
  ZUVO_RESULT hr = WriteDatatoFile(missing.c_str(), data.data(), 1);
  // The platform reports a missing folder as "path not found".
  EXPECT_EQ(hr, static_cast<ZUVO_RESULT>(0x80070003));
}

TEST(CreateGUIDStr, MakesDistinctRegistryFormStrings) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 100; ++i) {
    std::u16string guid;
    ASSERT_EQ(CreateGUIDStr(guid), ZUVO_OK);
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_TRUE(IsGuidString(guid)) << plat::U16ToUtf8(guid);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(TempFiles, DumpWritesTwoDistinctGuidNamedFiles) {
  std::u16string dir;
  ASSERT_EQ(GetTempDirPath(dir), ZUVO_OK);
  ASSERT_FALSE(dir.empty());
  const char16_t last = dir.back();
  EXPECT_TRUE(last == u'/' || last == u'\\');

  const Bytes data{0x30, 0x03, 0x02, 0x01, 0x05};
  std::u16string first, second;
  DumpDatatoTempFile(first, data.data(), static_cast<plat::DWORD>(data.size()));
  DumpDatatoTempFile(second, data.data(), static_cast<plat::DWORD>(data.size()));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const auto& path : {first, second}) {
    ASSERT_EQ(path.substr(0, dir.size()), dir);
    std::u16string name = path.substr(dir.size());
    ASSERT_EQ(name.size(), 38u + 5);
    EXPECT_TRUE(IsGuidString(name.substr(0, 38)));
    EXPECT_EQ(name.substr(38), u".ZUVO");
    EXPECT_EQ(ReadFile(NativePath(path)), data);
    fs::remove(NativePath(path));
  }
}
