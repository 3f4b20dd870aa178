// Encoding helpers: text conversion, Base64, the DER builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/DerEncoding.h"
#include "core/TextConversion.h"

namespace {

using Bytes = std::vector<plat::BYTE>;

Bytes ToBytes(const std::unique_ptr<plat::BYTE[]>& pb, plat::DWORD cb) { return Bytes(pb.get(), pb.get() + cb); }

std::string Encode(const Bytes& data) {
  std::unique_ptr<char[]> psz;
  plat::DWORD len = 0;
  EXPECT_EQ(Base64EncodeEx(static_cast<plat::DWORD>(data.size()), data.data(), psz, len), ZUVO_OK);
  EXPECT_EQ(psz[len], '\0');
  return std::string(psz.get(), len);
}

Bytes Decode(const std::string& text) {
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  EXPECT_EQ(Base64DecodeEx(static_cast<int>(text.size()), text.data(), pb, cb), ZUVO_OK);
  return ToBytes(pb, cb);
}

std::string Reflow(const std::string& text) {
  std::unique_ptr<char[]> psz;
  plat::DWORD len = 0;
  EXPECT_EQ(TransformBase64EncodedDatatoHoldCRLFPer64Chars(text.data(), static_cast<plat::DWORD>(text.size()), psz, len),
            ZUVO_OK);
  EXPECT_EQ(psz[len], '\0');
  return std::string(psz.get(), len);
}

Bytes Wrap(plat::BYTE tag, const Bytes& content) {
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  EXPECT_EQ(ASN1Encode(tag, content.data(), static_cast<plat::DWORD>(content.size()), pb, cb), ZUVO_OK);
  return ToBytes(pb, cb);
}

Bytes Pseudorandom(std::size_t n) {
  Bytes b(n);
  std::uint32_t x = 0x12345678;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<plat::BYTE>(x >> 24);
  }
  return b;
}

}  // namespace

TEST(TextConversion, RoundTripsAcrossPlanes) {
  const std::u16string text = u"Alice \u5F20\u4E09 \U0001F600 \u00E9";
  const std::string utf8 = "Alice \xE5\xBC\xA0\xE4\xB8\x89 \xF0\x9F\x98\x80 \xC3\xA9";
  std::unique_ptr<char[]> psz;
  plat::DWORD cb = 0;
  ASSERT_EQ(UTF16ToUTF8(text.c_str(), psz, cb), ZUVO_OK);
  EXPECT_EQ(std::string(psz.get(), cb), utf8);
  EXPECT_EQ(psz[cb], '\0');

  std::unique_ptr<char16_t[]> pwsz;
  plat::DWORD cch = 0;
  ASSERT_EQ(UTF8ToUTF16(utf8.c_str(), pwsz, cch), ZUVO_OK);
  EXPECT_EQ(std::u16string(pwsz.get(), cch), text);
  EXPECT_EQ(pwsz[cch], u'\0');
}

TEST(TextConversion, EmptyTextGivesOnlyTheTerminator) {
  std::unique_ptr<char[]> psz;
  plat::DWORD cb = 99;
  ASSERT_EQ(UTF16ToUTF8(u"", psz, cb), ZUVO_OK);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(psz[0], '\0');
  std::unique_ptr<char16_t[]> pwsz;
  plat::DWORD cch = 99;
  ASSERT_EQ(UTF8ToUTF16("", pwsz, cch), ZUVO_OK);
  EXPECT_EQ(cch, 0u);
  EXPECT_EQ(pwsz[0], u'\0');
}

TEST(TextConversion, NullTextFailsWithEPointer) {
  constexpr ZUVO_RESULT kEPointer = static_cast<ZUVO_RESULT>(0x80004003);
  std::unique_ptr<char[]> psz;
  std::unique_ptr<char16_t[]> pwsz;
  plat::DWORD n = 0;
  EXPECT_EQ(UTF16ToUTF8(nullptr, psz, n), kEPointer);
  EXPECT_EQ(UTF8ToUTF16(nullptr, pwsz, n), kEPointer);
  EXPECT_FALSE(psz);
  EXPECT_FALSE(pwsz);
}

