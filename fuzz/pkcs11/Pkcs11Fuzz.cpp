// The PKCS#11 module's entry points, driven by sequences of calls over a
// fixed store: sessions opened and closed, searches with templates made of
// the input (attribute types the token knows and others, values it holds
// and others), attribute reads with any room, signatures and decryptions
// with the input's mechanisms and parameters (PSS above all) and room for
// the output, finalization in the middle. One input is one stay of the
// module between C_Initialize and C_Finalize. What the module writes must
// fit the room it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pkcs11/FunctionList.h"
#include "platform/CryptConstants.h"
#include "tests/pkcs11/Placement.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxRoom = 4096;  // more than any value or output of the store's objects
// Caps each list in State, so that later finds, sessions and values are dropped once 64 are kept.
constexpr std::size_t kMaxHandles = 64;

[[noreturn]] void Fail(const char* what, CK_ULONG told, CK_ULONG said) {
  std::fprintf(stderr, "%s: room %lu, the module said %lu\n", what, told, said);
  std::abort();
}

// Reads the fuzzer's bytes front to back. Running out is not an error: numbers are then filled
// with zeros and Take returns what is left, so the decoders below finish on any input.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  CK_ULONG Ulong() {
    CK_ULONG value = 0;
    // Least significant byte first: the bytes 01 02 followed by zeros give 0x0201.
    for (unsigned i = 0; i < sizeof value; ++i) value |= CK_ULONG{Byte()} << (8 * i);
    return value;
  }
  Bytes Take(std::size_t n) {
    // Cuts the request to what is left, so at_ never passes size_: with 3 bytes remaining, a
    // request for 10 returns 3.
    n = std::min(n, size_ - std::min(at_, size_));
    Bytes bytes(data_ + at_, data_ + at_ + n);
    at_ += n;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A choice from a table, or (for the highest selectors) a raw value.
template <std::size_t N>
CK_ULONG Pick(Input& in, const CK_ULONG (&table)[N]) {
  std::uint8_t selector = in.Byte();
  // Selectors from 0xF0 up, 16 of the 256, read a raw value. Lower ones wrap around the table:
  // with the 7 classes, selector 9 picks index 2.
  return selector >= 0xF0 ? in.Ulong() : table[selector % N];
}

constexpr CK_ULONG kAttributeTypes[] = {
    CKA_CLASS,        CKA_TOKEN,        CKA_PRIVATE,        CKA_LABEL,          CKA_VALUE,
    CKA_ISSUER,       CKA_SERIAL_NUMBER, CKA_SUBJECT,       CKA_ID,             CKA_CERTIFICATE_TYPE,
    CKA_TRUSTED,      CKA_CHECK_VALUE,  CKA_KEY_TYPE,       CKA_MODULUS,        CKA_PUBLIC_EXPONENT,
    CKA_MODULUS_BITS, CKA_SIGN,         CKA_DECRYPT,        CKA_SENSITIVE,      CKA_PRIVATE_EXPONENT,
    CKA_PRIME_1,      CKA_START_DATE,   CKA_CERT_SHA1_HASH, CKA_CERT_MD5_HASH,  CKA_TRUST_SERVER_AUTH,
    p11::kCkaHashOfCertificate, p11::kCkaTrustServerAuth, CKA_NAME_HASH_ALGORITHM, CKA_VALUE_LEN,
    CKA_CERTIFICATE_CATEGORY};
constexpr CK_ULONG kClasses[] = {CKO_CERTIFICATE, CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_NSS_TRUST, p11::kCkoTrust,
                                 CKO_DATA,        CKO_SECRET_KEY};
constexpr CK_ULONG kMechanisms[] = {CKM_RSA_PKCS,          CKM_RSA_PKCS_PSS,        CKM_SHA256_RSA_PKCS,
                                    CKM_SHA384_RSA_PKCS,   CKM_SHA512_RSA_PKCS,     CKM_SHA256_RSA_PKCS_PSS,
                                    CKM_SHA384_RSA_PKCS_PSS, CKM_SHA512_RSA_PKCS_PSS, CKM_SHA1_RSA_PKCS,
                                    CKM_RSA_X_509,         CKM_SHA1_RSA_PKCS_PSS};
constexpr CK_ULONG kHashes[] = {CKM_SHA256, CKM_SHA384, CKM_SHA512, CKM_SHA_1, CKM_SHA224};
constexpr CK_ULONG kMgfs[] = {CKG_MGF1_SHA256, CKG_MGF1_SHA384, CKG_MGF1_SHA512, CKG_MGF1_SHA1, CKG_MGF1_SHA224};

// Room for an output: a null buffer (a size query), or a buffer of the
// room told, real up to kMaxRoom (the module never writes more than that).
struct Room {
  explicit Room(Input& in) {
    switch (in.Byte() % 8) {
      case 0: told = in.Byte(); isNull = true; break;
      case 1: told = in.Byte(); break;
      case 2: told = CK_ULONG{in.Byte()} * 8; break;
      case 3: told = 128; break;  // the store's signatures and blocks
      case 4: told = kMaxRoom; break;
      // This size and the next claim far more room than exists, since the clamp below allocates
      // only 4096 bytes. A module that filled the claimed room would run off the buffer.
      case 5: told = CK_ULONG{1} << 32; break;
      case 6: told = ~CK_ULONG{0}; break;
      // One byte short of a 128-byte output, to reach the case where the room is just too small.
      default: told = 127; break;
    }
    // Never empty, so that a room of 0 is a buffer and not a size query.
    buffer.resize(std::clamp<CK_ULONG>(told, 1, kMaxRoom));
  }
  CK_BYTE_PTR Pointer() { return isNull ? nullptr : buffer.data(); }
  // What the module said it wrote must fit.
  void Check(const char* what, CK_RV rv, CK_ULONG length) const {
    // A size query is exempt because its length is the size needed, not bytes written. Otherwise
    // the smaller of claim and buffer counts: a claim of 1 << 32 is held to 4096, and a claim of 0
    // to 0, although the buffer then has one byte.
    if (rv == CKR_OK && !isNull && length > std::min<CK_ULONG>(told, buffer.size())) Fail(what, told, length);
  }
  CK_ULONG told = 0;
  bool isNull = false;
  Bytes buffer;
};

// Carries what the module returned from one step to later ones, so that calls can build on each
// other. Handles are not removed when a session is closed, so closed sessions are presented again
// too.
struct State {
  CK_FUNCTION_LIST* f = nullptr;
  std::vector<CK_SESSION_HANDLE> sessions;
  std::vector<CK_OBJECT_HANDLE> objects;
  std::vector<Bytes> values;  // attribute values read: template values that match
};

template <class T>
T Handle(Input& in, const std::vector<T>& handles) {
  std::uint8_t selector = in.Byte();
  // With nothing kept yet, or on selector 0xFF, the handle is an arbitrary number from 0 to 255,
  // so that handles the module may never have issued are tried as well.
  return handles.empty() || selector == 0xFF ? T{in.Byte()} : handles[selector % handles.size()];
}

void Keep(std::vector<CK_OBJECT_HANDLE>* handles, CK_OBJECT_HANDLE handle) {
  if (handles->size() < kMaxHandles) handles->push_back(handle);
}

// A template of the input's attributes; the values live as long as it does.
struct Template {
  Template(Input& in, const State& state) {
    std::size_t count = in.Byte() % 6;
    // These elements own the bytes that pValue points to. A copied Template would still point into
    // the original's values, so pass it by reference.
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      CK_ATTRIBUTE a{Pick(in, kAttributeTypes), nullptr, 0};
      Bytes& value = values[i];
      // The value is chosen independently of the type, so a class number may end up under a label
      // or a single byte under a modulus.
      switch (in.Byte() % 6) {
        case 0:
          if (!state.values.empty()) value = state.values[in.Byte() % state.values.size()];
          break;
        case 1: {
          CK_ULONG cls = Pick(in, kClasses);
          value.resize(sizeof cls);
          std::copy_n(reinterpret_cast<const std::uint8_t*>(&cls), sizeof cls, value.begin());
          break;
        }
        case 2: value = in.Take(in.Byte() % 64); break;
        case 3: value = Bytes{static_cast<std::uint8_t>(in.Byte() & 1)}; break;  // CK_BBOOL
        case 4: a.ulValueLen = in.Byte(); break;  // a null value with a length: refused
        default: break;                           // empty
      }
      // An empty value keeps the null pointer and the length set so far, which is 0 or the byte
      // read in case 4.
      if (!value.empty()) {
        a.pValue = value.data();
        a.ulValueLen = value.size();
      }
      attributes.push_back(a);
    }
  }
  std::vector<Bytes> values;
  std::vector<CK_ATTRIBUTE> attributes;
};

