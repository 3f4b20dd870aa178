// Each entry point checks its arguments and state as the standard says.
#include <openssl/evp.h>

#include <functional>

#include "tests/pkcs11/TokenTest.h"

namespace pkcs11_test {
namespace {

// What a case works with: the module's function list, the open session, and the key pair and
// certificate of one user. Objects() looks the handles up anew for each case.
struct Handles {
  CK_FUNCTION_LIST* f;
  CK_SESSION_HANDLE session;
  CK_OBJECT_HANDLE privateKey;
  CK_OBJECT_HANDLE publicKey;
  CK_OBJECT_HANDLE certificate;
};

// The C_Initialize cases need only non-null callbacks of the right types, so these two do nothing
// and report success.
CK_RV NoMutex(CK_VOID_PTR_PTR) { return CKR_OK; }
CK_RV NoMutexOp(CK_VOID_PTR) { return CKR_OK; }

// Takes the parameters by value so that a case can write them as a braced list of hash, MGF1 and
// salt length: {CKM_SHA256, CKG_MGF1_SHA256, 33} asks for one byte more salt than the 32-byte
// hash. The copy is gone once this returns, so a case that goes on to C_Sign needs the module to
// have kept what it needs from it.
CK_RV SignInitPss(const Handles& h, CK_MECHANISM_TYPE mechanism, CK_RSA_PKCS_PSS_PARAMS params) {
  CK_MECHANISM m{mechanism, &params, sizeof params};
  return h.f->C_SignInit(h.session, &m, h.privateKey);
}

// Sends no mechanism parameter. That is right for CKM_RSA_PKCS, and with CKM_RSA_PKCS_PSS it
// produces the case of missing parameters.
CK_RV SignInit(const Handles& h, CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key) {
  CK_MECHANISM m{mechanism, nullptr, 0};
  return h.f->C_SignInit(h.session, &m, key);
}

// call does the setup a case needs and returns the code to be compared with expected. Results of
// setup calls are dropped, so a failed setup can show only through that last code.
struct ArgumentCase {
  const char* what;
  CK_RV expected;
  std::function<CK_RV(const Handles&)> call;
};
// gtest finds this by argument-dependent lookup and prints the description instead of the bytes of
// the struct.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// Must differ from the handle of the session that the fixture opens, or the cases using it would
// reach a live session.
const CK_SESSION_HANDLE kNoSession = 0x7777;

// The module is already initialized and has an open session when a case runs. Each case gets its
// own fixture object, so it may leave a search or signature unfinished.
const ArgumentCase kCases[] = {
    {"C_Initialize with reserved set", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       // Since the module is initialized by now, the bad argument has to be noticed before the
       // repeated initialization is.
       int reserved = 0;
       CK_C_INITIALIZE_ARGS args{};
       args.pReserved = &reserved;
       return h.f->C_Initialize(&args);
     }},
    {"C_Initialize with some mutex functions only", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       // The other three callbacks stay null. The standard allows all four or none.
       CK_C_INITIALIZE_ARGS args{};
       args.CreateMutex = NoMutex;
       return h.f->C_Initialize(&args);
     }},
    {"C_Initialize with the caller's mutexes only", CKR_CANT_LOCK,
     [](const Handles& h) {
       // All four callbacks are given but flags is 0, without CKF_OS_LOCKING_OK, so the module may
       // not turn to the system's own locks instead.
       CK_C_INITIALIZE_ARGS args{NoMutex, NoMutexOp, NoMutexOp, NoMutexOp, 0, nullptr};
       return h.f->C_Initialize(&args);
     }},
    {"C_Initialize twice", CKR_CRYPTOKI_ALREADY_INITIALIZED, [](const Handles& h) { return h.f->C_Initialize(nullptr); }},
    {"C_Finalize with reserved set", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       int reserved = 0;
       return h.f->C_Finalize(&reserved);
     }},
    {"C_GetInfo without a buffer", CKR_ARGUMENTS_BAD, [](const Handles& h) { return h.f->C_GetInfo(nullptr); }},
    {"C_GetSlotList without a count", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_GetSlotList(CK_FALSE, nullptr, nullptr); }},
    {"C_GetSlotList into no room", CKR_BUFFER_TOO_SMALL,
     [](const Handles& h) {
       // count carries the room in and the number of slots out, here 0 and 1. A wrong count
       // becomes CKR_GENERAL_ERROR, which no case expects, so the single comparison checks both
       // the code and the count.
       CK_SLOT_ID slot = 0;
       CK_ULONG count = 0;
       CK_RV rv = h.f->C_GetSlotList(CK_TRUE, &slot, &count);
       return count == 1 ? rv : CKR_GENERAL_ERROR;
     }},
    {"C_GetSlotInfo of another slot", CKR_SLOT_ID_INVALID,
     [](const Handles& h) {
       // 7 must stay different from p11::kSlotId.
       CK_SLOT_INFO info;
       return h.f->C_GetSlotInfo(7, &info);
     }},
    {"C_GetTokenInfo without a buffer", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_GetTokenInfo(p11::kSlotId, nullptr); }},
    {"C_GetMechanismList into too little room", CKR_BUFFER_TOO_SMALL,
     [](const Handles& h) {
       // Room for two entries where eight are needed: the refusal must still tell the full number.
       // Offering a further mechanism means changing the 8.
       CK_MECHANISM_TYPE list[2];
       CK_ULONG count = 2;
       CK_RV rv = h.f->C_GetMechanismList(p11::kSlotId, list, &count);
       return count == 8 ? rv : CKR_GENERAL_ERROR;
     }},
    {"C_GetMechanismInfo of a mechanism not offered", CKR_MECHANISM_INVALID,
     [](const Handles& h) {
       // A genuine mechanism that the module doesn't offer. A C_SignInit case below relies on the
       // same gap.
       CK_MECHANISM_INFO info;
       return h.f->C_GetMechanismInfo(p11::kSlotId, CKM_SHA1_RSA_PKCS, &info);
     }},
    {"C_OpenSession without CKF_SERIAL_SESSION", CKR_SESSION_PARALLEL_NOT_SUPPORTED,
     [](const Handles& h) {
       CK_SESSION_HANDLE s;
       return h.f->C_OpenSession(p11::kSlotId, 0, nullptr, nullptr, &s);
     }},
    {"C_OpenSession read-write", CKR_TOKEN_WRITE_PROTECTED,
     [](const Handles& h) {
       // The serial flag is set too, so the wish to write is the only thing left to refuse.
       CK_SESSION_HANDLE s;
       return h.f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s);
     }},
    {"C_OpenSession without a handle", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr); }},
    {"C_CloseSession of no session", CKR_SESSION_HANDLE_INVALID,
     [](const Handles& h) { return h.f->C_CloseSession(kNoSession); }},
    {"C_GetSessionInfo of no session", CKR_SESSION_HANDLE_INVALID,
     [](const Handles& h) {
       CK_SESSION_INFO info;
       return h.f->C_GetSessionInfo(kNoSession, &info);
     }},
    {"C_FindObjectsInit without a template", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_FindObjectsInit(h.session, nullptr, 1); }},
    {"C_FindObjectsInit with a value missing", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       // A null pointer with a length of 4 promises bytes that aren't there.
       CK_ATTRIBUTE a{CKA_LABEL, nullptr, 4};
       return h.f->C_FindObjectsInit(h.session, &a, 1);
     }},
    {"C_FindObjectsInit while a search runs", CKR_OPERATION_ACTIVE,
     [](const Handles& h) {
       // A null template with a count of 0 is valid and matches every object, unlike the null
       // template with a count of 1 above. This search is never ended, so the second call finds it
       // running.
       h.f->C_FindObjectsInit(h.session, nullptr, 0);
       return h.f->C_FindObjectsInit(h.session, nullptr, 0);
     }},
    {"C_FindObjects without a search", CKR_OPERATION_NOT_INITIALIZED,
     [](const Handles& h) {
       // Objects() has run its own searches before this call, so none of them may be left open on
       // the session.
       CK_OBJECT_HANDLE o;
       CK_ULONG n;
       return h.f->C_FindObjects(h.session, &o, 1, &n);
     }},
    {"C_FindObjects without a count", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       // Starts a search first, so that the missing count is the only thing wrong.
       h.f->C_FindObjectsInit(h.session, nullptr, 0);
       CK_OBJECT_HANDLE o;
       return h.f->C_FindObjects(h.session, &o, 1, nullptr);
     }},
    {"C_FindObjectsFinal without a search", CKR_OPERATION_NOT_INITIALIZED,
     [](const Handles& h) { return h.f->C_FindObjectsFinal(h.session); }},
    {"C_GetAttributeValue of no object", CKR_OBJECT_HANDLE_INVALID,
     [](const Handles& h) {
       CK_ATTRIBUTE a{CKA_CLASS, nullptr, 0};
       return h.f->C_GetAttributeValue(h.session, 0x5555, &a, 1);
     }},
    {"C_GetAttributeValue without a template", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_GetAttributeValue(h.session, h.certificate, nullptr, 1); }},
    {"C_SignInit without a mechanism", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_SignInit(h.session, nullptr, h.privateKey); }},
    {"C_SignInit with a mechanism not offered", CKR_MECHANISM_INVALID,
     [](const Handles& h) { return SignInit(h, CKM_SHA1_RSA_PKCS, h.privateKey); }},
    {"C_SignInit PSS without parameters", CKR_MECHANISM_PARAM_INVALID,
     [](const Handles& h) { return SignInit(h, CKM_RSA_PKCS_PSS, h.privateKey); }},
    {"C_SignInit PSS with another hash's MGF1", CKR_MECHANISM_PARAM_INVALID,
     [](const Handles& h) { return SignInitPss(h, CKM_RSA_PKCS_PSS, {CKM_SHA256, CKG_MGF1_SHA384, 32}); }},
    {"C_SignInit PSS with more salt than hash", CKR_MECHANISM_PARAM_INVALID,
     [](const Handles& h) { return SignInitPss(h, CKM_RSA_PKCS_PSS, {CKM_SHA256, CKG_MGF1_SHA256, 33}); }},
    {"C_SignInit PSS with SHA-1", CKR_MECHANISM_PARAM_INVALID,
     [](const Handles& h) { return SignInitPss(h, CKM_RSA_PKCS_PSS, {CKM_SHA_1, CKG_MGF1_SHA1, 20}); }},
    {"C_SignInit SHA256-RSA-PKCS-PSS with SHA-384 parameters", CKR_MECHANISM_PARAM_INVALID,
     [](const Handles& h) { return SignInitPss(h, CKM_SHA256_RSA_PKCS_PSS, {CKM_SHA384, CKG_MGF1_SHA384, 48}); }},
    {"C_SignInit RSA-PKCS with parameters", CKR_MECHANISM_PARAM_INVALID,
     [](const Handles& h) { return SignInitPss(h, CKM_RSA_PKCS, {CKM_SHA256, CKG_MGF1_SHA256, 32}); }},
    {"C_SignInit with a certificate", CKR_KEY_HANDLE_INVALID,
     [](const Handles& h) { return SignInit(h, CKM_RSA_PKCS, h.certificate); }},
    {"C_SignInit with a public key", CKR_KEY_FUNCTION_NOT_PERMITTED,
     [](const Handles& h) { return SignInit(h, CKM_RSA_PKCS, h.publicKey); }},
    {"C_SignInit while a signature runs", CKR_OPERATION_ACTIVE,
     [](const Handles& h) {
       SignInit(h, CKM_RSA_PKCS, h.privateKey);
       return SignInit(h, CKM_RSA_PKCS, h.privateKey);
     }},
    {"C_Sign without C_SignInit", CKR_OPERATION_NOT_INITIALIZED,
     [](const Handles& h) {
       // A null signature buffer merely asks for the length, but even that question needs a
       // signature under way.
       CK_BYTE data[1] = {0};
       CK_ULONG length = 0;
       return h.f->C_Sign(h.session, data, 1, nullptr, &length);
     }},
    {"C_Sign without a length", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       SignInit(h, CKM_RSA_PKCS, h.privateKey);
       CK_BYTE data[1] = {0};
       return h.f->C_Sign(h.session, data, 1, nullptr, nullptr);
     }},
    {"C_Sign RSA-PKCS of more than the modulus takes", CKR_DATA_LEN_RANGE,
     [](const Handles& h) {
       SignInit(h, CKM_RSA_PKCS, h.privateKey);
       // PKCS#1 v1.5 padding takes at least 11 bytes, so a 256-byte modulus leaves 245 for data
       // and 246 is one too many.
       CK_BYTE data[246] = {0};
       CK_BYTE signature[256];
       CK_ULONG length = sizeof signature;
       return h.f->C_Sign(h.session, data, sizeof data, signature, &length);
     }},
    {"C_Sign PSS of a value that is not a SHA-256 hash", CKR_DATA_LEN_RANGE,
     [](const Handles& h) {
       SignInitPss(h, CKM_RSA_PKCS_PSS, {CKM_SHA256, CKG_MGF1_SHA256, 32});
       // CKM_RSA_PKCS_PSS signs a finished hash, and the SHA-256 named in the parameters makes 32
       // bytes, so 31 is one short.
       CK_BYTE data[31] = {0};
       CK_BYTE signature[256];
       CK_ULONG length = sizeof signature;
       return h.f->C_Sign(h.session, data, sizeof data, signature, &length);
     }},
    {"C_Sign after C_SignUpdate", CKR_OPERATION_ACTIVE,
     [](const Handles& h) {
       // This mechanism hashes the data itself and can be used in one call or in parts. Once
       // C_SignUpdate has been called, only C_SignFinal may finish, and C_Sign is refused even for
       // a length question.
       SignInit(h, CKM_SHA256_RSA_PKCS, h.privateKey);
       CK_BYTE data[4] = {1, 2, 3, 4};
       h.f->C_SignUpdate(h.session, data, sizeof data);
       CK_ULONG length = 0;
       return h.f->C_Sign(h.session, data, sizeof data, nullptr, &length);
     }},
    {"C_SignUpdate of a single-part mechanism", CKR_FUNCTION_NOT_SUPPORTED,
     [](const Handles& h) {
       // CKM_RSA_PKCS does no hashing and wants its data in one piece, so the init succeeds and
       // the update is what gets refused.
       SignInit(h, CKM_RSA_PKCS, h.privateKey);
       CK_BYTE data[4] = {1, 2, 3, 4};
       return h.f->C_SignUpdate(h.session, data, sizeof data);
     }},
    {"C_SignFinal without a length", CKR_ARGUMENTS_BAD,
     [](const Handles& h) {
       SignInit(h, CKM_SHA256_RSA_PKCS, h.privateKey);
       return h.f->C_SignFinal(h.session, nullptr, nullptr);
     }},
    {"C_DecryptInit without a mechanism", CKR_ARGUMENTS_BAD,
     [](const Handles& h) { return h.f->C_DecryptInit(h.session, nullptr, h.privateKey); }},
    {"C_DecryptInit with a signature mechanism", CKR_MECHANISM_INVALID,
     [](const Handles& h) {
       // The module does offer this mechanism, but for signing only, and the key is a proper
       // private key. The answer must therefore blame the mechanism.
       CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
       return h.f->C_DecryptInit(h.session, &m, h.privateKey);
     }},
    {"C_DecryptInit with a public key", CKR_KEY_FUNCTION_NOT_PERMITTED,
     [](const Handles& h) {
       // A public key is still a key, so the answer is that it may not do this, whereas a
       // certificate's handle gets CKR_KEY_HANDLE_INVALID in the signing case above.
       CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
       return h.f->C_DecryptInit(h.session, &m, h.publicKey);
     }},
    {"C_Decrypt of a block shorter than the modulus", CKR_ENCRYPTED_DATA_LEN_RANGE,
     [](const Handles& h) {
       CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
       h.f->C_DecryptInit(h.session, &m, h.privateKey);
       // One byte less than the 256-byte modulus, so the length alone is wrong.
       CK_BYTE block[255] = {0};
       CK_BYTE out[256];
       CK_ULONG length = sizeof out;
       return h.f->C_Decrypt(h.session, block, sizeof block, out, &length);
     }},
    {"C_Decrypt of a block that is no PKCS#1 encryption", CKR_ENCRYPTED_DATA_INVALID,
     [](const Handles& h) {
       CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
       h.f->C_DecryptInit(h.session, &m, h.privateKey);
       // The block is the number 1 in big-endian form. One raised to any exponent is one, so RSA
       // gives back the same bytes, which lack the 00 02 that opens a PKCS#1 v1.5 encryption
       // block. Its length and value are in range, leaving only the padding to fail.
       CK_BYTE block[256] = {0};
       block[255] = 1;
       CK_BYTE out[256];
       CK_ULONG length = sizeof out;
       return h.f->C_Decrypt(h.session, block, sizeof block, out, &length);
     }},
    {"C_Login of the user, who is in already", CKR_USER_ALREADY_LOGGED_IN,
     [](const Handles& h) { return h.f->C_Login(h.session, CKU_USER, nullptr, 0); }},
    {"C_DestroyObject of a store's object", CKR_ACTION_PROHIBITED,
     [](const Handles& h) { return h.f->C_DestroyObject(h.session, h.certificate); }},
    {"C_GenerateRandom without a generator", CKR_RANDOM_NO_RNG,
     [](const Handles& h) {
       CK_BYTE out[8];
       return h.f->C_GenerateRandom(h.session, out, sizeof out);
     }},
};

