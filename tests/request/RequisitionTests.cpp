// Whole requests made inside real providers. Every request is also left,
// with the facts read back from its key container, for verify_requests.sh,
// which checks it with OpenSSL's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "RequestTestSupport.h"
#include "core/Base64.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "request/CertificateRequisition.h"
#include "request/PKCS10Request.h"

using request_test::Bytes;
using request_test::ToBytes;
using request_test::ToHex;

namespace {

// One request to make, and what OpenSSL should then read from it. The last three fields are not
// compared here but written out for the script.
struct RequestCase {
  const char* name;
  const char16_t* provider;
  bool rsa;
  // 1 makes a single key, kept as the exchange key; 2 makes a signing key and a temporary exchange
  // key beside it.
  plat::LONG certType;
  // Bits of the key that signs the request. The temporary RSA key of a double request does not
  // follow it.
  plat::DWORD keyLength;
  plat::DWORD flags;
  plat::ALG_ID hash;
  const char16_t* subject;
  const char* opensslSubject;      // the same in OpenSSL's RFC 2253 form
  const char* signatureAlgorithm;  // as OpenSSL names it
  const char* digest;              // as OpenSSL names it
};

const RequestCase kCases[] = {
    {"rsa_single_sha1_enhanced", MS_ENHANCED_PROV_W, true, 1, 2048, CRYPT_EXPORTABLE, CALG_SHA1,
     u"CN=Alice,OU=Dept,O=Bank,C=CN", "CN=Alice,OU=Dept,O=Bank,C=CN", "sha1WithRSAEncryption", "sha1"},
    {"rsa_single_md5_base", MS_DEF_PROV_W, true, 1, 1024, 0, CALG_MD5,
     u"E=alice@bank.cn,CN=\u5F20\u4E09,L=Hangzhou,ST=Zhejiang,C=CN",
     "emailAddress=alice@bank.cn,CN=\xE5\xBC\xA0\xE4\xB8\x89,L=Hangzhou,ST=Zhejiang,C=CN", "md5WithRSAEncryption",
     "md5"},
    {"rsa_double_sha1_aes", MS_ENH_RSA_AES_PROV_W, true, 2, 2048, 0, CALG_SHA1,
     u"CN=Bob,SERIALNUMBER=0042,O=Bank,C=CN", "CN=Bob,serialNumber=0042,O=Bank,C=CN", "sha1WithRSAEncryption",
     "sha1"},
    {"rsa_double_md5_enhanced", MS_ENHANCED_PROV_W, true, 2, 1024, CRYPT_EXPORTABLE, CALG_MD5,
     u"CN=Carol,OU=Retail,O=Bank,L=Shanghai,C=CN", "CN=Carol,OU=Retail,O=Bank,L=Shanghai,C=CN",
     "md5WithRSAEncryption", "md5"},
    // SM2 ignores the hash passed in: MD5 here still gives SM3 with SM2.
    {"sm2_single", VARNEL_SM2_PROV_W, false, 1, 256, 0, CALG_MD5, u"CN=Dave,O=Bank,C=CN", "CN=Dave,O=Bank,C=CN",
     "SM2-with-SM3", "sm3"},
    {"sm2_double", VARNEL_SM2_PROV_W, false, 2, 256, 0, CALG_SHA1,
     u"CN=\u674E\u56DB,OU=Dept,O=Bank,ST=Zhejiang,C=CN", "CN=\xE6\x9D\x8E\xE5\x9B\x9B,OU=Dept,O=Bank,ST=Zhejiang,C=CN",
     "SM2-with-SM3", "sm3"},
};

// CryptoAPI refuses a provider name paired with the wrong type, so each acquire in these tests
// takes its type from here. The string view compares the text, not the pointers.
plat::DWORD ProviderType(const char16_t* provider) {
  return std::u16string_view(provider) == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL;
}

// A verify context needs no key container, so asking leaves nothing in the key store.
bool ProviderAvailable(const char16_t* provider) {
  plat::UniqueCryptProv prov;
  return plat::CryptAcquireContextW(prov.put(), nullptr, provider, ProviderType(provider), CRYPT_VERIFYCONTEXT) != 0;
}

// The public-key blob of a container's key, as the provider exports it.
Bytes ExportPublicBlob(plat::HCRYPTPROV hProv, plat::DWORD keySpec) {
  plat::UniqueCryptKey key;
  // An empty blob stands for failure, also when the container has no key of this kind; callers
  // check for it before they parse.
  if (!plat::CryptGetUserKey(hProv, keySpec, key.put())) return {};
  // The first export, without a buffer, only asks for the size. The second sets cb to what was
  // written, and the blob is cut to that.
  plat::DWORD cb = 0;
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, nullptr, &cb)) return {};
  Bytes blob(cb);
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &cb)) return {};
  blob.resize(cb);
  return blob;
}

