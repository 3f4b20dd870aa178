/*
 * Imports a key pair that arrives encrypted to the container's exchange key, through a blob that
 * holds an address instead of the data. ImportEnvelopeReference reads the blob, fetches the
 * exchange pair and hands both to OpenSm2 or OpenRsa. The first decrypts a scalar directly; the
 * second decrypts a 3DES session key and, with it, the private key. The new pair goes into the
 * container's exchange slot before the caller sees it.
 */
#include "platform/crypto/provider/EnvelopeImport.h"

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Decryption.h"
#include "platform/crypto/provider/SessionKeys.h"

namespace plat::crypto_provider {
namespace {

const Status kBadData = static_cast<Status>(NTE_BAD_DATA);

// The octets a reference blob points to, in this process.
std::span<const std::uint8_t> Referenced(const ReferenceBlob& ref) {
  // No copy is made: the caller's memory must stay valid until the import ends. Bits beyond a
  // whole octet are dropped, so 1025 bits give 128 octets.
  return {reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(ref.address)), ref.dataBits / 8};
}

Status OpenSm2(const KeyPair& exchange, const ReferenceBlob& ref, KeyPair* key) {
  SecretBytes scalar;
  Status status = Sm2Decrypt(exchange, Referenced(ref), &scalar);
  return status != kOk ? status : Sm2KeyFromScalar(scalar, CALG_SM2_KEYX, key);
}

Status OpenRsa(const KeyPair& exchange, const ReferenceBlob& ref, KeyPair* key) {
  RsaEnvelope envelope;
  Status status = ReadRsaEnvelope(Referenced(ref), &envelope);
  SecretBytes sessionOctets;
  if (status == kOk) status = RsaDecrypt(exchange, envelope.encryptedSessionKey, &sessionOctets);
  if (status != kOk) return status;
  // A 32-octet session key is taken as its first 24, as the software path does.
  if (sessionOctets.size() == 32) sessionOctets.resize(kDes3KeySize);
  SessionKey session;
  status = MakeSessionKey(CALG_3DES, sessionOctets, &session);
  if (status == kOk) status = SetSessionMode(session, CRYPT_MODE_ECB);
  if (status != kOk) return status;
  // DecryptSession works in place and sets length to the plaintext size, so the ciphertext is
  // copied first and the copy is cut afterwards.
  SecretBytes privateKey(envelope.encryptedPrivateKey.begin(), envelope.encryptedPrivateKey.end());
  auto length = static_cast<DWORD>(privateKey.size());
  status = DecryptSession(session, privateKey.data(), &length, true);
  if (status != kOk) return status;
  privateKey.resize(length);
  status = RsaKeyFromPrivateKeyDer(privateKey, CALG_RSA_KEYX, key);
  if (status == kOk && key->bits != ref.keyBits) return kBadData;
  return status;
}

}  // namespace

bool IsReferenceBlob(const ProviderInfo& provider, const BlobHeader& header) {
  return provider.kind == Kind::Vendor && header.bType == PRIVATEKEYBLOB && header.reserved == kReferenceBlobMark;
}

Status ImportEnvelopeReference(ContextObject& context, std::span<const std::uint8_t> blob, const BlobHeader& header,
                               DWORD dwFlags, std::shared_ptr<const KeyPair>* pair) {
  if (KeySpecOf(context.provider(), header.aiKeyAlg) != AT_KEYEXCHANGE) return static_cast<Status>(NTE_BAD_ALGID);
  ReferenceBlob ref;
  Status status = ReadReferenceBlob(blob, sizeof(void*), &ref);
  std::shared_ptr<const KeyPair> exchange;
  if (status == kOk) status = context.GetKeyPair(AT_KEYEXCHANGE, &exchange);
  if (status != kOk) return status;
  auto key = std::make_shared<KeyPair>();
  // An SM2 blob against an RSA exchange key ends in NTE_BAD_KEY, from Sm2Decrypt's own check.
  status = ref.algId == CALG_SM2_KEYX ? OpenSm2(*exchange, ref, key.get()) : OpenRsa(*exchange, ref, key.get());
  if (status != kOk) return status;
  key->exportable = (dwFlags & CRYPT_EXPORTABLE) != 0;
  status = context.PutKeyPair(AT_KEYEXCHANGE, key);
  // *pair is set only when the container has taken the key.
  if (status == kOk) *pair = std::move(key);
  return status;
}

}  // namespace plat::crypto_provider
