#pragma once
// The software path's opening of the envelope: the session key decrypted
// with the request's temporary exchange key, the private key decrypted with
// the session key (3DES-ECB) in a throw-away container, the RSAPrivateKey
// turned into a PRIVATEKEYBLOB and imported as the container's exchange
// key, and the certificate bound to it. Every plaintext key is wiped before
// its memory goes and never traced.
#include <span>
#include <string>

#include "core/ResultCodes.h"
#include "install/SecretBytes.h"
#include "platform/Crypt.h"
#include "platform/Types.h"

// Opens the customer's container (hProv, for the caller to release after the
// import) and decrypts the big-endian session key with its exchange key; a
// 32-octet plaintext is used as its first 24 octets.
ZUVO_RESULT DecryptSessionKeywithTempKey(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                                         const std::u16string& wstrKeyAlgorithm,
                                         std::span<const plat::BYTE> encryptedSessionKey, plat::UniqueCryptProv& hProv,
                                         SecretBytes& sessionKey);

// The decrypted RSAPrivateKey DER. The throw-away container is deleted on
// every path.
ZUVO_RESULT DecryptPrivateKeywithSessionKey(plat::ALG_ID algSessionKey, std::span<const plat::BYTE> sessionKey,
                                            std::span<const plat::BYTE> encryptedPrivateKey, SecretBytes& privateKey);

// An exchange key whose exponents are all one, in hProv's container.
bool CreatePrivateExponentOneKey(plat::HCRYPTPROV hProv, plat::UniqueCryptKey& hExponentOneKey);

// The plaintext session key as a key handle, through a SIMPLEBLOB for the
// exponent-one key.
bool ImportPlainSessionBlob(plat::HCRYPTPROV hProv, plat::HCRYPTKEY hExponentOneKey, plat::ALG_ID algSessionKey,
                            std::span<const plat::BYTE> sessionKey, plat::UniqueCryptKey& hSessionKey);

// The RSAPrivateKey's integers, least significant byte first.
struct RSAPrivateKeyParts {
  SecretBytes modulus;
  SecretBytes publicExponent;
  SecretBytes privateExponent;
  SecretBytes prime1;
  SecretBytes prime2;
  SecretBytes exponent1;
  SecretBytes exponent2;
  SecretBytes coefficient;
};
ZUVO_RESULT DecodePrivateKey(std::span<const plat::BYTE> privateKeyDer, RSAPrivateKeyParts& parts);

// One INTEGER's content: a leading 00 octet dropped, then reversed.
ZUVO_RESULT CopyPrivateKeyAttribute(std::span<const plat::BYTE> content, SecretBytes& littleEndian);

// The PRIVATEKEYBLOB (CALG_RSA_KEYX) of a key of dwKeyLength bits:
// 20 + 9 * dwKeyLength / 16 octets, with the key's own public exponent.
// The modulus must have dwKeyLength / 8 octets and the primes half that;
// the other integers at most their field's width.
ZUVO_RESULT getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(std::span<const plat::BYTE> privateKeyDer, plat::LONG nKeyLength,
                                                    SecretBytes& blob);

// Imports the key into the customer's container with the page's flags and
// binds the certificate: through the personal store for a Microsoft
// provider, through KP_CERTIFICATE otherwise.
ZUVO_RESULT ImportEncryptCert_RSA(const std::u16string& wstrContainerName, std::span<const plat::BYTE> certDer,
                                  const std::u16string& wstrCSPName, plat::HCRYPTPROV hProv, plat::LONG nKeyLength,
                                  std::span<const plat::BYTE> privateKeyDer, plat::DWORD nEncryptCertPrivateKeyFlags);
