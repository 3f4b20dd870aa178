/*
 * Builds the token's objects afresh at each search from two certificate stores, the current user's
 * MY and the local machine's ROOT. SearchObjects opens a store only if the template's class allows
 * a kind it can yield, and Candidates narrows that store to certificates worth a look. Each
 * certificate is wrapped in one CertificateFacts, which works out and keeps derived values, and is
 * offered to Search::Consider once per object kind. Consider tests the template through Attribute,
 * the single source of attribute values, so what is matched is also what is stored. Accepted
 * objects leave with their attributes sorted by type, which TokenObject::Find relies on.
 */
#include "pkcs11/TokenObjects.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string_view>

#include "pkcs11/KeyAccess.h"
#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace p11 {
namespace {

using plat::DWORD;

// Raw bytes in the host's order and at the host's CK_ULONG width, the form in which a caller of
// PKCS#11 passes numbers. Matches compares length and bytes, so a number encoded any other way
// would not match a template.
Bytes Ulong(CK_ULONG value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
Bytes Bool(bool value) { return Bytes{static_cast<std::uint8_t>(value ? CK_TRUE : CK_FALSE)}; }
Bytes BlobBytes(const plat::CRYPTOAPI_BLOB& blob) {
  return blob.pbData == nullptr ? Bytes{} : Bytes(blob.pbData, blob.pbData + blob.cbData);
}

// The buffer starts at the largest digest size and is cut to what was written, for example 20
// bytes for SHA-1. A failed digest gives an empty result.
Bytes Digest(const EVP_MD* md, const std::uint8_t* data, std::size_t size) {
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest.data(), &length, md, nullptr) != 1) return {};
  digest.resize(length);
  return digest;
}

// DER length octets: one byte below 128, otherwise a count byte followed by the length, most
// significant byte first. A length of 300 (0x12C) puts 2C in front, then 01 before it, and so
// appends 82 01 2C.
void AppendDerLength(std::size_t length, Bytes* der) {
  if (length < 0x80) {
    der->push_back(static_cast<std::uint8_t>(length));
    return;
  }
  Bytes octets;
  for (; length != 0; length >>= 8) octets.insert(octets.begin(), static_cast<std::uint8_t>(length));
  der->push_back(static_cast<std::uint8_t>(0x80 | octets.size()));
  der->insert(der->end(), octets.begin(), octets.end());
}

struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};

// Gives the number without leading zero bytes, since BN_num_bytes counts only the significant
// ones. IsKeyOf depends on this form when it compares byte for byte.
bool ReadNumber(const EVP_PKEY* key, const char* name, Bytes* bigEndian) {
  // Starting from null makes OpenSSL allocate the number, which this function then owns and frees.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return false;
  std::unique_ptr<BIGNUM, BnFree> number(raw);
  bigEndian->resize(static_cast<std::size_t>(BN_num_bytes(number.get())));
  BN_bn2bin(number.get(), bigEndian->data());
  return true;
}

// Whether the key in the container is the certificate's: its public key
// info holds the same modulus and exponent (as RSAPublicKey).
bool IsKeyOf(const plat::CERT_INFO& info, const RsaPublicParts& parts) {
  const plat::CRYPT_BIT_BLOB& bits = info.SubjectPublicKeyInfo.PublicKey;
  if (bits.pbData == nullptr || bits.cUnusedBits != 0) return false;
  // d2i_PublicKey moves the pointer it is given past what it has read, so it gets a copy and the
  // certificate's own pointer stays put.
  const unsigned char* der = bits.pbData;
  std::unique_ptr<EVP_PKEY, EvpPkeyFree> key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &der, static_cast<long>(bits.cbData)));
  Bytes modulus;
  Bytes exponent;
  return key && ReadNumber(key.get(), OSSL_PKEY_PARAM_RSA_N, &modulus) &&
         ReadNumber(key.get(), OSSL_PKEY_PARAM_RSA_E, &exponent) && modulus == parts.modulus &&
         exponent == parts.exponent;
}

// Both certificate kinds share one class, so a template asking for CKO_CERTIFICATE leads to both
// stores. The kinds can be told apart by CKA_TRUSTED and CKA_CERTIFICATE_CATEGORY.
CK_OBJECT_CLASS ClassOf(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::UserCertificate:
    case ObjectKind::RootCertificate:
      return CKO_CERTIFICATE;
    case ObjectKind::PrivateKey:
      return CKO_PRIVATE_KEY;
    case ObjectKind::PublicKey:
      return CKO_PUBLIC_KEY;
    case ObjectKind::NssTrust:
      return CKO_NSS_TRUST;
    case ObjectKind::Trust:
      return kCkoTrust;
  }
  return CKO_DATA;
}

