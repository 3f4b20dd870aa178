// The machine's "CA" store for a user without the rights to change it:
// opened read-only it is read, opened for changes it is closed to them, as
// the platform's is.
#include <unistd.h>

#include "platform/Process.h"
#include "tests/store/certstore/StoreTestSupport.h"
#include "tests/support/ChildOutput.h"

namespace store_test {
namespace {

// The probe's output when run as an unprivileged user.
std::string RunProbeAsNobody(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", ProbeProgram()};
  all.insert(all.end(), args.begin(), args.end());
  plat::ChildProcess child;
  if (!child.Start("/usr/bin/setpriv", all)) {
    ADD_FAILURE() << "cannot start setpriv";
    return {};
  }
  child.CloseInput();
  std::string output = testing_support::ReadToEnd(child);
  EXPECT_EQ(child.Wait(), 0) << output;
  return output;
}

using MachineRights = StoreTest;

TEST_F(MachineRights, WithoutThemTheStoreReadsButDoesNotOpenForChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the probe as another user";
  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA");
  ASSERT_TRUE(store);
  ASSERT_TRUE(AddCert(store.get(), Cert("ca"), CERT_STORE_ADD_NEW));
  store.reset();

  EXPECT_EQ(RunProbeAsNobody({"machine-ca", "readonly"}), "count=1\n");
  EXPECT_EQ(RunProbeAsNobody({"machine-ca", "changes"}), "error=00000005\n") << "ERROR_ACCESS_DENIED";
  EXPECT_EQ(RunProbe({"machine-ca", "changes"}), "count=1\n") << "with the rights it opens";
}

}  // namespace
}  // namespace store_test
