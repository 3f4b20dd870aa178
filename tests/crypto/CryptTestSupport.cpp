#include "CryptTestSupport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/FileContents.h"
#include "tests/support/VendorProviders.h"

namespace crypto_test {
namespace {

// Four draws of four bytes each, lowest byte first, give 16 random bytes. Containers, scratch
// folders and result files carry the tag, so that test processes running side by side do not meet.
std::string RandomTag() {
  std::random_device rd;
  Bytes bytes;
  for (int i = 0; i < 4; ++i) {
    unsigned v = rd();
    for (int j = 0; j < 4; ++j, v >>= 8) bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return Hex(bytes);
}

// Three bytes make a 24-bit group, which is cut into four 6-bit indexes; missing bytes count as
// zero and their characters become '='. The single byte 0x4D gives the group 0x4D0000, the indexes
// 19 and 16, and so "TQ==".
std::string Base64(const Bytes& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[group & 63] : '=');
  }
  return out;
}

std::string Pem(const char* label, const Bytes& der) {
  std::string b64 = Base64(der);
  std::string out = std::string("-----BEGIN ") + label + "-----\n";
  // The text is broken into lines of 64 characters; substr shortens the last one by itself.
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Expects the algorithm already encoded as DER, since it is copied in as it stands, and the key as
// the bare content of the bit string.
Bytes SubjectPublicKeyInfo(const Bytes& algorithm, const Bytes& key) {
  // A DER bit string begins with the number of unused bits in its last byte, which is 0 for whole
  // bytes.
  Bytes bits{0x00};
  bits.insert(bits.end(), key.begin(), key.end());
  return Der(0x30, Concat({algorithm, Der(0x03, bits)}));
}

}  // namespace

// Reads four bytes, least significant first: 00 02 00 00 is 512. Each byte is widened before its
// shift, because 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t Dword(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Works on its own copy, so the caller's bytes keep their order.
Bytes Reversed(Bytes bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

plat::DWORD LastError() { return plat::GetLastError(); }
// The same value as LastError() but signed, to match the NTE_ constants: 0x80090016 becomes a
// negative number. Plain ERROR_ codes are compared through LastError().
std::int32_t LastCode() { return static_cast<std::int32_t>(plat::GetLastError()); }

std::string CaseName(const char* what) {
  std::string n = what;
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
}

// Every name other than the AES provider's counts as type 1, the SM2 provider and the empty name
// included. A null pointer is not allowed, as a string view is built from it.
plat::DWORD TypeOf(const char16_t* provider) {
  return std::u16string_view(provider) == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL;
}

bool HaveVendorProviders() { return testing_support::VendorProvidersInstalled(); }

bool HaveOwnProviders() { return !kUnderWine && HaveVendorProviders(); }

bool Runs(Where where) {
  switch (where) {
    case Where::OwnProviders:
      return HaveOwnProviders();
    case Where::VendorProviders:
      return HaveVendorProviders();
    default:
      return true;
  }
}

// Lengths below 128 take one byte. Longer ones take a byte 0x80 plus the number of length bytes,
// then the length with the highest byte first: 300 is 0x012C and is written as 82 01 2C.
Bytes Der(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    Bytes len;
    for (; n != 0; n >>= 8) len.insert(len.begin(), static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Encodes an unsigned number as a DER INTEGER in its shortest form. Leading zeros are dropped, and
// one is put back if the top bit is set, since the number would otherwise read as negative: 00 00
// 80 becomes 02 02 00 80. A number of zeros alone, or an empty one, becomes 02 01 00.
Bytes DerUnsigned(const Bytes& bigEndian) {
  auto first = std::find_if(bigEndian.begin(), bigEndian.end(), [](std::uint8_t b) { return b != 0; });
  Bytes content(first, bigEndian.end());
  if (content.empty() || content[0] & 0x80) content.insert(content.begin(), 0x00);
  return Der(0x02, content);
}

// Trusts the lengths in the blob, which must hold at least 20 + bits / 8 bytes. For a 512-bit key
// the modulus is the 64 bytes from offset 20 up to 84.
std::string RsaPublicKeyPem(const Bytes& blob) {
  // BLOBHEADER (8), "RSA1", bit length, exponent, modulus least significant first.
  std::uint32_t bits = Dword(blob.data() + 12);
  std::uint32_t exponent = Dword(blob.data() + 16);
  Bytes modulus = Reversed(Bytes(blob.begin() + 20, blob.begin() + 20 + bits / 8));
  Bytes e;
  // Highest byte first: 65537 gives 00 01 00 01, of which DerUnsigned drops the first zero.
  for (int i = 3; i >= 0; --i) e.push_back(static_cast<std::uint8_t>(exponent >> (8 * i)));
  Bytes rsaPublicKey = Der(0x30, Concat({DerUnsigned(modulus), DerUnsigned(e)}));
  Bytes algorithm = FromHex("300d06092a864886f70d0101010500");
  return Pem("PUBLIC KEY", SubjectPublicKeyInfo(algorithm, rsaPublicKey));
}

// Each coordinate fills the first 32 bytes of its 64-byte field, so X is read at 12 and Y at 12 +
// 64 = 76. The blob must reach at least to byte 108. The leading 0x04 marks a point given with
// both coordinates.
std::string Sm2PublicKeyPem(const Bytes& blob) {
  // BLOBHEADER (8), bit length (4), X field (64), Y field (64).
  Bytes point{0x04};
  Bytes x = Reversed(Bytes(blob.begin() + 12, blob.begin() + 44));
  Bytes y = Reversed(Bytes(blob.begin() + 76, blob.begin() + 108));
  point.insert(point.end(), x.begin(), x.end());
  point.insert(point.end(), y.begin(), y.end());
  // id-ecPublicKey with the SM2 curve.
  Bytes algorithm = FromHex("301306072a8648ce3d020106082a811ccf5501822d");
  return Pem("PUBLIC KEY", SubjectPublicKeyInfo(algorithm, point));
}

// Takes r from the first 32 bytes and s from the next 32, both least significant byte first, and
// builds the SEQUENCE of two INTEGERs that OpenSSL expects. At least 64 bytes are needed.
Bytes Sm2SignatureDer(const Bytes& sig) {
  Bytes r = Reversed(Bytes(sig.begin(), sig.begin() + 32));
  Bytes s = Reversed(Bytes(sig.begin() + 32, sig.begin() + 64));
  return Der(0x30, Concat({DerUnsigned(r), DerUnsigned(s)}));
}

std::string HostPath(const std::string& path) { return VARNEL_TEST_HOST_PREFIX + path; }

// Binary mode keeps Windows from turning line ends into two bytes, which would spoil keys and
// signatures. A failed write is not reported here.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(HostPath(path), std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

Bytes ReadFile(const std::string& path) { return testing_support::ReadBytes(HostPath(path)); }

// Runs OpenSSL with the given arguments and returns its exit code and output. If the helper fails,
// or no result with "exit=" is found, the verdict is the default one.
Verdict RunOpenssl(const std::vector<std::string>& args) {
  static int counter = 0;
  std::string out = std::string(VARNEL_TEST_SCRATCH) + "/judge-" + RandomTag() + "-" + std::to_string(++counter);
  // The shell's path gets the prefix because the helper opens it; the paths after it are read by
  // the host's own programs and go without.
  std::vector<std::string> runArgs{"run", HostPath("/bin/sh"), VARNEL_TEST_JUDGE, out, VARNEL_TEST_OPENSSL};
  runArgs.insert(runArgs.end(), args.begin(), args.end());
  if (RunHelper(runArgs).exitCode != 0) return {};
  // Under Wine a host program cannot be waited for: its result file can.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(HostPath(out)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Bytes raw = ReadFile(out);
  std::filesystem::remove(HostPath(out));
  std::string text(raw.begin(), raw.end());
  Verdict verdict;
  // The last "exit=" is taken, because OpenSSL's own output stands before it and might contain the
  // same text. "Verified OK", a line end and "exit=0" give the code 0 and the output up to the
  // marker, whose five characters are skipped.
  std::size_t at = text.rfind("exit=");
  if (at == std::string::npos) return verdict;
  verdict.exitCode = std::atoi(text.c_str() + at + 5);
  verdict.output = text.substr(0, at);
  return verdict;
}

std::string HelperProgram() { return HostPath(VARNEL_TEST_HELPER); }

// Writes all the input, closes it, then reads the output to its end and waits. The input is closed
// even when there is none, so a helper that reads it is not left waiting. A helper that cannot be
// started gives a default result.
ProgramOutput RunHelper(const std::vector<std::string>& args, const std::string& input) {
  plat::ChildProcess child;
  if (!child.Start(HelperProgram(), args)) return {};
  if (!input.empty()) child.WriteAll(input.data(), input.size());
  child.CloseInput();
  ProgramOutput result;
  result.output = testing_support::ReadToEnd(child);
  result.exitCode = child.Wait();
  return result;
}

void CryptTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Names of parameterised tests contain a slash, which would split the folder's path:
  // Flags/AcquireContextTest becomes Flags_AcquireContextTest.
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  scratch_ = std::string(VARNEL_TEST_SCRATCH) + "/" + name + "-" + RandomTag();
  std::filesystem::create_directories(HostPath(scratch_));
  // The data folder itself is left to the store, which creates it 0700.
  testing_support::SetEnvironment("VARNEL_DATA_DIR", DataFolder());
}

// The results of the deletions are ignored, because a test may have deleted a tracked container
// itself or never created it. The platform's flag serves for the SM2 provider too.
void CryptTest::TearDown() {
  for (const Created& c : created_) {
    plat::HCRYPTPROV h = 0;
    plat::CryptAcquireContextW(&h, c.container.c_str(), c.provider.c_str(), TypeOf(c.provider.c_str()),
                               CRYPT_DELETEKEYSET);
  }
  std::filesystem::remove_all(HostPath(scratch_));
}

// Only picks a name and records it for TearDown; the container itself comes into being when the
// test asks for it with CRYPT_NEWKEYSET.
std::u16string CryptTest::NewContainer(const char16_t* provider) {
  std::u16string name = plat::Utf8ToU16(RandomName());
  Track(provider, name);
  return name;
}

void CryptTest::Track(const char16_t* provider, const std::u16string& container) {
  created_.push_back({provider, container});
}

std::string CryptTest::RandomName() { return "varnel-test-" + RandomTag(); }

std::string CryptTest::Scratch(const std::string& name) const { return scratch_ + "/" + name; }

// A failure is recorded but does not stop the test, so callers go on with whatever handle came
// back. The provider must not be null, because TypeOf reads it.
plat::UniqueCryptProv CryptTest::Open(const std::u16string& container, const char16_t* provider, plat::DWORD flags) {
  plat::UniqueCryptProv prov;
  EXPECT_TRUE(plat::CryptAcquireContextW(prov.put(), container.c_str(), provider, TypeOf(provider), flags))
      << std::hex << LastError();
  return prov;
}

plat::UniqueCryptKey CryptTest::GenKey(plat::HCRYPTPROV prov, plat::ALG_ID alg, plat::DWORD flags) {
  plat::UniqueCryptKey key;
  EXPECT_TRUE(plat::CryptGenKey(prov, alg, flags, key.put())) << std::hex << LastError();
  return key;
}

// Asks for the size with a null buffer, then fetches the blob. The second call may report fewer
// bytes than it asked for, hence the resize.
Bytes CryptTest::ExportPublicBlob(plat::HCRYPTKEY key) {
  plat::DWORD size = 0;
  EXPECT_TRUE(plat::CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &size)) << std::hex << LastError();
  Bytes blob(size);
  EXPECT_TRUE(plat::CryptExportKey(key, 0, PUBLICKEYBLOB, 0, blob.data(), &size)) << std::hex << LastError();
  blob.resize(size);
  return blob;
}

// Hashes the data in one piece and signs the hash with the container's key that keySpec selects.
// The signature is returned in the provider's own byte order; the OpensslVerifies methods convert
// it.
Bytes CryptTest::SignData(plat::HCRYPTPROV prov, plat::ALG_ID hashAlg, plat::DWORD keySpec, const Bytes& data) {
  plat::UniqueCryptHash hash;
  EXPECT_TRUE(plat::CryptCreateHash(prov, hashAlg, 0, 0, hash.put())) << std::hex << LastError();
  EXPECT_TRUE(plat::CryptHashData(hash.get(), data.data(), static_cast<plat::DWORD>(data.size()), 0));
  plat::DWORD size = 0;
  EXPECT_TRUE(plat::CryptSignHashW(hash.get(), keySpec, nullptr, 0, nullptr, &size)) << std::hex << LastError();
  Bytes sig(size);
  EXPECT_TRUE(plat::CryptSignHashW(hash.get(), keySpec, nullptr, 0, sig.data(), &size)) << std::hex << LastError();
  sig.resize(size);
  return sig;
}

bool CryptTest::OpensslVerifiesRsa(const Bytes& publicBlob, const char* digest, const Bytes& data,
                                   const Bytes& signature) {
  // The counter goes up once per call, here, and the next two names reuse it; this line must
  // therefore stay first, or the three files would not belong together.
  std::string key = Scratch("rsa-" + std::to_string(++files_) + ".pem");
  std::string in = Scratch("data-" + std::to_string(files_));
  std::string sig = Scratch("sig-" + std::to_string(files_));
  WriteText(key, RsaPublicKeyPem(publicBlob));
  WriteFile(in, data);
  // CryptoAPI gives an RSA signature least significant byte first, and OpenSSL reads it the other
  // way round.
  WriteFile(sig, Reversed(signature));
  Verdict v = RunOpenssl({"dgst", std::string("-") + digest, "-verify", key, "-signature", sig, in});
  // Both the exit code and the text are required, so a run that ends with 0 without having
  // verified anything does not pass.
  return v.exitCode == 0 && v.output.find("Verified OK") != std::string::npos;
}

bool CryptTest::OpensslVerifiesSm2(const Bytes& publicBlob, const Bytes& data, const Bytes& signature,
                                   bool withDistId) {
  std::string key = Scratch("sm2-" + std::to_string(++files_) + ".pem");
  std::string in = Scratch("data-" + std::to_string(files_));
  std::string sig = Scratch("sig-" + std::to_string(files_));
  WriteText(key, Sm2PublicKeyPem(publicBlob));
  WriteFile(in, data);
  WriteFile(sig, Sm2SignatureDer(signature));
  std::vector<std::string> args{"dgst", "-sm3", "-verify", key, "-signature", sig};
  // The signer's identity goes into the digest that SM2 signs, so the check succeeds only when
  // both sides use the same one. Without the option OpenSSL applies its own default.
  if (withDistId) {
    args.push_back("-sigopt");
    args.push_back("distid:1234567812345678");
  }
  // The data file comes last, because OpenSSL takes options only before the file names.
  args.push_back(in);
  Verdict v = RunOpenssl(args);
  return v.exitCode == 0 && v.output.find("Verified OK") != std::string::npos;
}

}  // namespace crypto_test