// What a search knows about one certificate, worked out when first asked.
class CertificateFacts {
 public:
  // Keeps a reference to the context, not a copy, so the facts must be gone before the store loop
  // moves on and frees that context. The key is left empty for root certificates.
  CertificateFacts(const plat::CERT_CONTEXT& context, std::optional<KeyLocation> key)
      : context_(context), key_(std::move(key)) {}

  const plat::CERT_INFO& Info() const { return *context_.pCertInfo; }
  Bytes Value() const { return Bytes(context_.pbCertEncoded, context_.pbCertEncoded + context_.cbCertEncoded); }
  Bytes ValueDigest(const EVP_MD* md) const { return Digest(md, context_.pbCertEncoded, context_.cbCertEncoded); }
  const std::optional<KeyLocation>& Key() const { return key_; }

  const Bytes& Thumbprint() {
    if (!thumbprint_) thumbprint_ = ValueDigest(EVP_sha1());
    return *thumbprint_;
  }

  // The simple display name, as the platform's certificate dialogs show it.
  const Bytes& Label() {
    if (!label_) {
      // The first call only asks for the size, in characters with the terminator; the second fills
      // the buffer. Cutting at WcsLen then drops the terminator, which would otherwise become part
      // of the label and spoil comparisons.
      DWORD size = plat::CertGetNameStringW(&context_, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
      std::u16string name(size, u'\0');
      if (size > 0) plat::CertGetNameStringW(&context_, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
      name.resize(plat::WcsLen(name.c_str()));
      std::string text = plat::U16ToUtf8(name);
      label_ = Bytes(text.begin(), text.end());
    }
    return *label_;
  }

  // Shared by the certificate and its keys: the SHA-1 of the public key's
  // bits, the usual subject key identifier.
  const Bytes& Id() {
    // Hashes the key bits and not the certificate, so the certificate, its private key and its
    // public key report the same CKA_ID and an application can pair them. Two certificates of one
    // key share it as well.
    if (!id_) {
      const plat::CRYPT_BIT_BLOB& bits = Info().SubjectPublicKeyInfo.PublicKey;
      id_ = Digest(EVP_sha1(), bits.pbData, bits.cbData);
    }
    return *id_;
  }

  // DER of the INTEGER, whose content the platform keeps least significant byte first.
  const Bytes& SerialNumber() {
    if (!serial_) {
      // Turns the platform's order round and adds tag and length: stored bytes 34 12 become
      // content 12 34 and the value 02 02 12 34. Candidates::SerialContent does the reverse for a
      // search.
      Bytes content = BlobBytes(Info().SerialNumber);
      std::reverse(content.begin(), content.end());
      Bytes der{0x02};
      AppendDerLength(content.size(), &der);
      der.insert(der.end(), content.begin(), content.end());
      serial_ = std::move(der);
    }
    return *serial_;
  }

  // The key's public parts from the provider; nullptr when its container or
  // key cannot be opened, or the container holds another key than the
  // certificate's (then the key objects do not exist).
  const RsaPublicParts* PublicParts() {
    if (!partsRead_ && key_) {
      // Set before the attempt, so that a failure is remembered too and the provider is asked at
      // most once per certificate, however many attributes need the key.
      partsRead_ = true;
      RsaPublicParts parts;
      if (ReadRsaPublicParts(*key_, &parts) == CKR_OK && IsKeyOf(Info(), parts)) parts_ = std::move(parts);
    }
    return parts_ ? &*parts_ : nullptr;
  }

 private:
  const plat::CERT_CONTEXT& context_;
  std::optional<KeyLocation> key_;
  std::optional<Bytes> thumbprint_, label_, id_, serial_;
  bool partsRead_ = false;
  std::optional<RsaPublicParts> parts_;
};

// The attributes of each kind of object, beyond the common ones.
constexpr CK_ATTRIBUTE_TYPE kCommonAttributes[] = {CKA_CLASS,   CKA_TOKEN,    CKA_PRIVATE,    CKA_MODIFIABLE,
                                                   CKA_LABEL,   CKA_COPYABLE, CKA_DESTROYABLE};
// These lists decide which attributes a kind has. A type added here also needs a case in Attribute
// or in that kind's own function, otherwise it is reported as absent and left out of the object.
constexpr CK_ATTRIBUTE_TYPE kCertificateAttributes[] = {
    CKA_CERTIFICATE_TYPE, CKA_TRUSTED, CKA_CERTIFICATE_CATEGORY, CKA_CHECK_VALUE, CKA_START_DATE,
    CKA_END_DATE,         CKA_SUBJECT, CKA_ID,                   CKA_ISSUER,      CKA_SERIAL_NUMBER,
    CKA_VALUE};
constexpr CK_ATTRIBUTE_TYPE kPrivateKeyAttributes[] = {
    CKA_KEY_TYPE,  CKA_ID,          CKA_START_DATE,          CKA_END_DATE,     CKA_DERIVE,
    CKA_LOCAL,     CKA_KEY_GEN_MECHANISM, CKA_SUBJECT,       CKA_SENSITIVE,    CKA_DECRYPT,
    CKA_SIGN,      CKA_SIGN_RECOVER, CKA_UNWRAP,             CKA_EXTRACTABLE,  CKA_ALWAYS_SENSITIVE,
    CKA_NEVER_EXTRACTABLE, CKA_WRAP_WITH_TRUSTED, CKA_ALWAYS_AUTHENTICATE, CKA_MODULUS, CKA_PUBLIC_EXPONENT};
constexpr CK_ATTRIBUTE_TYPE kPublicKeyAttributes[] = {
    CKA_KEY_TYPE, CKA_ID,      CKA_START_DATE, CKA_END_DATE, CKA_DERIVE,  CKA_LOCAL,       CKA_KEY_GEN_MECHANISM,
    CKA_SUBJECT,  CKA_ENCRYPT, CKA_VERIFY,     CKA_VERIFY_RECOVER,        CKA_WRAP,        CKA_TRUSTED,
    CKA_MODULUS,  CKA_MODULUS_BITS,             CKA_PUBLIC_EXPONENT};
constexpr CK_ATTRIBUTE_TYPE kNssTrustAttributes[] = {
    CKA_CERT_SHA1_HASH,    CKA_CERT_MD5_HASH,     CKA_ISSUER,
    CKA_SERIAL_NUMBER,     CKA_TRUST_SERVER_AUTH, CKA_TRUST_CLIENT_AUTH,
    CKA_TRUST_EMAIL_PROTECTION, CKA_TRUST_CODE_SIGNING, CKA_TRUST_STEP_UP_APPROVED};
constexpr CK_ATTRIBUTE_TYPE kTrustAttributes[] = {
    CKA_ISSUER,          CKA_SERIAL_NUMBER,   kCkaHashOfCertificate,    CKA_NAME_HASH_ALGORITHM,
    kCkaTrustServerAuth, kCkaTrustClientAuth, kCkaTrustEmailProtection, kCkaTrustCodeSigning};

// Kept out of kPrivateKeyAttributes on purpose of the lookup: Attribute answers false for them, so
// they are never stored and a template naming one matches nothing. IsSensitiveAttribute lets a
// caller tell such a type from one a private key simply lacks.
constexpr CK_ATTRIBUTE_TYPE kSensitiveRsaAttributes[] = {CKA_PRIVATE_EXPONENT, CKA_PRIME_1,     CKA_PRIME_2,
                                                         CKA_EXPONENT_1,       CKA_EXPONENT_2, CKA_COEFFICIENT};

std::span<const CK_ATTRIBUTE_TYPE> AttributesOf(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::UserCertificate:
    case ObjectKind::RootCertificate:
      return kCertificateAttributes;
    case ObjectKind::PrivateKey:
      return kPrivateKeyAttributes;
    case ObjectKind::PublicKey:
      return kPublicKeyAttributes;
    case ObjectKind::NssTrust:
      return kNssTrustAttributes;
    case ObjectKind::Trust:
      return kTrustAttributes;
  }
  return {};
}

bool Contains(std::span<const CK_ATTRIBUTE_TYPE> types, CK_ATTRIBUTE_TYPE type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Serves user and root certificates alike; root picks the values that differ. A root has no key on
// this token to be paired with, so its CKA_ID is present but empty.
bool CertificateAttribute(bool root, CertificateFacts& facts, CK_ATTRIBUTE_TYPE type, Bytes* value) {
  switch (type) {
    case CKA_CERTIFICATE_TYPE:
      *value = Ulong(CKC_X_509);
      return true;
    case CKA_TRUSTED:
      *value = Bool(root);
      return true;
    case CKA_CERTIFICATE_CATEGORY:
      *value = Ulong(root ? 2 : 1);  // authority : token user
      return true;
    case CKA_CHECK_VALUE:
      *value = Bytes(facts.Thumbprint().begin(), facts.Thumbprint().begin() + 3);
      return true;
    case CKA_VALUE:
      *value = facts.Value();
      return true;
    case CKA_ID:
      *value = root ? Bytes{} : facts.Id();
      return true;
    default:
      return false;
  }
}

// Serves both private and public keys and does not know which one it is asked for: the list check
// in Attribute has already refused, say, CKA_SIGN on a public key. Needs facts with a key, which
// holds because only SearchUserStore offers key kinds.
bool KeyAttribute(CertificateFacts& facts, CK_ATTRIBUTE_TYPE type, Bytes* value) {
  bool exchange = facts.Key()->keySpec == AT_KEYEXCHANGE;
  switch (type) {
    case CKA_KEY_TYPE:
      *value = Ulong(CKK_RSA);
      return true;
    case CKA_ID:
      *value = facts.Id();
      return true;
    case CKA_KEY_GEN_MECHANISM:
      *value = Ulong(CK_UNAVAILABLE_INFORMATION);
      return true;
    case CKA_MODULUS:
    case CKA_PUBLIC_EXPONENT:
    case CKA_MODULUS_BITS: {
      // Needs the provider, unlike the other key attributes. When the parts cannot be read the
      // attribute counts as absent, so a template that names the modulus does not match. A modulus
      // of 256 bytes gives 2048 for CKA_MODULUS_BITS.
      const RsaPublicParts* parts = facts.PublicParts();
      if (parts == nullptr) return false;
      if (type == CKA_MODULUS) *value = parts->modulus;
      if (type == CKA_PUBLIC_EXPONENT) *value = parts->exponent;
      if (type == CKA_MODULUS_BITS) *value = Ulong(parts->modulus.size() * 8);
      return true;
    }
    // The key stays in the provider and is used there: it signs (and an
    // exchange key decrypts), it is never handed out, and it needs no PIN
    // of its own, as the browsers would otherwise ask for one.
    case CKA_SENSITIVE:
      *value = Bool(true);
      return true;
    case CKA_SIGN:
      *value = Bool(true);
      return true;
    case CKA_DECRYPT:
      *value = Bool(exchange);
      return true;
    case CKA_DERIVE:
    case CKA_LOCAL:
    case CKA_SIGN_RECOVER:
    case CKA_UNWRAP:
    case CKA_EXTRACTABLE:
    case CKA_ALWAYS_SENSITIVE:
    case CKA_NEVER_EXTRACTABLE:
    case CKA_WRAP_WITH_TRUSTED:
    case CKA_ALWAYS_AUTHENTICATE:
    // The public key object is there to be read; this token offers no
    // public-key operations.
    case CKA_ENCRYPT:
    case CKA_VERIFY:
    case CKA_VERIFY_RECOVER:
    case CKA_WRAP:
    case CKA_TRUSTED:
      *value = Bool(false);
      return true;
    default:
      return false;
  }
}

// States trust in NSS's own terms: the root is a trusted delegator for server authentication only,
// and the other three uses are left to normal verification. TrustAttribute says the same in the
// PKCS#11 form, so a change of policy has to be made in both.
bool NssTrustAttribute(CertificateFacts& facts, CK_ATTRIBUTE_TYPE type, Bytes* value) {
  switch (type) {
    case CKA_CERT_SHA1_HASH:
      *value = facts.Thumbprint();
      return true;
    case CKA_CERT_MD5_HASH:
      *value = facts.ValueDigest(EVP_md5());
      return true;
    case CKA_TRUST_SERVER_AUTH:
      *value = Ulong(CKT_NSS_TRUSTED_DELEGATOR);
      return true;
    case CKA_TRUST_CLIENT_AUTH:
    case CKA_TRUST_EMAIL_PROTECTION:
    case CKA_TRUST_CODE_SIGNING:
      *value = Ulong(CKT_NSS_MUST_VERIFY_TRUST);
      return true;
    case CKA_TRUST_STEP_UP_APPROVED:
      *value = Bool(false);
      return true;
    default:
      return false;
  }
}

// The certificate hash and the algorithm named by CKA_NAME_HASH_ALGORITHM go together: if one
// moves away from SHA-256, the other must follow.
bool TrustAttribute(CertificateFacts& facts, CK_ATTRIBUTE_TYPE type, Bytes* value) {
  switch (type) {
    case kCkaHashOfCertificate:
      *value = facts.ValueDigest(EVP_sha256());
      return true;
    case CKA_NAME_HASH_ALGORITHM:
      *value = Ulong(CKM_SHA256);
      return true;
    case kCkaTrustServerAuth:
      *value = Ulong(kCktTrustAnchor);
      return true;
    case kCkaTrustClientAuth:
    case kCkaTrustEmailProtection:
    case kCkaTrustCodeSigning:
      *value = Ulong(kCktTrustMustVerifyTrust);
      return true;
    default:
      return false;
  }
}

// The attribute's value; false when an object of that kind has no such
// attribute (or a key's public parts cannot be read).
bool Attribute(ObjectKind kind, CertificateFacts& facts, CK_ATTRIBUTE_TYPE type, Bytes* value) {
  // This gate lets the switches below ignore the kind. Without it a trust object would report a
  // CKA_SUBJECT, and a public key would report CKA_SENSITIVE as true.
  if (!Contains(kCommonAttributes, type) && !Contains(AttributesOf(kind), type)) return false;
  switch (type) {
    case CKA_CLASS:
      *value = Ulong(ClassOf(kind));
      return true;
    case CKA_TOKEN:
      *value = Bool(true);
      return true;
    case CKA_PRIVATE:
      *value = Bool(kind == ObjectKind::PrivateKey);
      return true;
    case CKA_MODIFIABLE:
    case CKA_COPYABLE:
    case CKA_DESTROYABLE:
      *value = Bool(false);
      return true;
    case CKA_LABEL:
      *value = facts.Label();
      return true;
    case CKA_SUBJECT:
      *value = BlobBytes(facts.Info().Subject);
      return true;
    case CKA_ISSUER:
      *value = BlobBytes(facts.Info().Issuer);
      return true;
    case CKA_SERIAL_NUMBER:
      *value = facts.SerialNumber();
      return true;
    // Present with no bytes, which differs from absent: a template with an empty date matches, one
    // with a real date does not.
    case CKA_START_DATE:
    case CKA_END_DATE:
      value->clear();  // not given
      return true;
    default:
      break;
  }
  switch (kind) {
    case ObjectKind::UserCertificate:
    case ObjectKind::RootCertificate:
      return CertificateAttribute(kind == ObjectKind::RootCertificate, facts, type, value);
    case ObjectKind::PrivateKey:
    case ObjectKind::PublicKey:
      return KeyAttribute(facts, type, value);
    case ObjectKind::NssTrust:
      return NssTrustAttribute(facts, type, value);
    case ObjectKind::Trust:
      return TrustAttribute(facts, type, value);
  }
  return false;
}

class Search {
 public:
  // Keeps a view of the caller's template and a pointer to its result list, so both must outlive
  // the search. The class is picked out early for Wants, which can then rule out kinds, and whole
  // stores, before any certificate is read. If the class is given twice the last one counts here,
  // but Matches still checks both, so contradicting classes find nothing.
  Search(const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, std::vector<std::shared_ptr<const TokenObject>>* found)
      : template_(pTemplate, ulCount), found_(found) {
    for (const CK_ATTRIBUTE& a : template_) {
      if (a.type == CKA_CLASS && a.ulValueLen == sizeof(CK_OBJECT_CLASS)) {
        CK_OBJECT_CLASS value = 0;
        std::memcpy(&value, a.pValue, sizeof value);
        class_ = value;
      } else if (a.type == CKA_CLASS) {
        class_ = CK_UNAVAILABLE_INFORMATION;  // matches no class
      }
    }
  }

  bool Wants(ObjectKind kind) const { return !class_ || *class_ == ClassOf(kind); }
  std::span<const CK_ATTRIBUTE> Template() const { return template_; }

  // Turns one certificate into at most one object of the given kind and appends it to the results.
  // The order matters: the template is tested first, so the provider is opened only for keys that
  // match or whose public parts the template itself names.
  void Consider(ObjectKind kind, CertificateFacts& facts) {
    if (!Wants(kind) || !Matches(kind, facts)) return;
    bool key = kind == ObjectKind::PrivateKey || kind == ObjectKind::PublicKey;
    // The leading kind byte keeps objects of one certificate apart, such as a root and its two
    // trust objects, which share a thumbprint, or the private and public key of one container.
    std::string identity(1, static_cast<char>(kind));
    if (key) {
      const KeyLocation& where = *facts.Key();
      identity += plat::U16ToUtf8(where.provider) + '\n' + plat::U16ToUtf8(where.container) + '\n' +
                  std::to_string(where.keySpec);
      // Only the key objects are dropped here. The user's certificate is still found when its
      // container cannot be opened.
      if (facts.PublicParts() == nullptr) return;  // no key in the container
    } else {
      identity.append(facts.Thumbprint().begin(), facts.Thumbprint().end());
    }
    // An identity is recorded only after the object has matched. Were it recorded earlier, a
    // certificate whose label fails the template would hide a later one of the same key that
    // passes.
    if (!identities_.insert(identity).second) return;  // two certificates of one key
    auto object = std::make_shared<TokenObject>();
    object->kind = kind;
    object->identity = std::move(identity);
    for (std::span<const CK_ATTRIBUTE_TYPE> types : {std::span<const CK_ATTRIBUTE_TYPE>(kCommonAttributes),
                                                     AttributesOf(kind)}) {
      // No type stands in both the common list and a kind's list, so an object holds each type
      // once. Types that Attribute refuses are skipped, not stored as empty.
      for (CK_ATTRIBUTE_TYPE type : types) {
        Bytes value;
        if (Attribute(kind, facts, type, &value)) object->attributes.emplace_back(type, std::move(value));
      }
    }
    // Find does a binary search, so the attributes must be in order before the object is handed
    // out.
    std::sort(object->attributes.begin(), object->attributes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (key) {
      object->key = facts.Key();
      // The public parts are known to exist here, because a key without them has already returned
      // above.
      object->modulusBytes = facts.PublicParts()->modulus.size();
    }
    found_->push_back(std::move(object));
  }

 private:
  // The template's attributes must all be present with the same length and bytes; an empty
  // template matches every object. This is the deciding test: what Candidates finds through the
  // store's index is only a preselection. Bytes are compared only for a nonzero length, as the
  // pointer may be null otherwise.
  bool Matches(ObjectKind kind, CertificateFacts& facts) const {
    for (const CK_ATTRIBUTE& a : template_) {
      Bytes value;
      if (!Attribute(kind, facts, a.type, &value) || value.size() != a.ulValueLen ||
          (a.ulValueLen != 0 && std::memcmp(value.data(), a.pValue, a.ulValueLen) != 0)) {
        return false;
      }
    }
    return true;
  }

  std::span<const CK_ATTRIBUTE> template_;
  std::optional<CK_OBJECT_CLASS> class_;
  std::set<std::string> identities_;
  std::vector<std::shared_ptr<const TokenObject>>* found_;
};

plat::UniqueCertStore OpenSystemStore(DWORD location, const char16_t* name) {
  // Opened for reading only, as a search changes nothing in the stores. The returned owner closes
  // the store, so it has to outlive the walk over its certificates.
  return plat::UniqueCertStore(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                   0, location | CERT_STORE_READONLY_FLAG, name));
}

// Lists the names of the installed providers that the enumeration reports, which KeyOf uses to
// decide whether a key belongs to this token. The walk ends at the first index that fails.
std::vector<std::u16string> OurProviders() {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    DWORD type = 0;
    DWORD size = 0;
    if (!plat::CryptEnumProvidersW(index, nullptr, 0, &type, nullptr, &size)) break;
    // The size is in bytes and includes the terminator: 20 bytes make room for 10 characters, and
    // the name is then cut to 9.
    std::u16string name(size / sizeof(char16_t), u'\0');
    if (!plat::CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &size)) break;
    name.resize(plat::WcsLen(name.c_str()));
    names.push_back(std::move(name));
  }
  return names;
}