// Uses WithParamInterface because TokenTest already brings in ::testing::Test, and TestWithParam
// would add a second copy of that base.
class ArgumentsTest : public TokenTest, public ::testing::WithParamInterface<ArgumentCase> {
 protected:
  // The base must set up first. OpenModule then provides the module and session that Objects()
  // hands to the cases.
  void SetUp() override {
    TokenTest::SetUp();
    OpenModule();
  }
  // Public key and certificate are found by class plus the id derived from the user's certificate,
  // so both belong to the same user as the private key. at(0) throws when a search finds nothing,
  // which fails the test before a case can run with a bad handle.
  Handles Objects() const {
    Bytes pub = UlongBytes(CKO_PUBLIC_KEY);
    Bytes cert = UlongBytes(CKO_CERTIFICATE);
    Bytes id = pkcs11_fixture::KeyIdOf(user_.der);
    return Handles{module_->get(), session_, PrivateKeyOf(user_), Find({Attr(CKA_CLASS, pub), Attr(CKA_ID, id)}).at(0),
                   Find({Attr(CKA_CLASS, cert), Attr(CKA_ID, id)}).at(0)};
  }
};

TEST_P(ArgumentsTest, AnswersAsTheStandardSays) { EXPECT_EQ(GetParam().call(Objects()), GetParam().expected); }

