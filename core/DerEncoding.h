#pragma once
// A minimal DER builder: one tag octet, the length in its shortest definite
// form, the content. Content of length 0 is never wrapped.
#include <array>
#include <initializer_list>
#include <memory>
#include <span>

#include "core/ResultCodes.h"
#include "platform/Types.h"

// Bytes allocated by a callee and owned by the caller.
struct OwnedBytes {
  std::unique_ptr<plat::BYTE[]> pb;
  plat::DWORD cb = 0;
  std::span<const plat::BYTE> view() const { return {pb.get(), cb}; }
};

// The length octets of a content length: E_FAIL for 0, one octet up to 127,
// else 0x80 + k and the k octets of the length, most significant first.
ZUVO_RESULT CalculateASNValueLength(plat::DWORD dwValueLength, std::array<plat::BYTE, 5>& abyLength,
                                    plat::DWORD& dwLengthSize);

// Wraps the content into one element. Accepted tags: 02 04 06 0C 13 16 1E 30
// 31 80 A0; any other tag, and empty content, fail with E_FAIL.
ZUVO_RESULT ASN1Encode(plat::BYTE byTag, const plat::BYTE* pbContent, plat::DWORD cbContent,
                       std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement);

// The tag and length octets ASN1Encode writes before cbContent octets of
// content, with its checks.
struct ASN1Header {
  std::array<plat::BYTE, 6> aby{};
  plat::DWORD cb = 0;
  std::span<const plat::BYTE> view() const { return {aby.data(), cb}; }
};
ZUVO_RESULT ASN1EncodeHeader(plat::BYTE byTag, plat::DWORD cbContent, ASN1Header& header);

// Reverses the bytes in place (the platform's integers are least significant
// byte first, DER's most significant byte first).
void SwapByteOrder(plat::BYTE* pbData, plat::DWORD cbData);

// Concatenates the pieces into one new buffer.
ZUVO_RESULT ConcatenateBytes(std::span<const std::span<const plat::BYTE>> pieces, OwnedBytes& out);
ZUVO_RESULT ConcatenateBytes(std::initializer_list<std::span<const plat::BYTE>> pieces, OwnedBytes& out);
// Wraps the pieces, one after the other, into one element, as ASN1Encode
// does, copying each piece once.
ZUVO_RESULT ASN1EncodePieces(plat::BYTE byTag, std::span<const std::span<const plat::BYTE>> pieces,
                             std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement);
ZUVO_RESULT ASN1EncodePieces(plat::BYTE byTag, std::initializer_list<std::span<const plat::BYTE>> pieces,
                             std::unique_ptr<plat::BYTE[]>& pbElement, plat::DWORD& cbElement);