TEST(Base64, EncodesShortInputsWithPadding) {
  const std::pair<Bytes, std::string> cases[] = {
      {{'a', 'b', 'c'}, "YWJj"}, {{0x00}, "AA=="}, {{0x00, 0x01}, "AAE="}, {{}, ""}, {{0xFB, 0xFF}, "+/8="}};
  for (const auto& [data, text] : cases) EXPECT_EQ(Encode(data), text);
}

TEST(Base64, EncoderBreaksLinesAfter76Characters) {
  // 57 bytes fill exactly one line: no break after it.
  EXPECT_EQ(Encode(Bytes(57, 0)).find('\r'), std::string::npos);
  // 58 bytes: a full line, CR LF, then the last group.
  std::string two = Encode(Bytes(58, 0));
  ASSERT_EQ(two.size(), 76u + 2 + 4);
  EXPECT_EQ(two.substr(76, 2), "\r\n");
  EXPECT_EQ(two.substr(78), "AA==");
  // Whole lines throughout a longer text, none at the end.
  std::string many = Encode(Pseudorandom(57 * 3));
  EXPECT_EQ(many.size(), 3 * 76u + 2 * 2);
  EXPECT_NE(many.substr(many.size() - 2), "\r\n");
}

TEST(Base64, DecoderSkipsCharactersOutsideTheAlphabet) {
  EXPECT_EQ(Decode("YW Jj\r\n"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(Decode("Y=W=J=j"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(Decode("AAE="), (Bytes{0x00, 0x01}));
  EXPECT_EQ(Decode("AA=="), (Bytes{0x00}));
  EXPECT_EQ(Decode("YWJjZ"), (Bytes{'a', 'b', 'c'}));  // a lone last character gives nothing
  EXPECT_EQ(Decode("\r\n-*"), Bytes{});
}

TEST(Base64, NulEndsTheTextOnlyBetweenGroups) {
  const std::string afterGroup("YWJj\0YWJj", 9);
  EXPECT_EQ(Decode(afterGroup), (Bytes{'a', 'b', 'c'}));
  const std::string insideGroup("YW\0Jj", 5);
  EXPECT_EQ(Decode(insideGroup), (Bytes{'a', 'b', 'c'}));
}

TEST(Base64, DecoderRefusesAnEmptyCount) {
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  EXPECT_EQ(Base64DecodeEx(0, "YWJj", pb, cb), E_FAIL);
  EXPECT_EQ(Base64DecodeEx(-4, "YWJj", pb, cb), E_FAIL);
  EXPECT_FALSE(pb);
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  for (std::size_t n : {1u, 2u, 3u, 56u, 57u, 58u, 255u, 256u, 1000u}) {
    Bytes data = Pseudorandom(n);
    EXPECT_EQ(Decode(Encode(data)), data) << n;
  }
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<plat::BYTE>(i);
  EXPECT_EQ(Decode(Encode(all)), all);
}

TEST(Base64, ReflowMakesLinesOf64) {
  const std::string hundred(100, 'A');
  EXPECT_EQ(Reflow(hundred), std::string(64, 'A') + "\r\n" + std::string(36, 'A'));
  std::string broken = hundred;
  broken.insert(10, "\r\n");
  broken.insert(50, "\n");
  EXPECT_EQ(Reflow(broken), Reflow(hundred));
  EXPECT_EQ(Reflow(std::string(128, 'B')), std::string(64, 'B') + "\r\n" + std::string(64, 'B'));
  EXPECT_EQ(Reflow(std::string(64, 'C')), std::string(64, 'C'));
  EXPECT_EQ(Reflow(""), "");
}

TEST(Base64, ReflowOfEncoderOutputKeepsTheCharacters) {
  std::string encoded = Encode(Pseudorandom(300));
  std::string flowed = Reflow(encoded);
  ASSERT_EQ(flowed.size(), 400u + 6 * 2);  // six breaks, last line 16 characters
  EXPECT_EQ(flowed.substr(flowed.rfind('\n') + 1).size(), 16u);
  std::string plain;
  for (char c : encoded)
    if (c != '\r' && c != '\n') plain.push_back(c);
  std::string unflowed;
  for (char c : flowed)
    if (c != '\r' && c != '\n') unflowed.push_back(c);
  EXPECT_EQ(unflowed, plain);
}

TEST(Der, LengthOctetsTakeTheShortestForm) {
  const std::pair<plat::DWORD, Bytes> cases[] = {{1, {0x01}},
                                                 {127, {0x7F}},
                                                 {128, {0x81, 0x80}},
                                                 {255, {0x81, 0xFF}},
                                                 {256, {0x82, 0x01, 0x00}},
                                                 {65536, {0x83, 0x01, 0x00, 0x00}},
                                                 {0x01000000, {0x84, 0x01, 0x00, 0x00, 0x00}},
                                                 {0xFFFFFFFF, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const auto& [len, octets] : cases) {
    std::array<plat::BYTE, 5> out{};
    plat::DWORD n = 0;
    ASSERT_EQ(CalculateASNValueLength(len, out, n), ZUVO_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), octets) << len;
  }
  std::array<plat::BYTE, 5> out{};
  plat::DWORD n = 0;
  EXPECT_EQ(CalculateASNValueLength(0, out, n), E_FAIL);
}

TEST(Der, WrapsContentUnderEveryAcceptedTag) {
  EXPECT_EQ(Wrap(0x02, {0x01}), (Bytes{0x02, 0x01, 0x01}));
  const plat::BYTE kAccepted[] = {0x02, 0x04, 0x06, 0x0C, 0x13, 0x16, 0x1E, 0x30, 0x31, 0x80, 0xA0};
  for (plat::BYTE tag : kAccepted) {
    EXPECT_EQ(Wrap(tag, {0xAB}), (Bytes{tag, 0x01, 0xAB}));
  }
  const std::pair<std::size_t, Bytes> headers[] = {
      {128, {0x30, 0x81, 0x80}}, {256, {0x30, 0x82, 0x01, 0x00}}, {65536, {0x30, 0x83, 0x01, 0x00, 0x00}}};
  for (const auto& [n, header] : headers) {
    Bytes content = Pseudorandom(n);
    Bytes element = Wrap(0x30, content);
    ASSERT_EQ(element.size(), header.size() + n);
    EXPECT_EQ(Bytes(element.begin(), element.begin() + static_cast<long>(header.size())), header);
    EXPECT_EQ(Bytes(element.begin() + static_cast<long>(header.size()), element.end()), content);
  }
}

TEST(Der, RefusesOtherTagsAndEmptyContent) {
  const plat::BYTE one = 0x00;
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  for (int tag = 0; tag < 256; ++tag) {
    bool accepted = ASN1Encode(static_cast<plat::BYTE>(tag), &one, 1, pb, cb) == ZUVO_OK;
    bool expected = tag == 0x02 || tag == 0x04 || tag == 0x06 || tag == 0x0C || tag == 0x13 || tag == 0x16 ||
                    tag == 0x1E || tag == 0x30 || tag == 0x31 || tag == 0x80 || tag == 0xA0;
    EXPECT_EQ(accepted, expected) << tag;
  }
  pb.reset();
  EXPECT_EQ(ASN1Encode(0x03, &one, 1, pb, cb), E_FAIL);
  EXPECT_EQ(ASN1Encode(0x05, &one, 1, pb, cb), E_FAIL);
  const plat::BYTE kSomeTags[] = {0x30, 0x31, 0x04, 0x02};
  for (plat::BYTE tag : kSomeTags) EXPECT_EQ(ASN1Encode(tag, &one, 0, pb, cb), E_FAIL);
  EXPECT_FALSE(pb);
}

TEST(Der, SwapByteOrderReversesInPlace) {
  const std::pair<Bytes, Bytes> cases[] = {
      {{1, 2, 3}, {3, 2, 1}}, {{1, 2, 3, 4}, {4, 3, 2, 1}}, {{7}, {7}}, {{}, {}}};
  for (auto [in, out] : cases) {
    SwapByteOrder(in.data(), static_cast<plat::DWORD>(in.size()));
    EXPECT_EQ(in, out);
  }
  Bytes partial{1, 2, 3, 4};
  SwapByteOrder(partial.data(), 2);
  EXPECT_EQ(partial, (Bytes{2, 1, 3, 4}));
}