// The key-provider property of a certificate, when it names an RSA key of
// one of our providers. SM2 keys are left out: no browser signs with them.
std::optional<KeyLocation> KeyOf(const plat::CERT_CONTEXT& context, const std::vector<std::u16string>& providers,
                                 Bytes* buffer) {
  const char* algorithm = context.pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId;
  if (algorithm == nullptr || std::string_view(algorithm) != szOID_RSA_RSA) return {};
  // The size goes in as the room available and comes back as the room needed. A property larger
  // than the buffer fails with ERROR_MORE_DATA, and the buffer is grown and the call repeated
  // once. It stays grown for the following certificates. Other failures, such as a certificate
  // without this property, mean no key.
  DWORD size = static_cast<DWORD>(buffer->size());
  if (!plat::CertGetCertificateContextProperty(&context, CERT_KEY_PROV_INFO_PROP_ID, buffer->data(), &size)) {
    if (plat::GetLastError() != ERROR_MORE_DATA) return {};
    buffer->resize(size);
    if (!plat::CertGetCertificateContextProperty(&context, CERT_KEY_PROV_INFO_PROP_ID, buffer->data(), &size)) return {};
  }
  // The structure's strings lie in the same buffer, which the next certificate overwrites. The
  // KeyLocation returned below therefore takes its own copies of the names.
  const auto* info = reinterpret_cast<const plat::CRYPT_KEY_PROV_INFO*>(buffer->data());
  if (info->pwszProvName == nullptr || info->pwszContainerName == nullptr ||
      (info->dwKeySpec != AT_KEYEXCHANGE && info->dwKeySpec != AT_SIGNATURE)) {
    return {};
  }
  auto ours = std::find_if(providers.begin(), providers.end(),
                           [&](const std::u16string& p) { return plat::WcsICmp(p, info->pwszProvName) == 0; });
  if (ours == providers.end()) return {};
  // Of the property's flags only the machine key set and silent flags are kept; others do not
  // reach the code that later opens the container.
  return KeyLocation{info->pwszProvName, info->pwszContainerName, info->dwProvType,
                     info->dwFlags & (CRYPT_MACHINE_KEYSET | CRYPT_SILENT), info->dwKeySpec};
}

