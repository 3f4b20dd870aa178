/*
 * Sets up and inspects the state the trust-chain tests work on: certificates in the system stores
 * and root blobs in the registry. ChainTest points the data folders at a fresh test folder and
 * purges known thumbprints before and after each test, so leftovers of one run do not decide
 * another. In between, tests plant entries, run an import or the host's install mode, and read the
 * result back as sets of SHA-1 thumbprints. Those sets are the common currency: the purge list,
 * the demo chains and the store listings are all matched by them.
 */
#include "tests/chain/ChainTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "core/Base64.h"
#include "platform/Com.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "store/CertificateChainOperate.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/Hex.h"
#include "tests/support/HostSession.h"

namespace chain_test {
namespace {

// Least significant byte first, like the numbers in the registry's property blob.
void Append(Bytes* out, plat::DWORD v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<plat::BYTE>(v >> (8 * i)));
}

std::string Upper(std::string text) {
  // Changes ASCII a to z only and does not depend on the locale.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return text;
}

// Every thumbprint the tests and the install mode may leave in the
// prefix's stores and registry.
std::set<std::string> Leftovers() {
  std::set<std::string> all;
  for (plat::WORD id : {IDR_CHAIN_RSA_OPERATION, IDR_CHAIN_SM2_OPERATION, IDR_CHAIN_RSA_TEST, IDR_CHAIN_SM2_TEST}) {
    DemoChain chain = LoadDemoChain(id);
    // The roots come from the document's EntryPoint texts and the other two sets from its bundle,
    // so all three are needed to cover what an install can leave.
    for (const auto* part : {&chain.roots, &chain.intermediates, &chain.selfSigned}) all.insert(part->begin(), part->end());
  }
  for (const auto& entry : std::filesystem::directory_iterator(PkiFolder())) {
    if (entry.path().extension() == ".facts") {
      // Sets compare text exactly, so the facts' thumbprints are brought to upper case, the form
      // RootEntries returns as well.
      all.insert(Upper(testing_support::ReadFacts(entry.path().string())["sha1"]));
    }
  }
  // A directory_iterator does not descend into subfolders, so the retired certificates need a pass
  // of their own.
  for (const auto& entry : std::filesystem::directory_iterator(PkiFolder() + "/retired")) {
    if (entry.path().extension() == ".facts") {
      all.insert(Upper(testing_support::ReadFacts(entry.path().string())["sha1"]));
    }
  }
  return all;
}

// Deletes by thumbprint and never clears a whole store, because the ROOT stores also hold the
// platform's own certificates.
void Purge() {
  std::set<std::string> doomed = Leftovers();
  for (plat::DWORD location : {CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_CURRENT_USER}) {
    for (const char16_t* name : {u"CA", u"ROOT"}) {
      plat::UniqueCertStore store = testing_support::OpenSystemStore(location, name);
      if (!store) continue;
      std::vector<const plat::CERT_CONTEXT*> found;
      for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
        // Matches are collected first and deleted after the walk, since deleting the current
        // context would pull it from under the enumeration. The enumeration frees each context it
        // moves past, so a kept one needs its own reference.
        if (doomed.count(Thumbprint(c)) != 0) found.push_back(plat::CertDuplicateCertificateContext(c));
      }
      // Frees the context it is given, even when the deletion fails, so the duplicated reference
      // is not released again.
      for (const plat::CERT_CONTEXT* c : found) plat::CertDeleteCertificateFromStore(c);
    }
  }
  plat::RegKey list;
  // SetUp purges before it creates this key, so a list that cannot be opened is no error here. The
  // results of the deletions are ignored too, as a thumbprint need not have an entry.
  if (plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kRootList, 0, plat::KEY_ALL_ACCESS_, list.put()) == 0) {
    for (const std::string& thumbprint : doomed) plat::RegDeleteKeyW(list.get(), plat::Utf8ToU16(thumbprint).c_str());
  }
}

}  // namespace

std::string PkiFolder() { return VARNEL_CHAIN_PKI_DIR; }

const TestCert& Cert(const std::string& name) {
  return testing_support::LoadTestCert(PkiFolder(), name, "make_chain_pki.sh");
}

const TestCert& Retired(const std::string& name) {
  return testing_support::LoadTestCert(PkiFolder() + "/retired", name, "make_chain_pki.sh");
}

