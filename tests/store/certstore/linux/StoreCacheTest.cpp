// What the process keeps of its stores between enumerations: each
// certificate parsed once, and whatever another process changes seen at the
// next enumeration.
#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

struct CachedStore {
  const char* name;
  plat::DWORD location;
  const char16_t* store;
  std::vector<std::string> probe;  // the probe's arguments before its operation
};

class StoreCache : public StoreTest, public ::testing::WithParamInterface<CachedStore> {
 protected:
  plat::UniqueCertStore Open() const { return OpenSystemStore(GetParam().location, GetParam().store); }

  std::string Probe(const std::string& operation, const std::string& argument) const {
    std::vector<std::string> args = GetParam().probe;
    args.push_back(operation);
    args.push_back(argument);
    return RunProbe(args);
  }

  // Sorted: the roots come in the registry's order.
  std::vector<std::string> Listed() const {
    plat::UniqueCertStore store = Open();
    EXPECT_TRUE(store);
    std::vector<std::string> listed = store ? Thumbprints(store.get()) : std::vector<std::string>{};
    std::sort(listed.begin(), listed.end());
    return listed;
  }
};

TEST_P(StoreCache, AnotherProcessAddingAndRemovingIsSeenAtTheNextEnumeration) {
  plat::UniqueCertStore store = Open();
  ASSERT_TRUE(store);
  ASSERT_TRUE(AddCert(store.get(), Cert("ca"), CERT_STORE_ADD_NEW));
  store.reset();
  const std::string ca = Cert("ca").Fact("sha1");
  const std::string second = Cert("second").Fact("sha1");
  // Long enough after the add for its file times to tell it from the next change.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(Listed(), std::vector<std::string>{ca});

  ASSERT_EQ(Probe("add", PkiPath("second.der")), "added\n");
  std::vector<std::string> both{ca, second};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(Listed(), both);
  ASSERT_EQ(Probe("remove", ca), "removed\n");
  EXPECT_EQ(Listed(), std::vector<std::string>{second});
  // One came and one went at once: the count of entries stays.
  ASSERT_EQ(Probe("add", PkiPath("ca.der")), "added\n");
  ASSERT_EQ(Probe("remove", second), "removed\n");
  EXPECT_EQ(Listed(), std::vector<std::string>{ca});
}

TEST_P(StoreCache, EveryEnumerationSharesOneParsedCertificate) {
  plat::UniqueCertStore store = Open();
  ASSERT_TRUE(store);
  ASSERT_TRUE(AddCert(store.get(), Cert("ca"), CERT_STORE_ADD_NEW));
  store.reset();
  plat::UniqueCertContext first = Find(Open().get(), Cert("ca"));
  plat::UniqueCertContext again = Find(Open().get(), Cert("ca"));
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->pCertInfo, again->pCertInfo) << "parsed at the first enumeration only";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreCache,
                         ::testing::Values(CachedStore{"UserMy", CERT_SYSTEM_STORE_CURRENT_USER, u"MY", {}},
                                           CachedStore{"MachineRoot", CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT",
                                                       {"root"}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace store_test
