#pragma once
// BER/DER decoder: one node per tag-length-value element, content left in
// the caller's buffer (which must outlive the tree). At most 255 nodes per
// decode. Any non-zero result is a failure and no part of the tree may be used.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ResultCodes.h"

struct ASN1Node {
  const std::uint8_t* pbyBuffer = nullptr;  // start of the whole buffer; not owned
  std::uint8_t byTag = 0;                   // identifier octet as it stands
  std::uint32_t dwLengthFieldSize = 0;      // 1 (short or indefinite form) or 1 + n
  std::uint32_t dwContentLength = 0;        // kIndefinite until resolved; then includes the end-of-contents octets
  std::uint64_t qwContentOffset = 0;        // from the start of the buffer
  std::uint32_t dwTotalLength = 0;          // tag + length field + content; kIndefinite until resolved
  std::uint16_t wIndefinite = 0;            // 1 while the length is indefinite and unresolved
  std::uint32_t dwBufferLength = 0;         // length of the whole buffer
  ASN1Node* pParent = nullptr;              // null for the root
  std::vector<std::unique_ptr<ASN1Node>> children;

  static constexpr std::uint32_t kIndefinite = 0xFFFFFFFF;
  const std::uint8_t* Content() const { return pbyBuffer + qwContentOffset; }
};

// The positive form of ZUVO_E_ASN1_DECODE: the outermost element cannot be read.
inline constexpr ZUVO_RESULT ASN1_ROOT_DECODE_FAILED = 0x20001041;

// 0: the whole tree was built. ASN1_ROOT_DECODE_FAILED: no root. -1: a nested
// element is malformed or a limit was reached; the partial root is returned
// and may only be destroyed. E_OUTOFMEMORY when a node cannot be allocated.
ZUVO_RESULT DecodeASN1Memory(std::unique_ptr<ASN1Node>& pRoot, const std::uint8_t* pbyBuffer,
                             std::uint32_t dwBufferLength);

// The parts of one TLV read at qwStart, with qwEnd the exclusive bound for
// the tag and the first length octet.
struct ASN1TLV {
  std::uint8_t byTag = 0;
  std::uint32_t dwLengthFieldSize = 0;
  std::uint32_t dwContentLength = 0;
  std::uint64_t qwContentOffset = 0;
  std::int64_t llLastContentOffset = -1;  // -1 while indefinite
  std::uint16_t wIndefinite = 0;
};
ZUVO_RESULT ParseASN1TLV(std::uint64_t qwStart, std::uint64_t qwEnd, const std::uint8_t* pbyBuffer,
                         std::uint32_t dwBufferLength, ASN1TLV& tlv);
ZUVO_RESULT GetASN1ValueLength(std::uint64_t qwEnd, std::uint64_t qwLengthOffset, const std::uint8_t* pbyBuffer,
                               std::uint32_t dwBufferLength, ASN1TLV& tlv);
ZUVO_RESULT ParseNode(ASN1Node* pNode, std::uint32_t& dwNodeCounter);
ZUVO_RESULT GetInfiniteLength(ASN1Node* pNode);
void PrintNode(const ASN1Node* pNode);
