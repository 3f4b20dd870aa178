// Encryption-certificate imports in process against OpenSSL doing the same
// cryptography and storing the key in SQLite (WAL, synchronous=NORMAL, as
// the platform layer's databases):
//  (a) RSA-2048, software path (ImportEncryptCertEx with the Enhanced
//      provider): session key with the temporary key, the exponent-one key
//      and SIMPLEBLOB, 3DES-ECB, PRIVATEKEYBLOB import, certificate in "My";
//      against OpenSSL's RSA-1024 PKCS#1 decryption, 3DES-ECB, parsing the
//      RSAPrivateKey and storing it and the certificate;
//  (b) SM2, vendor path (the SM2 provider opens the reference blob); against
//      OpenSSL's SM2 decryption of the same size and the same store;
//  (c) what (a) does after its throw-away key generation (the exponent-one
//      key, made beforehand here): the session key's and the private key's
//      decryption, the throw-away container's deletion, the key's import
//      and the certificate's binding in "My"; against the reference of (a).
// Each run makes a fresh container with its temporary key and an envelope
// for it (not timed); runs of both sides are interleaved.
//   bench_install [runs]
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "core/Misc.h"
#include "install/ImportOrchestration.h"
#include "install/PrivateKeyImport.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Environment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Ends the whole process, so no caller needs a failure path. std::exit runs no destructors of
// local objects, so the bench folder stays on disk after a failure; main removes it at the next
// start.
void Die(const char* what) {
  std::fprintf(stderr, "bench_install: %s\n", what);
  std::exit(1);
}

// Passing a null pointer makes OpenSSL allocate the output itself, which is why it is copied and
// then released with OPENSSL_free. For an RSA key the result is the RSAPrivateKey structure.
Bytes Der(EVP_PKEY* key) {
  unsigned char* out = nullptr;
  int n = i2d_PrivateKey(key, &out);
  if (n <= 0) Die("i2d_PrivateKey");
  Bytes der(out, out + n);
  OPENSSL_free(out);
  return der;
}

// The first EVP_PKEY_encrypt call, without an output buffer, only yields an upper bound; the
// second writes and sets the real length. The final resize matters for SM2, whose DER ciphertext
// varies in length with its integers. With rsa set, PKCS#1 v1.5 padding is chosen and the input
// has to leave room for it.
Bytes Encrypt(EVP_PKEY* key, const Bytes& in, bool rsa) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  std::size_t n = 0;
  if (EVP_PKEY_encrypt_init(ctx.get()) <= 0 || (rsa && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &n, in.data(), in.size()) <= 0) {
    Die("encrypt");
  }
  Bytes out(n);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &n, in.data(), in.size()) <= 0) Die("encrypt");
  out.resize(n);
  return out;
}

// Works in two calls like Encrypt. The bound for an RSA-1024 key is 128 bytes while the session
// key inside has 24, so without the last resize the caller would get trailing bytes that are not
// part of the key. The reference runs call this with the clock on.
Bytes Decrypt(EVP_PKEY* key, const Bytes& in, bool rsa) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  std::size_t n = 0;
  if (EVP_PKEY_decrypt_init(ctx.get()) <= 0 || (rsa && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &n, in.data(), in.size()) <= 0) {
    Die("decrypt");
  }
  Bytes out(n);
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &n, in.data(), in.size()) <= 0) Die("decrypt");
  out.resize(n);
  return out;
}

// The key must hold 24 bytes, since OpenSSL reads that many without knowing the vector's size.
// Block padding is left on: encrypting 1192 bytes gives 1200, and decrypting takes the padding off
// again. The extra 16 bytes of the buffer leave room for the padding block.
Bytes Des3Ecb(const Bytes& key, const Bytes& in, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(in.size() + 16);
  int n = 0, m = 0;
  if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) <= 0 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) <= 0 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m) <= 0) {
    Die("3DES");
  }
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

