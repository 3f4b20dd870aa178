#pragma once
// Key blobs, the providers' exchange format for keys:
//   RSA PUBLICKEYBLOB:  BLOBHEADER, RSAPUBKEY "RSA1", modulus
//   RSA PRIVATEKEYBLOB: BLOBHEADER, RSAPUBKEY "RSA2", modulus, prime1, prime2,
//                       exponent1, exponent2, coefficient, privateExponent
//   SM2 PUBLICKEYBLOB (140 octets): BLOBHEADER, bit length 256, X field, Y field;
//                       each field 64 octets, the coordinate least significant
//                       byte first in its first 32, zeros after.
// All numbers least significant byte first; BLOBHEADER is bType, bVersion,
// a reserved WORD and the key's ALG_ID.
#include <span>

#include "platform/crypto/provider/KeyMaterial.h"

namespace plat::crypto_provider {

struct BlobHeader {
  BYTE bType = 0;
  BYTE bVersion = 0;
  WORD reserved = 0;
  ALG_ID aiKeyAlg = 0;
};
inline constexpr std::size_t kBlobHeaderSize = 8;
// The little-endian DWORD that starts at p.
DWORD ReadDword(const std::uint8_t* p);
bool ReadBlobHeader(std::span<const std::uint8_t> blob, BlobHeader* header);

Status ExportPublicKeyBlob(const KeyPair& key, Bytes* blob);
// RSA only; the caller has checked that the key may leave the provider.
Status ExportPrivateKeyBlob(const KeyPair& key, SecretBytes* blob);

// The key of a blob whose header has been read; NTE_BAD_DATA when the blob
// does not hold what its header says.
Status ImportPublicKeyBlob(std::span<const std::uint8_t> blob, const BlobHeader& header, KeyPair* key);
Status ImportPrivateKeyBlob(std::span<const std::uint8_t> blob, const BlobHeader& header, KeyPair* key);

}  // namespace plat::crypto_provider