// Pairs a mechanism with no parameter, a well-formed PSS structure, arbitrary bytes, or a null
// pointer with a length. The choice ignores which mechanism was picked, so mismatches are common
// input for the module. pParameter points into parameter, so the object must stay alive through
// the call and must not be copied.
struct Mechanism {
  explicit Mechanism(Input& in) {
    mechanism.mechanism = Pick(in, kMechanisms);
    switch (in.Byte() % 4) {
      case 0: break;
      case 1: {
        CK_RSA_PKCS_PSS_PARAMS pss{Pick(in, kHashes), Pick(in, kMgfs), 0};
        std::uint8_t salt = in.Byte();
        // Selectors below 0xF0 give salts of 0 to 79 bytes, a range around the digest sizes (20
        // for SHA-1, 64 for SHA-512): selector 100 gives 20. The rest read a raw length, which may
        // be enormous.
        pss.sLen = salt >= 0xF0 ? in.Ulong() : salt % 80;
        parameter.resize(sizeof pss);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&pss), sizeof pss, parameter.begin());
        break;
      }
      case 2: parameter = in.Take(in.Byte() % 40); break;  // of any size
      default: mechanism.ulParameterLen = in.Byte(); break;  // a null parameter with a length
    }
    if (!parameter.empty()) {
      mechanism.pParameter = parameter.data();
      mechanism.ulParameterLen = parameter.size();
    }
  }
  CK_MECHANISM mechanism{};
  Bytes parameter;
};

