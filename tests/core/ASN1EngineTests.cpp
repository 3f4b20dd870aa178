// The ASN.1 decoder: node fields, indefinite lengths, limits and refusals.
#include <gtest/gtest.h>

#include <vector>

#include "core/ASN1Engine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  ZUVO_RESULT hr;
  std::unique_ptr<ASN1Node> root;
};

Decoded Decode(const Bytes& b) {
  Decoded d;
  d.hr = DecodeASN1Memory(d.root, b.data(), static_cast<std::uint32_t>(b.size()));
  return d;
}

struct Expected {
  std::uint8_t tag;
  std::uint32_t lengthFieldSize;
  std::uint32_t contentLength;
  std::uint64_t contentOffset;
  std::uint32_t totalLength;
};

void ExpectNode(const ASN1Node& n, const Expected& e, const Bytes& buffer) {
  EXPECT_EQ(n.byTag, e.tag);
  EXPECT_EQ(n.dwLengthFieldSize, e.lengthFieldSize);
  EXPECT_EQ(n.dwContentLength, e.contentLength);
  EXPECT_EQ(n.qwContentOffset, e.contentOffset);
  EXPECT_EQ(n.dwTotalLength, e.totalLength);
  EXPECT_EQ(n.wIndefinite, 0);
  EXPECT_EQ(n.pbyBuffer, buffer.data());
  EXPECT_EQ(n.dwBufferLength, buffer.size());
}

// A SEQUENCE holding n - 1 NULL elements: n nodes in all.
Bytes SequenceOfNodes(std::size_t n) {
  const std::size_t content = 2 * (n - 1);
  Bytes b{0x30, 0x82, static_cast<std::uint8_t>(content >> 8), static_cast<std::uint8_t>(content)};
  b.resize(4 + content, 0x00);
  for (std::size_t i = 4; i < b.size(); i += 2) b[i] = 0x05;
  return b;
}

}  // namespace

TEST(ASN1Engine, DecodesASequenceWithOneInteger) {
  const Bytes b{0x30, 0x03, 0x02, 0x01, 0x05};
  Decoded d = Decode(b);
  ASSERT_EQ(d.hr, ZUVO_OK);
  ExpectNode(*d.root, {0x30, 1, 3, 2, 5}, b);
  EXPECT_EQ(d.root->pParent, nullptr);
  ASSERT_EQ(d.root->children.size(), 1u);
  const ASN1Node& child = *d.root->children[0];
  ExpectNode(child, {0x02, 1, 1, 4, 3}, b);
  EXPECT_EQ(child.pParent, d.root.get());
  EXPECT_EQ(*child.Content(), 0x05);
  EXPECT_TRUE(child.children.empty());
}

TEST(ASN1Engine, ReadsLongFormLengths) {
  Bytes b{0x04, 0x82, 0x01, 0x00};
  b.resize(4 + 256, 0xAA);
  Decoded d = Decode(b);
  ASSERT_EQ(d.hr, ZUVO_OK);
  ExpectNode(*d.root, {0x04, 3, 256, 4, 260}, b);
  // Only the last four length octets count.
  Bytes wide{0x04, 0x85, 0xFF, 0x00, 0x00, 0x00, 0x02, 0xAB, 0xCD};
  Decoded w = Decode(wide);
  ASSERT_EQ(w.hr, ZUVO_OK);
  ExpectNode(*w.root, {0x04, 6, 2, 7, 9}, wide);
}

TEST(ASN1Engine, ResolvesIndefiniteLengths) {
  const Bytes b{0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00};
  Decoded d = Decode(b);
  ASSERT_EQ(d.hr, ZUVO_OK);
  ExpectNode(*d.root, {0x30, 1, 5, 2, 7}, b);
  ASSERT_EQ(d.root->children.size(), 1u);
  ExpectNode(*d.root->children[0], {0x02, 1, 1, 4, 3}, b);

  // An indefinite leaf ends at the first two zero octets in a row.
  const Bytes leaf{0x30, 0x07, 0x04, 0x80, 0x41, 0x00, 0x42, 0x00, 0x00};
  Decoded l = Decode(leaf);
  ASSERT_EQ(l.hr, ZUVO_OK);
  ASSERT_EQ(l.root->children.size(), 1u);
  ExpectNode(*l.root->children[0], {0x04, 1, 5, 4, 7}, leaf);
}

TEST(ASN1Engine, IndefiniteElementTakesLeadingZerosAsAChild) {
  const Bytes b{0x30, 0x80, 0x00, 0x00, 0x00, 0x00, 0xEE};
  Decoded d = Decode(b);
  ASSERT_EQ(d.hr, ZUVO_OK);
  ASSERT_EQ(d.root->children.size(), 1u);
  ExpectNode(*d.root->children[0], {0x00, 1, 0, 4, 2}, b);
  ExpectNode(*d.root, {0x30, 1, 4, 2, 6}, b);
}