// DER length: below 128 it is one byte, otherwise 0x81 or 0x82 followed by one or two bytes, high
// byte first. So 100 becomes 64, 200 becomes 81 C8 and 1200 becomes 82 04 B0. Two bytes are the
// largest form written, so n must stay below 65536.
void PutLength(Bytes& out, std::size_t n) {
  if (n < 128) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 256) {
    out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  }
}

// SEQUENCE { INTEGER 1, OCTET STRING payload }, as Base64 with a final comma.
std::string ElementText(const Bytes& payload) {
  Bytes octets = {0x04};
  PutLength(octets, payload.size());
  octets.insert(octets.end(), payload.begin(), payload.end());
  Bytes element = {0x30};
  // The 3 counts the encoded INTEGER 1 (02 01 01) added next. For a payload of 128 bytes, octets
  // has 131 and the sequence length is 134, which makes an element of 137 bytes.
  PutLength(element, octets.size() + 3);
  element.insert(element.end(), {0x02, 0x01, 0x01});
  element.insert(element.end(), octets.begin(), octets.end());
  // EVP_EncodeBlock ends its text with a NUL, hence the extra character; its return value leaves
  // the NUL out, and resize drops it. An element of 137 bytes gives 184 characters, 185 with the
  // comma.
  std::string b64(4 * ((element.size() + 2) / 3) + 1, '\0');
  b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), element.data(),
                                                      static_cast<int>(element.size()))));
  return b64 + ",";
}

// The text is four decimal fields of 16 digits, the session element, one more such field with the
// length of the private-key element, and that element. Lengths count the final comma, so a session
// text of 185 characters is announced as 0000000000000185. An empty session leaves a zero length
// and the next field follows at once.
std::u16string Envelope(int sessionType, const std::string& session, const std::string& priv) {
  char fields[96];
  std::snprintf(fields, sizeof fields, "%016d%016d%016d%016zu", 0, 1, sessionType, session.size());
  std::string text = fields + session;
  std::snprintf(fields, sizeof fields, "%016zu", priv.size());
  text += fields + priv;
  return std::u16string(text.begin(), text.end());
}

// A certificate for the key, signed by the bench's RSA root.
Bytes Certificate(EVP_PKEY* key, EVP_PKEY* root) {
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 4096);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0);
  // The subject name serves as issuer name too; of the root, only its key is used. An SM2 key
  // therefore also gets a certificate with an RSA signature over SHA-256.
  X509_set_issuer_name(cert.get(), name);
  // Signing comes last because the signature covers the fields set above; a later change to one of
  // them would invalidate it.
  if (X509_set_pubkey(cert.get(), key) <= 0 || X509_sign(cert.get(), root, EVP_sha256()) <= 0) Die("certificate");
  unsigned char* der = nullptr;
  int n = i2d_X509(cert.get(), &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

// One unbroken line of Base64 without the comma that ElementText adds, widened to UTF-16 for the
// import functions.
std::u16string Base64Text(const Bytes& der) {
  std::string b64(4 * ((der.size() + 2) / 3) + 1, '\0');
  b64.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), der.data(), static_cast<int>(der.size()))));
  return std::u16string(b64.begin(), b64.end());
}

