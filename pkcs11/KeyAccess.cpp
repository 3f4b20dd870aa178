/*
 * Turns a key object's handle into something an operation can use. C_SignInit first calls
 * FindKeyObject to vet the object, then passes the location stored in it to OpenKey, which yields
 * the provider and key handles. ReadRsaPublicParts goes through the same OpenKey during a search,
 * exports the public key blob and turns its little-endian numbers into the big-endian form PKCS#11
 * uses.
 */
#include "pkcs11/KeyAccess.h"

#include <algorithm>

#include "pkcs11/Mechanisms.h"
#include "pkcs11/Module.h"
#include "platform/CryptConstants.h"

namespace p11 {
namespace {

// BLOBHEADER (8 octets), then RSAPUBKEY: magic "RSA1", bit length, public
// exponent, then the modulus least significant byte first.
constexpr std::size_t kBlobHeaderSize = 8;
constexpr std::size_t kRsaPubKeySize = 12;
constexpr std::uint32_t kRsa1Magic = 0x31415352;

// Reads four octets, least significant first, so 52 53 41 31 gives 0x31415352. There is no range
// check: the caller makes sure that at + 3 lies inside the blob.
std::uint32_t ReadDword(const Bytes& blob, std::size_t at) {
  return std::uint32_t{blob[at]} | std::uint32_t{blob[at + 1]} << 8 | std::uint32_t{blob[at + 2]} << 16 |
         std::uint32_t{blob[at + 3]} << 24;
}

// 00 01 00 01 becomes 01 00 01; a value of zeros alone becomes empty.
Bytes WithoutLeadingZeros(Bytes bigEndian) {
  auto first = std::find_if(bigEndian.begin(), bigEndian.end(), [](std::uint8_t b) { return b != 0; });
  bigEndian.erase(bigEndian.begin(), first);
  return bigEndian;
}

}  // namespace

CK_RV FindKeyObject(CK_OBJECT_HANDLE hKey, CK_ATTRIBUTE_TYPE flag, std::shared_ptr<const TokenObject>* key) {
  std::shared_ptr<const TokenObject> object = Module::Instance().Object(hKey);
  // Certificates and trust objects carry no key location, so their handles end here.
  if (!object || !object->key) return CKR_KEY_HANDLE_INVALID;
  if (!object->Flag(flag)) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  // 256 octets count as 2048 bits; the limits admit 64 to 2048 octets.
  std::size_t bits = object->modulusBytes * 8;
  if (bits < kMinRsaBits || bits > kMaxRsaBits) return CKR_KEY_SIZE_RANGE;
  *key = std::move(object);
  return CKR_OK;
}

CK_RV OpenKey(const KeyLocation& where, plat::UniqueCryptProv* prov, plat::UniqueCryptKey* key) {
  if (!plat::CryptAcquireContextW(prov->put(), where.container.c_str(), where.provider.c_str(), where.provType,
                                  where.flags) ||
      !plat::CryptGetUserKey(prov->get(), where.keySpec, key->put())) {
    return CKR_KEY_HANDLE_INVALID;
  }
  return CKR_OK;
}

CK_RV ReadRsaPublicParts(const KeyLocation& where, RsaPublicParts* parts) {
  plat::UniqueCryptProv prov;
  // Declared after prov so that it is destroyed first: a key handle must go before its provider
  // context is released.
  plat::UniqueCryptKey key;
  if (CK_RV rv = OpenKey(where, &prov, &key); rv != CKR_OK) return rv;
  plat::DWORD size = 0;
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, nullptr, &size)) return CKR_KEY_HANDLE_INVALID;
  Bytes blob(size);
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &size)) return CKR_KEY_HANDLE_INVALID;
  // The first export only asked for the size; the second reports how much it really wrote.
  blob.resize(size);
  if (blob.size() < kBlobHeaderSize + kRsaPubKeySize || ReadDword(blob, kBlobHeaderSize) != kRsa1Magic) {
    return CKR_KEY_HANDLE_INVALID;  // not an RSA key
  }
  // Rounds up to whole octets: 2048 bits give 256, so the blob must hold at least 8 + 12 + 256 =
  // 276.
  std::size_t modulusSize = (ReadDword(blob, kBlobHeaderSize + 4) + 7) / 8;
  std::uint32_t exponent = ReadDword(blob, kBlobHeaderSize + 8);
  std::size_t modulusAt = kBlobHeaderSize + kRsaPubKeySize;
  if (blob.size() < modulusAt + modulusSize) return CKR_KEY_HANDLE_INVALID;
  auto modulusBegin = blob.begin() + static_cast<std::ptrdiff_t>(modulusAt);
  Bytes modulus(modulusBegin, modulusBegin + static_cast<std::ptrdiff_t>(modulusSize));
  std::reverse(modulus.begin(), modulus.end());
  parts->modulus = WithoutLeadingZeros(std::move(modulus));
  parts->exponent = WithoutLeadingZeros(Bytes{static_cast<std::uint8_t>(exponent >> 24),
                                              static_cast<std::uint8_t>(exponent >> 16),
                                              static_cast<std::uint8_t>(exponent >> 8),
                                              static_cast<std::uint8_t>(exponent)});
  return CKR_OK;
}

}  // namespace p11
