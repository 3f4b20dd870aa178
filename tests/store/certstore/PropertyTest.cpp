// Certificate properties: the key-provider property (size then value,
// absent, removed, kept with the certificate, seen by a second process) and
// the SHA-1 thumbprint.
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

using Properties = StoreTest;

// Changes to a store's certificates are made while the store is open, as
// the program makes them: Wine saves a store's changes when it is closed.
struct OpenMy {
  OpenMy() : store(OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY")) {}
  // Replacing an existing entry drops its old properties, so a test starts without a key-provider
  // property even if the certificate was already there. A failed add returns an empty context,
  // which is why callers assert on the result.
  plat::UniqueCertContext Add(const TestCert& cert) {
    plat::UniqueCertContext added;
    EXPECT_TRUE(AddCert(store.get(), cert, CERT_STORE_ADD_REPLACE_EXISTING, &added))
        << std::hex << plat::GetLastError();
    return added;
  }
  // Keeps the store open for the life of the OpenMy. A context declared after it is destroyed
  // first, and then the store closes.
  plat::UniqueCertStore store;
};

// The result of one read: either ok with the value in buffer, or not ok with the error code in
// error.
struct ReadBack {
  bool ok = false;
  plat::DWORD error = 0;
  std::vector<plat::BYTE> buffer;
  // Meaningful only when ok is set. The strings it points to lie in the same buffer, so they live
  // as long as that storage; a copied ReadBack would still hold pointers into the original's
  // buffer.
  const plat::CRYPT_KEY_PROV_INFO* info() const {
    return reinterpret_cast<const plat::CRYPT_KEY_PROV_INFO*>(buffer.data());
  }
};

// The two calls of the size-then-value rule.
ReadBack ReadKeyProvInfo(const plat::CERT_CONTEXT* context) {
  ReadBack r;
  plat::DWORD size = 0;
  // A null buffer asks for the size alone. An absent property already fails here, so its error is
  // taken from this first call.
  if (!plat::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
    r.error = plat::GetLastError();
    return r;
  }
  r.buffer.resize(size);
  r.ok = plat::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, r.buffer.data(), &size) != 0;
  if (!r.ok) r.error = plat::GetLastError();
  // The second call writes the size back, and it has to agree with what the first one promised.
  EXPECT_EQ(size, r.buffer.size());
  return r;
}

// Tests where the pointer starts, in the half-open range of the buffer; it does not follow the
// string to its end. Null is outside a filled buffer.
bool Inside(const void* p, const ReadBack& r) {
  const auto* b = static_cast<const plat::BYTE*>(p);
  return b >= r.buffer.data() && b < r.buffer.data() + r.buffer.size();
}

TEST_F(Properties, KeyProviderInfoComesBackSelfContained) {
  OpenMy my;
  plat::UniqueCertContext context = my.Add(Cert("user"));
  ASSERT_TRUE(context);
  char16_t container[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  char16_t provider[] = u"Microsoft Enhanced RSA and AES Cryptographic Provider";
  // 24 and 2 differ from each other and from the zero fields, so a value that came back in the
  // wrong field would show.
  plat::CRYPT_KEY_PROV_INFO info{container, provider, 24, 0, 0, nullptr, 2};
  ASSERT_TRUE(plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));

  ReadBack r = ReadKeyProvInfo(context.get());
  ASSERT_TRUE(r.ok) << std::hex << r.error;
  EXPECT_EQ(Utf8(r.info()->pwszContainerName), Utf8(container));
  EXPECT_EQ(Utf8(r.info()->pwszProvName), Utf8(provider));
  // Strings inside the returned buffer mean a caller has a single block to keep and free.
  EXPECT_TRUE(Inside(r.info()->pwszContainerName, r) && Inside(r.info()->pwszProvName, r));
  EXPECT_EQ(r.info()->dwProvType, 24u);
  EXPECT_EQ(r.info()->dwFlags, 0u);
  EXPECT_EQ(r.info()->cProvParam, 0u);
  EXPECT_EQ(r.info()->dwKeySpec, 2u);

  // One byte short of the full size. If the value needs 200 bytes, 199 goes in, the call fails
  // with ERROR_MORE_DATA, and 200 comes back in tooSmall.
  plat::DWORD tooSmall = static_cast<plat::DWORD>(r.buffer.size() - 1);
  std::vector<plat::BYTE> small(tooSmall);
  EXPECT_FALSE(
      plat::CertGetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, small.data(), &tooSmall));
  EXPECT_EQ(plat::GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(tooSmall, r.buffer.size());
}