// gtest accepts only letters, digits and underscores in these names and wants them unique.
// "C_GetInfo without a buffer" becomes "CGetInfowithoutabuffer", so two descriptions must differ
// in more than spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EntryPoints, ArgumentsTest, ::testing::ValuesIn(kCases), [](const auto& param) {
  std::string name;
  for (const char* p = param.param.what; *p != 0; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
});

TEST_F(TokenTest, EveryEntryPointWantsCInitialize) {
  // Loaded here without OpenModule, so C_Initialize has not been called through it.
  LoadedModule module;
  CK_INFO info;
  CK_ULONG count = 0;
  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(module->C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(module->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(module->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session),
            CKR_CRYPTOKI_NOT_INITIALIZED);
  // No C_OpenSession gave out session 1, so the missing initialization has to be noticed before
  // the handle is looked up.
  EXPECT_EQ(module->C_FindObjectsInit(1, nullptr, 0), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(module->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
}

// The size query and a short buffer leave the signature under way.
TEST_F(TokenTest, ASignatureSurvivesTheLengthQuestions) {
  OpenModule();
  CK_OBJECT_HANDLE key = PrivateKeyOf(user_);
  // One mechanism for each way of signing: the first is fed with C_SignUpdate and ended by
  // C_SignFinal, the second takes everything in one C_Sign.
  for (CK_MECHANISM_TYPE type : {CKM_SHA256_RSA_PKCS, CKM_RSA_PKCS}) {
    CK_MECHANISM mechanism{type, nullptr, 0};
    ASSERT_EQ(module_->get()->C_SignInit(session_, &mechanism, key), CKR_OK);
    Bytes data(51, 0x5a);
    Bytes signature(256);
    CK_ULONG length = 0;
    bool multiPart = type == CKM_SHA256_RSA_PKCS;
    if (multiPart) {
      ASSERT_EQ(module_->get()->C_SignUpdate(session_, data.data(), data.size()), CKR_OK);
    }
    // length is captured by reference: each call reads the room from it and writes the signature's
    // size back.
    auto ask = [&](CK_BYTE_PTR out) {
      return multiPart ? module_->get()->C_SignFinal(session_, out, &length)
                       : module_->get()->C_Sign(session_, data.data(), data.size(), out, &length);
    };
    EXPECT_EQ(ask(nullptr), CKR_OK);
    EXPECT_EQ(length, 256u);
    // 100 is too little for 256 bytes. The refusal must put 256 into length, and the next call
    // uses that value as its room without setting it again.
    length = 100;
    EXPECT_EQ(ask(signature.data()), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(ask(signature.data()), CKR_OK);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(ask(signature.data()), CKR_OPERATION_NOT_INITIALIZED) << "the signature ended the operation";
  }
}

// Room for the signature is told in a CK_ULONG: any amount of it that
// holds the signature will do, also beyond 32 bits.
TEST_F(TokenTest, ASignatureTakesAnyRoomThatHoldsIt) {
  OpenModule();
  CK_OBJECT_HANDLE key = PrivateKeyOf(user_);
  Bytes data(51, 0x5a);
  // 256 is the exact fit. Cut to 32 bits, 1 << 32 would become 0 and be refused, while (1 << 32) +
  // 256 would pass as 256. Read as signed 64-bit numbers, 1 << 63 and ~0 would be negative. The
  // shifts need a CK_ULONG of 64 bits.
  for (CK_ULONG room : {CK_ULONG{256}, CK_ULONG{257}, CK_ULONG{0xFFFFFFFF}, CK_ULONG{1} << 32,
                        (CK_ULONG{1} << 32) + 256, CK_ULONG{1} << 63, ~CK_ULONG{0}}) {
    for (bool multiPart : {false, true}) {
      CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
      ASSERT_EQ(module_->get()->C_SignInit(session_, &mechanism, key), CKR_OK);
      // The buffer holds 256 bytes whatever room claims, so the module may write the signature and
      // nothing beyond it.
      Bytes signature(256);
      CK_ULONG length = room;
      CK_RV rv = CKR_OK;
      if (multiPart) {
        ASSERT_EQ(module_->get()->C_SignUpdate(session_, data.data(), data.size()), CKR_OK);
        rv = module_->get()->C_SignFinal(session_, signature.data(), &length);
      } else {
        rv = module_->get()->C_Sign(session_, data.data(), data.size(), signature.data(), &length);
      }
      ASSERT_EQ(rv, CKR_OK) << "room " << room << (multiPart ? ", in parts" : "");
      EXPECT_EQ(length, 256u);
      // A good code and length don't prove the bytes, so the signature is also verified against
      // the user's certificate.
      EXPECT_TRUE(pkcs11_fixture::VerifiesWithCertificate(user_.der, EVP_sha256(), -1, data, signature)) << room;
    }
  }
}

}  // namespace
}  // namespace pkcs11_test
