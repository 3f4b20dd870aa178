#pragma once
// The keys and certificates of the module tests and benchmark, made with
// OpenSSL, and the judge's checks on what the module answers. Placing them
// in our stores is the store tool's job (StoreTool.cpp), in a process of its
// own: the module carries its own copy of SQLite, and two copies in one
// process must not open the same database.
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>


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


// The numbers of an RSA key, most significant byte first.
struct RsaNumbers {
  Bytes n, e, d, p, q, dp, dq, qinv;
};
RsaNumbers NumbersOf(EVP_PKEY* key);

// What PKCS#11 keeps of a certificate, as OpenSSL reads it: DER of the
// issuer and subject names and of the serial number INTEGER, and the common
// name.
struct CertificateFields {
  Bytes issuer, subject, serial;
  std::string commonName;
};
CertificateFields FieldsOf(const Bytes& certificateDer);

// The private key as PEM, the form the store tool reads.
std::string PrivateKeyPem(EVP_PKEY* key);
Key ReadPrivateKeyPem(const std::string& pem);
// The SHA-1 of the certificate's public key bits, which the module's
// CKA_ID is.
Bytes KeyIdOf(const Bytes& certificateDer);

// Whether the signature verifies with the certificate's public key:
// PKCS#1 v1.5 (pssSalt < 0) or PSS with MGF1 of the same hash.
bool VerifiesWithCertificate(const Bytes& certificateDer, const EVP_MD* md, int pssSalt, const Bytes& data,
                             const Bytes& signature);

}  // namespace pkcs11_fixture