// (c): the software path's steps after its exponent-one key generation, in
// the order ImportEncryptCertEx takes them; the throw-away container and its
// exponent-one key are made before the clock starts. Milliseconds.
double RestOfSoftwareImport(const std::u16string& container, const Bytes& encryptedSession,
                            const Bytes& encryptedPrivate, const Bytes& certDer) {
  // A fresh GUID as the name keeps CRYPT_NEWKEYSET from meeting an existing container.
  std::u16string throwAwayName;
  if (CreateGUIDStr(throwAwayName) != ZUVO_OK) Die("CreateGUIDStr");
  plat::UniqueCryptProv throwAway;
  plat::UniqueCryptKey exponentOne;
  if (!plat::CryptAcquireContextW(throwAway.put(), throwAwayName.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                  CRYPT_NEWKEYSET) ||
      !CreatePrivateExponentOneKey(throwAway.get(), exponentOne)) {
    Die("exponent-one key");
  }
  auto t = Clock::now();
  plat::UniqueCryptProv customer;
  SecretBytes sessionKey;
  // Besides the session key this fills customer, the provider handle that the import of the
  // private key needs further down; it must stay open until then.
  if (DecryptSessionKeywithTempKey(MS_ENHANCED_PROV_W, container, u"RSA", encryptedSession, customer, sessionKey) !=
      ZUVO_OK) {
    Die("session key");
  }
  plat::UniqueCryptKey session;
  // Set explicitly because a CryptoAPI session key starts in CBC mode, while Des3Ecb encrypted the
  // private key in ECB.
  const plat::DWORD mode = CRYPT_MODE_ECB;
  SecretBytes privateKey;
  // RSA with an exponent of one leaves a number as it is, so a session key that is already plain
  // can be brought in as if it had been encrypted to the exponent-one key.
  if (!ImportPlainSessionBlob(throwAway.get(), exponentOne.get(), CALG_3DES, sessionKey.view(), session) ||
      !plat::CryptSetKeyParam(session.get(), KP_MODE, reinterpret_cast<const plat::BYTE*>(&mode), 0) ||
      !privateKey.Allocate(static_cast<plat::DWORD>(encryptedPrivate.size()))) {
    Die("session key import");
  }
  // CryptDecrypt works in place, so the buffer starts as a copy of the ciphertext. The call is
  // final, so it strips the padding and lowers the length: 1200 bytes of ciphertext from a key of
  // 1192 come back as 1192.
  std::copy(encryptedPrivate.begin(), encryptedPrivate.end(), privateKey.data());
  if (!plat::CryptDecrypt(session.get(), 0, plat::TRUE_, 0, privateKey.data(), privateKey.size_ptr()) ||
      !privateKey.LengthFits()) {
    Die("private key decryption");
  }
  // The keys belong to the throw-away provider handle, so they are released before it, and the
  // handle before its container is deleted.
  session.reset();
  exponentOne.reset();
  throwAway.reset();
  plat::HCRYPTPROV gone = 0;
  // Deletion yields no usable handle, so gone is not released. The call stays within the timing
  // because the software path deletes its container too.
  plat::CryptAcquireContextW(&gone, throwAwayName.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
  if (ImportEncryptCert_RSA(container, certDer, MS_ENHANCED_PROV_W, customer.get(), 2048, privateKey.view(), 1) !=
      ZUVO_OK) {
    Die("key and certificate");
  }
  // Released before the clock is read, so that closing the customer's container counts.
  customer.reset();
  return Ms(t);
}

Bytes Random(std::size_t n) {
  Bytes out(n);
  RAND_bytes(out.data(), static_cast<int>(n));
  return out;
}

// The reference's store: the key and the certificate in one transaction.
class ReferenceStore {
 public:
  explicit ReferenceStore(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Die("sqlite3_open");
    // As the platform layer's own databases are opened.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS keys(name TEXT PRIMARY KEY, key BLOB, cert BLOB)", nullptr, nullptr,
                 nullptr);
  }
  ~ReferenceStore() { sqlite3_close(db_); }
  // Each run uses the same name, so OR REPLACE overwrites one row and the table does not grow with
  // the number of runs. The certificate is stored as its UTF-16 Base64 text, hence two bytes for
  // each character.
  void Put(const std::string& name, const Bytes& key, const std::u16string& cert) {
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO keys VALUES(?, ?, ?)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, cert.data(), static_cast<int>(cert.size() * 2), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) Die("sqlite3_step");
    // sqlite3_close refuses to close a database that still has unfinalized statements.
    sqlite3_finalize(st);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A new container of the provider with a temporary exchange key, and that
// key as OpenSSL sees it.
Pkey TemporaryKey(const std::u16string& provider, const std::u16string& container, bool rsa) {
  plat::UniqueCryptProv prov;
  if (!plat::CryptAcquireContextW(prov.put(), container.c_str(), provider.c_str(), PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
    Die("CryptAcquireContextW");
  }
  plat::UniqueCryptKey key;
  // CryptGenKey takes the key length in the upper 16 bits of the flags: 1024 bits become
  // 0x04000000 and 256 bits 0x01000000.
  if (!plat::CryptGenKey(prov.get(), rsa ? AT_KEYEXCHANGE : CALG_SM2_KEYX, (rsa ? 1024u : 256u) << 16, key.put())) {
    Die("CryptGenKey");
  }
  if (rsa) {
    plat::DWORD size = 0;
    plat::CryptExportPublicKeyInfo(prov.get(), AT_KEYEXCHANGE, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, nullptr, &size);
    // 64-bit elements give the structure the alignment its pointers need. The division is rounded
    // up by the extra element: a size of 200 gives 26 elements, 208 bytes.
    std::vector<std::uint64_t> buffer(size / 8 + 1);
    auto* info = reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(buffer.data());
    if (!plat::CryptExportPublicKeyInfo(prov.get(), AT_KEYEXCHANGE, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, info,
                                        &size)) {
      Die("CryptExportPublicKeyInfo");
    }
    // This points into buffer, which must outlive the parsing. The bytes are an RSAPublicKey, so
    // the key returned has only the public half; the private half stays in the container.
    const unsigned char* p = info->PublicKey.pbData;
    return Pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, info->PublicKey.cbData));
  }
  plat::DWORD size = 0;
  plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, nullptr, &size);
  Bytes blob(size);
  // 107 is the highest index read below, so a blob of fewer than 108 bytes cannot be used.
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &size) || size < 108) Die("CryptExportKey");
  Bytes spki = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06, 0x08, 0x2A,
                0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x03, 0x42, 0x00, 0x04};
  // The blob holds each coordinate with its least significant byte first, x in bytes 12 to 43 and
  // y in 76 to 107, while OpenSSL expects the most significant first. Each loop therefore runs
  // downwards over 32 bytes; it stops well above zero, so the unsigned index cannot wrap.
  for (std::size_t i = 43; i >= 12; --i) spki.push_back(blob[i]);
  for (std::size_t i = 107; i >= 76; --i) spki.push_back(blob[i]);
  const unsigned char* p = spki.data();
  return Pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
}

