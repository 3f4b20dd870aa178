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

using X509AlgorPtr = std::unique_ptr<X509_ALGOR, OsslFree<X509_ALGOR_free>>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, OsslFree<ASN1_INTEGER_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, OsslFree<ASN1_TIME_free>>;

void FreeExtensions(STACK_OF(X509_EXTENSION) * extensions) { sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free); }
using ExtensionsPtr = std::unique_ptr<STACK_OF(X509_EXTENSION), OsslFree<FreeExtensions>>;

// One DER element: tag and class as OpenSSL reads them, the element as a
// whole and its content.
struct Element {
  int tag = 0;
  int cls = 0;
  const unsigned char* start = nullptr;
  long size = 0;
  const unsigned char* content = nullptr;
  long length = 0;
};

// The element at *p, which must end before end; *p moves past it. false for
// anything but a definite length inside the bounds.
bool ReadElement(const unsigned char** p, const unsigned char* end, Element* e) {
  if (*p >= end) return false;
  const unsigned char* q = *p;
  int flags = ASN1_get_object(&q, &e->length, &e->tag, &e->cls, end - *p);
  if ((flags & 0x80) != 0 || (flags & 0x01) != 0) return false;
  e->start = *p;
  e->content = q;
  e->size = (q - *p) + e->length;
  *p = q + e->length;
  return true;
}

bool IsContext(const Element& e, int tag) { return e.cls == V_ASN1_CONTEXT_SPECIFIC && e.tag == tag; }

X509AlgorPtr AlgorithmOf(const Element& e) {
  const unsigned char* p = e.start;
  return X509AlgorPtr(d2i_X509_ALGOR(nullptr, &p, e.size));
}

bool TimeOf(const Element& e, FILETIME* ft) {
  const unsigned char* p = e.start;
  Asn1TimePtr time(d2i_ASN1_TIME(nullptr, &p, e.size));
  return time && Asn1TimeToFileTime(time.get(), ft);
}

// A bit string, also under an implicit tag of its own.
Asn1BitStringPtr BitsOf(const Element& e) {
  Bytes universal(e.start, e.start + e.size);
  universal[0] = V_ASN1_BIT_STRING;
  const unsigned char* p = universal.data();
  return Asn1BitStringPtr(d2i_ASN1_BIT_STRING(nullptr, &p, static_cast<long>(universal.size())));
}

