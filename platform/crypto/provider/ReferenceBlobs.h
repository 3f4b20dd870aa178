#pragma once
// The envelope reference blobs that vendor providers take in CryptImportKey,
// and the RSA envelope structure one of them points to. Integers are least
// significant byte first; the address field is as wide as a pointer of the
// process that builds the blob (4 or 8 octets):
//
//   SM2 (16 + width octets): 07 02 | reserved 0001 | 0xBE00 | 0xBE00 |
//        ciphertext length in bits | address of C1 || C3 || C2
//   RSA (20 + width octets): 07 02 | reserved 0001 | 0xA400 | 0xA400 |
//        key length in bits | structure length in bits | address of the structure
//
//   RSA envelope structure (DER): SEQUENCE { INTEGER 1,
//        OBJECT IDENTIFIER 1.2.840.113549.1.1.1 (the session key's wrapping),
//        OBJECT IDENTIFIER 1.3.6.1.4.1.4929.1.7 (3DES-ECB of the private key),
//        OCTET STRING encrypted session key (most significant byte first),
//        OCTET STRING encrypted RSAPrivateKey }
#include <cstdint>
#include <span>

#include "platform/crypto/provider/KeyBlobs.h"

namespace plat::crypto_provider {

// The reserved field of BLOBHEADER that marks a reference blob.
inline constexpr WORD kReferenceBlobMark = 1;

struct ReferenceBlob {
  ALG_ID algId = 0;  // CALG_SM2_KEYX or CALG_RSA_KEYX
  DWORD keyBits = 0;  // RSA only
  DWORD dataBits = 0;
  std::uint64_t address = 0;
};

// The size of the blob for algId with an address field of addressWidth octets.
std::size_t ReferenceBlobSize(ALG_ID algId, std::size_t addressWidth);
// Reads a blob laid out for addressWidth octets (4 or 8); NTE_BAD_DATA when
// it is not one of exactly that size, NTE_BAD_ALGID for another algorithm.
Status ReadReferenceBlob(std::span<const std::uint8_t> blob, std::size_t addressWidth, ReferenceBlob* out);

struct RsaEnvelope {
  std::span<const std::uint8_t> encryptedSessionKey;
  std::span<const std::uint8_t> encryptedPrivateKey;
};
// NTE_BAD_DATA unless der is exactly the structure above.
Status ReadRsaEnvelope(std::span<const std::uint8_t> der, RsaEnvelope* out);

}  // namespace plat::crypto_provider