// Reads the value least significant octet first on any host. The caller makes sure that four
// octets are there; the casts keep a top octet of 80 or more from being shifted into the sign bit
// of an int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

Bytes Reversed(Bytes b) { return Bytes(b.rbegin(), b.rend()); }

// RSA PUBLICKEYBLOB: 8-byte header, "RSA1", bit length, exponent, modulus
// least significant byte first.
Bytes RsaModulus(const Bytes& blob, plat::DWORD expectedBits) {
  // ASSERT macros cannot be used in a function that returns a value, so the size is reported here
  // and tested again before the header is read.
  EXPECT_GE(blob.size(), 20u);
  if (blob.size() < 20) return {};
  // "RSA1" read as a little-endian number: 52 53 41 31.
  EXPECT_EQ(Le32(blob, 8), 0x31415352u);
  EXPECT_EQ(Le32(blob, 12), expectedBits);
  // The modulus starts after 20 octets and its length comes from the blob's own bit count: 2048
  // bits give octets 20 to 275. It is turned round to the usual order, most significant first.
  return Reversed(Bytes(blob.begin() + 20, blob.begin() + 20 + Le32(blob, 12) / 8));
}

// SM2 PUBLICKEYBLOB: 140 bytes, X field at 12, Y field at 76.
Bytes Sm2Point(const Bytes& blob) {
  EXPECT_EQ(blob.size(), 140u);
  if (blob.size() < 140) return {};
  Bytes point{0x04};
  // Each field has 64 octets, and the coordinate is the first 32 of them, least significant first.
  // Both are turned round, which gives an uncompressed point of 1 + 32 + 32 = 65 octets.
  Bytes x = Reversed(Bytes(blob.begin() + 12, blob.begin() + 44));
  Bytes y = Reversed(Bytes(blob.begin() + 76, blob.begin() + 108));
  point.insert(point.end(), x.begin(), x.end());
  point.insert(point.end(), y.begin(), y.end());
  return point;
}

// The temporary-key structure: 00 B4 00 00, 256, then the X and Y fields with
// their coordinates most significant byte first.
Bytes Sm2TemporaryKey(const Bytes& blob) {
  if (blob.size() < 140) return {};
  // The second four octets are 256 as a little-endian number.
  Bytes out{0x00, 0xB4, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
  // Of each 64-octet field only the first half is reversed; the second half is copied as it
  // stands. With the 8-octet header the structure comes to 8 + 2 * 64 = 136 octets.
  for (std::size_t field : {12u, 76u}) {
    Bytes coordinate = Reversed(Bytes(blob.begin() + field, blob.begin() + field + 32));
    out.insert(out.end(), coordinate.begin(), coordinate.end());
    out.insert(out.end(), blob.begin() + field + 32, blob.begin() + field + 64);
  }
  return out;
}

// Checks that every line but the last has exactly 64 characters and that the last has 1 to 64 with
// no line end after it: a closing CRLF would leave an empty last line, which fails.
void ExpectBase64Lines(const std::string& text) {
  ASSERT_FALSE(text.empty());
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    if (end == std::string::npos) {
      EXPECT_LE(line.size(), 64u);
      break;
    }
    EXPECT_EQ(line.size(), 64u);
    start = end + 2;
  }
  // The first LF must be the one of the first CRLF. With a first line of 64 characters both sides
  // are 65; with a single line both are npos.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") == std::string::npos ? std::string::npos : text.find("\r\n") + 1);
}

// Binary mode keeps the request's CRLFs and the subject's UTF-8 octets just as they are in memory.
void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Where the requests are left for the OpenSSL checks (the test runner sets it).
std::filesystem::path ArtefactFolder(const char* caseName) {
  // Unset or empty gives an empty path, on which the test ends after its own checks and writes
  // nothing.
  const char* dir = std::getenv("VARNEL_REQUEST_OUT");
  if (dir == nullptr || *dir == 0) return {};
  std::filesystem::path p = std::filesystem::path(dir) / caseName;
  // Clears the case's earlier results, above all its "done" file, which would otherwise vouch for
  // a case that failed this time.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface rather than TestWithParam because FreshStore already derives from Test,
// and a second Test base would make the fixture ambiguous.
class Requisition : public request_test::FreshStore, public ::testing::WithParamInterface<RequestCase> {};

}  // namespace

