#include "core/ASN1Engine.h"

#include <new>

#include "trace/Trace.h"

namespace {

constexpr ZUVO_RESULT kFailed = -1;
constexpr std::uint32_t kMaxNodes = 256;  // the counter may not reach this

// Universal class tags 0x00-0x1F and context tags [0]-[15] in primitive form.
bool IsLeafTag(std::uint8_t byTag) { return byTag <= 0x1F || (byTag >= 0x80 && byTag <= 0x8F); }

const char* UniversalTypeName(std::uint8_t byTag) {
  static constexpr const char* kNames[32] = {
      "EOC",           "BOOLEAN",         "INTEGER",       "BIT STRING",    "OCTET STRING",   "NULL",
      "OBJECT IDENTIFIER", "ObjectDescriptor", "EXTERNAL",  "REAL",          "ENUMERATED",     "EMBEDDED PDV",
      "UTF8String",    "RELATIVE-OID",    "TIME",          "reserved",      "SEQUENCE",       "SET",
      "NumericString", "PrintableString", "T61String",     "VideotexString", "IA5String",     "UTCTime",
      "GeneralizedTime", "GraphicString", "VisibleString", "GeneralString", "UniversalString", "CHARACTER STRING",
      "BMPString",     "high tag number"};
  return kNames[byTag & 0x1F];
}

std::unique_ptr<ASN1Node> MakeNode(const ASN1TLV& tlv, const std::uint8_t* pbyBuffer, std::uint32_t dwBufferLength,
                                   ASN1Node* pParent) {
  std::unique_ptr<ASN1Node> node(new (std::nothrow) ASN1Node);
  if (!node) return node;
  node->pbyBuffer = pbyBuffer;
  node->byTag = tlv.byTag;
  node->dwLengthFieldSize = tlv.dwLengthFieldSize;
  node->dwContentLength = tlv.dwContentLength;
  node->qwContentOffset = tlv.qwContentOffset;
  node->wIndefinite = tlv.wIndefinite;
  // Wraps only for contents the node's own check then refuses.
  node->dwTotalLength = tlv.wIndefinite != 0 ? ASN1Node::kIndefinite
                                             : tlv.dwContentLength + tlv.dwLengthFieldSize + 1;
  node->dwBufferLength = dwBufferLength;
  node->pParent = pParent;
  return node;
}

}  // namespace

void PrintNode(const ASN1Node* pNode) {
  TRACE_FUNCTION("PrintNode");
  if (pNode == nullptr || !TraceWanted(TRACE_FLAG_INFO)) return;
  if (pNode->byTag <= 0x1F) TraceValueA("ASN1 universal type", UniversalTypeName(pNode->byTag));
  TraceValueInts("ASN1 node (tag, content length, content offset)",
                 {pNode->byTag, static_cast<std::int32_t>(pNode->dwContentLength),
                  static_cast<std::int32_t>(pNode->qwContentOffset)});
}

ZUVO_RESULT GetASN1ValueLength(std::uint64_t qwEnd, std::uint64_t qwLengthOffset, const std::uint8_t* pbyBuffer,
                               std::uint32_t dwBufferLength, ASN1TLV& tlv) {
  TRACE_FUNCTION("GetASN1ValueLength");
  if (TRACE_FAILS(qwLengthOffset >= qwEnd || qwLengthOffset >= dwBufferLength, "Check length offset", kFailed,
                  "qwLengthOffset >= qwEnd")) {
    return kFailed;
  }
  std::uint8_t byFirst = pbyBuffer[qwLengthOffset];
  if (byFirst <= 0x7F) {
    tlv.dwLengthFieldSize = 1;
    tlv.dwContentLength = byFirst;
    tlv.qwContentOffset = qwLengthOffset + 1;
    tlv.wIndefinite = 0;
    return ZUVO_OK;
  }
  if (byFirst == 0x80) {
    tlv.dwLengthFieldSize = 1;
    tlv.dwContentLength = ASN1Node::kIndefinite;
    tlv.qwContentOffset = qwLengthOffset + 1;
    tlv.wIndefinite = 1;
    return ZUVO_OK;
  }
  std::uint32_t n = byFirst & 0x7Fu;
  if (TRACE_FAILS(qwLengthOffset + 1 + n > dwBufferLength, "Check long-form length", kFailed,
                  "qwLengthOffset + 1 + n > dwBufferLength")) {
    return kFailed;
  }
  std::uint32_t dwLength = 0;
  for (std::uint32_t i = 0; i < n; ++i) dwLength = dwLength << 8 | pbyBuffer[qwLengthOffset + 1 + i];
  tlv.dwLengthFieldSize = n + 1;
  tlv.dwContentLength = dwLength;
  tlv.qwContentOffset = qwLengthOffset + 1 + n;
  tlv.wIndefinite = 0;
  return ZUVO_OK;
}

ZUVO_RESULT ParseASN1TLV(std::uint64_t qwStart, std::uint64_t qwEnd, const std::uint8_t* pbyBuffer,
                         std::uint32_t dwBufferLength, ASN1TLV& tlv) {
  TRACE_FUNCTION("ParseASN1TLV");
  if (TRACE_FAILS(qwStart >= qwEnd || qwStart >= dwBufferLength, "Check tag offset", kFailed, "qwStart >= qwEnd")) {
    return kFailed;
  }
  tlv.byTag = pbyBuffer[qwStart];
  if (ZUVO_RESULT hr = GetASN1ValueLength(qwEnd, qwStart + 1, pbyBuffer, dwBufferLength, tlv); hr != ZUVO_OK) {
    return hr;
  }
  tlv.llLastContentOffset =
      tlv.wIndefinite != 0 ? -1 : static_cast<std::int64_t>(tlv.qwContentOffset + tlv.dwContentLength) - 1;
  return ZUVO_OK;
}