// Builds a root's registry value without the import: a SHA-1 entry, then the certificate, each
// behind a twelve-byte header. A certificate of 800 bytes gives 12 + 20 + 12 + 800 = 844 bytes. If
// the platform cannot parse der, the hash stays twenty zero bytes and the blob is returned all the
// same.
Bytes RootBlob(const Bytes& der) {
  Bytes blob;
  plat::BYTE sha1[20] = {};
  plat::UniqueCertContext context(plat::CertCreateCertificateContext(
      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), static_cast<plat::DWORD>(der.size())));
  plat::DWORD size = sizeof sha1;
  if (context) plat::CertGetCertificateContextProperty(context.get(), CERT_SHA1_HASH_PROP_ID, sha1, &size);
  for (const auto& [id, data] : {std::pair<plat::DWORD, Bytes>{3, Bytes(sha1, sha1 + 20)}, {32, der}}) {
    Append(&blob, id);
    Append(&blob, 1);
    Append(&blob, static_cast<plat::DWORD>(data.size()));
    blob.insert(blob.end(), data.begin(), data.end());
  }
  return blob;
}

void WriteRoot(const std::string& thumbprint, const Bytes& blob) {
  plat::RegKey list;
  ASSERT_EQ(plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kRootList, 0, plat::KEY_ALL_ACCESS_, list.put()), 0);
  plat::RegKey entry;
  // Opens the entry if it exists already, so a second call for the same thumbprint replaces its
  // Blob value.
  ASSERT_EQ(plat::RegCreateKeyExW(list.get(), plat::Utf8ToU16(thumbprint).c_str(), plat::KEY_READ_ | plat::KEY_WRITE_,
                                  entry.put(), nullptr),
            0);
  ASSERT_EQ(plat::RegSetValueExW(entry.get(), u"Blob", plat::REG_BINARY_, blob.data(),
                                 static_cast<plat::DWORD>(blob.size())),
            0);
}

// A list that cannot be opened gives an empty set, the same answer as a list without entries.
std::set<std::string> RootEntries() {
  std::set<std::string> names;
  plat::RegKey list;
  if (plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kRootList, 0, plat::KEY_READ_, list.put()) != 0) return names;
  std::vector<std::u16string> subkeys;
  EXPECT_EQ(plat::RegListSubKeys(list.get(), &subkeys), 0);
  for (const auto& k : subkeys) names.insert(Upper(plat::U16ToUtf8(k)));
  return names;
}

Bytes ReadRootBlob(const std::string& thumbprint) {
  plat::RegKey key;
  std::u16string path = std::u16string(kRootList) + u"\\" + plat::Utf8ToU16(thumbprint);
  if (plat::RegOpenKeyExW(plat::HKeyLocalMachine(), path.c_str(), 0, plat::KEY_READ_, key.put()) != 0) return {};
  plat::DWORD type = 0;
  plat::DWORD size = 0;
  // The first query passes no buffer and only learns the size; the second one fills the blob and
  // reports how many bytes it really wrote, to which the blob is then cut. Any failure gives an
  // empty blob.
  if (plat::RegQueryValueExW(key.get(), u"Blob", &type, nullptr, &size) != 0) return {};
  Bytes blob(size);
  if (plat::RegQueryValueExW(key.get(), u"Blob", &type, blob.data(), &size) != 0) return {};
  blob.resize(size);
  return blob;
}

// Returns the exit code of the host, or -1 with a recorded failure when it could not be started.
int RunInstallMode() {
  plat::ChildProcess child;
  if (!child.Start(testing_support::HostProgram(), {"-i"})) {
    ADD_FAILURE() << "cannot start " << testing_support::HostProgram();
    return -1;
  }
  child.CloseInput();
  // The output is read to its end before Wait, because a child blocked on a full pipe would never
  // exit.
  std::string output = testing_support::ReadToEnd(child);
  EXPECT_EQ(output, "") << "install mode writes nothing to its standard output";
  return child.Wait();
}

// Twenty hash bytes give forty hex digits; a context whose hash cannot be read gives an empty
// string.
std::string Thumbprint(const plat::CERT_CONTEXT* context) {
  plat::BYTE hash[20] = {};
  plat::DWORD size = sizeof hash;
  if (!plat::CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
  return testing_support::ToHex(hash, size);
}

std::set<std::string> Thumbprints(plat::DWORD location, const char16_t* name) {
  std::set<std::string> out;
  plat::UniqueCertStore store = testing_support::OpenSystemStore(location, name);
  if (!store) return out;
  // Each call frees the context passed to it, and the loop runs until null, so none is left to
  // free. As the result is a set, two copies of one certificate show up once.
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    out.insert(Thumbprint(c));
  }
  return out;
}