// These callbacks lock nothing, which is enough because the fuzzer makes its calls from one
// thread. The mutex handed out is null, and no callback looks at it.
CK_RV NoMutex(CK_VOID_PTR_PTR mutex) {
  *mutex = nullptr;
  return CKR_OK;
}
CK_RV NoMutexOp(CK_VOID_PTR) { return CKR_OK; }

// The remainder of the first byte by 3 picks the form: 0 passes no arguments, 1 a structure
// without callbacks, 2 a structure with them. Bit 0x10 then leaves out UnlockMutex, so 0x02 gives
// all four callbacks and 0x11 an incomplete set. Callers ignore the result, so after a refusal the
// steps run against a module that is not initialized.
CK_RV Initialize(Input& in, CK_FUNCTION_LIST* f) {
  std::uint8_t how = in.Byte();
  if (how % 3 == 0) return f->C_Initialize(nullptr);
  CK_C_INITIALIZE_ARGS args{};
  args.flags = how & 0x0C;  // CKF_LIBRARY_CANT_CREATE_OS_THREADS, CKF_OS_LOCKING_OK
  if (how % 3 == 2) {
    args.CreateMutex = NoMutex;
    args.DestroyMutex = NoMutexOp;
    args.LockMutex = NoMutexOp;
    args.UnlockMutex = (how & 0x10) != 0 ? nullptr : NoMutexOp;
  }
  return f->C_Initialize(&args);
}