ZUVO_RESULT GetInfiniteLength(ASN1Node* pNode) {
  TRACE_FUNCTION("GetInfiniteLength");
  if (TRACE_FAILS(pNode->wIndefinite != 1, "Check indefinite flag", kFailed, "pNode->wIndefinite != 1")) return kFailed;
  for (std::uint64_t q = pNode->qwContentOffset + 1; q < pNode->dwBufferLength; ++q) {
    if (pNode->pbyBuffer[q] == 0 && pNode->pbyBuffer[q - 1] == 0) {
      auto dwCount = static_cast<std::uint32_t>(q - pNode->qwContentOffset + 1);
      pNode->dwContentLength = dwCount;
      pNode->dwTotalLength = pNode->dwLengthFieldSize + dwCount + 1;
      pNode->wIndefinite = 0;
      return ZUVO_OK;
    }
  }
  TRACE_FAILED("Find end-of-contents", kFailed, "no 00 00 before the end of the buffer");
  return kFailed;
}

ZUVO_RESULT ParseNode(ASN1Node* pNode, std::uint32_t& dwNodeCounter) {
  TRACE_FUNCTION("ParseNode");
  if (TRACE_FAILS(++dwNodeCounter >= kMaxNodes, "Check node count", kFailed, "dwNodeCounter >= 256")) return kFailed;
  const bool bIndefinite = pNode->wIndefinite != 0;
  const std::uint64_t qwContentEnd = pNode->qwContentOffset + pNode->dwContentLength;
  if (TRACE_FAILS(!bIndefinite && qwContentEnd > pNode->dwBufferLength, "Check content end", kFailed,
                  "qwContentEnd > dwBufferLength")) {
    return kFailed;
  }
  if (IsLeafTag(pNode->byTag)) return bIndefinite ? GetInfiniteLength(pNode) : ZUVO_OK;
  if (pNode->dwContentLength == 0) return ZUVO_OK;

  const std::uint64_t qwBound = bIndefinite ? pNode->dwBufferLength : qwContentEnd;
  std::uint64_t u = 0;
  for (;;) {
    ASN1TLV tlv;
    if (ZUVO_RESULT hr = ParseASN1TLV(pNode->qwContentOffset + u, qwBound, pNode->pbyBuffer, pNode->dwBufferLength,
                                      tlv);
        hr != ZUVO_OK) {
      return hr;
    }
    std::unique_ptr<ASN1Node> child = MakeNode(tlv, pNode->pbyBuffer, pNode->dwBufferLength, pNode);
    if (TRACE_FAILS(!child, "New node", E_OUTOFMEMORY, "!pChild")) return E_OUTOFMEMORY;
    PrintNode(child.get());
    if (ZUVO_RESULT hr = ParseNode(child.get(), dwNodeCounter); hr != ZUVO_OK) return hr;
    std::uint32_t dwChildTotal = child->dwTotalLength;
    try {
      pNode->children.push_back(std::move(child));
    } catch (const std::bad_alloc&) {
      TRACE_FAILED("Append node", E_OUTOFMEMORY, "push_back");
      return E_OUTOFMEMORY;
    }
    u += dwChildTotal;
    if (bIndefinite) {
      std::uint64_t q = pNode->qwContentOffset + u;
      if (TRACE_FAILS(q + 1 >= pNode->dwBufferLength, "Check end-of-contents", kFailed,
                      "end-of-contents outside the buffer")) {
        return kFailed;
      }
      if (pNode->pbyBuffer[q] == 0 && pNode->pbyBuffer[q + 1] == 0) {
        std::uint64_t qwTotal = pNode->dwLengthFieldSize + u + 3;
        if (TRACE_FAILS(qwTotal > pNode->dwBufferLength, "Check resolved length", kFailed,
                        "dwTotalLength > dwBufferLength")) {
          return kFailed;
        }
        pNode->dwContentLength = static_cast<std::uint32_t>(u + 2);
        pNode->dwTotalLength = static_cast<std::uint32_t>(qwTotal);
        pNode->wIndefinite = 0;
        PrintNode(pNode);
        return ZUVO_OK;
      }
    }
    if (u >= pNode->dwContentLength) return ZUVO_OK;
  }
}

ZUVO_RESULT DecodeASN1Memory(std::unique_ptr<ASN1Node>& pRoot, const std::uint8_t* pbyBuffer,
                             std::uint32_t dwBufferLength) {
  TRACE_FUNCTION("DecodeASN1Memory");
  ASN1TLV tlv;
  if (TRACE_FAILS(pbyBuffer == nullptr || dwBufferLength == 0 ||
                      ParseASN1TLV(0, dwBufferLength - 1, pbyBuffer, dwBufferLength, tlv) != ZUVO_OK,
                  "ParseASN1TLV(root)", ASN1_ROOT_DECODE_FAILED, "FAILED(hResult)")) {
    return ASN1_ROOT_DECODE_FAILED;
  }
  std::unique_ptr<ASN1Node> root = MakeNode(tlv, pbyBuffer, dwBufferLength, nullptr);
  if (TRACE_FAILS(!root, "New node", E_OUTOFMEMORY, "!pRoot")) return E_OUTOFMEMORY;
  PrintNode(root.get());
  std::uint32_t dwNodeCounter = 0;
  ZUVO_RESULT hr = ParseNode(root.get(), dwNodeCounter);
  TraceValueInts("ASN1 nodes parsed", {static_cast<std::int32_t>(dwNodeCounter)});
  pRoot = std::move(root);
  return hr;
}