void SetAlgorithm(const X509_ALGOR* alg, std::string* oid, Bytes* parameters, CRYPT_ALGORITHM_IDENTIFIER* out) {
  *oid = AlgorithmOid(alg);
  *parameters = ParametersOf(alg);
  out->pszObjId = oid->data();
  SetBlob(&out->Parameters, *parameters);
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

const X509* ParsedCertificate::Certificate() const {
  std::call_once(x509Once_, [this] {
    const unsigned char* p = encoded_.data();
    if (!x509_) x509_.reset(d2i_X509(nullptr, &p, static_cast<long>(encoded_.size())));
  });
  return x509_.get();
}

// The fields of the to-be-signed part, in their order; validate: OpenSSL
// must read the whole certificate too (and its X509 is kept).
DWORD ReadCertificate(const BYTE* pbEncoded, DWORD cbEncoded, bool validate, std::unique_ptr<ParsedCertificate>* parsed) {
  constexpr DWORD kBad = static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
  if (pbEncoded == nullptr || cbEncoded == 0) return static_cast<DWORD>(E_INVALIDARG);
  auto cert = std::make_unique<ParsedCertificate>();
  ParsedCertificate& c = *cert;
  if (validate) {
    const unsigned char* p = pbEncoded;
    c.x509_.reset(d2i_X509(nullptr, &p, static_cast<long>(cbEncoded)));
    if (!c.x509_ || p != pbEncoded + cbEncoded) return kBad;
  }
  const unsigned char* p = pbEncoded;
  const unsigned char* end = pbEncoded + cbEncoded;
  Element whole;
  Element tbs;
  if (!ReadElement(&p, end, &whole) || p != end || whole.tag != V_ASN1_SEQUENCE) return kBad;
  p = whole.content;
  if (!ReadElement(&p, whole.content + whole.length, &tbs) || tbs.tag != V_ASN1_SEQUENCE) return kBad;
  p = tbs.content;
  end = tbs.content + tbs.length;
  CERT_INFO& info = c.info_;
  c.encoded_ = CopyOf(pbEncoded, cbEncoded);
  c.sha1_ = Sha1Of(pbEncoded, cbEncoded);

  Element e;
  if (!ReadElement(&p, end, &e)) return kBad;
  if (IsContext(e, 0)) {  // [0] EXPLICIT version
    const unsigned char* q = e.content;
    Asn1IntegerPtr version(d2i_ASN1_INTEGER(nullptr, &q, e.length));
    if (!version) return kBad;
    info.dwVersion = static_cast<DWORD>(ASN1_INTEGER_get(version.get()));
    if (!ReadElement(&p, end, &e)) return kBad;
  }
  const unsigned char* q = e.start;
  Asn1IntegerPtr serial(d2i_ASN1_INTEGER(nullptr, &q, e.size));
  if (!serial || !SerialBytes(serial.get(), &c.serial_)) return kBad;
  SetBlob(&info.SerialNumber, c.serial_);

  if (!ReadElement(&p, end, &e)) return kBad;
  X509AlgorPtr signature = AlgorithmOf(e);
  if (!signature) return kBad;
  SetAlgorithm(signature.get(), &c.signatureOid_, &c.signatureParameters_, &info.SignatureAlgorithm);

  Element validity;
  Element notBefore;
  Element notAfter;
  if (!ReadElement(&p, end, &e) || !ReadElement(&p, end, &validity)) return kBad;
  c.issuer_ = CopyOf(e.start, static_cast<std::size_t>(e.size));
  q = validity.content;
  if (!ReadElement(&q, validity.content + validity.length, &notBefore) ||
      !ReadElement(&q, validity.content + validity.length, &notAfter) || !TimeOf(notBefore, &info.NotBefore) ||
      !TimeOf(notAfter, &info.NotAfter)) {
    return kBad;
  }
  if (!ReadElement(&p, end, &e)) return kBad;
  c.subject_ = CopyOf(e.start, static_cast<std::size_t>(e.size));
  SetBlob(&info.Issuer, c.issuer_);
  SetBlob(&info.Subject, c.subject_);

  Element keyInfo;
  Element keyAlgorithm;
  Element keyBits;
  if (!ReadElement(&p, end, &keyInfo)) return kBad;
  q = keyInfo.content;
  if (!ReadElement(&q, keyInfo.content + keyInfo.length, &keyAlgorithm) ||
      !ReadElement(&q, keyInfo.content + keyInfo.length, &keyBits)) {
    return kBad;
  }
  X509AlgorPtr keyAlgor = AlgorithmOf(keyAlgorithm);
  Asn1BitStringPtr key = BitsOf(keyBits);
  if (!keyAlgor || !key) return kBad;
  SetAlgorithm(keyAlgor.get(), &c.keyOid_, &c.keyParameters_, &info.SubjectPublicKeyInfo.Algorithm);
  c.publicKey_ = CopyOf(key->data, static_cast<std::size_t>(key->length));
  SetBits(&info.SubjectPublicKeyInfo.PublicKey, c.publicKey_, 0);

  ExtensionsPtr extensions;
  while (p < end) {
    if (!ReadElement(&p, end, &e)) return kBad;
    if (IsContext(e, 1) || IsContext(e, 2)) {
      Asn1BitStringPtr uid = BitsOf(e);
      if (!uid) return kBad;
      Bytes& bytes = IsContext(e, 1) ? c.issuerUid_ : c.subjectUid_;
      bytes = CopyOf(uid->data, static_cast<std::size_t>(uid->length));
      SetBits(IsContext(e, 1) ? &info.IssuerUniqueId : &info.SubjectUniqueId, bytes, UnusedBits(uid.get()));
    } else if (IsContext(e, 3)) {
      q = e.content;
      extensions.reset(d2i_X509_EXTENSIONS(nullptr, &q, e.length));
      if (!extensions) return kBad;
    }
  }

  int count = sk_X509_EXTENSION_num(extensions.get());
  count = count < 0 ? 0 : count;
  c.extensionOids_.reserve(static_cast<std::size_t>(count));
  c.extensionValues_.reserve(static_cast<std::size_t>(count));
  c.extensions_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* ext = sk_X509_EXTENSION_value(extensions.get(), i);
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
  *parsed = std::move(cert);
  return 0;
}

DWORD ParseCertificate(const BYTE* pbEncoded, DWORD cbEncoded, std::unique_ptr<ParsedCertificate>* parsed) {
  return ReadCertificate(pbEncoded, cbEncoded, true, parsed);
}

DWORD ParseStoredCertificate(const BYTE* pbEncoded, DWORD cbEncoded, std::unique_ptr<ParsedCertificate>* parsed) {
  return ReadCertificate(pbEncoded, cbEncoded, false, parsed);
}

}  // namespace plat::store_impl
