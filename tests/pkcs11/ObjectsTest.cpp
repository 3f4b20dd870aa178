// The objects of the token as the browsers search for them: read from the
// stores at every search, with the attributes NSS reads, trust for the
// machine's roots only, and nothing a browser cannot sign with.
#include <openssl/evp.h>

#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/pkcs11/TokenTest.h"

namespace pkcs11_test {
namespace {

// The buffer starts at the largest digest size OpenSSL has and is cut to what was written, for
// example 20 bytes for SHA-1.
Bytes Sha(const EVP_MD* md, const Bytes& data) {
  Bytes value(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), value.data(), &length, md, nullptr);
  value.resize(length);
  return value;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// A CK_BBOOL is a single byte, so the expected value is one byte long.
Bytes True() { return Bytes{CK_TRUE}; }
Bytes False() { return Bytes{CK_FALSE}; }

class ObjectsTest : public TokenTest {
 protected:
  void SetUp() override {
    TokenTest::SetUp();
    OpenModule();
  }
  // The class value stays in a local through the search, because a CK_ATTRIBUTE carries just a
  // pointer to its value.
  std::vector<CK_OBJECT_HANDLE> OfClass(CK_OBJECT_CLASS cls) const {
    Bytes value = UlongBytes(cls);
    return Find({Attr(CKA_CLASS, value)});
  }
  // Issuer and serial number together identify a certificate. Trust objects carry the same pair,
  // so the class passed in decides whether the certificate itself or a statement of trust about it
  // is found.
  std::vector<CK_OBJECT_HANDLE> ByIssuerAndSerial(CK_OBJECT_CLASS cls, const Bytes& der) const {
    Bytes value = UlongBytes(cls);
    pkcs11_fixture::CertificateFields fields = pkcs11_fixture::FieldsOf(der);
    return Find({Attr(CKA_CLASS, value), Attr(CKA_ISSUER, fields.issuer), Attr(CKA_SERIAL_NUMBER, fields.serial)});
  }
  // Each attribute is read by itself with a fresh return code. The checks do not stop the test, so
  // one run shows every attribute that differs, and hex keeps binary values readable in the
  // message.
  void ExpectAttributes(CK_OBJECT_HANDLE object,
                        const std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>& expected) const {
    for (const auto& [type, value] : expected) {
      CK_RV rv = CKR_OK;
      EXPECT_EQ(Hex(Attribute(object, type, &rv)), Hex(value)) << "attribute 0x" << std::hex << type;
      EXPECT_EQ(rv, CKR_OK) << "attribute 0x" << std::hex << type;
    }
  }
};

TEST_F(ObjectsTest, EverySearchReadsTheStoresAgain) {
  std::vector<CK_OBJECT_HANDLE> before = OfClass(CKO_CERTIFICATE);
  ASSERT_EQ(before.size(), 2u);  // the user's and the root
  UserCert second = AddUser("Test User Two", AT_SIGNATURE, plat::U16ToUtf8(MS_ENH_RSA_AES_PROV_W));
  std::vector<CK_OBJECT_HANDLE> after = OfClass(CKO_CERTIFICATE);
  ASSERT_EQ(after.size(), 3u);
  // Handles from the first search must still be among those of the second, since a caller may go
  // on using a handle while the stores change.
  for (CK_OBJECT_HANDLE h : before) {
    EXPECT_NE(std::find(after.begin(), after.end(), h), after.end()) << "an object keeps its handle";
  }
  EXPECT_NE(PrivateKeyOf(second), CK_INVALID_HANDLE);

  // Only the certificate is removed and its container is left alone. The key search further down
  // must still come back empty, so a key is offered through its certificate and not for merely
  // existing in a container.
  Place({{"remove-user", FileOf("removed.der", user_.der)}});
  Bytes cls = UlongBytes(CKO_CERTIFICATE);
  EXPECT_TRUE(Find({Attr(CKA_CLASS, cls), Attr(CKA_VALUE, user_.der)}).empty());
  Bytes keyClass = UlongBytes(CKO_PRIVATE_KEY);
  Bytes id = pkcs11_fixture::KeyIdOf(user_.der);
  EXPECT_TRUE(Find({Attr(CKA_CLASS, keyClass), Attr(CKA_ID, id)}).empty()) << "a key is offered with its certificate";
  // Three certificates less the removed one leaves the second user's and the root.
  EXPECT_EQ(OfClass(CKO_CERTIFICATE).size(), 2u);
}

TEST_F(ObjectsTest, CertificatesCarryWhatNssLooksUp) {
  Bytes cls = UlongBytes(CKO_CERTIFICATE);
  std::vector<CK_OBJECT_HANDLE> found = Find({Attr(CKA_CLASS, cls), Attr(CKA_LABEL, Text("Test User One"))});
  ASSERT_EQ(found.size(), 1u);
  pkcs11_fixture::CertificateFields fields = pkcs11_fixture::FieldsOf(user_.der);
  ExpectAttributes(found[0], {{CKA_CLASS, cls},
                              {CKA_TOKEN, True()},
                              {CKA_PRIVATE, False()},
                              {CKA_CERTIFICATE_TYPE, UlongBytes(CKC_X_509)},
                              {CKA_VALUE, user_.der},
                              {CKA_ISSUER, fields.issuer},
                              {CKA_SUBJECT, fields.subject},
                              {CKA_SERIAL_NUMBER, fields.serial},
                              {CKA_ID, pkcs11_fixture::KeyIdOf(user_.der)}});
  // Each of NSS's look-ups finds it.
  EXPECT_EQ(Find({Attr(CKA_CLASS, cls), Attr(CKA_VALUE, user_.der)}), found);
  // The whole result is compared with the first search, so this look-up must return the same
  // handle and not just one object of some kind.
  EXPECT_EQ(ByIssuerAndSerial(CKO_CERTIFICATE, user_.der), found);
  EXPECT_EQ(Find({Attr(CKA_CLASS, cls), Attr(CKA_SUBJECT, fields.subject)}), found);
}

TEST_F(ObjectsTest, KeysAreTheProvidersAndNeverLeaveIt) {
  CK_OBJECT_HANDLE key = PrivateKeyOf(user_);
  pkcs11_fixture::RsaNumbers numbers = pkcs11_fixture::NumbersOf(user_.key.get());
  ExpectAttributes(key, {{CKA_KEY_TYPE, UlongBytes(CKK_RSA)},
                         {CKA_PRIVATE, True()},
                         {CKA_MODULUS, numbers.n},
                         {CKA_PUBLIC_EXPONENT, numbers.e},
                         {CKA_SIGN, True()},
                         {CKA_SENSITIVE, True()},
                         {CKA_EXTRACTABLE, False()},
                         {CKA_ALWAYS_AUTHENTICATE, False()},
                         {CKA_SUBJECT, pkcs11_fixture::FieldsOf(user_.der).subject}});
  // The key has these parts but does not give them out, so the answer must be that they are
  // sensitive, not that the type is unknown.
  for (CK_ATTRIBUTE_TYPE secret : {CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_PRIME_2, CKA_COEFFICIENT}) {
    CK_RV rv = CKR_OK;
    Attribute(key, secret, &rv);
    EXPECT_EQ(rv, CKR_ATTRIBUTE_SENSITIVE) << std::hex << secret;
  }
  Bytes cls = UlongBytes(CKO_PUBLIC_KEY);
  Bytes id = pkcs11_fixture::KeyIdOf(user_.der);
  // The public key shares its CKA_ID with the private key and the certificate, and that is how the
  // three are matched to each other.
  std::vector<CK_OBJECT_HANDLE> pub = Find({Attr(CKA_CLASS, cls), Attr(CKA_ID, id)});
  ASSERT_EQ(pub.size(), 1u);
  ExpectAttributes(pub[0], {{CKA_MODULUS, numbers.n}, {CKA_MODULUS_BITS, UlongBytes(2048)}});
}

TEST_F(ObjectsTest, TheMachinesRootsAreTrustedForServerAuthentication) {
  // The root has two trust objects, one of the NSS vendor class and one of the class in
  // p11::kCkoTrust. They say the same in different terms: the first identifies the certificate by
  // SHA-1 and MD5 hashes, the second by a SHA-256 hash and the algorithm's name.
  std::vector<CK_OBJECT_HANDLE> nss = ByIssuerAndSerial(CKO_NSS_TRUST, rootDer_);
  ASSERT_EQ(nss.size(), 1u);
  // Full trust is given for server authentication alone. Client authentication and code signing
  // stay at "must verify", so the root is not an anchor for them.
  ExpectAttributes(nss[0], {{CKA_TRUST_SERVER_AUTH, UlongBytes(CKT_NSS_TRUSTED_DELEGATOR)},
                            {CKA_TRUST_CLIENT_AUTH, UlongBytes(CKT_NSS_MUST_VERIFY_TRUST)},
                            {CKA_TRUST_CODE_SIGNING, UlongBytes(CKT_NSS_MUST_VERIFY_TRUST)},
                            {CKA_TRUST_STEP_UP_APPROVED, False()},
                            {CKA_CERT_SHA1_HASH, Sha(EVP_sha1(), rootDer_)},
                            {CKA_CERT_MD5_HASH, Sha(EVP_md5(), rootDer_)}});
  std::vector<CK_OBJECT_HANDLE> trust = ByIssuerAndSerial(p11::kCkoTrust, rootDer_);
  ASSERT_EQ(trust.size(), 1u);
  ExpectAttributes(trust[0], {{p11::kCkaTrustServerAuth, UlongBytes(p11::kCktTrustAnchor)},
                              {p11::kCkaTrustClientAuth, UlongBytes(p11::kCktTrustMustVerifyTrust)},
                              {p11::kCkaHashOfCertificate, Sha(EVP_sha256(), rootDer_)},
                              {CKA_NAME_HASH_ALGORITHM, UlongBytes(CKM_SHA256)}});
  // The root is a certificate of the token too, without a key.
  Bytes cls = UlongBytes(CKO_CERTIFICATE);
  std::vector<CK_OBJECT_HANDLE> root = Find({Attr(CKA_CLASS, cls), Attr(CKA_VALUE, rootDer_)});
  ASSERT_EQ(root.size(), 1u);
  ExpectAttributes(root[0], {{CKA_TRUSTED, True()}, {CKA_LABEL, Text("Varnel Test Root")}});

  // Nothing else is trusted: not the user's certificate, not a stranger.
  EXPECT_TRUE(ByIssuerAndSerial(CKO_NSS_TRUST, user_.der).empty());
  EXPECT_TRUE(ByIssuerAndSerial(p11::kCkoTrust, user_.der).empty());
  pkcs11_fixture::Key strangerKey = pkcs11_fixture::NewRsaKey(1024);
  // The stranger is a self-signed authority that is never placed in a store, so being a CA by its
  // own word must not be enough to get a trust object.
  Bytes stranger = pkcs11_fixture::IssueCertificate("Stranger", strangerKey.get(), "Stranger", strangerKey.get(), 1, true);
  EXPECT_TRUE(ByIssuerAndSerial(CKO_NSS_TRUST, stranger).empty());
  // Counting the whole class also catches a trust object for a certificate that the searches above
  // did not name.
  EXPECT_EQ(OfClass(CKO_NSS_TRUST).size(), 1u);
}

TEST_F(ObjectsTest, OffersOnlyRsaKeysOfOurProviders) {
  // An SM2 certificate whose key is in the SM2 provider, a certificate
  // naming a provider we do not have, one without a key: none is offered.
  pkcs11_fixture::Key sm2 = pkcs11_fixture::NewSm2Key();
  ASSERT_TRUE(sm2);
  Bytes sm2Cert = pkcs11_fixture::IssueCertificate("SM2 User", sm2.get(), "Varnel Test Root", rootKey_.get(), 900, false);
  ASSERT_FALSE(sm2Cert.empty());
  // The foreign and keyless certificates share this key pair. Their names and serial numbers, 901
  // and 902, keep them distinct.
  pkcs11_fixture::Key other = pkcs11_fixture::NewRsaKey(1024);
  Bytes foreign = pkcs11_fixture::IssueCertificate("Foreign", other.get(), "Varnel Test Root", rootKey_.get(), 901, false);
  Bytes keyless = pkcs11_fixture::IssueCertificate("Keyless", other.get(), "Varnel Test Root", rootKey_.get(), 902, false);
  Place({{"add-user", FileOf("sm2.der", sm2Cert), plat::U16ToUtf8(VARNEL_SM2_PROV_W), "p11-sm2", "2"},
         {"add-user", FileOf("foreign.der", foreign), "Some Vendor Cryptographic Provider", "p11-x", "2"},
         {"add-user", FileOf("keyless.der", keyless), "-", "", "0"}});

  // Still two, so the three certificates just added are left out altogether, not merely shown
  // without keys.
  EXPECT_EQ(OfClass(CKO_CERTIFICATE).size(), 2u);
  EXPECT_EQ(OfClass(CKO_PRIVATE_KEY).size(), 1u);
  // An empty template matches every object, so this is the full inventory: two certificates, a
  // private key, a public key and two trust objects.
  EXPECT_EQ(Find({}).size(), 6u);  // user certificate, its two keys; root, its two trust objects
}

// Here the provider is known and only the container is missing. The key disappears while the
// certificate stays, unlike a certificate that names an unknown provider, which is left out as a
// whole.
TEST_F(ObjectsTest, AKeyWhoseContainerIsGoneIsNotOffered) {
  Place({{"delete-container", user_.provider, user_.container}});
  EXPECT_EQ(OfClass(CKO_PRIVATE_KEY).size(), 0u);
  EXPECT_EQ(OfClass(CKO_CERTIFICATE).size(), 2u);
}

// A container whose key is not the one of the certificate bound to it (a
// vendor provider or a copied container may hold such a pair): the
// certificate is shown without a key, and the key comes with a certificate
// of its own.
TEST_F(ObjectsTest, ACertificateIsShownWithAKeyOnlyWhenItIsItsKey) {
  struct Mismatch {
    const char* name;
    int containerBits;  // the certificate's key has 2048
  };
  Bytes certificateClass = UlongBytes(CKO_CERTIFICATE);
  Bytes privateClass = UlongBytes(CKO_PRIVATE_KEY);
  Bytes publicClass = UlongBytes(CKO_PUBLIC_KEY);
  // With equal sizes the lengths agree and only the key's numbers can reveal the mismatch. The
  // 1024-bit container covers a key whose length differs as well.
  for (const Mismatch& m : {Mismatch{"same-size", 2048}, Mismatch{"smaller", 1024}}) {
    pkcs11_fixture::Key certificateKey = pkcs11_fixture::NewRsaKey(2048);
    pkcs11_fixture::Key containerKey = pkcs11_fixture::NewRsaKey(m.containerBits);
    std::string container = std::string("p11-mismatch-") + m.name;
    Bytes der = pkcs11_fixture::IssueCertificate(container, certificateKey.get(), "Varnel Test Root", rootKey_.get(),
                                                 nextSerial_++, false);
    std::string pem = pkcs11_fixture::PrivateKeyPem(containerKey.get());
    // The container is filled with one key, then a certificate for the other key is bound to it.
    // Both commands name the same provider, container and key number, so the binding looks
    // complete and only the key itself contradicts it.
    Place({{"import-key", user_.provider, container, "2", FileOf(container + ".pem", Bytes(pem.begin(), pem.end()))},
           {"add-user", FileOf(container + ".der", der), user_.provider, container, "2"}});
    Bytes id = pkcs11_fixture::KeyIdOf(der);
    Bytes modulus = pkcs11_fixture::NumbersOf(containerKey.get()).n;
    EXPECT_EQ(Find({Attr(CKA_CLASS, certificateClass), Attr(CKA_VALUE, der)}).size(), 1u) << m.name;
    EXPECT_TRUE(Find({Attr(CKA_CLASS, privateClass), Attr(CKA_ID, id)}).empty()) << m.name;
    EXPECT_TRUE(Find({Attr(CKA_CLASS, publicClass), Attr(CKA_ID, id)}).empty()) << m.name;
    // No class is given, so this rules out the container's key as a private and as a public
    // object, under whatever CKA_ID it might have been listed.
    EXPECT_TRUE(Find({Attr(CKA_MODULUS, modulus)}).empty()) << m.name;

    Bytes own = pkcs11_fixture::IssueCertificate(container + "-own", containerKey.get(), "Varnel Test Root",
                                                 rootKey_.get(), nextSerial_++, false);
    // A second certificate now names the same container, this time one issued for the key inside
    // it. The mismatched certificate stays bound as well, so the module has to choose between the
    // two by key.
    Place({{"add-user", FileOf(container + "-own.der", own), user_.provider, container, "2"}});
    std::vector<CK_OBJECT_HANDLE> keys = Find({Attr(CKA_CLASS, privateClass), Attr(CKA_MODULUS, modulus)});
    ASSERT_EQ(keys.size(), 1u) << m.name;
    // The key must take its identifier from the certificate that matches it. Borrowing the other's
    // would lead a browser to pair the wrong certificate with this key.
    EXPECT_EQ(Hex(Attribute(keys[0], CKA_ID)), Hex(pkcs11_fixture::KeyIdOf(own))) << m.name;
    EXPECT_TRUE(Find({Attr(CKA_CLASS, privateClass), Attr(CKA_ID, id)}).empty()) << m.name;
  }
  // Both rounds leave their containers in place: one key from the fixture and one from each round
  // make three.
  EXPECT_EQ(OfClass(CKO_PRIVATE_KEY).size(), 3u);  // the user's and the two containers' own
}

TEST_F(ObjectsTest, ClassesTheTokenDoesNotHoldAreEmpty) {
  // 9: the profile objects of PKCS#11 3.0, which NSS asks for at start.
  for (CK_OBJECT_CLASS cls : {CKO_DATA, CKO_SECRET_KEY, CK_OBJECT_CLASS{9}, CKO_NSS_BUILTIN_ROOT_LIST}) {
    EXPECT_TRUE(OfClass(cls).empty()) << std::hex << cls;
  }
  // Everything offered is a token object, so asking for objects that are not must match nothing,
  // even with no class in the template.
  Bytes notToken = False();
  EXPECT_TRUE(Find({Attr(CKA_TOKEN, notToken)}).empty());
}

TEST_F(ObjectsTest, AttributeValuesFollowTheSizeRules) {
  CK_OBJECT_HANDLE key = PrivateKeyOf(user_);
  std::uint8_t small[4];
  std::uint8_t big[512];
  CK_BBOOL sign = CK_FALSE;
  // One call mixes entries that succeed with entries that fail. A failure must not stop the rest:
  // the entries at index 1 and 3 fail, while those at 0, 2 and 4 must still be answered.
  CK_ATTRIBUTE attrs[] = {
      {CKA_MODULUS, nullptr, 0},       // size query
      {CKA_MODULUS, small, 4},         // too small
      {CKA_SIGN, &sign, sizeof sign},  // fits
      {CKA_VALUE_LEN, big, 4},         // no such attribute
      {CKA_PUBLIC_EXPONENT, big, sizeof big},
  };
  CK_RV rv = (*module_)->C_GetAttributeValue(session_, key, attrs, 5);
  EXPECT_TRUE(rv == CKR_BUFFER_TOO_SMALL || rv == CKR_ATTRIBUTE_TYPE_INVALID) << "either failure may be reported: " << rv;
  // A null buffer asks for the length, and a 2048-bit modulus takes 2048 / 8 = 256 bytes. The next
  // entry offers 4 bytes for the same value and must be marked unavailable.
  EXPECT_EQ(attrs[0].ulValueLen, 256u);
  EXPECT_EQ(attrs[1].ulValueLen, CK_UNAVAILABLE_INFORMATION);
  // The variable started as CK_FALSE, so CK_TRUE shows that the module wrote it.
  EXPECT_EQ(sign, CK_TRUE);
  EXPECT_EQ(attrs[3].ulValueLen, CK_UNAVAILABLE_INFORMATION);
  // The length must have been lowered from the 512 offered to the 3 bytes written. They are the
  // exponent 65537, most significant byte first.
  EXPECT_EQ(Hex(Bytes(big, big + attrs[4].ulValueLen)), "010001");

  // With a single entry no other failure competes for the return code, so here it can be checked
  // exactly.
  CK_ATTRIBUTE invalid{CKA_VALUE_LEN, big, 4};
  EXPECT_EQ((*module_)->C_GetAttributeValue(session_, key, &invalid, 1), CKR_ATTRIBUTE_TYPE_INVALID);
}

}  // namespace
}  // namespace pkcs11_test
