// The module judged from outside: OpenSC's pkcs11-tool lists the objects
// and signs with every mechanism; the openssl command line verifies each
// signature against the public key of the certificate.
#include <openssl/evp.h>

#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/pkcs11/TokenTest.h"

namespace pkcs11_test {
namespace {

// Signs and decrypts through pkcs11-tool in a child process and lets the openssl command line
// judge the outcome. A row of the case table tells SignAndVerify whether the tool gets the raw
// data, its hash or the DigestInfo around the hash; openssl verifies over the raw data in every
// case. Files in the test's folder carry bytes from one program to the next under fixed names, so
// a second round in the same test overwrites those of the first.
enum class Input { Data, Hash, DigestInfo };

// The digest must be the hash that the mechanism or the options name, and pssSalt the value after
// --salt-len: the tool sees only the options, openssl only these two fields.
struct SignCase {
  const char* what;
  const char* mechanism;
  std::vector<std::string> options;
  Input input;
  const char* digest;  // the hash the signature covers
  int pssSalt;         // -1: PKCS#1 v1.5
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const SignCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// Rows are also picked by index below (0 and 10), so a new row belongs at the end. The texts must
// stay distinct once everything but letters and digits is dropped, as they become test names.
const SignCase kSignCases[] = {
    {"RSA-PKCS over a SHA-256 DigestInfo", "RSA-PKCS", {}, Input::DigestInfo, "sha256", -1},
    {"RSA-PKCS over a SHA-384 DigestInfo", "RSA-PKCS", {}, Input::DigestInfo, "sha384", -1},
    {"RSA-PKCS over a SHA-512 DigestInfo", "RSA-PKCS", {}, Input::DigestInfo, "sha512", -1},
    {"RSA-PKCS-PSS over a SHA-256 hash", "RSA-PKCS-PSS",
     {"--hash-algorithm", "SHA256", "--mgf", "MGF1-SHA256", "--salt-len", "32"}, Input::Hash, "sha256", 32},
    {"RSA-PKCS-PSS over a SHA-384 hash", "RSA-PKCS-PSS",
     {"--hash-algorithm", "SHA384", "--mgf", "MGF1-SHA384", "--salt-len", "48"}, Input::Hash, "sha384", 48},
    {"RSA-PKCS-PSS over a SHA-512 hash", "RSA-PKCS-PSS",
     {"--hash-algorithm", "SHA512", "--mgf", "MGF1-SHA512", "--salt-len", "64"}, Input::Hash, "sha512", 64},
    {"RSA-PKCS-PSS with no salt", "RSA-PKCS-PSS",
     {"--hash-algorithm", "SHA256", "--mgf", "MGF1-SHA256", "--salt-len", "0"}, Input::Hash, "sha256", 0},
    {"SHA256-RSA-PKCS", "SHA256-RSA-PKCS", {}, Input::Data, "sha256", -1},
    {"SHA384-RSA-PKCS", "SHA384-RSA-PKCS", {}, Input::Data, "sha384", -1},
    {"SHA512-RSA-PKCS", "SHA512-RSA-PKCS", {}, Input::Data, "sha512", -1},
    {"SHA256-RSA-PKCS-PSS", "SHA256-RSA-PKCS-PSS",
     {"--mgf", "MGF1-SHA256", "--salt-len", "32"}, Input::Data, "sha256", 32},
    {"SHA384-RSA-PKCS-PSS", "SHA384-RSA-PKCS-PSS",
     {"--mgf", "MGF1-SHA384", "--salt-len", "48"}, Input::Data, "sha384", 48},
    {"SHA512-RSA-PKCS-PSS", "SHA512-RSA-PKCS-PSS",
     {"--mgf", "MGF1-SHA512", "--salt-len", "64"}, Input::Data, "sha512", 64},
};

// The DER of DigestInfo up to the hash value (RFC 8017, section 9.2).
Bytes DigestInfoPrefix(const std::string& digest) {
  // Starts as the SHA-256 form, 19 bytes long; the branches patch the three bytes that differ for
  // the other two hashes. Any other digest name keeps the SHA-256 bytes.
  Bytes prefix{0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
               0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  if (digest == "sha384") {
    prefix[1] = 0x41, prefix[14] = 0x02, prefix[18] = 0x30;
  } else if (digest == "sha512") {
    prefix[1] = 0x51, prefix[14] = 0x03, prefix[18] = 0x40;
  }
  return prefix;
}

// The buffer has room for the longest digest and is then cut to the length EVP_Digest reports, 32
// bytes for sha256.
Bytes Hash(const std::string& digest, const Bytes& data) {
  Bytes value(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), value.data(), &length, EVP_get_digestbyname(digest.c_str()), nullptr);
  value.resize(length);
  return value;
}

class ToolTest : public TokenTest {
 protected:
  // The certificate's public key, as openssl reads it from the certificate.
  std::string PublicKeyFile(const UserCert& user) {
    // Both names are fixed, so a call for another certificate replaces the key file of the one
    // before.
    std::string cert = Scratch("user.der");
    std::string key = Scratch("user-pub.pem");
    WriteFile(cert, user.der);
    ProgramRun run = RunProgram(Openssl(), {"x509", "-inform", "DER", "-in", cert, "-pubkey", "-noout", "-out", key});
    // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return key;
  }

