#pragma once
// The test certificates in the platform's certificate stores: contexts made
// from them, and clean-up of the stores that outlive a test (on Windows the
// system stores are the user's own, not a folder of the test).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/CertStore.h"
#include "tests/support/TestFiles.h"

namespace testing_support {

plat::UniqueCertStore OpenSystemStore(plat::DWORD location, const char16_t* name, plat::DWORD flags = 0);
plat::UniqueCertContext CreateContext(const TestCert& cert);

struct SystemStore {
  plat::DWORD location;  // CERT_SYSTEM_STORE_*
  const char16_t* name;
};
// Deletes every certificate whose issuer is the DER name issuer from the
// stores (those that do not open are passed over); nothing when issuer is
// empty.
void PurgeIssuedBy(const std::vector<std::uint8_t>& issuer, std::initializer_list<SystemStore> stores);

}  // namespace testing_support
