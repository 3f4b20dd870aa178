#pragma once
// Shared pieces of the provider tests: a fixture with a fresh key store and
// containers that are cleaned up, handle owners, hex and DER helpers, and
// the independent judge (the openssl command line).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "tests/support/Hex.h"
#include "tests/support/TestEnvironment.h"

namespace crypto_test {

using Bytes = std::vector<std::uint8_t>;

// Lower-case, as openssl and the helper program write it.
inline std::string Hex(const Bytes& bytes) { return testing_support::ToHex(bytes, false); }
using testing_support::FromHex;
// The little-endian 32-bit value that starts at at (blob fields).
std::uint32_t Dword(const std::uint8_t* at);
Bytes Reversed(Bytes bytes);
plat::DWORD LastError();
// The last error as the HRESULT-style code the NTE_*, CRYPT_E_* and E_* constants are.
std::int32_t LastCode();
// A table or test name out of a description.
std::string CaseName(const char* what);

// The provider type the platform wants for a provider name.
plat::DWORD TypeOf(const char16_t* provider);
// Our vendor providers are installed (the SM2 one is listed): on Linux as
// part of our providers, on Windows as the CSP DLLs.
bool HaveVendorProviders();
// All the providers behind the platform layer are ours, the Microsoft-named
// ones too (Linux): the key store is ours, not the platform's.
bool HaveOwnProviders();
// Which providers a case of a table needs.
enum class Where { Everywhere, OwnProviders, VendorProviders };
bool Runs(Where where);
using testing_support::kUnderWine;  // Wine's providers stand behind the platform layer

// Builds DER the way the tests' own reference needs it.
Bytes Der(std::uint8_t tag, const Bytes& content);
Bytes DerUnsigned(const Bytes& bigEndian);
// SubjectPublicKeyInfo PEM from the platform's public key blobs.
std::string RsaPublicKeyPem(const Bytes& publicKeyBlob);
std::string Sm2PublicKeyPem(const Bytes& publicKeyBlob);
// DER SEQUENCE { INTEGER r, INTEGER s } from the 64-octet provider form.
Bytes Sm2SignatureDer(const Bytes& providerSignature);

// Paths: tests write files through HostPath(p) and hand p to host programs.
std::string HostPath(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);

struct Verdict {
  int exitCode = -1;
  std::string output;
};
// Runs openssl with the arguments (host paths) and returns what it said.
Verdict RunOpenssl(const std::vector<std::string>& args);

struct ProgramOutput {
  int exitCode = -1;
  std::string output;
};
// Runs the store helper program to its end, with the given standard input.
ProgramOutput RunHelper(const std::vector<std::string>& args, const std::string& input = {});
std::string HelperProgram();

class CryptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh container name, deleted from the provider after the test.
  std::u16string NewContainer(const char16_t* provider);
  // A container made by someone else, deleted after the test as well.
  void Track(const char16_t* provider, const std::u16string& container);
  static std::string RandomName();
  // A host path in this test's own scratch folder.
  std::string Scratch(const std::string& name) const;
  // The key store folder this test points the providers to.
  std::string DataFolder() const { return scratch_ + "/data"; }

  // Opens (flags 0) or creates (CRYPT_NEWKEYSET) a container; fails the test otherwise.
  plat::UniqueCryptProv Open(const std::u16string& container, const char16_t* provider, plat::DWORD flags = 0);
  plat::UniqueCryptKey GenKey(plat::HCRYPTPROV prov, plat::ALG_ID alg, plat::DWORD flags);
  Bytes ExportPublicBlob(plat::HCRYPTKEY key);
  Bytes SignData(plat::HCRYPTPROV prov, plat::ALG_ID hashAlg, plat::DWORD keySpec, const Bytes& data);
  // The judge's verdict on an RSA signature (least significant byte first).
  bool OpensslVerifiesRsa(const Bytes& publicBlob, const char* digest, const Bytes& data, const Bytes& signature);
  bool OpensslVerifiesSm2(const Bytes& publicBlob, const Bytes& data, const Bytes& signature,
                          bool withDistId = true);

 private:
  struct Created {
    std::u16string provider;
    std::u16string container;
  };
  std::vector<Created> created_;
  std::string scratch_;
  int files_ = 0;
};

}  // namespace crypto_test
