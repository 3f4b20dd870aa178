#include "request/DerEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "trace/Trace.h"

namespace {

// A new element type needs its tag here first, or ASN1EncodeHeader refuses it with E_FAIL.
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
  if (dwValueLength == 0) {
    WTRACE_FAILED("Check parameter", E_FAIL, "dwValueLength == 0");
    return E_FAIL;
  }
  if (dwValueLength <= 0x7F) {
    abyLength[0] = static_cast<plat::BYTE>(dwValueLength);
    dwLengthSize = 1;
    return ZUVO_OK;
  }
  // k counts the octets the length needs; stopping at 4 also keeps the shift below the 32 bits of
  // a DWORD. For 300 (0x012C) k is 2, the octets are 82 01 2C and dwLengthSize is 3.
  plat::DWORD k = 1;
  while (k < 4 && (dwValueLength >> (8 * k)) != 0) ++k;
  abyLength[0] = static_cast<plat::BYTE>(0x80 + k);
  for (plat::DWORD i = 0; i < k; ++i) abyLength[1 + i] = static_cast<plat::BYTE>(dwValueLength >> (8 * (k - 1 - i)));
  dwLengthSize = k + 1;
  return ZUVO_OK;
}

ZUVO_RESULT ASN1Encode(plat::BYTE byTag, const plat::BYTE* pbContent, plat::DWORD cbContent,
                       std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement) {
  TRACE_FUNCTION("ASN1Encode");
  if (!IsAcceptedTag(byTag)) {
    WTRACE_FAILED("Check tag", E_FAIL, "invalid tag");
    return E_FAIL;
  }
  std::array<plat::BYTE, 5> abyLength{};
  plat::DWORD dwLengthSize = 0;
  if (ZUVO_RESULT hr = CalculateASNValueLength(cbContent, abyLength, dwLengthSize); hr != ZUVO_OK) {
    WTRACE_FAILED("CalculateASNValueLength", hr, "FAILED(hResult)");
    return hr;
  }
  if (pbContent == nullptr) {
    WTRACE_FAILED("Check parameter", E_INVALIDARG, "pbContent == NULL");
    return E_INVALIDARG;
  }
  std::uint64_t qwTotal = 1 + static_cast<std::uint64_t>(dwLengthSize) + cbContent;
  std::unique_ptr<plat::BYTE[]> pbOut(qwTotal > UINT32_MAX ? nullptr : new (std::nothrow) plat::BYTE[qwTotal]);
  if (!pbOut) {
    WTRACE_FAILED("New Memory", E_OUTOFMEMORY, "!pbElement");
    return E_OUTOFMEMORY;
  }
  pbOut[0] = byTag;
  std::memcpy(pbOut.get() + 1, abyLength.data(), dwLengthSize);
  std::memcpy(pbOut.get() + 1 + dwLengthSize, pbContent, cbContent);
  pbElement = std::move(pbOut);
  cbElement = static_cast<plat::DWORD>(qwTotal);
  return ZUVO_OK;
}

void SwapByteOrder(plat::BYTE* pbData, plat::DWORD cbData) {
  if (pbData == nullptr || cbData < 2) return;
  std::reverse(pbData, pbData + cbData);
}

ZUVO_RESULT ConcatenateBytes(std::span<const std::span<const plat::BYTE>> pieces, OwnedBytes& out) {
  std::uint64_t qwTotal = 0;
  for (const auto& piece : pieces) qwTotal += piece.size();
  if (qwTotal > UINT32_MAX) return E_OUTOFMEMORY;
  // At least one byte is allocated, so joining nothing succeeds with a non-null pb and cb 0,
  // unlike the wrapping functions, which refuse empty content.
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

ZUVO_RESULT ASN1EncodePieces(plat::BYTE byTag, std::initializer_list<std::span<const plat::BYTE>> pieces,
                             std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement) {
  OwnedBytes joined;
  if (ZUVO_RESULT hr = ConcatenateBytes(pieces, joined); hr != ZUVO_OK) return hr;
  return ASN1Encode(byTag, joined.pb.get(), joined.cb, pbElement, cbElement);
}