// The certificates of a store that objects matching the template can come
// from: those the store finds by an attribute it indexes (the value, the
// issuer and serial number, the subject), else all of them.
class Candidates {
 public:
  // Picks the narrowest lookup the template allows: value first, then issuer with serial number,
  // then subject. If a type is repeated the last one is used, which loses nothing because Matches
  // requires them all. para_ points at this object's own blob_ or info_, so the object must stay
  // where it was built and not be copied or moved.
  Candidates(plat::HCERTSTORE store, std::span<const CK_ATTRIBUTE> attributes) : store_(store) {
    const CK_ATTRIBUTE* value = nullptr;
    const CK_ATTRIBUTE* issuer = nullptr;
    const CK_ATTRIBUTE* serial = nullptr;
    const CK_ATTRIBUTE* subject = nullptr;
    for (const CK_ATTRIBUTE& a : attributes) {
      if (a.type == CKA_VALUE) value = &a;
      if (a.type == CKA_ISSUER) issuer = &a;
      if (a.type == CKA_SERIAL_NUMBER) serial = &a;
      if (a.type == CKA_SUBJECT) subject = &a;
    }
    if (value != nullptr) {
      // The store looks certificates up by SHA-1, so the wanted encoding is hashed first. Matches
      // later compares the full encoding.
      hash_ = Digest(EVP_sha1(), static_cast<const std::uint8_t*>(value->pValue), value->ulValueLen);
      blob_ = plat::CRYPTOAPI_BLOB{static_cast<DWORD>(hash_.size()), hash_.data()};
      type_ = CERT_FIND_SHA1_HASH;
      para_ = &blob_;
    } else if (issuer != nullptr && serial != nullptr && SerialContent(*serial, &serial_)) {
      issuer_.assign(static_cast<const std::uint8_t*>(issuer->pValue),
                     static_cast<const std::uint8_t*>(issuer->pValue) + issuer->ulValueLen);
      info_.Issuer = plat::CRYPTOAPI_BLOB{static_cast<DWORD>(issuer_.size()), issuer_.data()};
      info_.SerialNumber = plat::CRYPTOAPI_BLOB{static_cast<DWORD>(serial_.size()), serial_.data()};
      // This kind of lookup reads only the issuer and serial number of the CERT_INFO, so its other
      // fields can stay zero.
      type_ = CERT_FIND_SUBJECT_CERT;
      para_ = &info_;
    } else if (subject != nullptr) {
      issuer_.assign(static_cast<const std::uint8_t*>(subject->pValue),
                     static_cast<const std::uint8_t*>(subject->pValue) + subject->ulValueLen);
      blob_ = plat::CRYPTOAPI_BLOB{static_cast<DWORD>(issuer_.size()), issuer_.data()};
      type_ = CERT_FIND_SUBJECT_NAME;
      para_ = &blob_;
    }
  }