TEST(ASN1Engine, NodeLimitIs255) {
  Decoded ok = Decode(SequenceOfNodes(255));
  EXPECT_EQ(ok.hr, ZUVO_OK);
  EXPECT_EQ(ok.root->children.size(), 254u);
  Decoded tooMany = Decode(SequenceOfNodes(256));
  EXPECT_EQ(tooMany.hr, -1);
  EXPECT_NE(tooMany.root, nullptr);  // the partial tree is still handed over
}

TEST(ASN1Engine, TagClassDecidesLeafOrConstructed) {
  // [0] constructed holds elements; [0] primitive is a leaf whatever its content.
  Decoded ctx = Decode({0xA0, 0x03, 0x02, 0x01, 0x07});
  ASSERT_EQ(ctx.hr, ZUVO_OK);
  EXPECT_EQ(ctx.root->children.size(), 1u);
  Decoded prim = Decode({0x80, 0x03, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(prim.hr, ZUVO_OK);
  EXPECT_TRUE(prim.root->children.empty());
  // 0x40 is read as constructed: valid content decodes, other content does not.
  Decoded app = Decode({0x40, 0x02, 0x05, 0x00});
  ASSERT_EQ(app.hr, ZUVO_OK);
  EXPECT_EQ(app.root->children.size(), 1u);
  EXPECT_EQ(Decode({0x40, 0x03, 0x04, 0x05, 0xAA}).hr, -1);
  // Constructed with no content: no children.
  Decoded empty = Decode({0x30, 0x00, 0x00});
  ASSERT_EQ(empty.hr, ZUVO_OK);
  EXPECT_TRUE(empty.root->children.empty());
}

TEST(ASN1Engine, ChildrenNeedNotFillTheContentExactly) {
  // The last child runs past its parent's end but stays inside the buffer.
  Decoded d = Decode({0x30, 0x02, 0x04, 0x02, 0xAA, 0xBB});
  ASSERT_EQ(d.hr, ZUVO_OK);
  EXPECT_EQ(d.root->children.size(), 1u);
}

TEST(ASN1Engine, RefusesMalformedInput) {
  struct Case {
    const char* what;
    Bytes bytes;
    ZUVO_RESULT hr;
  };
  const Case cases[] = {
      {"complete but only two octets", {0x05, 0x00}, ASN1_ROOT_DECODE_FAILED},
      {"one octet", {0x30}, ASN1_ROOT_DECODE_FAILED},
      {"leaf longer than the buffer", {0x04, 0x05, 0xAA}, -1},
      {"sequence longer than the buffer", {0x30, 0x05, 0x02, 0x01, 0x00}, -1},
      {"child length octet at the content end", {0x30, 0x01, 0x02, 0x01, 0x00}, -1},
      {"long-form length past the buffer", {0x30, 0x03, 0x04, 0x84, 0x01}, -1},
      {"root long-form length past the buffer", {0x04, 0x84, 0x00}, ASN1_ROOT_DECODE_FAILED},
      {"indefinite leaf without end", {0x04, 0x80, 0x01, 0x00, 0x02}, -1},
      {"indefinite sequence without end", {0x30, 0x80, 0x05, 0x00, 0x05, 0x00}, -1},
      {"child leaf past the buffer", {0x30, 0x04, 0x04, 0x7F, 0x00, 0x00}, -1},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.hr, c.hr) << c.what;
    if (c.hr == ASN1_ROOT_DECODE_FAILED) {
      EXPECT_EQ(d.root, nullptr) << c.what;
    }
  }
  std::unique_ptr<ASN1Node> root;
  EXPECT_EQ(DecodeASN1Memory(root, nullptr, 0), ASN1_ROOT_DECODE_FAILED);
}

TEST(ASN1Engine, WalksANestedStructureByIndex) {
  // SEQUENCE { SEQUENCE { OID 1.2.3.4, NULL }, BIT STRING { 00 AA } }
  const Bytes b{0x30, 0x0D, 0x30, 0x07, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x05, 0x00, 0x03, 0x02, 0x00, 0xAA};
  Decoded d = Decode(b);
  ASSERT_EQ(d.hr, ZUVO_OK);
  ASSERT_EQ(d.root->children.size(), 2u);
  const ASN1Node& alg = *d.root->children[0];
  ASSERT_EQ(alg.children.size(), 2u);
  ExpectNode(*alg.children[0], {0x06, 1, 3, 6, 5}, b);
  ExpectNode(*alg.children[1], {0x05, 1, 0, 11, 2}, b);
  EXPECT_EQ(alg.children[1]->pParent, &alg);
  ExpectNode(*d.root->children[1], {0x03, 1, 2, 13, 4}, b);
}
