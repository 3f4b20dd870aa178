/*
 * Turns one DER certificate into a CERT_INFO whose pointers lead into buffers of the same object.
 * ParseCertificate lets OpenSSL decode the input, then copies each part into a member and points
 * the matching CERT_INFO field at that member. A member therefore has to reach its final value
 * before its pointer is taken, and must not change afterwards. The caller receives the object only
 * when every step has succeeded; on an error the half-filled one is destroyed and *parsed is left
 * alone.
 */
#include "platform/store/linux/Certificate.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>

#include "platform/ErrorCodes.h"

namespace plat::store_impl {
namespace {

Bytes CopyOf(const unsigned char* pb, std::size_t cb) { return Bytes(pb, pb + cb); }

// Borrows the bytes, so the vector must outlive the blob and keep its size. An empty vector gives
// a null pointer with length 0.
void SetBlob(CRYPTOAPI_BLOB* blob, Bytes& bytes) {
  blob->cbData = static_cast<DWORD>(bytes.size());
  blob->pbData = bytes.empty() ? nullptr : bytes.data();
}

void SetBits(CRYPT_BIT_BLOB* blob, Bytes& bytes, DWORD unusedBits) {
  blob->cbData = static_cast<DWORD>(bytes.size());
  blob->pbData = bytes.empty() ? nullptr : bytes.data();
  blob->cUnusedBits = bytes.empty() ? 0 : unusedBits;
}

// DER of an algorithm's parameters; empty when there are none.
Bytes ParametersOf(const X509_ALGOR* alg) {
  const ASN1_OBJECT* obj = nullptr;
  int type = V_ASN1_UNDEF;
  const void* value = nullptr;
  X509_ALGOR_get0(&obj, &type, &value, alg);
  // Absent parameters differ from an explicit ASN.1 NULL, which is encoded below as the two bytes
  // 05 00.
  if (type == V_ASN1_UNDEF) return {};
  Asn1TypePtr param(ASN1_TYPE_new());
  // ASN1_TYPE_set1 copies the value, which still belongs to alg; param can then free its own copy.
  if (!param || ASN1_TYPE_set1(param.get(), type, value) != 1) return {};
  unsigned char* der = nullptr;
  int len = i2d_ASN1_TYPE(param.get(), &der);
  if (len <= 0) return {};
  OpenSslBytes owner(der);
  return CopyOf(der, static_cast<std::size_t>(len));
}

std::string AlgorithmOid(const X509_ALGOR* alg) {
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  return OidText(obj);
}

// The content octets of the DER integer (two's complement, most significant
// first, a leading zero kept for positive numbers whose top bit is set),
// reversed into the platform's order.
bool SerialBytes(const ASN1_INTEGER* serial, Bytes* out) {
  unsigned char* der = nullptr;
  int len = i2d_ASN1_INTEGER(serial, &der);
  if (len <= 0) return false;
  OpenSslBytes owner(der);
  const unsigned char* p = der;
  long contentLength = 0;
  int tag = 0;
  int cls = 0;
  // ASN1_get_object moves p past the tag and length and sets bit 0x80 on an error. For serial
  // number 128 the DER is 02 02 00 80, the content 00 80, and the reversed result 80 00.
  if (ASN1_get_object(&p, &contentLength, &tag, &cls, len) & 0x80) return false;
  out->assign(p, p + contentLength);
  std::reverse(out->begin(), out->end());
  return true;
}

// The DER pointer belongs to the name, hence the copy. A failure gives empty bytes, not an error.
Bytes NameBytes(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  std::size_t len = 0;
  if (X509_NAME_get0_der(name, &der, &len) != 1) return {};
  return CopyOf(der, len);
}

}  // namespace

Thumbprint Sha1Of(const BYTE* pb, std::size_t cb) {
  Thumbprint digest{};
  unsigned int len = 0;
  EVP_Digest(pb, cb, digest.data(), &len, EVP_sha1(), nullptr);
  return digest;
}

bool Asn1TimeToFileTime(const ASN1_TIME* time, FILETIME* ft) {
  std::tm tm{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return false;
  // timegm reads the fields as UTC, whatever the local time zone. 1970-01-01 00:00:00 gives 0 +
  // 11644473600 seconds, which is 116444736000000000 ticks.
  std::int64_t seconds = static_cast<std::int64_t>(timegm(&tm)) + kSecondsFrom1601To1970;
  // A time before 1601 would wrap to a huge unsigned value.
  if (seconds < 0) return false;
  *ft = UInt64ToFileTime(static_cast<std::uint64_t>(seconds * kFileTimeTicksPerSecond));
  return true;
}

DWORD ParseCertificate(const BYTE* pbEncoded, DWORD cbEncoded, std::unique_ptr<ParsedCertificate>* parsed) {
  if (pbEncoded == nullptr || cbEncoded == 0) return static_cast<DWORD>(E_INVALIDARG);
  const unsigned char* p = pbEncoded;
  X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(cbEncoded)));
  // d2i_X509 leaves p behind the last byte it used, so any other position than the end means
  // trailing data.
  if (!x509 || p != pbEncoded + cbEncoded) return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);

  auto cert = std::make_unique<ParsedCertificate>();
  ParsedCertificate& c = *cert;
  CERT_INFO& info = c.info_;
  c.encoded_ = CopyOf(pbEncoded, cbEncoded);
  c.sha1_ = Sha1Of(pbEncoded, cbEncoded);

  // The number is zero-based on both sides: a version 3 certificate gives 2.
  info.dwVersion = static_cast<DWORD>(X509_get_version(x509.get()));
  if (!SerialBytes(X509_get0_serialNumber(x509.get()), &c.serial_)) return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
  SetBlob(&info.SerialNumber, c.serial_);

  const X509_ALGOR* signature = X509_get0_tbs_sigalg(x509.get());
  c.signatureOid_ = AlgorithmOid(signature);
  c.signatureParameters_ = ParametersOf(signature);
  // A short std::string keeps its text inside the string object, so this pointer holds only while
  // the ParsedCertificate stays at its address.
  info.SignatureAlgorithm.pszObjId = c.signatureOid_.data();
  SetBlob(&info.SignatureAlgorithm.Parameters, c.signatureParameters_);

  c.issuer_ = NameBytes(X509_get_issuer_name(x509.get()));
  c.subject_ = NameBytes(X509_get_subject_name(x509.get()));
  SetBlob(&info.Issuer, c.issuer_);
  SetBlob(&info.Subject, c.subject_);
  if (!Asn1TimeToFileTime(X509_get0_notBefore(x509.get()), &info.NotBefore) ||
      !Asn1TimeToFileTime(X509_get0_notAfter(x509.get()), &info.NotAfter)) {
    return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
  }

  ASN1_OBJECT* keyAlgorithm = nullptr;
  const unsigned char* key = nullptr;
  int keyLength = 0;
  X509_ALGOR* keyAlgor = nullptr;
  // The key bytes and both algorithm pointers are borrowed from x509, so they are copied below and
  // not freed.
  if (X509_PUBKEY_get0_param(&keyAlgorithm, &key, &keyLength, &keyAlgor, X509_get_X509_PUBKEY(x509.get())) != 1) {
    return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
  }
  c.keyOid_ = OidText(keyAlgorithm);
  c.keyParameters_ = ParametersOf(keyAlgor);
  c.publicKey_ = CopyOf(key, static_cast<std::size_t>(keyLength));
  info.SubjectPublicKeyInfo.Algorithm.pszObjId = c.keyOid_.data();
  SetBlob(&info.SubjectPublicKeyInfo.Algorithm.Parameters, c.keyParameters_);
  SetBits(&info.SubjectPublicKeyInfo.PublicKey, c.publicKey_, 0);

  const ASN1_BIT_STRING* issuerUid = nullptr;
  const ASN1_BIT_STRING* subjectUid = nullptr;
  X509_get0_uids(x509.get(), &issuerUid, &subjectUid);
  if (issuerUid != nullptr) {
    c.issuerUid_ = CopyOf(issuerUid->data, static_cast<std::size_t>(issuerUid->length));
    SetBits(&info.IssuerUniqueId, c.issuerUid_, UnusedBits(issuerUid));
  }
  if (subjectUid != nullptr) {
    c.subjectUid_ = CopyOf(subjectUid->data, static_cast<std::size_t>(subjectUid->length));
    SetBits(&info.SubjectUniqueId, c.subjectUid_, UnusedBits(subjectUid));
  }

  int count = X509_get_ext_count(x509.get());
  // The reserve is essential: pointers to the elements are taken inside the loop, and a
  // reallocation by push_back would leave those of earlier extensions dangling, short OID texts
  // included.
  c.extensionOids_.reserve(static_cast<std::size_t>(count));
  c.extensionValues_.reserve(static_cast<std::size_t>(count));
  // Sized in full at once because the entries are filled by index and info.rgExtension points at
  // the array.
  c.extensions_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* ext = X509_get_ext(x509.get(), i);
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(ext);
    c.extensionOids_.push_back(OidText(X509_EXTENSION_get_object(ext)));
    c.extensionValues_.push_back(CopyOf(value->data, static_cast<std::size_t>(value->length)));
    CERT_EXTENSION& out = c.extensions_[static_cast<std::size_t>(i)];
    out.pszObjId = c.extensionOids_.back().data();
    out.fCritical = X509_EXTENSION_get_critical(ext) ? TRUE_ : FALSE_;
    SetBlob(&out.Value, c.extensionValues_.back());
  }
  info.cExtension = static_cast<DWORD>(count);
  info.rgExtension = count > 0 ? c.extensions_.data() : nullptr;

  // Moved last, since the local pointer is used up to here.
  c.x509_ = std::move(x509);
  *parsed = std::move(cert);
  return 0;
}

}  // namespace plat::store_impl
