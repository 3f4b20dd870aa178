// The private key behind a certificate: the provider and container named
// by its key-provider property.
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {


// Checks the step from a certificate to its private key through CryptAcquireCertificatePrivateKey.
// SetUp creates a key container under a fixed name and TearDown deletes it, so a test body runs
// with the container present. CertificateNaming puts a certificate in the user's MY store and
// gives it a property naming a container, which may or may not exist. The tests then acquire the
// key, expect a particular error, or hand a provider handle to a store and check who still owns
// it.
class PrivateKey : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    plat::HCRYPTPROV prov = 0;
    // CRYPT_NEWKEYSET fails when the container already exists, so one left by a run that died
    // before TearDown stops the test here.
    ASSERT_TRUE(plat::CryptAcquireContextW(&prov, container_, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        << std::hex << plat::GetLastError();
    plat::HCRYPTKEY key = 0;
    // The upper 16 bits of the flags carry the key length, here 1024 bits; the lower 16 stay zero,
    // so no option such as exportable is set.
    EXPECT_TRUE(plat::CryptGenKey(prov, AT_KEYEXCHANGE, (1024u << 16), &key)) << std::hex << plat::GetLastError();
    // This frees the handle; the key pair itself stays in the container for the test to find.
    plat::CryptDestroyKey(key);
    plat::CryptReleaseContext(prov, 0);
  }
  void TearDown() override {
    plat::HCRYPTPROV prov = 0;
    // With CRYPT_DELETEKEYSET the call removes the container and gives back no usable handle, so
    // no release follows.
    plat::CryptAcquireContextW(&prov, container_, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
    StoreTest::TearDown();
  }

  plat::UniqueCertContext CertificateNaming(char16_t* container) {
    plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
    plat::UniqueCertContext context;
    EXPECT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_REPLACE_EXISTING, &context));
    // A local array, gone when the function returns: the tests depend on the property keeping its
    // own copy of the string.
    char16_t provider[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
    plat::CRYPT_KEY_PROV_INFO info{container, provider, PROV_RSA_FULL, 0, 0, nullptr, AT_KEYEXCHANGE};
    EXPECT_TRUE(plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    return context;
  }

  char16_t container_[40] = u"varnel-store-test-private-key";
};

TEST_F(PrivateKey, OpensTheNamedContainer) {
  plat::UniqueCertContext context = CertificateNaming(container_);
  ASSERT_TRUE(context);
  plat::HCRYPTPROV prov = 0;
  plat::DWORD keySpec = 0;
  plat::BOOL callerFree = 0;
  ASSERT_TRUE(plat::CryptAcquireCertificatePrivateKey(context.get(), 0, nullptr, &prov, &keySpec, &callerFree))
      << std::hex << plat::GetLastError();
  EXPECT_EQ(keySpec, AT_KEYEXCHANGE);
  // With flags 0 the handle is not cached on the certificate, so the caller owns it and has to
  // release it below.
  EXPECT_TRUE(callerFree);
  char name[128] = {};
  plat::DWORD size = sizeof name;
  EXPECT_TRUE(plat::CryptGetProvParam(prov, PP_CONTAINER, reinterpret_cast<plat::BYTE*>(name), &size, 0));
  EXPECT_STREQ(name, "varnel-store-test-private-key");
  EXPECT_TRUE(plat::CryptReleaseContext(prov, 0));
}

TEST_F(PrivateKey, StoreOpenedWithAProviderLeavesItToTheCaller) {
  plat::HCRYPTPROV prov = 0;
  ASSERT_TRUE(plat::CryptAcquireContextW(&prov, container_, MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0));
  // Without CERT_STORE_NO_CRYPT_RELEASE_FLAG, closing the store would also release prov, and the
  // container query after the close would fail.
  plat::HCERTSTORE store = plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, prov,
                                               CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_NO_CRYPT_RELEASE_FLAG, u"MY");
  ASSERT_NE(store, nullptr) << std::hex << plat::GetLastError();
  EXPECT_TRUE(AddCert(store, Cert("user"), CERT_STORE_ADD_REPLACE_EXISTING));
  EXPECT_TRUE(plat::CertCloseStore(store, 0));
  char name[128] = {};
  plat::DWORD size = sizeof name;
  EXPECT_TRUE(plat::CryptGetProvParam(prov, PP_CONTAINER, reinterpret_cast<plat::BYTE*>(name), &size, 0));
  EXPECT_TRUE(plat::CryptReleaseContext(prov, 0));
}

TEST_F(PrivateKey, FailsWithoutTheProperty) {
  plat::UniqueCertContext context = CreateContext(Cert("nokey"));
  ASSERT_TRUE(context);
  plat::HCRYPTPROV prov = 0;
  plat::DWORD keySpec = 0;
  plat::BOOL callerFree = 0;
  EXPECT_FALSE(plat::CryptAcquireCertificatePrivateKey(context.get(), 0, nullptr, &prov, &keySpec, &callerFree));
  EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(CRYPT_E_NO_KEY_PROPERTY));
}

TEST_F(PrivateKey, FailsWhenTheContainerIsGone) {
  char16_t missing[] = u"varnel-store-test-no-such-container";
  // Setting the property succeeds even for a container that does not exist; the name is first
  // looked up when the key is acquired.
  plat::UniqueCertContext context = CertificateNaming(missing);
  ASSERT_TRUE(context);
  plat::HCRYPTPROV prov = 0;
  plat::DWORD keySpec = 0;
  plat::BOOL callerFree = 0;
  EXPECT_FALSE(plat::CryptAcquireCertificatePrivateKey(context.get(), 0, nullptr, &prov, &keySpec, &callerFree));
  // The provider's own error; Wine's crypt32 reports a missing property instead.
  EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(kUnderWine ? CRYPT_E_NO_KEY_PROPERTY : NTE_BAD_KEYSET));
}

}  // namespace
}  // namespace store_test