void ReadAttributes(Input& in, State& state) {
  CK_SESSION_HANDLE session = Handle(in, state.sessions);
  CK_OBJECT_HANDLE object = Handle(in, state.objects);
  std::size_t count = in.Byte() % 5;
  std::vector<Room> rooms;
  std::vector<CK_ATTRIBUTE> attributes;
  for (std::size_t i = 0; i < count; ++i) {
    CK_ATTRIBUTE_TYPE type = Pick(in, kAttributeTypes);
    rooms.emplace_back(in);
    attributes.push_back({type, nullptr, rooms.back().told});
  }
  // Filled in only after the last emplace_back, so that no pointer depends on how rooms moves its
  // elements while growing.
  for (std::size_t i = 0; i < count; ++i) attributes[i].pValue = rooms[i].Pointer();
  CK_RV rv = state.f->C_GetAttributeValue(session, object, attributes.data(), count);
  // After these three errors the module has still answered for each attribute, so the lengths can
  // be checked. After another error ulValueLen may simply be the room passed in.
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_SENSITIVE && rv != CKR_ATTRIBUTE_TYPE_INVALID && rv != CKR_BUFFER_TOO_SMALL) {
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    CK_ULONG length = attributes[i].ulValueLen;
    if (length == CK_UNAVAILABLE_INFORMATION || rooms[i].isNull) continue;
    // CKR_OK stands in for rv so that the check also runs after the partial errors above. It must
    // come before the copy below, which reads length bytes from the buffer.
    rooms[i].Check("C_GetAttributeValue", CKR_OK, length);
    if (state.values.size() < kMaxHandles) {
      state.values.emplace_back(rooms[i].buffer.begin(), rooms[i].buffer.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }
}

void FindObjects(Input& in, State& state) {
  CK_SESSION_HANDLE session = Handle(in, state.sessions);
  CK_ULONG most = in.Byte() % 8;
  std::vector<CK_OBJECT_HANDLE> found(most);
  CK_ULONG count = 0;
  if (state.f->C_FindObjects(session, found.data(), most, &count) != CKR_OK) return;
  // Must precede the loop, which would otherwise read past the end of found.
  if (count > most) Fail("C_FindObjects", most, count);
  for (CK_ULONG i = 0; i < count; ++i) Keep(&state.objects, found[i]);
}

// An output call of the signature or decryption under way.
template <class Call>
void Output(const char* what, Input& in, Call call) {
  // Shared by C_Sign, C_SignFinal and C_Decrypt. A room with a null pointer makes the call a size
  // query, which in PKCS#11 leaves the operation active, so a later step can still finish it.
  Room room(in);
  CK_ULONG length = room.told;
  room.Check(what, call(room.Pointer(), &length), length);
}

void Unsupported(Input& in, State& state) {
  CK_FUNCTION_LIST* f = state.f;
  CK_SESSION_HANDLE session = Handle(in, state.sessions);
  CK_OBJECT_HANDLE object = Handle(in, state.objects);
  // Session, object and mechanism are decoded before the selector, even for calls that use none of
  // them. The results are ignored: a refusal is as good as an answer.
  Mechanism m(in);
  CK_BYTE buffer[64] = {0};
  CK_ULONG length = sizeof buffer;
  switch (in.Byte() % 12) {
    case 0: f->C_DecryptUpdate(session, buffer, sizeof buffer, buffer, &length); break;
    case 1: f->C_DecryptFinal(session, buffer, &length); break;
    case 2: f->C_EncryptInit(session, &m.mechanism, object); break;
    case 3: f->C_DigestInit(session, &m.mechanism); break;
    case 4: f->C_VerifyInit(session, &m.mechanism, object); break;
    case 5: f->C_CopyObject(session, object, nullptr, 0, nullptr); break;
    case 6: f->C_DestroyObject(session, object); break;
    case 7: f->C_GetObjectSize(session, object, &length); break;
    case 8: f->C_SetAttributeValue(session, object, nullptr, 0); break;
    case 9: f->C_GenerateRandom(session, buffer, sizeof buffer); break;
    case 10: f->C_WaitForSlotEvent(CKF_DONT_BLOCK, nullptr, nullptr); break;
    default: f->C_CloseAllSessions(static_cast<CK_SLOT_ID>(in.Byte() % 2)); break;
  }
}

void Information(Input& in, State& state) {
  CK_FUNCTION_LIST* f = state.f;
  CK_SLOT_ID slot = in.Byte() % 2;
  switch (in.Byte() % 6) {
    case 0: { CK_INFO info; f->C_GetInfo(&info); break; }
    case 1: { CK_TOKEN_INFO info; f->C_GetTokenInfo(slot, &info); break; }
    case 2: { CK_SLOT_INFO info; f->C_GetSlotInfo(slot, &info); break; }
    case 3: {
      CK_ULONG room = in.Byte() % 16;
      std::vector<CK_MECHANISM_TYPE> types(room);
      CK_ULONG count = room;
      // A null list asks only for the count, which may rightly exceed room, so the check below
      // applies to real lists alone. A room of 0 is always sent as null.
      CK_MECHANISM_TYPE_PTR list = (in.Byte() & 1) != 0 || types.empty() ? nullptr : types.data();
      CK_RV rv = f->C_GetMechanismList(slot, list, &count);
      if (rv == CKR_OK && list != nullptr && count > room) Fail("C_GetMechanismList", room, count);
      break;
    }
    case 4: { CK_MECHANISM_INFO info; f->C_GetMechanismInfo(slot, Pick(in, kMechanisms), &info); break; }
    default: { CK_SESSION_INFO info; f->C_GetSessionInfo(Handle(in, state.sessions), &info); break; }
  }
}

// Makes one call chosen by the first byte, and lets that case decode the bytes it needs, so an
// input reads like a short program. Nothing enforces a sensible order: C_Sign may come without
// C_SignInit, or a search may continue after it was closed.
void Step(Input& in, State& state) {
  CK_FUNCTION_LIST* f = state.f;
  switch (in.Byte() % 16) {
    case 0: {
      std::uint8_t how = in.Byte();
      // Bits 0 and 1 set the flags separately, so sessions without CKF_SERIAL_SESSION, which
      // PKCS#11 requires, are requested too. Bit 2 swaps the module's slot for an arbitrary byte.
      // A value of 1 asks for a plain read-only session.
      CK_FLAGS flags = ((how & 1) != 0 ? CKF_SERIAL_SESSION : 0) | ((how & 2) != 0 ? CKF_RW_SESSION : 0);
      CK_SESSION_HANDLE session = 0;
      if (f->C_OpenSession((how & 4) != 0 ? in.Byte() : p11::kSlotId, flags, nullptr, nullptr, &session) == CKR_OK &&
          state.sessions.size() < kMaxHandles) {
        state.sessions.push_back(session);
      }
      break;
    }
    case 1: f->C_CloseSession(Handle(in, state.sessions)); break;
    case 2: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Template t(in, state);
      // An empty template goes in as null with a count of 0, which in PKCS#11 searches for all
      // objects.
      f->C_FindObjectsInit(session, t.attributes.empty() ? nullptr : t.attributes.data(), t.attributes.size());
      break;
    }
    case 3: FindObjects(in, state); break;
    case 4: f->C_FindObjectsFinal(Handle(in, state.sessions)); break;
    case 5: ReadAttributes(in, state); break;
    case 6: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Mechanism m(in);
      f->C_SignInit(session, &m.mechanism, Handle(in, state.objects));
      break;
    }
    case 7: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Bytes data = in.Take(in.Byte());
      Output("C_Sign", in, [&](CK_BYTE_PTR out, CK_ULONG_PTR length) {
        return f->C_Sign(session, data.data(), data.size(), out, length);
      });
      break;
    }
    case 8: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Bytes data = in.Take(in.Byte());
      f->C_SignUpdate(session, data.data(), data.size());
      break;
    }
    case 9: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Output("C_SignFinal", in,
             [&](CK_BYTE_PTR out, CK_ULONG_PTR length) { return f->C_SignFinal(session, out, length); });
      break;
    }
    case 10: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Mechanism m(in);
      f->C_DecryptInit(session, &m.mechanism, Handle(in, state.objects));
      break;
    }
    case 11: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      std::uint8_t size = in.Byte();
      Bytes data = in.Take(size >= 0x80 ? 128 : size);  // mostly a block of the store's key size
      // Pads with zeros when the input runs short, so the block keeps its size: selector 0x90 with
      // 5 bytes left gives those 5 and 123 zeros.
      data.resize(size >= 0x80 ? 128 : size);
      Output("C_Decrypt", in, [&](CK_BYTE_PTR out, CK_ULONG_PTR length) {
        return f->C_Decrypt(session, data.data(), data.size(), out, length);
      });
      break;
    }
    case 12: Information(in, state); break;
    case 13:
      // The state is kept across the restart, so later steps present handles from before the
      // finalization.
      f->C_Finalize(nullptr);
      Initialize(in, f);
      break;
    case 14: {
      CK_SESSION_HANDLE session = Handle(in, state.sessions);
      Bytes pin = in.Take(in.Byte() % 16);
      if ((in.Byte() & 1) != 0) {
        f->C_Logout(session);
      } else {
        // User types 0 to 2 are defined by PKCS#11; 3 is not, and should be turned down.
        f->C_Login(session, in.Byte() % 4, pin.data(), pin.size());
      }
      break;
    }
    default: Unsupported(in, state); break;
  }
}