// OpenSSL's SM2 ciphertext as C1 (x || y) || C3 || C2.
Bytes RawSm2(const Bytes& der) {
  const unsigned char* p = der.data();
  std::unique_ptr<ASN1_SEQUENCE_ANY, void (*)(ASN1_SEQUENCE_ANY*)> seq(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size())),
      [](ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); });
  // OpenSSL writes an SM2 ciphertext as a sequence of two INTEGERs, x and y, and two OCTET
  // STRINGs, the hash and the encrypted data. The loops below rely on that order and on those
  // types.
  if (!seq || sk_ASN1_TYPE_num(seq.get()) != 4) Die("SM2 ciphertext");
  Bytes raw;
  for (int i = 0; i < 2; ++i) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(sk_ASN1_TYPE_value(seq.get(), i)->value.integer, nullptr);
    Bytes coordinate(32);
    // An INTEGER drops leading zero bytes, so a coordinate may be shorter than 32 bytes. Padding
    // it on the left keeps the following parts at fixed offsets; for a 32-byte scalar the result
    // is 32 + 32 + 32 + 32 = 128 bytes.
    BN_bn2binpad(bn, coordinate.data(), 32);
    BN_free(bn);
    raw.insert(raw.end(), coordinate.begin(), coordinate.end());
  }
  for (int i = 2; i < 4; ++i) {
    const ASN1_OCTET_STRING* s = sk_ASN1_TYPE_value(seq.get(), i)->value.octet_string;
    raw.insert(raw.end(), s->data, s->data + s->length);
  }
  return raw;
}

