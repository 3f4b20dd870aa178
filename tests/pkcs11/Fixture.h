#pragma once
// What the module tests and benchmark put in our stores through the
// platform interface: RSA (and SM2) keys made with OpenSSL, imported into a
// container of our providers, certificates issued for them, added to the
// user's personal store with a key-provider property, and roots added to
// the machine's trusted root store.
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace pkcs11_fixture {

using Bytes = std::vector<std::uint8_t>;

struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

Key NewRsaKey(int bits);
Key NewSm2Key();

// DER of a certificate for subjectKey's public key, signed with SHA-256 by
// issuerKey under the issuer's common name (self-signed when issuerKey is
// subjectKey). ca makes it a certification authority.
Bytes IssueCertificate(const std::string& commonName, EVP_PKEY* subjectKey, const std::string& issuerName,
                       EVP_PKEY* issuerKey, long serial, bool ca);

// Creates the container and imports the private key as key spec keySpec.
bool ImportRsaKey(EVP_PKEY* key, const char16_t* provider, const std::u16string& container, plat::DWORD keySpec);
bool DeleteContainer(const char16_t* provider, const std::u16string& container);

// The user's MY store: the certificate with a key-provider property naming
// the container, and its removal.
bool AddUserCertificate(const Bytes& der, const char16_t* provider, const std::u16string& container,
                        plat::DWORD keySpec);
bool RemoveUserCertificate(const Bytes& der);
// The local machine's ROOT store.
bool AddRootCertificate(const Bytes& der);

// The numbers of an RSA key, most significant byte first.
struct RsaNumbers {
  Bytes n, e, d, p, q, dp, dq, qinv;
};
RsaNumbers NumbersOf(EVP_PKEY* key);

// PEM of the public key (for the openssl command line), and the
// certificate's DER SubjectPublicKeyInfo hash that the module's CKA_ID is.
std::string PublicKeyPem(EVP_PKEY* key);
Bytes KeyIdOf(const Bytes& certificateDer);

}  // namespace pkcs11_fixture
