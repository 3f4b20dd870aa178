/*
 * Builds DER certificates in memory. MakeBenchCertificates generates a CA key and one user key,
 * then for each index fills in serial, names, validity and extensions, signs with the CA key and
 * appends the encoded bytes. MakeName supplies issuer and subject, AddExtension the extensions.
 * Signing has to come last, since the signature covers all fields set before it. A failed
 * extension, signature or encoding drops the whole list, so a caller never gets a partial one.
 */
#include "bench/agent/BenchCertificates.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Name = std::unique_ptr<X509_NAME, Freer<X509_NAME, X509_NAME_free>>;

// Entries are appended in call order, so the most specific part, CN, ends up last. An empty unit
// leaves OU out, as for the CA.
Name MakeName(const std::string& unit, const std::string& common) {
  Name name(X509_NAME_new());
  auto add = [&](const char* field, const std::string& value) {
    X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                               -1, -1, 0);
  };
  add("C", "CN");
  add("O", "Varnel Bench");
  if (!unit.empty()) add("OU", unit);
  add("CN", common);
  return name;
}

// The "hash" value is computed from the subject's public key, so cert must have its key before
// this call. X509_add_ext stores a copy, which is why ext is freed here either way.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

std::vector<DerCertificate> MakeBenchCertificates(int count) {
  Key caKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)));
  Key userKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)));
  if (!caKey || !userKey) return {};
  Name caName = MakeName("", "Varnel Bench CA");
  // Serves only as the issuer in the extension context; it is never signed or returned.
  Cert ca(X509_new());
  X509_set_issuer_name(ca.get(), caName.get());
  std::vector<DerCertificate> certs;
  for (int i = 0; i < count; ++i) {
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    // Every other serial has its top bit set.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()),
                            (i % 2 == 0 ? 0x80000000ull : 0x10000000ull) + static_cast<unsigned>(i));
    X509_set_issuer_name(cert.get(), caName.get());
    Name subject = MakeName("Unit " + std::to_string(i % 7), "Bench User " + std::to_string(i));
    X509_set_subject_name(cert.get(), subject.get());
    // Start dates spread from now (i = 0) to 299 days back (i = 299), then repeat.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400L * (i % 300));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365 * 5);
    X509_set_pubkey(cert.get(), userKey.get());
    if (!AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0) {
      return {};
    }
    unsigned char* der = nullptr;
    int length = i2d_X509(cert.get(), &der);
    if (length <= 0) return {};
    certs.emplace_back(der, der + length);
    OPENSSL_free(der);
  }
  return certs;
}