  // The next candidate after previous (which is freed); nullptr at the end.
  const plat::CERT_CONTEXT* Next(const plat::CERT_CONTEXT* previous) const {
    // A type_ of 0 means no indexed attribute was usable and the whole store is walked. Both calls
    // free previous, also when they reach the end, so a loop that runs to nullptr has nothing left
    // to free, while one that stops early would have to free its current context.
    return type_ == 0 ? plat::CertEnumCertificatesInStore(store_, previous)
                      : plat::CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, type_, para_, previous);
  }

 private:
  // A DER INTEGER's content octets, least significant first as the
  // platform keeps them; false for anything else.
  static bool SerialContent(const CK_ATTRIBUTE& serial, Bytes* content) {
    const auto* p = static_cast<const std::uint8_t*>(serial.pValue);
    std::size_t size = serial.ulValueLen;
    if (p == nullptr || size < 2 || p[0] != 0x02) return false;
    std::size_t length = p[1];
    std::size_t header = 2;
    if (length >= 0x80) {
      std::size_t octets = length & 0x7F;
      // Refuses the indefinite form (0x80), a length too wide for size_t, which would lose bits in
      // the shifts below, and length octets that run past the end of the input.
      if (octets == 0 || octets > sizeof(std::size_t) || size < 2 + octets) return false;
      length = 0;
      for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | p[2 + i];
      header += octets;
    }
    // The content must fill the value exactly, so both cut-off input and trailing bytes are
    // refused. The checks above ensure that size is not less than header.
    if (length != size - header) return false;
    content->assign(p + header, p + size);
    std::reverse(content->begin(), content->end());
    return true;
  }

  plat::HCERTSTORE store_;
  DWORD type_ = 0;
  const void* para_ = nullptr;
  Bytes hash_;
  Bytes issuer_;  // the issuer, or the subject
  Bytes serial_;
  plat::CRYPTOAPI_BLOB blob_{};
  plat::CERT_INFO info_{};
};

