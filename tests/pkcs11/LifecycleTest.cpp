// The module across C_Initialize/C_Finalize cycles and loads, and under
// several threads at once, as the browsers use it.
#include <openssl/evp.h>

#include <atomic>
#include <thread>

#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/pkcs11/TokenTest.h"

namespace pkcs11_test {
namespace {

// Signs data with the key in its own session, as the mechanism says:
// PKCS#1 v1.5 over SHA-256 or PSS over SHA-384 (hash and sign in the module).
Bytes Sign(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, bool pss, const Bytes& data) {
  CK_RSA_PKCS_PSS_PARAMS params{CKM_SHA384, CKG_MGF1_SHA384, 48};
  CK_MECHANISM mechanism = pss ? CK_MECHANISM{CKM_SHA384_RSA_PKCS_PSS, &params, sizeof params}
                               : CK_MECHANISM{CKM_SHA256_RSA_PKCS, nullptr, 0};
  Bytes signature(512);
  CK_ULONG length = signature.size();
  if (f->C_SignInit(session, &mechanism, key) != CKR_OK ||
      f->C_Sign(session, const_cast<std::uint8_t*>(data.data()), data.size(), signature.data(), &length) != CKR_OK) {
    return {};
  }
  signature.resize(length);
  return signature;
}

bool Verifies(const Bytes& cert, bool pss, const Bytes& data, const Bytes& signature) {
  return pkcs11_fixture::VerifiesWithCertificate(cert, pss ? EVP_sha384() : EVP_sha256(), pss ? 48 : -1, data,
                                                 signature);
}

class LifecycleTest : public TokenTest {
 protected:
  // One whole use: a session, the key found, a signature checked.
  void UseOnce(CK_FUNCTION_LIST* f, bool pss) {
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
    session_ = session;
    CK_OBJECT_HANDLE key = PrivateKeyOf(user_);
    Bytes data(100, static_cast<std::uint8_t>(pss));
    EXPECT_TRUE(Verifies(user_.der, pss, data, Sign(f, session, key, pss, data)));
    EXPECT_EQ(f->C_CloseSession(session), CKR_OK);
  }
};

TEST_F(LifecycleTest, SurvivesInitializeFinalizeCycles) {
  OpenModule();
  CK_FUNCTION_LIST* f = module_->get();
  ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
  for (int cycle = 0; cycle < 20; ++cycle) {
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    UseOnce(f, cycle % 2 == 0);
    CK_SESSION_HANDLE left = 0;
    ASSERT_EQ(f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &left), CKR_OK);
    ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
    CK_SESSION_INFO info;
    EXPECT_EQ(f->C_GetSessionInfo(left, &info), CKR_CRYPTOKI_NOT_INITIALIZED);
  }
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);  // finalized by TearDown
  CK_SESSION_INFO info;
  EXPECT_EQ(f->C_GetSessionInfo(session_, &info), CKR_SESSION_HANDLE_INVALID) << "sessions end with C_Finalize";
}

TEST_F(LifecycleTest, SurvivesBeingLoadedAgain) {
  for (int load = 0; load < 5; ++load) {
    module_ = std::make_unique<LoadedModule>();
    CK_FUNCTION_LIST* f = module_->get();
    ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
    UseOnce(f, load % 2 == 1);
    EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
    module_.reset();
  }
}

// Whatever the module and the libraries it carries set up once must not
// stay behind, unreachable, each time a program lets it go.
TEST_F(LifecycleTest, LeavesNothingBehindAfterTwentyLoads) {
  const std::vector<std::string> judged{"ASAN_OPTIONS=detect_leaks=1", "LSAN_OPTIONS=exitcode=23",
                                        VARNEL_TEST_LOAD_CYCLES};
  // On some machines LeakSanitizer cannot stop the process to look and
  // reports nothing: there its silence proves nothing.
  std::vector<std::string> leak = judged;
  leak.push_back("--leak");
  ProgramRun probe = RunProgram("/usr/bin/env", leak);
  if (probe.exitCode != 23 || probe.output.find("LeakSanitizer: detected memory leaks") == std::string::npos) {
    GTEST_SKIP() << "LeakSanitizer does not report a planted leak here: " << probe.output;
  }
  std::vector<std::string> cycles = judged;
  cycles.insert(cycles.end(), {ModulePath(), "20"});
  ProgramRun run = RunProgram("/usr/bin/env", cycles);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
}

TEST_F(LifecycleTest, ServesSeveralThreadsAtOnce) {
  OpenModule();
  CK_FUNCTION_LIST* f = module_->get();
  UserCert second = AddUser("Test User Two", AT_SIGNATURE, plat::U16ToUtf8(MS_ENH_RSA_AES_PROV_W));
  constexpr int kThreads = 8;
  constexpr int kRounds = 15;
  std::atomic<int> verified{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const UserCert& user = t % 2 == 0 ? user_ : second;
      Bytes id = pkcs11_fixture::KeyIdOf(user.der);
      Bytes cls = UlongBytes(CKO_PRIVATE_KEY);
      for (int round = 0; round < kRounds; ++round) {
        CK_SESSION_HANDLE session = 0;
        if (f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) return;
        CK_ATTRIBUTE tmpl[] = {Attr(CKA_CLASS, cls), Attr(CKA_ID, id)};
        CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
        CK_ULONG count = 0;
        if (f->C_FindObjectsInit(session, tmpl, 2) == CKR_OK && f->C_FindObjects(session, &key, 1, &count) == CKR_OK &&
            f->C_FindObjectsFinal(session) == CKR_OK && count == 1) {
          Bytes data(64, static_cast<std::uint8_t>(t * 31 + round));
          bool pss = round % 2 == 0;
          if (Verifies(user.der, pss, data, Sign(f, session, key, pss, data))) ++verified;
        }
        f->C_CloseSession(session);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(verified.load(), kThreads * kRounds);
}

}  // namespace
}  // namespace pkcs11_test