TEST_P(Requisition, MakesARequestForTheContainersKeys) {
  const RequestCase& c = GetParam();
  if (!ProviderAvailable(c.provider)) {
    GTEST_SKIP() << plat::U16ToUtf8(c.provider)
                 << " is not installed: SM2 needs a vendor provider, which only our own platform layer has here";
  }
  // A single request signs with its exchange key. A double one signs with the signature key, which
  // leaves the exchange slot to the temporary key.
  const plat::DWORD keySpec = c.certType == 1 ? AT_KEYEXCHANGE : AT_SIGNATURE;
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  // The container goes in empty, so the call chooses the name and hands it back.
  ASSERT_EQ(PKCS10CertRequisition(request, container, c.provider, c.subject, c.certType, keySpec, c.rsa, c.keyLength,
                                  c.flags, c.hash),
            0);
  ASSERT_TRUE(container);
  const std::u16string containerName = container.get();
  // The length of a GUID in braces: 32 digits, four hyphens and two braces.
  EXPECT_EQ(containerName.size(), 38u);
  const std::string text = request.get();
  ExpectBase64Lines(text);

  // The container lives on with the request's keys.
  plat::UniqueCryptProv prov;
  // Flags of 0 open an existing container and never make one, so success shows that the call left
  // it in place.
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), containerName.c_str(), c.provider, ProviderType(c.provider), 0));
  const Bytes signBlob = ExportPublicBlob(prov.get(), keySpec);
  ASSERT_FALSE(signBlob.empty());
  Bytes key = c.rsa ? RsaModulus(signBlob, c.keyLength) : Sm2Point(signBlob);
  Bytes tempKey;
  if (c.certType == 2) {
    const Bytes tempBlob = ExportPublicBlob(prov.get(), AT_KEYEXCHANGE);
    ASSERT_FALSE(tempBlob.empty());
    // The temporary RSA key is 1024 bits whatever length was asked for: rsa_double_sha1_aes signs
    // with 2048 bits and still has 1024 here.
    tempKey = c.rsa ? RsaModulus(tempBlob, 1024) : Sm2TemporaryKey(tempBlob);
  } else {
    plat::UniqueCryptKey none;
    EXPECT_FALSE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, none.put())) << "a single request makes one key";
  }

  const std::filesystem::path out = ArtefactFolder(c.name);
  if (out.empty()) return;
  WriteText(out / "request.txt", text);
  WriteText(out / "subject.txt", c.opensslSubject);
  WriteText(out / "algorithm.txt", c.rsa ? "rsa" : "sm2");
  WriteText(out / "signature_algorithm.txt", c.signatureAlgorithm);
  WriteText(out / "digest.txt", c.digest);
  WriteText(out / "key.hex", ToHex(key));
  // Only a double request has these two files, so the script can expect them for certificate type
  // 2 alone.
  if (c.certType == 2) {
    WriteText(out / "temporary_key.hex", ToHex(tempKey));
    WriteText(out / "password.txt", "402913");
  }
  WriteText(out / "done", "");  // last: the case is complete
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Providers, Requisition, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RequestCase>& p) { return std::string(p.param.name); });

class RequisitionFailure : public request_test::FreshStore {};

// The subject is checked before any key is made: neither a container name nor a request comes
// back.
TEST_F(RequisitionFailure, NullSubjectCreatesNothing) {
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  EXPECT_EQ(PKCS10CertRequisition(request, container, MS_ENHANCED_PROV_W, nullptr, 1, 1, true, 1024, 0, CALG_SHA1),
            E_INVALIDARG);
  EXPECT_FALSE(container);
  EXPECT_FALSE(request);
}

