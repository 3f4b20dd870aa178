#include "core/DerEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "trace/Trace.h"

namespace {

bool IsAcceptedTag(plat::BYTE byTag) {
  switch (byTag) {
    case 0x02:  // INTEGER
    case 0x04:  // OCTET STRING
    case 0x06:  // OBJECT IDENTIFIER
    case 0x0C:  // UTF8String
    case 0x13:  // PrintableString
    case 0x16:  // IA5String
    case 0x1E:  // BMPString
    case 0x30:  // SEQUENCE
    case 0x31:  // SET
    case 0x80:  // [0] primitive
    case 0xA0:  // [0] constructed
      return true;
    default:
      return false;
  }
}

}  // namespace

ZUVO_RESULT CalculateASNValueLength(plat::DWORD dwValueLength, std::array<plat::BYTE, 5>& abyLength,
                                    plat::DWORD& dwLengthSize) {
  TRACE_FUNCTION("CalculateASNValueLength");
  if (WTRACE_FAILS(dwValueLength == 0, "Check parameter", E_FAIL, "dwValueLength == 0")) return E_FAIL;
  if (dwValueLength <= 0x7F) {
    abyLength[0] = static_cast<plat::BYTE>(dwValueLength);
    dwLengthSize = 1;
    return ZUVO_OK;
  }
  plat::DWORD k = 1;
  while (k < 4 && (dwValueLength >> (8 * k)) != 0) ++k;
  abyLength[0] = static_cast<plat::BYTE>(0x80 + k);
  for (plat::DWORD i = 0; i < k; ++i) abyLength[1 + i] = static_cast<plat::BYTE>(dwValueLength >> (8 * (k - 1 - i)));
  dwLengthSize = k + 1;
  return ZUVO_OK;
}

ZUVO_RESULT ASN1EncodeHeader(plat::BYTE byTag, plat::DWORD cbContent, ASN1Header& header) {
  TRACE_FUNCTION("ASN1Encode");
  if (WTRACE_FAILS(!IsAcceptedTag(byTag), "Check tag", E_FAIL, "invalid tag")) return E_FAIL;
  std::array<plat::BYTE, 5> abyLength{};
  plat::DWORD dwLengthSize = 0;
  if (ZUVO_RESULT hr = CalculateASNValueLength(cbContent, abyLength, dwLengthSize);
      WTRACE_FAILS(hr != ZUVO_OK, "CalculateASNValueLength", hr, "FAILED(hResult)")) {
    return hr;
  }
  header.aby[0] = byTag;
  std::memcpy(header.aby.data() + 1, abyLength.data(), dwLengthSize);
  header.cb = 1 + dwLengthSize;
  return ZUVO_OK;
}

namespace {

// The pieces wrapped into one element, written once into a buffer of the
// element's size: a large content is copied a single time.
ZUVO_RESULT EncodeElement(plat::BYTE byTag, std::span<const std::span<const plat::BYTE>> pieces,
                          plat::DWORD cbContent, bool bContentGiven, std::unique_ptr<plat::BYTE[]>& pbElement,
                          plat::DWORD& cbElement) {
  TRACE_FUNCTION("ASN1Encode");
  ASN1Header header;
  if (ZUVO_RESULT hr = ASN1EncodeHeader(byTag, cbContent, header); hr != ZUVO_OK) return hr;
  if (WTRACE_FAILS(!bContentGiven, "Check parameter", E_INVALIDARG, "pbContent == NULL")) return E_INVALIDARG;
  std::uint64_t qwTotal = static_cast<std::uint64_t>(header.cb) + cbContent;
  std::unique_ptr<plat::BYTE[]> pbOut(qwTotal > UINT32_MAX ? nullptr : new (std::nothrow) plat::BYTE[qwTotal]);
  if (WTRACE_FAILS(!pbOut, "New Memory", E_OUTOFMEMORY, "!pbElement")) return E_OUTOFMEMORY;
  std::memcpy(pbOut.get(), header.aby.data(), header.cb);
  plat::BYTE* p = pbOut.get() + header.cb;
  for (const auto& piece : pieces) {
    if (!piece.empty()) std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  }
  pbElement = std::move(pbOut);
  cbElement = static_cast<plat::DWORD>(qwTotal);
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT ASN1Encode(plat::BYTE byTag, const plat::BYTE* pbContent, plat::DWORD cbContent,
                       std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement) {
  const std::span<const plat::BYTE> content(pbContent, pbContent != nullptr ? cbContent : 0);
  return EncodeElement(byTag, {&content, 1}, cbContent, pbContent != nullptr, pbElement, cbElement);
}

void SwapByteOrder(plat::BYTE* pbData, plat::DWORD cbData) {
  if (pbData == nullptr || cbData < 2) return;
  std::reverse(pbData, pbData + cbData);
}

ZUVO_RESULT ConcatenateBytes(std::span<const std::span<const plat::BYTE>> pieces, OwnedBytes& out) {
  std::uint64_t qwTotal = 0;
  for (const auto& piece : pieces) qwTotal += piece.size();
  if (qwTotal > UINT32_MAX) return E_OUTOFMEMORY;
  std::unique_ptr<plat::BYTE[]> pb(new (std::nothrow) plat::BYTE[qwTotal == 0 ? 1 : qwTotal]);
  if (!pb) return E_OUTOFMEMORY;
  plat::BYTE* p = pb.get();
  for (const auto& piece : pieces) {
    if (!piece.empty()) std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  }
  out.pb = std::move(pb);
  out.cb = static_cast<plat::DWORD>(qwTotal);
  return ZUVO_OK;
}

ZUVO_RESULT ConcatenateBytes(std::initializer_list<std::span<const plat::BYTE>> pieces, OwnedBytes& out) {
  return ConcatenateBytes(std::span<const std::span<const plat::BYTE>>(pieces.begin(), pieces.size()), out);
}

ZUVO_RESULT ASN1EncodePieces(plat::BYTE byTag, std::span<const std::span<const plat::BYTE>> pieces,
                             std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement) {
  std::uint64_t qwContent = 0;
  for (const auto& piece : pieces) qwContent += piece.size();
  if (qwContent > UINT32_MAX) return E_OUTOFMEMORY;
  return EncodeElement(byTag, pieces, static_cast<plat::DWORD>(qwContent), true, pbElement, cbElement);
}

ZUVO_RESULT ASN1EncodePieces(plat::BYTE byTag, std::initializer_list<std::span<const plat::BYTE>> pieces,
                             std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement) {
  return ASN1EncodePieces(byTag, std::span<const std::span<const plat::BYTE>>(pieces.begin(), pieces.size()),
                          pbElement, cbElement);
}
