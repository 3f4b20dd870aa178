// CertFindCertificateInStore: by SHA-1 hash, by subject name and by issuer
// and serial number, in the user's store, a memory store and the machine's
// roots; the search goes on after the previous context it is given.
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

// Runs the same three searches against each store listed at the end of the file. The fixture opens
// the store and puts three known certificates in it. FindAll then follows one search to its end
// and returns thumbprints, which each test compares with the recorded SHA-1 facts. Each test also
// changes the search value, or takes it from a certificate that was not added, to see that nothing
// is found.
struct FindStore {
  const char* name;
  plat::DWORD location;  // 0: a memory store
  const char16_t* store;
};

class FindInStore : public StoreTest, public ::testing::WithParamInterface<FindStore> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store_ = GetParam().location == 0
                 ? plat::UniqueCertStore(plat::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr))
                 : OpenSystemStore(GetParam().location, GetParam().store);
    ASSERT_TRUE(store_);
    // CERT_STORE_ADD_NEW refuses a certificate that is already there, so the store must not hold
    // these three beforehand. A failure here skips the test body.
    for (const char* name : {"ca", "user", "second"}) ASSERT_TRUE(AddCert(store_.get(), Cert(name), CERT_STORE_ADD_NEW));
  }

  // The thumbprints of what the search finds, in turn.
  std::vector<std::string> FindAll(plat::DWORD type, const void* para) const {
    std::vector<std::string> found;
    const plat::CERT_CONTEXT* c = nullptr;
    // Each call frees the context passed in as the previous one, so the loop releases nothing
    // itself and holds nothing when it ends.
    while ((c = plat::CertFindCertificateInStore(store_.get(), X509_ASN_ENCODING, 0, type, para, c)) != nullptr) {
      found.push_back(Thumbprint(c));
    }
    // Null alone could also mean a failed search; the error code tells that apart from a normal
    // end.
    EXPECT_EQ(static_cast<unsigned>(plat::GetLastError()), static_cast<unsigned>(CRYPT_E_NOT_FOUND));
    return found;
  }

  plat::UniqueCertContext Context(const char* name) const {
    plat::UniqueCertContext context = CreateContext(Cert(name));
    EXPECT_TRUE(context);
    return context;
  }

  plat::UniqueCertStore store_;
};

TEST_P(FindInStore, BySha1Hash) {
  Bytes hash = FromHex(Cert("second").Fact("sha1"));
  plat::CRYPT_HASH_BLOB blob{static_cast<plat::DWORD>(hash.size()), hash.data()};
  EXPECT_EQ(FindAll(CERT_FIND_SHA1_HASH, &blob), std::vector<std::string>{Cert("second").Fact("sha1")});
  // The blob points into hash, so flipping a bit here changes the next search too.
  hash[0] ^= 1;
  EXPECT_TRUE(FindAll(CERT_FIND_SHA1_HASH, &blob).empty());
}

TEST_P(FindInStore, BySubjectName) {
  plat::UniqueCertContext user = Context("user");
  EXPECT_EQ(FindAll(CERT_FIND_SUBJECT_NAME, &user->pCertInfo->Subject),
            std::vector<std::string>{Cert("user").Fact("sha1")});
  // SetUp does not add this certificate, so its subject must match nothing.
  plat::UniqueCertContext nokey = Context("nokey");
  EXPECT_TRUE(FindAll(CERT_FIND_SUBJECT_NAME, &nokey->pCertInfo->Subject).empty());
}

TEST_P(FindInStore, ByIssuerAndSerialNumber) {
  plat::UniqueCertContext user = Context("user");
  // A shallow copy: the issuer and serial pointers still belong to user, which must stay alive.
  plat::CERT_INFO wanted = *user->pCertInfo;
  EXPECT_EQ(FindAll(CERT_FIND_SUBJECT_CERT, &wanted), std::vector<std::string>{Cert("user").Fact("sha1")});
  // The same number with a high-order zero octet more.
  Bytes longer(wanted.SerialNumber.pbData, wanted.SerialNumber.pbData + wanted.SerialNumber.cbData);
  // The number is stored with its lowest octet first, so a high-order zero goes at the end.
  longer.push_back(0);
  wanted.SerialNumber = plat::CRYPT_INTEGER_BLOB{static_cast<plat::DWORD>(longer.size()), longer.data()};
  EXPECT_EQ(FindAll(CERT_FIND_SUBJECT_CERT, &wanted), std::vector<std::string>{Cert("user").Fact("sha1")});
  // Changes the lowest octet through the blob's pointer, giving a different number.
  longer[0] ^= 1;
  EXPECT_TRUE(FindAll(CERT_FIND_SUBJECT_CERT, &wanted).empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, FindInStore,
                         ::testing::Values(FindStore{"UserMy", CERT_SYSTEM_STORE_CURRENT_USER, u"MY"},
                                           FindStore{"Memory", 0, nullptr},
                                           FindStore{"MachineRoot", CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace store_test