// The private number padded to 32 bytes, so that a small value still has the full length. OpenSSL
// allocates d because it is passed as null; BN_clear_free wipes it before freeing.
Bytes Scalar(EVP_PKEY* key) {
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d) <= 0) Die("SM2 scalar");
  Bytes out(32);
  BN_bn2binpad(d, out.data(), 32);
  BN_clear_free(d);
  return out;
}

// A ratio above 1 means ours is slower: 6 ms against 4 ms prints 1.50. A reference median of zero
// prints a ratio of 0 instead of dividing.
void Report(const char* what, const std::vector<double>& ours, const std::vector<double>& reference) {
  const double a = bench_support::Median(ours), b = bench_support::Median(reference);
  std::printf("%-58s ours %8.3f ms   reference %8.3f ms   ratio %.2f\n", what, a, b, b > 0 ? a / b : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string folder = std::filesystem::temp_directory_path().string() + "/varnel-install-bench";
  // Clears what an aborted run left behind; containers from it would bear the same names and make
  // CRYPT_NEWKEYSET fail.
  std::filesystem::remove_all(folder);
  for (const char* sub : {"user", "machine", "registry"}) std::filesystem::create_directories(folder + "/" + sub);
  // Set before the first provider call, so that the bench works on its own folder and not on the
  // user's stores.
  plat::SetEnvironmentValue("VARNEL_DATA_DIR", (folder + "/user").c_str());
  plat::SetEnvironmentValue("VARNEL_MACHINE_DATA_DIR", (folder + "/machine").c_str());
  plat::SetEnvironmentValue("VARNEL_REGISTRY_DIR", (folder + "/registry").c_str());
  ReferenceStore store(folder + "/reference.db");

  Pkey root(EVP_RSA_gen(2048));
  Pkey authorityRsa(EVP_RSA_gen(2048));
  Pkey authoritySm2(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
  // The authority's keys and certificates are made once and imported in every run, so runs differ
  // only in their temporary and session keys and in their containers.
  const Bytes rsaPrivate = Der(authorityRsa.get());
  const Bytes sm2Scalar = Scalar(authoritySm2.get());
  const Bytes rsaCertDer = Certificate(authorityRsa.get(), root.get());
  const std::u16string rsaCert = Base64Text(rsaCertDer);
  const std::u16string sm2Cert = Base64Text(Certificate(authoritySm2.get(), root.get()));

  std::vector<double> rsaOurs, rsaReference, sm2Ours, sm2Reference, exponentOne, restOurs;
  for (int i = 0; i < runs; ++i) {
    // Two characters from the run number keep the names apart: run 0 gives {bench-rsa-Aa}, run 1
    // {bench-rsa-Ba} and run 26 {bench-rsa-Ab}.
    const std::u16string rsaContainer = u"{bench-rsa-" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u"}";
    // (a) ours
    {
      Pkey temporary = TemporaryKey(MS_ENHANCED_PROV_W, rsaContainer, true);
      // Three DES keys of 8 bytes each.
      const Bytes session = Random(24);
      const std::u16string envelope = Envelope(306, ElementText(Encrypt(temporary.get(), session, true)),
                                               ElementText(Des3Ecb(session, rsaPrivate, true)));
      auto t = Clock::now();
      if (ImportEncryptCertEx(MS_ENHANCED_PROV_W, rsaContainer, u"RSA", envelope, rsaCert, 2048, 1) != ZUVO_OK) {
        Die("RSA import");
      }
      rsaOurs.push_back(Ms(t));
    }
    // (a) reference
    {
      // The reference makes its own key because it needs the private half, which TemporaryKey does
      // not give.
      Pkey temporary(EVP_RSA_gen(1024));
      const Bytes session = Random(24);
      const Bytes encSession = Encrypt(temporary.get(), session, true);
      const Bytes encPrivate = Des3Ecb(session, rsaPrivate, true);
      auto t = Clock::now();
      // From here on the clock covers both decryptions, parsing the key, encoding it again and the
      // transaction.
      const Bytes der = Des3Ecb(Decrypt(temporary.get(), encSession, true), encPrivate, false);
      const unsigned char* p = der.data();
      Pkey imported(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
      if (!imported) Die("d2i_PrivateKey");
      store.Put("rsa", Der(imported.get()), rsaCert);
      rsaReference.push_back(Ms(t));
    }
    // (c) ours; its reference is (a)'s
    {
      // The prefix {bench-rsa- has 11 characters, so substr keeps the run's two characters and the
      // closing brace: {bench-rsa-Aa} becomes {bench-rest-Aa}.
      const std::u16string container = u"{bench-rest-" + rsaContainer.substr(11);
      Pkey temporary = TemporaryKey(MS_ENHANCED_PROV_W, container, true);
      const Bytes session = Random(24);
      // The arguments are encrypted before the call, and the function starts its own clock, so
      // neither the encryption nor the temporary key is counted.
      restOurs.push_back(RestOfSoftwareImport(container, Encrypt(temporary.get(), session, true),
                                              Des3Ecb(session, rsaPrivate, true), rsaCertDer));
    }
    // The part of ours that is a key generation: the exponent-one key.
    {
      plat::UniqueCryptProv prov;
      // A context without a container, so this measurement leaves nothing in the stores; it is
      // opened before the clock starts.
      plat::CryptAcquireContextW(prov.put(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
      plat::UniqueCryptKey key;
      auto t = Clock::now();
      CreatePrivateExponentOneKey(prov.get(), key);
      exponentOne.push_back(Ms(t));
    }
    // (b) ours
    const std::u16string sm2Container = u"{bench-sm2-" + rsaContainer.substr(11);
    {
      Pkey temporary = TemporaryKey(VARNEL_SM2_PROV_W, sm2Container, false);
      // The session part is empty and its type 0: the scalar is encrypted directly to the
      // temporary SM2 key, with no 3DES layer between. OpenSSL's DER ciphertext is turned into the
      // plain concatenation first.
      const std::u16string envelope =
          Envelope(0, "", ElementText(RawSm2(Encrypt(temporary.get(), sm2Scalar, false))));
      auto t = Clock::now();
      if (ImportEncryptCertEx(VARNEL_SM2_PROV_W, sm2Container, u"SM2", envelope, sm2Cert, 256, 1) != ZUVO_OK) {
        Die("SM2 import");
      }
      sm2Ours.push_back(Ms(t));
    }
    // (b) reference
    {
      Pkey temporary(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
      const Bytes ciphertext = Encrypt(temporary.get(), sm2Scalar, false);
      auto t = Clock::now();
      const Bytes scalar = Decrypt(temporary.get(), ciphertext, false);
      // The scalar is stored as decrypted, without building a key from it, so this reference
      // consists of one SM2 decryption and one transaction.
      store.Put("sm2", scalar, sm2Cert);
      sm2Reference.push_back(Ms(t));
    }
  }
  std::printf("medians over %d runs\n", runs);
  Report("(a) RSA-2048 software-path import", rsaOurs, rsaReference);
  std::printf("    of which the exponent-one key (an RSA key generation): %.3f ms\n",
              bench_support::Median(exponentOne));
  Report("(b) SM2 vendor-path import", sm2Ours, sm2Reference);
  // Compared with the reference times of (a), as both sides here end with the same key and
  // certificate stored.
  Report("(c) RSA-2048 software path after the exponent-one key (target 1.5)", restOurs, rsaReference);
  std::filesystem::remove_all(folder);
  return 0;
}
