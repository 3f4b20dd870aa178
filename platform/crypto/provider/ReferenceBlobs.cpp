#include "platform/crypto/provider/ReferenceBlobs.h"

#include <algorithm>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Der.h"

namespace plat::crypto_provider {
namespace {

const Status kBadData = static_cast<Status>(NTE_BAD_DATA);

constexpr char kRsaEncryptionOid[] = "1.2.840.113549.1.1.1";
constexpr char kDes3EcbOid[] = "1.3.6.1.4.1.4929.1.7";

bool IsElement(std::span<const std::uint8_t>* in, std::uint8_t tag, std::span<const std::uint8_t>* content) {
  std::uint8_t found = 0;
  return ReadDerElement(*in, &found, content, in) && found == tag;
}

bool IsOid(std::span<const std::uint8_t>* in, const char* dotted) {
  std::span<const std::uint8_t> content;
  Bytes expected;
  return IsElement(in, 0x06, &content) && EncodeOidContent(dotted, &expected) &&
         std::equal(content.begin(), content.end(), expected.begin(), expected.end());
}

}  // namespace

std::size_t ReferenceBlobSize(ALG_ID algId, std::size_t addressWidth) {
  return (algId == CALG_RSA_KEYX ? 20 : 16) + addressWidth;
}

Status ReadReferenceBlob(std::span<const std::uint8_t> blob, std::size_t addressWidth, ReferenceBlob* out) {
  if ((addressWidth != 4 && addressWidth != 8) || blob.size() < kBlobHeaderSize + 4) return kBadData;
  BlobHeader header;
  ReadBlobHeader(blob, &header);
  if (header.bType != PRIVATEKEYBLOB || header.bVersion != CUR_BLOB_VERSION || header.reserved != kReferenceBlobMark) {
    return kBadData;
  }
  if ((header.aiKeyAlg != CALG_RSA_KEYX && header.aiKeyAlg != CALG_SM2_KEYX) ||
      ReadDword(blob.data() + kBlobHeaderSize) != header.aiKeyAlg) {
    return static_cast<Status>(NTE_BAD_ALGID);
  }
  if (blob.size() != ReferenceBlobSize(header.aiKeyAlg, addressWidth)) return kBadData;
  ReferenceBlob read;
  read.algId = header.aiKeyAlg;
  std::size_t at = kBlobHeaderSize + 4;
  if (read.algId == CALG_RSA_KEYX) {
    read.keyBits = ReadDword(blob.data() + at);
    at += 4;
  }
  read.dataBits = ReadDword(blob.data() + at);
  at += 4;
  for (std::size_t i = 0; i < addressWidth; ++i) read.address |= std::uint64_t{blob[at + i]} << (8 * i);
  if (read.dataBits == 0 || read.dataBits % 8 != 0 || read.address == 0) return kBadData;
  *out = read;
  return kOk;
}

Status ReadRsaEnvelope(std::span<const std::uint8_t> der, RsaEnvelope* out) {
  std::span<const std::uint8_t> sequence;
  std::span<const std::uint8_t> version;
  RsaEnvelope read;
  if (!IsElement(&der, 0x30, &sequence) || !der.empty() || !IsElement(&sequence, 0x02, &version) ||
      version.size() != 1 || version[0] != 1 || !IsOid(&sequence, kRsaEncryptionOid) || !IsOid(&sequence, kDes3EcbOid) ||
      !IsElement(&sequence, 0x04, &read.encryptedSessionKey) ||
      !IsElement(&sequence, 0x04, &read.encryptedPrivateKey) || !sequence.empty()) {
    return kBadData;
  }
  *out = read;
  return kOk;
}

}  // namespace plat::crypto_provider