  // Runs pkcs11-tool on our module. With a library to preload, env becomes the program: its
  // arguments are the two variable settings, then the tool's path, then --module and the rest. The
  // second insert must therefore come after the first, so that env's part stands in front, and the
  // settings reach only the child process.
  ProgramRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--module", ModulePath()});
    std::string preload = VARNEL_TEST_TOOL_PRELOAD;
    if (preload.empty()) return RunProgram(Pkcs11Tool(), args);
    // pkcs11-tool's own leaks are not the module's.
    args.insert(args.begin(), {"LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0", Pkcs11Tool()});
    return RunProgram("/usr/bin/env", args);
  }

  void SignAndVerify(const SignCase& c, const UserCert& user) {
    Bytes data(1000);
    // A fixed pattern (3, 10, 17 and so on, modulo 256), so each run signs the same 1000 bytes.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Bytes input = data;
    if (c.input == Input::Hash) input = Hash(c.digest, data);
    // RSA-PKCS only pads what it is given, so the caller supplies the DigestInfo: for sha256 the
    // 19-byte prefix and the 32-byte hash, 51 bytes in all.
    if (c.input == Input::DigestInfo) {
      input = DigestInfoPrefix(c.digest);
      Bytes hash = Hash(c.digest, data);
      input.insert(input.end(), hash.begin(), hash.end());
    }
    std::string dataFile = Scratch("data.bin");
    std::string inFile = Scratch("in.bin");
    std::string sigFile = Scratch("sig.bin");
    WriteFile(dataFile, data);
    WriteFile(inFile, input);
    std::vector<std::string> args{"--sign", "--id", Hex(pkcs11_fixture::KeyIdOf(user.der)), "-m", c.mechanism,
                                  "-i",     inFile, "-o", sigFile};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProgramRun signed_ = Tool(args);
    // A failure here leaves this helper, not the test that called it, so a second SignAndVerify in
    // the same test still runs.
    ASSERT_EQ(signed_.exitCode, 0) << signed_.output;
    std::vector<std::string> verify{"dgst", std::string("-") + c.digest, "-verify", PublicKeyFile(user), "-signature",
                                    sigFile};
    // Zero is a real PSS case, a signature without salt; only a negative value means PKCS#1 v1.5.
    // The salt length is stated so that openssl rejects a signature made with another one.
    if (c.pssSalt >= 0) {
      verify.insert(verify.end(), {"-sigopt", "rsa_padding_mode:pss", "-sigopt",
                                   "rsa_pss_saltlen:" + std::to_string(c.pssSalt)});
    }
    verify.push_back(dataFile);
    ProgramRun verdict = RunProgram(Openssl(), verify);
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
    EXPECT_NE(verdict.output.find("Verified OK"), std::string::npos) << verdict.output;
  }
};

TEST_F(ToolTest, ListsTheUsersCertificateItsKeysAndTheRoot) {
  ProgramRun run = Tool({"--list-objects"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string id = Hex(pkcs11_fixture::KeyIdOf(user_.der));
  // Each text is looked for anywhere in the listing, so order does not matter, but the spaces
  // after "label:" and "ID:" must match the tool's output exactly.
  for (const std::string& expected :
       {std::string("Certificate Object; type = X.509 cert"), std::string("label:      Test User One"),
        std::string("label:      Varnel Test Root"), std::string("Private Key Object; RSA"),
        std::string("Public Key Object; RSA 2048 bits"), "ID:         " + id}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << " in\n" << run.output;
  }
}

// Takes the parameter interface alone, since ToolTest already derives from ::testing::Test and
// TestWithParam would bring in a second copy of that base.
class ToolSignTest : public ToolTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(ToolSignTest, OpensslVerifiesTheSignature) { SignAndVerify(GetParam(), user_); }

INSTANTIATE_TEST_SUITE_P(Mechanisms, ToolSignTest, ::testing::ValuesIn(kSignCases),
                         [](const auto& param) {
                           // GoogleTest does not accept spaces or hyphens in a test name:
                           // "RSA-PKCS-PSS with no salt" becomes RSAPKCSPSSwithnosalt.
                           std::string name;
                           for (const char* p = param.param.what; *p != 0; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST_F(ToolTest, SignsWithASignatureKeyOfTheAesProvider) {
  UserCert signer = AddUser("Test Signer", AT_SIGNATURE, plat::U16ToUtf8(MS_ENH_RSA_AES_PROV_W));
  // Row 10 hands raw data to SHA256-RSA-PKCS-PSS, row 0 a SHA-256 DigestInfo to RSA-PKCS, so one
  // key is tried with both paddings.
  SignAndVerify(kSignCases[10], signer);
  SignAndVerify(kSignCases[0], signer);
}

TEST_F(ToolTest, DecryptsWithAnExchangeKeyOnly) {
  std::string message = Scratch("message.bin");
  std::string cipher = Scratch("cipher.bin");
  std::string plain = Scratch("plain.bin");
  Bytes secret{'t', 'h', 'e', ' ', 's', 'e', 's', 's', 'i', 'o', 'n', ' ', 'k', 'e', 'y'};
  WriteFile(message, secret);
  // pkeyutl pads with PKCS#1 v1.5 unless told otherwise, which is what the RSA-PKCS mechanism
  // removes below.
  ProgramRun encrypted = RunProgram(Openssl(), {"pkeyutl", "-encrypt", "-pubin", "-inkey", PublicKeyFile(user_), "-in",
                                                message, "-out", cipher});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
  ProgramRun decrypted = Tool({"--decrypt", "--id", Hex(pkcs11_fixture::KeyIdOf(user_.der)), "-m", "RSA-PKCS", "-i",
                               cipher, "-o", plain});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.output;
  EXPECT_EQ(Hex(ReadFile(plain)), Hex(secret));

  // A signature key signs only, as on Windows.
  UserCert signer = AddUser("Test Signer", AT_SIGNATURE, plat::U16ToUtf8(MS_ENH_RSA_AES_PROV_W));
  // This encryption has to succeed, so that the refusal below cannot come from a missing or stale
  // cipher file.
  ASSERT_EQ(RunProgram(Openssl(), {"pkeyutl", "-encrypt", "-pubin", "-inkey", PublicKeyFile(signer), "-in", message,
                                   "-out", cipher})
                .exitCode,
            0);
  ProgramRun refused = Tool({"--decrypt", "--id", Hex(pkcs11_fixture::KeyIdOf(signer.der)), "-m", "RSA-PKCS", "-i",
                             cipher, "-o", plain});
  // Only the exit code is judged: the plain file still holds the result of the first decryption.
  EXPECT_NE(refused.exitCode, 0) << refused.output;
}

}  // namespace
}  // namespace pkcs11_test