// A hash that is neither MD5 nor SHA-1 is refused for RSA only once the container exists. Unlike
// after a refused key generation, the container stays: its name is handed back and it can be
// opened.
TEST_F(RequisitionFailure, OtherHashLeavesTheContainer) {
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  EXPECT_EQ(PKCS10CertRequisition(request, container, MS_ENHANCED_PROV_W, u"CN=Alice", 1, 1, true, 1024, 0,
                                  CALG_SHA_256),
            ZUVO_E_INVALID_HASH_ALG);
  ASSERT_TRUE(container);
  plat::UniqueCryptProv prov;
  EXPECT_TRUE(plat::CryptAcquireContextW(prov.put(), container.get(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0));
}

// A second equals sign within one part of the name is an error, not a piece of the value, and no
// request text is handed back.
TEST_F(RequisitionFailure, BadSubjectFailsAfterTheKeys) {
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  EXPECT_EQ(PKCS10CertRequisition(request, container, MS_ENHANCED_PROV_W, u"CN=a=b", 1, 1, true, 1024, 0, CALG_SHA1),
            NTE_BAD_DATA);
  EXPECT_FALSE(request);
}

// Type 3 is neither single nor double, so no container gets made. The error is that of opening a
// missing one, not one about the argument, and the name stays null.
TEST_F(RequisitionFailure, OtherCertificateTypeOpensAContainerThatDoesNotExist) {
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  EXPECT_EQ(PKCS10CertRequisition(request, container, MS_ENHANCED_PROV_W, u"CN=Alice", 3, 2, true, 1024, 0, CALG_SHA1),
            NTE_BAD_KEYSET);
  EXPECT_FALSE(container);
}

// A refused key generation takes back the container it was to go into.
struct RefusedKey {
  const char* name;
  const char16_t* provider;
  bool rsa;
  // The slot the refused key is meant for; a provider can allow different lengths for the two.
  plat::DWORD keySpec;
  plat::DWORD keyLength;
};

void PrintTo(const RefusedKey& c, std::ostream* os) { *os << c.name; }

class RefusedKeyGeneration : public request_test::FreshStore, public ::testing::WithParamInterface<RefusedKey> {
 protected:
  // The error code matters as much as the failure: NTE_BAD_KEYSET says that the container does not
  // exist, where another code could mean that it is there but would not open.
  void ExpectNoContainer(const std::u16string& name) {
    plat::UniqueCryptProv prov;
    EXPECT_FALSE(plat::CryptAcquireContextW(prov.put(), name.c_str(), GetParam().provider,
                                            ProviderType(GetParam().provider), 0));
    EXPECT_EQ(static_cast<std::int32_t>(plat::GetLastError()), NTE_BAD_KEYSET);
  }
};

// Gives the test its own copy of the name, because the callee may change or release the container
// string. make_unique zeroes the array, so the extra element is the closing zero.
std::unique_ptr<char16_t[]> NewContainerName(std::u16string& name) {
  EXPECT_EQ(CreateGUIDStr(name), 0);
  auto container = std::make_unique<char16_t[]>(name.size() + 1);
  std::copy(name.begin(), name.end(), container.get());
  return container;
}

TEST_P(RefusedKeyGeneration, LeavesNoContainer) {
  const RefusedKey& c = GetParam();
  if (!ProviderAvailable(c.provider)) GTEST_SKIP() << plat::U16ToUtf8(c.provider) << " is not installed";
  std::u16string name;
  std::unique_ptr<char16_t[]> container = NewContainerName(name);
  std::unique_ptr<plat::BYTE[]> key;
  plat::DWORD cbKey = 0;
  plat::HCRYPTPROV hProv = 0;
  // The container is passed in already named, so the test knows which one to look for after the
  // failure. The handle and the key must come back empty too, leaving the caller nothing to
  // release.
  EXPECT_LT(CreatePublicKey(container, key, c.keyLength, c.provider, c.rsa, c.keySpec, true, hProv, cbKey, 0), 0);
  EXPECT_EQ(hProv, 0u);
  EXPECT_FALSE(key);
  ExpectNoContainer(name);
}

TEST_P(RefusedKeyGeneration, RequestsLeaveNoContainer) {
  const RefusedKey& c = GetParam();
  if (!ProviderAvailable(c.provider)) GTEST_SKIP() << plat::U16ToUtf8(c.provider) << " is not installed";
  // Single: the refused key is the only one. Double: the exchange key is
  // made first and its container must go as well.
  for (plat::LONG certType : {1, 2}) {
    // A new name for each type, so that a container left by the single request cannot affect the
    // double one.
    std::u16string name;
    std::unique_ptr<char16_t[]> container = NewContainerName(name);
    std::unique_ptr<char[]> request;
    EXPECT_LT(PKCS10CertRequisition(request, container, c.provider, u"CN=Alice", certType, c.keySpec, c.rsa,
                                    c.keyLength, 0, CALG_SHA1),
              0)
        << certType;
    EXPECT_FALSE(request);
    ExpectNoContainer(name);
  }
}

// Each length lies outside what its provider takes: the base provider's exchange keys end at 1024
// bits, the enhanced provider's RSA keys run from 384 to 16384, and the SM2 provider refuses 512.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RefusedKeyGeneration,
    ::testing::Values(RefusedKey{"base_exchange_2048", MS_DEF_PROV_W, true, AT_KEYEXCHANGE, 2048},
                      RefusedKey{"rsa_signature_100", MS_ENHANCED_PROV_W, true, AT_SIGNATURE, 100},
                      RefusedKey{"rsa_exchange_20000", MS_ENHANCED_PROV_W, true, AT_KEYEXCHANGE, 20000},
                      RefusedKey{"sm2_512", VARNEL_SM2_PROV_W, false, AT_SIGNATURE, 512}),
    [](const ::testing::TestParamInfo<RefusedKey>& p) { return std::string(p.param.name); });