TEST_F(Properties, NullProviderNameStaysNull) {
  OpenMy my;
  plat::UniqueCertContext context = my.Add(Cert("second"));
  ASSERT_TRUE(context);
  char16_t container[] = u"container-without-provider";
  plat::CRYPT_KEY_PROV_INFO info{container, nullptr, 1, 0, 0, nullptr, 1};
  ASSERT_TRUE(plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  ReadBack r = ReadKeyProvInfo(context.get());
  ASSERT_TRUE(r.ok);
  // The missing name has to come back as a null pointer, not as a pointer to an empty string.
  EXPECT_EQ(r.info()->pwszProvName, nullptr);
  EXPECT_EQ(Utf8(r.info()->pwszContainerName), Utf8(container));
}

TEST_F(Properties, AbsentOrRemovedPropertyIsNotFound) {
  OpenMy my;
  plat::UniqueCertContext context = my.Add(Cert("nokey"));
  ASSERT_TRUE(context);
  EXPECT_EQ(ReadKeyProvInfo(context.get()).error, static_cast<plat::DWORD>(CRYPT_E_NOT_FOUND));
  // The same lookup with a real buffer: absence has to be reported as not found here too, and not
  // as a buffer problem.
  std::vector<plat::BYTE> buffer(512);
  plat::DWORD size = static_cast<plat::DWORD>(buffer.size());
  EXPECT_FALSE(
      plat::CertGetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
  EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(CRYPT_E_NOT_FOUND));

  char16_t container[] = u"short-lived";
  char16_t provider[] = u"Test Provider";
  plat::CRYPT_KEY_PROV_INFO info{container, provider, 1, 0, 0, nullptr, 1};
  ASSERT_TRUE(plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  ASSERT_TRUE(ReadKeyProvInfo(context.get()).ok);
  // Null data removes the property; the certificate stays in the store, and reading through the
  // same context then fails as if the property had never been set.
  ASSERT_TRUE(plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, nullptr));
  EXPECT_EQ(ReadKeyProvInfo(context.get()).error, static_cast<plat::DWORD>(CRYPT_E_NOT_FOUND));
}

TEST_F(Properties, KeptWithTheCertificateAndSeenByASecondProcess) {
  {
    // The inner scope ends with the context freed and the store closed, so what is found below was
    // saved and is not just held by this handle.
    OpenMy my;
    plat::UniqueCertContext context = my.Add(Cert("user"));
    ASSERT_TRUE(context);
    char16_t container[] = u"persisted-container";
    char16_t provider[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
    plat::CRYPT_KEY_PROV_INFO info{container, provider, 1, 0, 0, nullptr, 1};
    ASSERT_TRUE(plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  }
  // The temporary store handle closes at the end of this statement, while the context found in it
  // stays valid.
  plat::UniqueCertContext reopened = Find(OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"My").get(), Cert("user"));
  ASSERT_TRUE(reopened);
  ReadBack r = ReadKeyProvInfo(reopened.get());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Utf8(r.info()->pwszContainerName), "persisted-container");

  // The probe opens the store in its own process, so it can report only what was really stored,
  // not state held in this one.
  EXPECT_EQ(RunProbe({"keyprov", Cert("user").Fact("sha1")}),
            "container=persisted-container\nprovider=Microsoft Enhanced Cryptographic Provider v1.0\n"
            "type=1\nflags=0\nspec=1\n");
  // This test does not add "second", so the probe walks the whole store without a match. A copy
  // left behind by NullProviderNameStaysNull would break this line.
  EXPECT_EQ(RunProbe({"keyprov", Cert("second").Fact("sha1")}), "missing\n");
}

TEST_F(Properties, Sha1HashIsTheThumbprint) {
  for (const char* name : {"ca", "user", "eckey"}) {
    // The context is made from the certificate alone, with no store named, so the hash cannot
    // depend on a property saved earlier.
    plat::UniqueCertContext context = CreateContext(Cert(name));
    ASSERT_TRUE(context);
    EXPECT_EQ(Thumbprint(context.get()), Cert(name).Fact("sha1")) << name;
  }
}

}  // namespace
}  // namespace store_test
