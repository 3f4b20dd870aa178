// Install mode end to end: the real varnel -i against a machine prepared
// with retired intermediates and roots, then checked through the stores.
#include "store/CertificateChainOperate.h"
#include "tests/chain/ChainTestSupport.h"

namespace chain_test {
namespace {

constexpr plat::DWORD kMachine = CERT_SYSTEM_STORE_LOCAL_MACHINE;
constexpr plat::DWORD kUser = CERT_SYSTEM_STORE_CURRENT_USER;

// The common key of these tests: it names a root's registry entry and is looked up in the sets
// from Thumbprints and RootEntries. Those sets compare text exactly, so the spelling has to match
// theirs, upper case included.
std::string Sha1(const TestCert& cert) { return cert.Fact("sha1"); }

// Retired certificates, several per row, in both "CA" stores, and the
// retired roots in the registry (and one in the machine's "CA" store too).
void PrepareRetiredMachine() {
  // The twin has to go together with rsa-retired-ca1, while the one with another serial is the
  // control that has to survive.
  for (const char* name : {"rsa-retired-ca1", "rsa-retired-ca1-twin", "rsa-retired-ca1-other-serial", "rsa-retired-ca3",
                           "rsa-retired-ca5", "sm2-retired-ca2", "sm2-retired-ca4", "rsa-retired-root2"}) {
    ASSERT_TRUE(AddToStore(kMachine, u"CA", Retired(name).der)) << name;
  }
  for (const char* name : {"rsa-retired-ca1", "rsa-retired-ca4", "sm2-retired-ca1", "sm2-retired-ca1-other-serial"}) {
    ASSERT_TRUE(AddToStore(kUser, u"CA", Retired(name).der)) << name;
  }
  for (const char* name : {"rsa-retired-root1", "rsa-retired-root2", "rsa-retired-root3", "rsa-retired-root4",
                           "sm2-retired-root1", "sm2-retired-root2", "sm2-retired-root3"}) {
    WriteRoot(Sha1(Retired(name)), RootBlob(Retired(name).der));
  }
}

// Everything that must be gone after a run: for each algorithm five CAs, the roots and the twin of
// ca1, which makes 11 - 1 = 10 names for rsa and 9 for sm2. The other-serial certificates are left
// out on purpose, since they stay.
std::set<std::string> RetiredThumbprints() {
  std::set<std::string> all;
  for (const char* alg : {"rsa", "sm2"}) {
    for (int i = 1; i <= 5; ++i) all.insert(Sha1(Retired(std::string(alg) + "-retired-ca" + std::to_string(i))));
    // Four roots for rsa and three for sm2; the first letter of the name tells which.
    for (int i = 1; i <= (alg[0] == 'r' ? 4 : 3); ++i) {
      all.insert(Sha1(Retired(std::string(alg) + "-retired-root" + std::to_string(i))));
    }
    all.insert(Sha1(Retired(std::string(alg) + "-retired-ca1-twin")));
  }
  return all;
}

// True at the first shared element. The second argument needs count(), and an empty set on either
// side gives false.
template <class A, class B>
bool Meets(const A& a, const B& b) {
  for (const auto& x : a) {
    if (b.count(x) != 0) return true;
  }
  return false;
}

// The whole comes first and the part second; swapped, the check means something else. An empty
// part counts as included.
template <class A, class B>
bool Includes(const A& all, const B& part) {
  for (const auto& x : part) {
    if (all.count(x) == 0) return false;
  }
  return true;
}

using InstallMode = ChainTest;

TEST_F(InstallMode, RemovesTheRetiredAndInstallsTheDemoChain) {
  PrepareRetiredMachine();
  ASSERT_EQ(RunInstallMode(), 0);

  std::set<std::string> retired = RetiredThumbprints();
  std::set<std::string> machineCa = Thumbprints(kMachine, u"CA");
  std::set<std::string> userCa = Thumbprints(kUser, u"CA");
  std::set<std::string> roots = Thumbprints(kMachine, u"ROOT");
  EXPECT_FALSE(Meets(retired, machineCa)) << "every retired certificate of a row is gone, twins too";
  EXPECT_FALSE(Meets(retired, userCa));
  EXPECT_FALSE(Meets(retired, roots));
  EXPECT_FALSE(Meets(retired, RootEntries()));
  EXPECT_EQ(machineCa.count(Sha1(Retired("rsa-retired-ca1-other-serial"))), 1u) << "another serial stays";
  EXPECT_EQ(userCa.count(Sha1(Retired("sm2-retired-ca1-other-serial"))), 1u);

  // Both RSA documents are expected in the machine's stores. Roots are looked up twice, through
  // the opened store and as registry keys, so an entry that is written but cannot be read as a
  // certificate is noticed.
  for (plat::WORD id : {IDR_CHAIN_RSA_OPERATION, IDR_CHAIN_RSA_TEST}) {
    DemoChain chain = LoadDemoChain(id);
    EXPECT_EQ(chain.roots, chain.selfSigned) << "the roots of document " << id << " are its bundle's self-signed ones";
    EXPECT_TRUE(Includes(roots, chain.roots)) << "roots of document " << id << " readable from the root store";
    EXPECT_TRUE(Includes(RootEntries(), chain.roots));
    EXPECT_TRUE(Includes(machineCa, chain.intermediates)) << "intermediates of document " << id;
    EXPECT_FALSE(Meets(machineCa, chain.selfSigned)) << "no self-signed certificate in CA";
    // The platform's view of the user's "CA" store also holds the machine's; ours keeps them apart.
    if (!kUnderWine) {
      EXPECT_FALSE(Meets(userCa, chain.intermediates)) << "the chain goes to the machine's stores only";
    }
  }
  for (plat::WORD id : {IDR_CHAIN_SM2_OPERATION, IDR_CHAIN_SM2_TEST}) {
    DemoChain chain = LoadDemoChain(id);
    EXPECT_FALSE(Meets(roots, chain.roots)) << "document " << id << " is not installed";
    EXPECT_FALSE(Meets(machineCa, chain.intermediates)) << "document " << id << " is not installed";
  }
}

// The retired row's serial is 90010001: certificates with its names whose
// serials are only its low-order part are other certificates.
TEST_F(InstallMode, LowOrderPartsOfARetiredSerialStay) {
  for (const char* name : {"lookalike01", "lookalike010001"}) {
    ASSERT_TRUE(AddToStore(kMachine, u"CA", Cert(name).der)) << name;
    ASSERT_TRUE(AddToStore(kUser, u"CA", Cert(name).der)) << name;
  }
  ASSERT_TRUE(AddToStore(kMachine, u"CA", Retired("rsa-retired-ca1").der));
  ASSERT_EQ(RunInstallMode(), 0);
  std::set<std::string> machineCa = Thumbprints(kMachine, u"CA");
  std::set<std::string> userCa = Thumbprints(kUser, u"CA");
  EXPECT_EQ(machineCa.count(Sha1(Retired("rsa-retired-ca1"))), 0u) << "the retired certificate itself goes";
  for (const char* name : {"lookalike01", "lookalike010001"}) {
    EXPECT_EQ(machineCa.count(Sha1(Cert(name))), 1u) << name;
    EXPECT_EQ(userCa.count(Sha1(Cert(name))), 1u) << name;
  }
}

// The state after the first run is the reference for the second. Comparing whole sets shows
// additions as well as losses.
TEST_F(InstallMode, SecondRunChangesNothing) {
  PrepareRetiredMachine();
  ASSERT_EQ(RunInstallMode(), 0);
  std::set<std::string> machineCa = Thumbprints(kMachine, u"CA");
  std::set<std::string> userCa = Thumbprints(kUser, u"CA");
  std::set<std::string> entries = RootEntries();
  // Needs a document with at least one root, as the first element is dereferenced.
  std::string someRoot = *LoadDemoChain(IDR_CHAIN_RSA_TEST).roots.begin();
  Bytes blob = ReadRootBlob(someRoot);
  // Without this check a missing root would give an empty blob before and after, and the last
  // comparison would pass without proving anything.
  ASSERT_FALSE(blob.empty());

  ASSERT_EQ(RunInstallMode(), 0);
  EXPECT_EQ(Thumbprints(kMachine, u"CA"), machineCa);
  EXPECT_EQ(Thumbprints(kUser, u"CA"), userCa);
  EXPECT_EQ(RootEntries(), entries);
  EXPECT_EQ(ReadRootBlob(someRoot), blob) << "a root is written again with the same blob";
}

// Nothing retired is put in place first, so installing must not depend on the removal finding
// something.
TEST_F(InstallMode, FreshMachineGetsTheChain) {
  ASSERT_EQ(RunInstallMode(), 0);
  DemoChain chain = LoadDemoChain(IDR_CHAIN_RSA_OPERATION);
  EXPECT_TRUE(Includes(Thumbprints(kMachine, u"ROOT"), chain.roots));
  EXPECT_TRUE(Includes(Thumbprints(kMachine, u"CA"), chain.intermediates));
}

}  // namespace
}  // namespace chain_test