Bytes ReadStoreFile(const char* name) {
  // A file that cannot be opened reads as empty. PlaceStore catches that through its checks on the
  // certificates and the parsed key.
  std::ifstream file(std::string(VARNEL_FUZZ_PKCS11_STORE) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The fixed store, placed again at every start: the same key, container
// and certificates replace what an earlier run left.
void PlaceStore() {
  // All three must be set before anything is touched, because the steps below delete a key
  // container and add a root certificate, which must not happen in a user's real stores.
  const char* folders[] = {"VARNEL_DATA_DIR", "VARNEL_MACHINE_DATA_DIR", "VARNEL_REGISTRY_DIR"};
  for (const char* folder : folders) {
    if (std::getenv(folder) == nullptr) {
      std::fprintf(stderr, "fuzz_pkcs11 changes the stores: set %s to a folder of the run\n", folder);
      std::abort();
    }
  }
  Bytes pem = ReadStoreFile("user-key.pem");
  Bytes user = ReadStoreFile("user.der");
  Bytes other = ReadStoreFile("other.der");
  pkcs11_fixture::Key key = pkcs11_fixture::ReadPrivateKeyPem(std::string(pem.begin(), pem.end()));
  const std::u16string container = u"fuzz-pkcs11";
  pkcs11_fixture::DeleteContainer(MS_ENHANCED_PROV_W, container);  // none at the first start
  // The || chain stops at the first failure, and its order matters: the files are checked before
  // anything is placed, and the key is imported before the certificates that refer to its
  // container.
  if (!key || user.empty() || other.empty() ||
      !pkcs11_fixture::ImportRsaKey(key.get(), MS_ENHANCED_PROV_W, container, AT_KEYEXCHANGE) ||
      !pkcs11_fixture::AddUserCertificate(user, MS_ENHANCED_PROV_W, container, AT_KEYEXCHANGE) ||
      !pkcs11_fixture::AddUserCertificate(other, MS_ENHANCED_PROV_W, container, AT_KEYEXCHANGE) ||
      !pkcs11_fixture::AddRootCertificate(user)) {
    std::fprintf(stderr, "fuzz_pkcs11 cannot place its store from %s\n", VARNEL_FUZZ_PKCS11_STORE);
    std::abort();
  }
}

}  // namespace

// libFuzzer calls this once, before the first input, so all inputs share one placed store while
// each gets a new State.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PlaceStore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 14) return 0;
  State state;
  if (p11::GetFunctionList(&state.f) != CKR_OK) std::abort();
  Input in(data, size);
  Initialize(in, state.f);
  // Each step consumes at least its selector byte, so the loop ends with the input; the cap of 64
  // bounds the time a long one takes.
  for (int steps = 0; !in.Empty() && steps < 64; ++steps) Step(in, state);
  // Runs whatever the steps did, since a module left initialized would carry its sessions over
  // into the next input and make a failure hard to reproduce.
  state.f->C_Finalize(nullptr);
  return 0;
}