void SearchUserStore(Search& search) {
  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  if (!store) return;  // no store yet: no objects
  std::vector<std::u16string> providers = OurProviders();
  Bytes buffer(1024);
  Candidates candidates(store.get(), search.Template());
  for (const plat::CERT_CONTEXT* context = nullptr; (context = candidates.Next(context)) != nullptr;) {
    std::optional<KeyLocation> key = KeyOf(*context, providers, &buffer);
    // Certificates without an RSA key in one of the listed providers yield no objects at all, not
    // even a certificate object.
    if (!key) continue;
    // One set of facts serves all three kinds, so the identifier, the label and the key's public
    // parts are worked out once. It ends with the loop step, before Next frees the context.
    CertificateFacts facts(*context, std::move(key));
    search.Consider(ObjectKind::UserCertificate, facts);
    search.Consider(ObjectKind::PrivateKey, facts);
    search.Consider(ObjectKind::PublicKey, facts);
  }
}

void SearchRootStore(Search& search) {
  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
  if (!store) return;
  Candidates candidates(store.get(), search.Template());
  for (const plat::CERT_CONTEXT* context = nullptr; (context = candidates.Next(context)) != nullptr;) {
    // Roots carry no key, so only kinds that do not touch facts.Key() may be offered from here.
    CertificateFacts facts(*context, std::nullopt);
    search.Consider(ObjectKind::RootCertificate, facts);
    search.Consider(ObjectKind::NssTrust, facts);
    search.Consider(ObjectKind::Trust, facts);
  }
}

}  // namespace

