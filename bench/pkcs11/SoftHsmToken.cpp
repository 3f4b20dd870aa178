/*
 * Sets up a fresh SoftHSM token and fills it with a certificate, private key and public key for
 * each user, plus the root certificate. FillSoftHsm finds a free slot, initializes it, finds the
 * token again, sets the user PIN and logs in; one read-write session serves for all of this and is
 * handed to the caller still logged in. Attribute values are gathered in a Template, which owns
 * the bytes that the C_CreateObject call only points to.
 */
#include "bench/pkcs11/SoftHsmToken.h"

#include <cstring>
#include <memory>

namespace pkcs11_bench {
namespace {

using pkcs11_fixture::Bytes;

// Serves as both the security officer's and the user's PIN of this throwaway token.
constexpr char kPin[] = "1234";

Bytes Ulong(CK_ULONG value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Two lists kept in step: types_[i] goes with values_[i].
class Template {
 public:
  // Takes the value over, so temporaries may be passed, and returns the template itself for
  // chained calls.
  Template& Add(CK_ATTRIBUTE_TYPE type, Bytes value) {
    values_.push_back(std::move(value));
    types_.push_back(type);
    return *this;
  }
  // A PKCS#11 boolean is a single byte, unlike the CK_ULONG values made by Ulong.
  Template& Flag(CK_ATTRIBUTE_TYPE type, bool value) { return Add(type, Bytes{static_cast<std::uint8_t>(value ? CK_TRUE : CK_FALSE)}); }
  // The result points into values_, so it must be used while the template lives and before more is
  // added.
  std::vector<CK_ATTRIBUTE> Attributes() {
    std::vector<CK_ATTRIBUTE> out;
    for (std::size_t i = 0; i < types_.size(); ++i) out.push_back({types_[i], values_[i].data(), values_[i].size()});
    return out;
  }

 private:
  std::vector<CK_ATTRIBUTE_TYPE> types_;
  std::vector<Bytes> values_;
};

bool Create(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, Template& t) {
  std::vector<CK_ATTRIBUTE> attributes = t.Attributes();
  CK_OBJECT_HANDLE object = 0;
  return f->C_CreateObject(session, attributes.data(), attributes.size(), &object) == CKR_OK;
}

// CKA_PRIVATE is false, so the certificate can be found without a login. The root is passed with
// an empty id, as no key on the token belongs to it.
Template CertificateTemplate(const Bytes& der, const Bytes& id) {
  pkcs11_fixture::CertificateFields n = pkcs11_fixture::FieldsOf(der);
  Template t;
  t.Add(CKA_CLASS, Ulong(CKO_CERTIFICATE)).Add(CKA_CERTIFICATE_TYPE, Ulong(CKC_X_509)).Flag(CKA_TOKEN, true);
  t.Flag(CKA_PRIVATE, false).Add(CKA_LABEL, Bytes(n.commonName.begin(), n.commonName.end())).Add(CKA_ID, id).Add(CKA_SUBJECT, n.subject);
  t.Add(CKA_ISSUER, n.issuer).Add(CKA_SERIAL_NUMBER, n.serial).Add(CKA_VALUE, der);
  return t;
}

// The three objects carry the same CKA_ID, taken from the certificate by KeyIdOf. The replay's key
// search computes its id the same way, and so finds the private key made here.
bool CreateUser(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const UserObjects& user) {
  Bytes id = pkcs11_fixture::KeyIdOf(user.certificate);
  pkcs11_fixture::CertificateFields n = pkcs11_fixture::FieldsOf(user.certificate);
  pkcs11_fixture::RsaNumbers k = pkcs11_fixture::NumbersOf(user.key);
  Template cert = CertificateTemplate(user.certificate, id);
  Template priv;
  priv.Add(CKA_CLASS, Ulong(CKO_PRIVATE_KEY)).Add(CKA_KEY_TYPE, Ulong(CKK_RSA)).Flag(CKA_TOKEN, true);
  // A private object is visible only to a logged-in user, which is why the session has to stay
  // logged in for the searches.
  priv.Flag(CKA_PRIVATE, true).Flag(CKA_SENSITIVE, true).Flag(CKA_SIGN, true).Flag(CKA_DECRYPT, true);
  priv.Add(CKA_ID, id).Add(CKA_LABEL, Bytes(n.commonName.begin(), n.commonName.end())).Add(CKA_SUBJECT, n.subject).Add(CKA_MODULUS, k.n);
  priv.Add(CKA_PUBLIC_EXPONENT, k.e).Add(CKA_PRIVATE_EXPONENT, k.d).Add(CKA_PRIME_1, k.p).Add(CKA_PRIME_2, k.q);
  priv.Add(CKA_EXPONENT_1, k.dp).Add(CKA_EXPONENT_2, k.dq).Add(CKA_COEFFICIENT, k.qinv);
  Template pub;
  pub.Add(CKA_CLASS, Ulong(CKO_PUBLIC_KEY)).Add(CKA_KEY_TYPE, Ulong(CKK_RSA)).Flag(CKA_TOKEN, true);
  pub.Flag(CKA_PRIVATE, false).Flag(CKA_VERIFY, false).Add(CKA_ID, id).Add(CKA_LABEL, Bytes(n.commonName.begin(), n.commonName.end()));
  pub.Add(CKA_SUBJECT, n.subject).Add(CKA_MODULUS, k.n).Add(CKA_PUBLIC_EXPONENT, k.e);
  // Stops at the first object refused; those created before it stay on the token.
  return Create(f, session, cert) && Create(f, session, priv) && Create(f, session, pub);
}

// SoftHSM moves a token to a new slot when it is initialized: find it by label.
bool FindSlot(CK_FUNCTION_LIST* f, const unsigned char (&label)[32], bool initialized, CK_SLOT_ID* slot) {
  // The first call only gives the number of slots, the second fills a list of that size.
  CK_ULONG count = 0;
  if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return false;
  std::vector<CK_SLOT_ID> slots(count);
  if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return false;
  for (CK_SLOT_ID s : slots) {
    CK_TOKEN_INFO info;
    if (f->C_GetTokenInfo(s, &info) != CKR_OK) continue;
    bool isInitialized = (info.flags & CKF_TOKEN_INITIALIZED) != 0;
    // An uninitialized slot is taken whatever its label; an initialized one must match in all 32
    // bytes, as token labels are padded with blanks and have no closing null.
    if (isInitialized == initialized && (!initialized || std::memcmp(info.label, label, 32) == 0)) {
      *slot = s;
      return true;
    }
  }
  return false;
}

}  // namespace

// On failure error says which stage failed and session is left as it was.
bool FillSoftHsm(CK_FUNCTION_LIST* f, const std::vector<UserObjects>& users, const Bytes& root,
                 CK_SESSION_HANDLE* session, std::string* error) {
  unsigned char label[32];
  std::memset(label, ' ', sizeof label);
  std::memcpy(label, "bench", 5);
  auto pin = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(kPin));
  // Less one for the closing null, which is not part of the PIN.
  CK_ULONG pinLength = sizeof kPin - 1;
  CK_SLOT_ID slot = 0;
  CK_SESSION_HANDLE so = 0;
  // The order matters: C_InitPIN needs the security officer logged in on a read-write session, and
  // the officer must log out before the user can log in, as a token has one login state for all of
  // an application's sessions. The || chain stops at the first step that fails.
  if (!FindSlot(f, label, false, &slot) || f->C_InitToken(slot, pin, pinLength, label) != CKR_OK ||
      !FindSlot(f, label, true, &slot) ||
      f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &so) != CKR_OK ||
      f->C_Login(so, CKU_SO, pin, pinLength) != CKR_OK || f->C_InitPIN(so, pin, pinLength) != CKR_OK ||
      f->C_Logout(so) != CKR_OK || f->C_Login(so, CKU_USER, pin, pinLength) != CKR_OK) {
    *error = "SoftHSM token set-up failed";
    return false;
  }
  for (const UserObjects& user : users) {
    if (!CreateUser(f, so, user)) {
      *error = "SoftHSM refused a user's objects";
      return false;
    }
  }
  Template rootCert = CertificateTemplate(root, {});
  if (!Create(f, so, rootCert)) {
    *error = "SoftHSM refused the root";
    return false;
  }
  *session = so;
  return true;
}

}  // namespace pkcs11_bench
