#include "tests/pkcs11/Fixture.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"

namespace pkcs11_fixture {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

Bytes Number(EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return {};
  std::unique_ptr<BIGNUM, BnFree> bn(raw);
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

// Least significant byte first, padded to size.
void AppendLittleEndian(const Bytes& bigEndian, std::size_t size, Bytes* blob) {
  Bytes field(size, 0);
  std::reverse_copy(bigEndian.begin(), bigEndian.end(), field.begin());
  blob->insert(blob->end(), field.begin(), field.end());
}

void AppendDword(std::uint32_t value, Bytes* blob) {
  for (int i = 0; i < 4; ++i) blob->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

plat::UniqueCertStore OpenStore(plat::DWORD location, const char16_t* name) {
  return plat::UniqueCertStore(
      plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, location, name));
}

plat::DWORD TypeOf(const char16_t* provider) {
  return std::u16string_view(provider) == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL;
}

}  // namespace

Key NewRsaKey(int bits) { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits))); }
Key NewSm2Key() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")); }

Bytes IssueCertificate(const std::string& commonName, EVP_PKEY* subjectKey, const std::string& issuerName,
                       EVP_PKEY* issuerKey, long serial, bool ca) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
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
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  if (!named) return {};
  bool extended =
      ca ? AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
               AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
         : AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
               AddExtension(cert.get(), cert.get(), NID_ext_key_usage, "clientAuth,serverAuth");
  if (!extended || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return {};
  unsigned char* der = nullptr;
  int length = i2d_X509(cert.get(), &der);
  if (length <= 0) return {};
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

RsaNumbers NumbersOf(EVP_PKEY* key) {
  return RsaNumbers{Number(key, OSSL_PKEY_PARAM_RSA_N),        Number(key, OSSL_PKEY_PARAM_RSA_E),
                    Number(key, OSSL_PKEY_PARAM_RSA_D),        Number(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
                    Number(key, OSSL_PKEY_PARAM_RSA_FACTOR2),  Number(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
                    Number(key, OSSL_PKEY_PARAM_RSA_EXPONENT2), Number(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1)};
}

bool ImportRsaKey(EVP_PKEY* key, const char16_t* provider, const std::u16string& container, plat::DWORD keySpec) {
  RsaNumbers k = NumbersOf(key);
  std::size_t size = k.n.size();
  std::size_t half = (size + 1) / 2;
  std::uint32_t exponent = 0;
  for (std::uint8_t b : k.e) exponent = exponent << 8 | b;
  // BLOBHEADER, RSAPUBKEY "RSA2", then the numbers least significant byte first.
  Bytes blob{PRIVATEKEYBLOB, CUR_BLOB_VERSION, 0, 0};
  AppendDword(keySpec == AT_KEYEXCHANGE ? CALG_RSA_KEYX : CALG_RSA_SIGN, &blob);
  AppendDword(0x32415352, &blob);
  AppendDword(static_cast<std::uint32_t>(size * 8), &blob);
  AppendDword(exponent, &blob);
  AppendLittleEndian(k.n, size, &blob);
  for (const Bytes* part : {&k.p, &k.q, &k.dp, &k.dq, &k.qinv}) AppendLittleEndian(*part, half, &blob);
  AppendLittleEndian(k.d, size, &blob);
  plat::UniqueCryptProv prov;
  plat::UniqueCryptKey imported;
  return plat::CryptAcquireContextW(prov.put(), container.c_str(), provider, TypeOf(provider), CRYPT_NEWKEYSET) &&
         plat::CryptImportKey(prov.get(), blob.data(), static_cast<plat::DWORD>(blob.size()), 0, 0, imported.put());
}

bool DeleteContainer(const char16_t* provider, const std::u16string& container) {
  plat::HCRYPTPROV none = 0;
  return plat::CryptAcquireContextW(&none, container.c_str(), provider, TypeOf(provider), CRYPT_DELETEKEYSET);
}

bool AddUserCertificate(const Bytes& der, const char16_t* provider, const std::u16string& container,
                        plat::DWORD keySpec) {
  plat::UniqueCertStore store = OpenStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  const plat::CERT_CONTEXT* raw = nullptr;
  if (!store || !plat::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                        static_cast<plat::DWORD>(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, &raw)) {
    return false;
  }
  plat::UniqueCertContext context(raw);
  std::u16string containerName = container;
  std::u16string providerName = provider;
  plat::CRYPT_KEY_PROV_INFO info{containerName.data(), providerName.data(), TypeOf(provider), 0, 0, nullptr, keySpec};
  return plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
}

bool RemoveUserCertificate(const Bytes& der) {
  plat::UniqueCertStore store = OpenStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  if (!store) return false;
  for (const plat::CERT_CONTEXT* context = nullptr;
       (context = plat::CertEnumCertificatesInStore(store.get(), context)) != nullptr;) {
    if (context->cbCertEncoded == der.size() && std::equal(der.begin(), der.end(), context->pbCertEncoded)) {
      return plat::CertDeleteCertificateFromStore(context);  // frees the context
    }
  }
  return false;
}

bool AddRootCertificate(const Bytes& der) {
  plat::UniqueCertStore store = OpenStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
  return store && plat::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                         static_cast<plat::DWORD>(der.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
}

std::string PublicKeyPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return {};
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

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

}  // namespace pkcs11_fixture
