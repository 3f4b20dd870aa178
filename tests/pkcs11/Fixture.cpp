/*
 * Makes RSA and SM2 keys and X.509 certificates with OpenSSL, and works out from them the values
 * that the tests hold against the module's answers. Certificates are passed around as DER bytes,
 * and each function that reads one decodes it afresh, so no state is shared between calls. Keys
 * come back in an owning Key, and callers lend them out as plain EVP_PKEY pointers. Input that
 * can't be decoded gives an empty result or false rather than an exception.
 */
#include "tests/pkcs11/Fixture.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace pkcs11_fixture {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct BnFree {
  // The clearing variant wipes the memory first, because Number also reads private values such as
  // d and the primes.
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

// OpenSSL allocates the number when raw is null, and bn then owns it. The bytes are big-endian
// without leading zeros, so 65537 gives 01 00 01. A key lacking the parameter gives an empty
// result.
Bytes Number(EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return {};
  std::unique_ptr<BIGNUM, BnFree> bn(raw);
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext adds a copy, so ext is still freed here; -1 appends it after the others.
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

Key NewRsaKey(int bits) { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits))); }
Key NewSm2Key() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")); }

// The issuer is given by name and key only, so passing the subject's own name and key makes a
// self-signed certificate. The validity runs from an hour ago, which tolerates small clock
// differences, to 365 days ahead.
Bytes IssueCertificate(const std::string& commonName, EVP_PKEY* subjectKey, const std::string& issuerName,
                       EVP_PKEY* issuerKey, long serial, bool ca) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  // Versions count from 0, so 2 means X.509 v3, the version that allows the extensions added
  // below.
  if (!cert || X509_set_version(cert.get(), 2) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365) == nullptr ||
      X509_set_pubkey(cert.get(), subjectKey) != 1) {
    return {};
  }
  auto name = [](const std::string& cn) {
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Varnel Test"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return n;
  };
  X509_NAME* subject = name(commonName);
  X509_NAME* issuer = name(issuerName);
  bool named = X509_set_subject_name(cert.get(), subject) == 1 && X509_set_issuer_name(cert.get(), issuer) == 1;
  // The certificate took copies of both names, so they are freed whether or not setting them
  // worked.
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  if (!named) return {};
  bool extended =
      ca ? AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
               AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
         : AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
               AddExtension(cert.get(), cert.get(), NID_ext_key_usage, "clientAuth,serverAuth");
  // Signing comes last because the signature covers the names, dates, key and extensions.
  // X509_sign returns the signature's length, so success is a positive number and not just 1.
  if (!extended || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return {};
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer itself, and it has to be released with
  // OPENSSL_free after the copy.
  int length = i2d_X509(cert.get(), &der);
  if (length <= 0) return {};
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

// The values are placed by position, so their order must match the fields of RsaNumbers.
RsaNumbers NumbersOf(EVP_PKEY* key) {
  return RsaNumbers{Number(key, OSSL_PKEY_PARAM_RSA_N),        Number(key, OSSL_PKEY_PARAM_RSA_E),
                    Number(key, OSSL_PKEY_PARAM_RSA_D),        Number(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
                    Number(key, OSSL_PKEY_PARAM_RSA_FACTOR2),  Number(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
                    Number(key, OSSL_PKEY_PARAM_RSA_EXPONENT2), Number(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1)};
}




std::string PrivateKeyPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own memory; the string copies it before bio is freed.
  return std::string(data, static_cast<std::size_t>(length));
}

Key ReadPrivateKeyPem(const std::string& pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The id is the SHA-1 of the public key bits alone, without the BIT STRING's tag, length and
// unused-bits byte. The buffer starts at the largest digest size and is cut to the 20 bytes
// written.
Bytes KeyIdOf(const Bytes& certificateDer) {
  const unsigned char* p = certificateDer.data();
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size())));
  if (!cert) return {};
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(cert.get());
  Bytes id(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(bits->data, static_cast<std::size_t>(bits->length), id.data(), &length, EVP_sha1(), nullptr);
  id.resize(length);
  return id;
}

// A negative pssSalt leaves RSA's default padding, PKCS#1 v1.5. Zero or more selects PSS with
// exactly that salt length and with md for MGF1 too.
bool VerifiesWithCertificate(const Bytes& certificateDer, const EVP_MD* md, int pssSalt, const Bytes& data,
                             const Bytes& signature) {
  const unsigned char* p = certificateDer.data();
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size())));
  if (!cert) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Belongs to ctx and is freed with it.
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, X509_get0_pubkey(cert.get())) != 1) return false;
  if (pssSalt >= 0 && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                       EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, pssSalt) != 1 ||
                       EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, md) != 1)) {
    return false;
  }
  // A bad signature gives 0 and an error may give a negative value, so only 1 counts as verified.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

CertificateFields FieldsOf(const Bytes& certificateDer) {
  const unsigned char* p = certificateDer.data();
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size())));
  CertificateFields fields;
  if (!cert) return fields;
  // Each field keeps its full DER encoding, with tag and length; a serial of 5 becomes 02 01 05.
  // On failure out stays null and the length is raised to 0, which gives empty bytes.
  auto encode = [](auto* object, auto i2d) {
    unsigned char* out = nullptr;
    int length = i2d(object, &out);
    Bytes bytes(out, out + std::max(length, 0));
    OPENSSL_free(out);
    return bytes;
  };
  fields.issuer = encode(X509_get_issuer_name(cert.get()), i2d_X509_NAME);
  fields.subject = encode(X509_get_subject_name(cert.get()), i2d_X509_NAME);
  fields.serial = encode(X509_get0_serialNumber(cert.get()), i2d_ASN1_INTEGER);
  char cn[256] = {0};
  // Returns -1 when there is no common name, which the max below turns into an empty string.
  // Longer names are cut to 255 bytes, as the buffer also holds the closing zero.
  int length = X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, cn, sizeof cn);
  fields.commonName.assign(cn, static_cast<std::size_t>(std::max(length, 0)));
  return fields;
}

}  // namespace pkcs11_fixture