// The SM2 blobs handed to the request builder are rewritten in place: the
// signing blob to the point 04 || X || Y, the temporary one to its structure.
TEST_F(RequisitionFailure, Sm2BlobsAreRewrittenInPlace) {
  if (!ProviderAvailable(VARNEL_SM2_PROV_W)) GTEST_SKIP() << "no SM2 provider installed";
  std::u16string name;
  ASSERT_EQ(CreateGUIDStr(name), 0);
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), name.c_str(), VARNEL_SM2_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  plat::UniqueCryptKey key;
  // The upper 16 bits of the flags carry the key length, here 256.
  ASSERT_TRUE(plat::CryptGenKey(prov.get(), CALG_SM2_SIGN, 256u << 16, key.put()));

  // Patterns, not real keys: within each buffer no octet comes twice (sign[12] is 0C, temp[12] is
  // F3), so one that is moved, reversed or left out shows in the comparison.
  Bytes sign(140), temp(140);
  for (std::size_t i = 0; i < 140; ++i) {
    sign[i] = static_cast<plat::BYTE>(i);
    temp[i] = static_cast<plat::BYTE>(0xFF - i);
  }
  // Copied first, since the call overwrites both buffers and the expected values are built from
  // the old contents.
  const Bytes signBefore = sign, tempBefore = temp;
  std::unique_ptr<char[]> request;
  plat::DWORD requestLen = 0;
  ASSERT_EQ(PKCS10RequestBase64(AT_SIGNATURE, prov.get(), u"CN=Alice", kOidEcPublicKey, kOidSM2Curve, sign.data(), 140,
                                temp.data(), 140, CALG_SM3, kOidSM3WithSM2, true, request, requestLen),
            0);
  Bytes point{0x04};
  // X is taken backwards from octet 43 to 12 and Y from 107 to 76, so the result begins 04 2B 2A
  // and its last coordinate octet is 4C. The lower bounds are above 0, so the unsigned counters
  // cannot wrap.
  for (std::size_t i = 43; i >= 12; --i) point.push_back(signBefore[i]);
  for (std::size_t i = 107; i >= 76; --i) point.push_back(signBefore[i]);
  point.resize(140, 0x00);  // the rest of the buffer is cleared
  EXPECT_EQ(sign, point);
  Bytes structure = Sm2TemporaryKey(tempBefore);
  // The structure fills 136 of the 140 octets; the last four must be zero.
  structure.resize(140, 0x00);
  EXPECT_EQ(temp, structure);
  // The length reported leaves out the closing zero.
  EXPECT_EQ(std::string(request.get()).size(), requestLen);
}

namespace {

// One DER element at data[*at]: its tag and content; *at moves past it.
// false when it does not fit.
bool ReadElement(const Bytes& data, std::size_t* at, plat::BYTE* tag, Bytes* content) {
  // Tag and first length octet must both be there before either is read. On failure *at and the
  // content stay as they were.
  if (*at + 2 > data.size()) return false;
  *tag = data[*at];
  std::size_t length = data[*at + 1];
  std::size_t header = 2;
  // A set top bit means that the low seven bits count the length octets that follow: 82 01 0A is a
  // length of 266 with a header of 4 octets.
  if (length & 0x80) {
    std::size_t octets = length & 0x7F;
    // A count of 0 would be the indefinite form, which DER forbids. At most three octets keep the
    // length below 2^24, so the sum in the next check cannot overflow.
    if (octets == 0 || octets > 3 || *at + 2 + octets > data.size()) return false;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = length << 8 | data[*at + 2 + i];
    header += octets;
  }
  if (*at + header + length > data.size()) return false;
  content->assign(data.begin() + static_cast<std::ptrdiff_t>(*at + header),
                  data.begin() + static_cast<std::ptrdiff_t>(*at + header + length));
  *at += header + length;
  return true;
}

// DER's rule for a positive INTEGER's content: one octet at least, a
// leading 00 only before a set top bit, no set top bit first.
bool MinimalPositive(const Bytes& content) {
  // 00 80 passes, since the 00 keeps 128 from reading as negative; 80 alone and 00 7F are refused.
  // A single 00 passes too.
  if (content.empty() || (content[0] & 0x80) != 0) return false;
  return content.size() == 1 || content[0] != 0x00 || (content[1] & 0x80) != 0;
}

}  // namespace