// Replacing an existing copy makes the call succeed for a certificate that is already there.
bool AddToStore(plat::DWORD location, const char16_t* name, const Bytes& der) {
  plat::UniqueCertStore store = testing_support::OpenSystemStore(location, name);
  return store && plat::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                         der.data(), static_cast<plat::DWORD>(der.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != 0;
}

// Reads the embedded document by searching its text, independently of the import that the tests
// check.
DemoChain LoadDemoChain(plat::WORD resourceId) {
  DemoChain chain;
  std::unique_ptr<plat::BYTE[]> pbData;
  plat::DWORD cbData = 0;
  EXPECT_EQ(LoadModuleResource(plat::GetModuleHandleW(nullptr), resourceId, pbData, cbData), 0);
  std::string text(reinterpret_cast<const char*>(pbData.get()), cbData);
  for (std::size_t pos = 0; (pos = text.find("<EntryPoint>", pos)) != std::string::npos;) {
    // "<EntryPoint>" is twelve characters long; the thumbprint runs from there to the next angle
    // bracket.
    pos += 12;
    chain.roots.insert(text.substr(pos, text.find('<', pos) - pos));
  }
  std::size_t begin = text.find("<P7bContent>");
  std::size_t end = text.find("</P7bContent>");
  EXPECT_NE(begin, std::string::npos);
  // The opening tag is twelve characters long here too: with begin at 100 and end at 500 the
  // content starts at 112 and is 388 characters long.
  std::string base64 = text.substr(begin + 12, end - begin - 12);
  std::unique_ptr<plat::BYTE[]> pbBundle;
  plat::DWORD cbBundle = 0;
  EXPECT_EQ(Base64DecodeEx(static_cast<int>(base64.size()), base64.c_str(), pbBundle, cbBundle), 0);
  Bytes bundle(pbBundle.get(), pbBundle.get() + cbBundle);
  plat::CRYPT_DATA_BLOB blob{static_cast<plat::DWORD>(bundle.size()), bundle.data()};
  plat::UniqueCertStore store(plat::CertOpenStore(CERT_STORE_PROV_PKCS7, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                  CERT_STORE_READONLY_FLAG, &blob));
  EXPECT_TRUE(store);
  // A failed EXPECT_ does not stop the function, so the loop tests the store itself.
  for (const plat::CERT_CONTEXT* c = nullptr; store && (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    const plat::CERT_INFO* info = c->pCertInfo;
    // Self-signed is judged by equal issuer and subject encodings; the signature is not verified.
    // The lengths are compared first because std::equal reads as many bytes from the subject as
    // the issuer has.
    bool selfSigned = info->Issuer.cbData == info->Subject.cbData &&
                      std::equal(info->Issuer.pbData, info->Issuer.pbData + info->Issuer.cbData, info->Subject.pbData);
    (selfSigned ? chain.selfSigned : chain.intermediates).insert(Thumbprint(c));
  }
  return chain;
}

void ChainTest::SetUp() {
  plat::CoInitialize();  // the DOM document is a COM object on Windows
  folder_ = testing_support::MakeTestFolder("varnel-chain-test-");
  for (const char* sub : {"/user", "/machine", "/registry"}) std::filesystem::create_directories(folder_ + sub);
  // The variables have to be set before Purge, which already opens the stores and the registry
  // they name.
  testing_support::SetEnvironment("VARNEL_DATA_DIR", folder_ + "/user");
  testing_support::SetEnvironment("VARNEL_MACHINE_DATA_DIR", folder_ + "/machine");
  testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", folder_ + "/registry");
  Purge();
  // Every Windows machine has the key; Wine's prefix may not.
  plat::RegKey list;
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyLocalMachine(), kRootList, plat::KEY_ALL_ACCESS_, list.put(), nullptr), 0);
}

void ChainTest::TearDown() {
  // Comes before the folder is deleted, while the stores can still be opened; on Windows and Wine
  // they lie outside that folder, so deleting it would not clean them.
  Purge();
  plat::CoUninitialize();
  std::error_code ignored;
  // The error_code overload does not throw, so a file still in use does not turn a passed test
  // into a failure.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace chain_test
