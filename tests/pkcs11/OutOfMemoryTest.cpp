// Every entry point when an allocation inside it fails (the test program's
// operator new fails the n-th time it is called): it answers CKR_HOST_MEMORY
// (CKR_GENERAL_ERROR for any other exception) or what it answers anyway, the
// program goes on, and the token still signs afterwards.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <functional>

#include "tests/pkcs11/AllocationShim.h"
#include "tests/pkcs11/TokenTest.h"

namespace pkcs11_test {
namespace {

using allocation_shim::Failure;

// What a case works with. The function list and the ciphertext last for the whole test, while the
// session and the two handles are replaced by OpenToken before each run.
struct Token {
  CK_FUNCTION_LIST* f;
  CK_SESSION_HANDLE session;
  CK_OBJECT_HANDLE key;
  CK_OBJECT_HANDLE certificate;
  Bytes ciphertext;  // a PKCS#1 v1.5 block for the key
};

// One entry point to try. What prepare does is not checked; it only brings the module to the state
// in which call has real work to do. The code that call returns is what the test compares.
struct EntryCase {
  const char* name;
  std::function<void(Token&)> prepare;  // before the failure is armed; may be empty
  std::function<CK_RV(Token&)> call;
};

// The mechanisms and the data are not const because the PKCS#11 functions take plain pointers.
CK_MECHANISM kSha256Rsa{CKM_SHA256_RSA_PKCS, nullptr, 0};
CK_MECHANISM kRsa{CKM_RSA_PKCS, nullptr, 0};
// C_GenerateRandom is given this array as its output buffer, so its content may change between
// cases. Nothing may rely on it; ExpectUsable signs data of its own for that reason.
CK_BYTE kData[32] = {7};

// Serves both as the call under test for C_FindObjectsInit and as the preparation for
// C_FindObjects and C_FindObjectsFinal, since it leaves a search active in the session.
CK_RV FindCertificates(Token& t) {
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_ATTRIBUTE tmpl{CKA_CLASS, &cls, sizeof cls};
  return t.f->C_FindObjectsInit(t.session, &tmpl, 1);
}

// Needs a C_SignInit on the same session first, which the case's preparation does. The 512 bytes
// leave ample room for the 256 of a 2048-bit key.
CK_RV Sign(Token& t) {
  CK_BYTE signature[512];
  CK_ULONG length = sizeof signature;
  return t.f->C_Sign(t.session, kData, sizeof kData, signature, &length);
}

// Every function of the list, called as far as its work goes.
const std::vector<EntryCase>& Cases() {
  // Built once, on the first call, before any failure is armed. C_Initialize is prepared by
  // finalizing, because otherwise it would only answer that the module is initialized already.
  // Many entries pass null arguments: they need not succeed, as each answer is compared with the
  // same call's answer when no allocation fails.
  static const std::vector<EntryCase> cases = {
      {"C_Initialize", [](Token& t) { t.f->C_Finalize(nullptr); },
       [](Token& t) { return t.f->C_Initialize(nullptr); }},
      {"C_Finalize", {}, [](Token& t) { return t.f->C_Finalize(nullptr); }},
      {"C_GetInfo", {}, [](Token& t) { CK_INFO info; return t.f->C_GetInfo(&info); }},
      {"C_GetFunctionList", {}, [](Token& t) { CK_FUNCTION_LIST_PTR list; return t.f->C_GetFunctionList(&list); }},
      {"C_GetSlotList", {}, [](Token& t) {
         CK_SLOT_ID slots[2];
         CK_ULONG count = 2;
         return t.f->C_GetSlotList(CK_TRUE, slots, &count);
       }},
      {"C_GetSlotInfo", {}, [](Token& t) { CK_SLOT_INFO info; return t.f->C_GetSlotInfo(p11::kSlotId, &info); }},
      {"C_GetTokenInfo", {}, [](Token& t) { CK_TOKEN_INFO info; return t.f->C_GetTokenInfo(p11::kSlotId, &info); }},
      {"C_GetMechanismList", {}, [](Token& t) {
         CK_MECHANISM_TYPE types[32];
         CK_ULONG count = 32;
         return t.f->C_GetMechanismList(p11::kSlotId, types, &count);
       }},
      {"C_GetMechanismInfo", {}, [](Token& t) {
         CK_MECHANISM_INFO info;
         return t.f->C_GetMechanismInfo(p11::kSlotId, CKM_RSA_PKCS, &info);
       }},
      {"C_InitToken", {}, [](Token& t) { return t.f->C_InitToken(p11::kSlotId, nullptr, 0, nullptr); }},
      {"C_InitPIN", {}, [](Token& t) { return t.f->C_InitPIN(t.session, nullptr, 0); }},
      {"C_SetPIN", {}, [](Token& t) { return t.f->C_SetPIN(t.session, nullptr, 0, nullptr, 0); }},
      {"C_OpenSession", {}, [](Token& t) {
         CK_SESSION_HANDLE other = 0;
         return t.f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &other);
       }},
      {"C_CloseSession", {}, [](Token& t) { return t.f->C_CloseSession(t.session); }},
      {"C_CloseAllSessions", {}, [](Token& t) { return t.f->C_CloseAllSessions(p11::kSlotId); }},
      {"C_GetSessionInfo", {}, [](Token& t) { CK_SESSION_INFO info; return t.f->C_GetSessionInfo(t.session, &info); }},
      {"C_GetOperationState", {}, [](Token& t) { return t.f->C_GetOperationState(t.session, nullptr, nullptr); }},
      {"C_SetOperationState", {}, [](Token& t) { return t.f->C_SetOperationState(t.session, nullptr, 0, 0, 0); }},
      {"C_Login", {}, [](Token& t) { return t.f->C_Login(t.session, CKU_USER, nullptr, 0); }},
      {"C_Logout", {}, [](Token& t) { return t.f->C_Logout(t.session); }},
      {"C_CreateObject", {}, [](Token& t) { return t.f->C_CreateObject(t.session, nullptr, 0, nullptr); }},
      {"C_CopyObject", {}, [](Token& t) { return t.f->C_CopyObject(t.session, t.certificate, nullptr, 0, nullptr); }},
      {"C_DestroyObject", {}, [](Token& t) { return t.f->C_DestroyObject(t.session, t.certificate); }},
      {"C_GetObjectSize", {}, [](Token& t) {
         CK_ULONG size = 0;
         return t.f->C_GetObjectSize(t.session, t.certificate, &size);
       }},
      {"C_GetAttributeValue", {}, [](Token& t) {
         // A real buffer, not a size query, so the call goes as far as delivering the
         // certificate's value.
         CK_BYTE value[4096];
         CK_ATTRIBUTE a{CKA_VALUE, value, sizeof value};
         return t.f->C_GetAttributeValue(t.session, t.certificate, &a, 1);
       }},
      {"C_SetAttributeValue", {}, [](Token& t) { return t.f->C_SetAttributeValue(t.session, t.certificate, nullptr, 0); }},
      {"C_FindObjectsInit", {}, FindCertificates},
      {"C_FindObjects", [](Token& t) { FindCertificates(t); }, [](Token& t) {
         CK_OBJECT_HANDLE found[4];
         CK_ULONG count = 0;
         return t.f->C_FindObjects(t.session, found, 4, &count);
       }},
      {"C_FindObjectsFinal", [](Token& t) { FindCertificates(t); },
       [](Token& t) { return t.f->C_FindObjectsFinal(t.session); }},
      {"C_EncryptInit", {}, [](Token& t) { return t.f->C_EncryptInit(t.session, &kRsa, t.key); }},
      {"C_Encrypt", {}, [](Token& t) { return t.f->C_Encrypt(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_EncryptUpdate", {}, [](Token& t) { return t.f->C_EncryptUpdate(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_EncryptFinal", {}, [](Token& t) { return t.f->C_EncryptFinal(t.session, nullptr, nullptr); }},
      {"C_DecryptInit", {}, [](Token& t) { return t.f->C_DecryptInit(t.session, &kRsa, t.key); }},
      {"C_Decrypt", [](Token& t) { t.f->C_DecryptInit(t.session, &kRsa, t.key); }, [](Token& t) {
         // The ciphertext was made for the user's key, the one the preparation started the
         // decryption with, so the call can go through to the end.
         CK_BYTE plain[512];
         CK_ULONG length = sizeof plain;
         return t.f->C_Decrypt(t.session, t.ciphertext.data(), t.ciphertext.size(), plain, &length);
       }},
      {"C_DecryptUpdate", [](Token& t) { t.f->C_DecryptInit(t.session, &kRsa, t.key); },
       [](Token& t) { return t.f->C_DecryptUpdate(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_DecryptFinal", [](Token& t) { t.f->C_DecryptInit(t.session, &kRsa, t.key); },
       [](Token& t) { return t.f->C_DecryptFinal(t.session, nullptr, nullptr); }},
      {"C_DigestInit", {}, [](Token& t) { return t.f->C_DigestInit(t.session, &kSha256Rsa); }},
      {"C_Digest", {}, [](Token& t) { return t.f->C_Digest(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_DigestUpdate", {}, [](Token& t) { return t.f->C_DigestUpdate(t.session, nullptr, 0); }},
      {"C_DigestKey", {}, [](Token& t) { return t.f->C_DigestKey(t.session, t.key); }},
      {"C_DigestFinal", {}, [](Token& t) { return t.f->C_DigestFinal(t.session, nullptr, nullptr); }},
      {"C_SignInit", {}, [](Token& t) { return t.f->C_SignInit(t.session, &kSha256Rsa, t.key); }},
      {"C_Sign", [](Token& t) { t.f->C_SignInit(t.session, &kSha256Rsa, t.key); }, Sign},
      {"C_SignUpdate", [](Token& t) { t.f->C_SignInit(t.session, &kSha256Rsa, t.key); },
       [](Token& t) { return t.f->C_SignUpdate(t.session, kData, sizeof kData); }},
      {"C_SignFinal", [](Token& t) {
         // C_SignFinal signs what was fed in earlier, so the preparation both starts the operation
         // and passes one block of data.
         t.f->C_SignInit(t.session, &kSha256Rsa, t.key);
         t.f->C_SignUpdate(t.session, kData, sizeof kData);
       }, [](Token& t) {
         CK_BYTE signature[512];
         CK_ULONG length = sizeof signature;
         return t.f->C_SignFinal(t.session, signature, &length);
       }},
      {"C_SignRecoverInit", {}, [](Token& t) { return t.f->C_SignRecoverInit(t.session, &kRsa, t.key); }},
      {"C_SignRecover", {}, [](Token& t) { return t.f->C_SignRecover(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_VerifyInit", {}, [](Token& t) { return t.f->C_VerifyInit(t.session, &kRsa, t.key); }},
      {"C_Verify", {}, [](Token& t) { return t.f->C_Verify(t.session, nullptr, 0, nullptr, 0); }},
      {"C_VerifyUpdate", {}, [](Token& t) { return t.f->C_VerifyUpdate(t.session, nullptr, 0); }},
      {"C_VerifyFinal", {}, [](Token& t) { return t.f->C_VerifyFinal(t.session, nullptr, 0); }},
      {"C_VerifyRecoverInit", {}, [](Token& t) { return t.f->C_VerifyRecoverInit(t.session, &kRsa, t.key); }},
      {"C_VerifyRecover", {}, [](Token& t) { return t.f->C_VerifyRecover(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_DigestEncryptUpdate", {},
       [](Token& t) { return t.f->C_DigestEncryptUpdate(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_DecryptDigestUpdate", {},
       [](Token& t) { return t.f->C_DecryptDigestUpdate(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_SignEncryptUpdate", {},
       [](Token& t) { return t.f->C_SignEncryptUpdate(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_DecryptVerifyUpdate", {},
       [](Token& t) { return t.f->C_DecryptVerifyUpdate(t.session, nullptr, 0, nullptr, nullptr); }},
      {"C_GenerateKey", {}, [](Token& t) { return t.f->C_GenerateKey(t.session, &kRsa, nullptr, 0, nullptr); }},
      {"C_GenerateKeyPair", {},
       [](Token& t) { return t.f->C_GenerateKeyPair(t.session, &kRsa, nullptr, 0, nullptr, 0, nullptr, nullptr); }},
      {"C_WrapKey", {}, [](Token& t) { return t.f->C_WrapKey(t.session, &kRsa, t.key, t.key, nullptr, nullptr); }},
      {"C_UnwrapKey", {},
       [](Token& t) { return t.f->C_UnwrapKey(t.session, &kRsa, t.key, nullptr, 0, nullptr, 0, nullptr); }},
      {"C_DeriveKey", {}, [](Token& t) { return t.f->C_DeriveKey(t.session, &kRsa, t.key, nullptr, 0, nullptr); }},
      {"C_SeedRandom", {}, [](Token& t) { return t.f->C_SeedRandom(t.session, kData, sizeof kData); }},
      {"C_GenerateRandom", {}, [](Token& t) { return t.f->C_GenerateRandom(t.session, kData, sizeof kData); }},
      {"C_GetFunctionStatus", {}, [](Token& t) { return t.f->C_GetFunctionStatus(t.session); }},
      {"C_CancelFunction", {}, [](Token& t) { return t.f->C_CancelFunction(t.session); }},
      {"C_WaitForSlotEvent", {}, [](Token& t) { return t.f->C_WaitForSlotEvent(CKF_DONT_BLOCK, nullptr, nullptr); }},
  };
  return cases;
}

// Encrypts with OpenSSL and not with the module, so that decryption gets an independent input. The
// first EVP_PKEY_encrypt has no output buffer and reports the size needed; the second writes and
// sets the true length. An empty result means failure, which SetUp checks for.
Bytes Encrypted(EVP_PKEY* key, const Bytes& message) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &length, message.data(), message.size()) != 1) {
    return {};
  }
  Bytes out(length);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, message.data(), message.size()) != 1) return {};
  out.resize(length);
  return out;
}

class OutOfMemoryTest : public TokenTest {
 protected:
  void SetUp() override {
    TokenTest::SetUp();
    OpenModule();
    // The handles start out invalid and are filled in by OpenToken. The message of 20 bytes fits
    // well: PKCS#1 v1.5 padding takes at least 11 bytes, which leaves 245 of the 256 in a 2048-bit
    // block.
    token_ = Token{module_->get(), 0, CK_INVALID_HANDLE, CK_INVALID_HANDLE, Encrypted(user_.key.get(), Bytes(20, 3))};
    ASSERT_FALSE(token_.ciphertext.empty());
  }

  // A session of its own, and the handles found in it (a case may have
  // finalized the module, which forgets them).
  void OpenToken() {
    // The session goes into the fixture's session_ first, because PrivateKeyOf and Find take no
    // session argument, and then into the token for the cases to use.
    ASSERT_EQ(token_.f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session_), CKR_OK);
    token_.session = session_;
    token_.key = PrivateKeyOf(user_);
    Bytes cls = UlongBytes(CKO_CERTIFICATE);
    std::vector<CK_OBJECT_HANDLE> certificates = Find({Attr(CKA_CLASS, cls), Attr(CKA_VALUE, user_.der)});
    // Searching by the full DER value as well as the class must give exactly the user's
    // certificate and not the root.
    ASSERT_EQ(certificates.size(), 1u);
    token_.certificate = certificates[0];
  }

  // Without fired, a normal answer would be ambiguous: the function may have recovered from the
  // failure, or made fewer than n allocations. A call that allocates three times never reaches n =
  // 8, for instance.
  struct Outcome {
    CK_RV rv;
    bool fired;  // the armed failure was thrown
  };
  // One call of the case in a session of its own, failing as told (n = 0:
  // not at all); the module initialized again afterwards.
  Outcome Run(const EntryCase& c, int n, Failure failure) {
    CK_FUNCTION_LIST* f = token_.f;
    OpenToken();
    if (c.prepare) c.prepare(token_);
    // Armed only after the session, the searches and the preparation, so that n counts from the
    // start of the call under test and the set-up cannot use up the failure.
    allocation_shim::FailNth(n, failure);
    Outcome outcome{c.call(token_), false};
    outcome.fired = allocation_shim::Fired();
    // Disarmed before the clean-up, or a failure that has not been reached yet could strike in
    // C_CloseSession or C_Initialize and be blamed on the wrong function.
    allocation_shim::FailNth(0);
    // The result is ignored because some cases, such as C_CloseSession and C_Finalize, have
    // already ended this session.
    f->C_CloseSession(token_.session);
    // Initializing succeeds if the case left the module finalized, and otherwise reports that it
    // is initialized already. Both leave it ready for the next run, so both are accepted.
    CK_RV again = f->C_Initialize(nullptr);
    EXPECT_TRUE(again == CKR_OK || again == CKR_CRYPTOKI_ALREADY_INITIALIZED) << again;
    return outcome;
  }

  // The token still finds its key and signs with it.
  void ExpectUsable(const std::string& what) {
    // Opens a new session, so the check does not depend on what the failed call left in the old
    // one. The ASSERTs leave this helper at the first failure, because the later steps need the
    // session and the signature.
    CK_FUNCTION_LIST* f = token_.f;
    ASSERT_EQ(f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session_), CKR_OK) << what;
    CK_OBJECT_HANDLE key = PrivateKeyOf(user_);
    Bytes data(40, 9);
    Bytes signature(512);
    CK_ULONG length = signature.size();
    ASSERT_EQ(f->C_SignInit(session_, &kSha256Rsa, key), CKR_OK) << what;
    ASSERT_EQ(f->C_Sign(session_, data.data(), data.size(), signature.data(), &length), CKR_OK) << what;
    signature.resize(length);
    // OpenSSL checks the signature against the certificate, so a return code of CKR_OK with wrong
    // bytes does not pass. The -1 selects PKCS#1 v1.5, in line with kSha256Rsa.
    EXPECT_TRUE(pkcs11_fixture::VerifiesWithCertificate(user_.der, EVP_sha256(), -1, data, signature)) << what;
    EXPECT_EQ(f->C_CloseSession(session_), CKR_OK) << what;
  }

  Token token_{};
};

// A failure to arm and the code that is acceptable if it is thrown.
struct Failing {
  int n;
  Failure failure;
  CK_RV answer;  // when it fails there
};
// The first three allocations are tried one by one, then the fifth and the eighth, to reach deeper
// into longer calls without trying every position. The last entry throws something other than
// std::bad_alloc, which must come out as the general error.
constexpr Failing kFailings[] = {{1, Failure::BadAlloc, CKR_HOST_MEMORY}, {2, Failure::BadAlloc, CKR_HOST_MEMORY},
                                 {3, Failure::BadAlloc, CKR_HOST_MEMORY}, {5, Failure::BadAlloc, CKR_HOST_MEMORY},
                                 {8, Failure::BadAlloc, CKR_HOST_MEMORY}, {1, Failure::Other, CKR_GENERAL_ERROR}};

TEST_F(OutOfMemoryTest, EveryEntryPointAnswersAndTheTokenStillSigns) {
  // Counts the failures that were really thrown. If none were, every outcome would equal the
  // normal answer and the loop would pass without testing anything, so the total is checked at the
  // end.
  int fired = 0;
  for (const EntryCase& c : Cases()) {
    // The baseline is the same case with nothing armed. It may itself be an error, for instance
    // for a call with null arguments; what matters is that a failed allocation leads to this code
    // or to the one listed.
    CK_RV normal = Run(c, 0, Failure::BadAlloc).rv;
    for (const Failing& failing : kFailings) {
      std::string what = std::string(c.name) + ", allocation " + std::to_string(failing.n) +
                         (failing.failure == Failure::BadAlloc ? " out of memory" : " throwing something else");
      Outcome outcome = Run(c, failing.n, failing.failure);
      fired += outcome.fired;
      // An allocation that fails may also be one the function recovers from.
      EXPECT_TRUE(outcome.rv == normal || (outcome.fired && outcome.rv == failing.answer))
          << what << ": 0x" << std::hex << outcome.rv;
      // Checked after every single failure, so that damage is reported with the case and
      // allocation that caused it and not in some later case.
      ExpectUsable(what);
    }
  }
  // The searches, signatures and decryptions do allocate.
  EXPECT_GT(fired, 20);
}

}  // namespace
}  // namespace pkcs11_test
