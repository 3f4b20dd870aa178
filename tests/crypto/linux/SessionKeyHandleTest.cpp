// Session-key handles reach only the operations that take them: our own
// raw RSA signer refuses one instead of reading a key pair it has not.
#include <gtest/gtest.h>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/RawRsa.h"

namespace crypto_test {
namespace {

TEST(SessionKeyHandle, RawRsaSignerRefusesIt) {
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  plat::UniqueCryptKey session;
  ASSERT_TRUE(plat::CryptGenKey(prov.get(), CALG_3DES, 0, session.put()));
  plat::BYTE input[20] = {};
  plat::BYTE signature[256];
  plat::DWORD size = sizeof signature;
  EXPECT_FALSE(plat::VarnelRsaSignRaw(session.get(), nullptr, input, sizeof input, signature, &size));
  EXPECT_EQ(static_cast<std::int32_t>(plat::GetLastError()), NTE_BAD_KEY);
  size = sizeof signature;
  EXPECT_FALSE(plat::CryptExportKey(session.get(), 0, PUBLICKEYBLOB, 0, signature, &size));
  EXPECT_EQ(static_cast<std::int32_t>(plat::GetLastError()), NTE_BAD_KEY_STATE);
}

}  // namespace
}  // namespace crypto_test