// Binary search over the sorted attributes. The pointer refers into this object and is valid only
// as long as it is. nullptr means absent, while an attribute such as CKA_START_DATE is found with
// an empty value.
const Bytes* TokenObject::Find(CK_ATTRIBUTE_TYPE type) const {
  auto it = std::lower_bound(attributes.begin(), attributes.end(), type,
                             [](const auto& a, CK_ATTRIBUTE_TYPE t) { return a.first < t; });
  return it != attributes.end() && it->first == type ? &it->second : nullptr;
}

// An absent attribute counts as false, as does a value that is not exactly one byte.
bool TokenObject::Flag(CK_ATTRIBUTE_TYPE type) const {
  const Bytes* value = Find(type);
  return value != nullptr && value->size() == 1 && (*value)[0] == CK_TRUE;
}

bool IsSensitiveAttribute(const TokenObject& object, CK_ATTRIBUTE_TYPE type) {
  return object.kind == ObjectKind::PrivateKey && Contains(kSensitiveRsaAttributes, type);
}

CK_RV SearchObjects(const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                    std::vector<std::shared_ptr<const TokenObject>>* found) {
  // One Search covers both stores, so its set of identities and its result list are shared.
  // Results are appended; entries already in found are left alone.
  Search search(pTemplate, ulCount, found);
  // A template for CKO_PRIVATE_KEY opens only the user's store, one for a trust class only the
  // root store, and one without a class opens both. A class that no kind has opens neither and
  // returns CKR_OK with nothing added, as does a store that cannot be opened.
  if (search.Wants(ObjectKind::UserCertificate) || search.Wants(ObjectKind::PrivateKey) ||
      search.Wants(ObjectKind::PublicKey)) {
    SearchUserStore(search);
  }
  if (search.Wants(ObjectKind::RootCertificate) || search.Wants(ObjectKind::NssTrust) ||
      search.Wants(ObjectKind::Trust)) {
    SearchRootStore(search);
  }
  return CKR_OK;
}

}  // namespace p11