// Every SM2 request carries its signature as DER: about one request in 128
// has an r or s below 2^248, whose INTEGER must then be shorter than 32
// octets. Many requests from one key, so that such values surely come.
class Sm2Signatures : public request_test::FreshStore {};

// The key is made and exported once and each round signs anew, so r and s differ from round to
// round while the key stays the same.
TEST_F(Sm2Signatures, AreDerInEveryRequest) {
  if (!ProviderAvailable(VARNEL_SM2_PROV_W)) GTEST_SKIP() << "no SM2 provider installed";
  std::u16string name;
  ASSERT_EQ(CreateGUIDStr(name), 0);
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), name.c_str(), VARNEL_SM2_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  plat::UniqueCryptKey key;
  ASSERT_TRUE(plat::CryptGenKey(prov.get(), CALG_SM2_SIGN, 256u << 16, key.put()));
  Bytes blob(140);
  plat::DWORD cbBlob = 140;
  ASSERT_TRUE(plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &cbBlob));
  int shorter = 0;
  for (int i = 0; i < 2000; ++i) {
    Bytes sign = blob;  // rewritten in place by each request
    std::unique_ptr<char[]> request;
    plat::DWORD requestLen = 0;
    // No temporary blob is given, so these are single requests.
    ASSERT_EQ(PKCS10RequestBase64(AT_SIGNATURE, prov.get(), u"CN=Alice", kOidEcPublicKey, kOidSM2Curve, sign.data(),
                                  140, nullptr, 0, CALG_SM3, kOidSM3WithSM2, true, request, requestLen),
              0);
    std::unique_ptr<plat::BYTE[]> pbDer;
    plat::DWORD cbDer = 0;
    ASSERT_EQ(Base64DecodeEx(static_cast<int>(requestLen), request.get(), pbDer, cbDer), 0);
    Bytes der = ToBytes(pbDer, cbDer), outer, info, algorithm, bits, sequence, r, s;
    // sig starts at 1 to step over the BIT STRING's count of unused bits; the signature's own
    // sequence begins after it.
    std::size_t at = 0, in = 0, sig = 1;
    plat::BYTE tag = 0;
    ASSERT_TRUE(ReadElement(der, &at, &tag, &outer));
    // The reads share the offset and && runs them from left to right, so the request's three parts
    // come in order and the tag tested is that of the last.
    ASSERT_TRUE(ReadElement(outer, &in, &tag, &info) && ReadElement(outer, &in, &tag, &algorithm) &&
                ReadElement(outer, &in, &tag, &bits) && tag == 0x03 && !bits.empty());
    std::size_t inSig = 0;
    ASSERT_TRUE(ReadElement(bits, &sig, &tag, &sequence) && tag == 0x30);
    ASSERT_TRUE(ReadElement(sequence, &inSig, &tag, &r) && tag == 0x02);
    // r and s must fill the sequence exactly, with nothing after s.
    ASSERT_TRUE(ReadElement(sequence, &inSig, &tag, &s) && tag == 0x02 && inSig == sequence.size());
    EXPECT_TRUE(MinimalPositive(r)) << ToHex(r);
    EXPECT_TRUE(MinimalPositive(s)) << ToHex(s);
    // Contents of 31 octets or fewer are values below 2^247; from there to 2^248 a leading 00
    // fills up the 32. That is about one value in 512, or some eight among the 4000 looked at.
    shorter += (r.size() < 32) + (s.size() < 32);
  }
  // Without a short value the checks above would pass even for an encoder that pads every INTEGER
  // to 32 octets.
  EXPECT_GT(shorter, 0) << "no r or s below 2^248 came: the test saw nothing";
}
