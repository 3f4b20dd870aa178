// The trust-chain documents: small generated documents through the real
// parse and install path, the expiry rule, and the walk of the property blob.
#include <memory>

#include "core/Base64.h"
#include "core/ResultCodes.h"
#include "platform/ErrorCodes.h"
#include "store/CertificateChainOperate.h"
#include "store/ValidityTime.h"
#include "tests/chain/ChainTestSupport.h"
#include "tests/support/FileContents.h"

namespace chain_test {
namespace {

// Relative to a registry hive, which the text does not name; the tests look for the imported roots
// below the local machine's.
constexpr char kImportPath[] = "SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates";

// The text is built from the returned length, not from a terminating zero. The check is an EXPECT_
// because ASSERT_ needs a function that returns void.
std::string Base64(const Bytes& bytes) {
  std::unique_ptr<char[]> text;
  plat::DWORD length = 0;
  EXPECT_EQ(Base64EncodeEx(static_cast<plat::DWORD>(bytes.size()), bytes.data(), text, length), 0);
  return std::string(text.get(), length);
}

// Least significant byte first, as the property blob stores its numbers: 32 becomes 20 00 00 00.
void Append32(Bytes* out, plat::DWORD v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<plat::BYTE>(v >> (8 * i)));
}

// A property entry with a data length of its own choosing.
Bytes Entry(plat::DWORD id, const Bytes& data, plat::DWORD length) {
  // An entry is a header of twelve bytes (the id, the constant 1 and the length) followed by the
  // data. The length is written as given and never checked against data, which lets a case declare
  // more bytes than it supplies.
  Bytes out;
  Append32(&out, id);
  Append32(&out, 1);
  Append32(&out, length);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
// The well-formed entry, whose declared length is the true one.
Bytes Entry(plat::DWORD id, const Bytes& data) { return Entry(id, data, static_cast<plat::DWORD>(data.size())); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The platform's usual blob: SHA-1 and MD5 properties, the certificate last.
Bytes UsualBlob(const TestCert& cert) {
  // The MD5 entry holds sixteen filler bytes and no real digest, so the blob installs only as long
  // as the import does not verify that property. The entries take 32, 28 and 12 + n bytes, in
  // total 72 + n for a certificate of n bytes.
  return Concat({Entry(3, testing_support::FromHex(cert.Fact("sha1"))), Entry(4, Bytes(16, 0x5A)), Entry(32, cert.der)});
}

std::string CertificateElement(const TestCert& cert, const Bytes& blob) {
  // EntryPoint carries the SHA-1 thumbprint, which is also the name of the registry key the tests
  // look for afterwards. The Base64 text stands between line breaks and spaces, so the import has
  // to cope with white space around it.
  return "    <Certificate SerialNum=\"" + cert.Fact("serial") + "\" SubjectDN=\"demo\">\n      <ImportPath>" +
         kImportPath + "</ImportPath>\n      <EntryPoint>" + cert.Fact("sha1") + "</EntryPoint>\n      <Content>\n" +
         Base64(blob) + "\n      </Content>\n    </Certificate>\n";
}
std::string CertificateElement(const TestCert& cert) { return CertificateElement(cert, UsualBlob(cert)); }

// Has no Content element, so there is no blob to install; the document case puts it before a
// complete element to show that the walk goes on.
std::string TwoChildElement(const TestCert& cert) {
  return "    <Certificate><ImportPath>" + std::string(kImportPath) + "</ImportPath><EntryPoint>" + cert.Fact("sha1") +
         "</EntryPoint></Certificate>\n";
}

std::string P7b(const std::string& bundleFile) {
  return "  <P7bContent>\n" + Base64(testing_support::ReadBytes(PkiFolder() + "/" + bundleFile)) + "\n  </P7bContent>\n";
}

// container names both the opening and the closing tag, so a changed name still gives well-formed
// XML. after is placed behind the closing root tag, where XML still permits a comment.
std::string Document(const std::string& roots, const std::string& p7b, const std::string& container = "RootCACertificate",
                     const std::string& after = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- test chain -->\n<root>\n  <" + container + ">\n" + roots +
         "  </" + container + ">\n" + p7b + "</root>\n" + after;
}

ZUVO_RESULT Import(const std::string& document) {
  // The size leaves out the string's terminating zero, so the import is given exactly the
  // document's bytes.
  return ImportCertificateChainfromBlobData(reinterpret_cast<const plat::BYTE*>(document.data()),
                                            static_cast<plat::DWORD>(document.size()));
}

struct DocumentCase {
  const char* name;
  // A function and not a finished string, so the certificates are read when the case runs and not
  // while the table is being initialized.
  std::string (*document)();
  ZUVO_RESULT result;
  std::vector<const char*> roots;          // written to the registry
  std::vector<const char*> intermediates;  // added to the machine's "CA" store
};

// An error result does not mean that nothing was installed: MissingP7bContent returns E_INVALIDARG
// with ca already written to the registry. A Certificate element without a usable blob is passed
// over instead: the result stays ZUVO_OK and the intermediates are still added.
const DocumentCase kDocumentCases[] = {
    {"ValidChain", [] { return Document(CertificateElement(Cert("ca")), P7b("bundle.p7b")); }, ZUVO_OK, {"ca"},
     {"inter", "inter_future"}},
    {"AllExpired", [] { return Document(CertificateElement(Cert("oldroot")), P7b("bundle_expired.p7b")); }, ZUVO_OK,
     {}, {}},
    {"TwoChildCertificateIsSkipped",
     [] { return Document(TwoChildElement(Cert("inter")) + CertificateElement(Cert("ca")), P7b("bundle.p7b")); },
     ZUVO_OK, {"ca"}, {"inter", "inter_future"}},
    {"TrailingCommentIsTakenForTheRoot",
     [] { return Document(CertificateElement(Cert("ca")), P7b("bundle.p7b"), "RootCACertificate", "<!-- end -->\n"); },
     E_INVALIDARG, {}, {}},
    {"LowerCaseContainer",
     [] { return Document(CertificateElement(Cert("ca")), P7b("bundle.p7b"), "rootcacertificate"); }, ZUVO_OK, {"ca"},
     {"inter", "inter_future"}},
    {"ContainerNameContainsTheWantedOne",
     [] { return Document("    <!-- a comment is a child too -->\n" + CertificateElement(Cert("ca")), "",
                          "RootCACertificates"); },
     E_INVALIDARG, {"ca"}, {}},
    {"MissingP7bContent", [] { return Document(CertificateElement(Cert("ca")), ""); }, E_INVALIDARG, {"ca"}, {}},
    {"BlobWithoutProperty32",
     [] {
       // The blob holds the hash alone, so there is no certificate to install under the
       // thumbprint.
       return Document(CertificateElement(Cert("ca"), Entry(3, testing_support::FromHex(Cert("ca").Fact("sha1")))),
                       P7b("bundle.p7b"));
     },
     ZUVO_OK, {}, {"inter", "inter_future"}},
    {"LastEntryRunsPastTheEnd",
     [] {
       const TestCert& ca = Cert("ca");
       // The declared length is one byte more than the blob has left, the smallest overrun
       // possible.
       Bytes blob = Concat({Entry(3, testing_support::FromHex(ca.Fact("sha1"))),
                            Entry(32, ca.der, static_cast<plat::DWORD>(ca.der.size() + 1))});
       return Document(CertificateElement(ca, blob), P7b("bundle.p7b"));
     },
     ZUVO_OK, {}, {"inter", "inter_future"}},
    {"UnreadableDocument", [] { return std::string("<root><RootCACertificate></root>"); }, ZUVO_E_XML_PARSE, {}, {}},
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

// ChainTest's SetUp and TearDown run around each case, so what one document installs cannot
// satisfy the checks of the next.
class DocumentCases : public ChainTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentCases, InstallWhatTheDocumentHolds) {
  const DocumentCase& c = GetParam();
  // An EXPECT_, so that the registry and the store are examined after a wrong result too.
  EXPECT_EQ(Import(c.document()), c.result);
  auto listed = [](const std::vector<const char*>& names, const char* name) {
    // Compared as std::string, since == on two const char pointers would compare addresses.
    return std::find_if(names.begin(), names.end(), [&](const char* n) { return std::string(n) == name; }) != names.end();
  };
  // Only the test's own certificates: the platform's root list holds its own roots too.
  std::set<std::string> entries = RootEntries();
  // Names the case does not list have to be absent, so a root installed by mistake fails here too.
  for (const char* name : {"ca", "oldroot", "inter"}) {
    EXPECT_EQ(entries.count(Cert(name).Fact("sha1")), listed(c.roots, name) ? 1u : 0u) << name << " as a root";
  }
  std::set<std::string> machineCa = Thumbprints(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA");
  for (const char* name : {"ca", "oldroot", "inter_expired"}) {
    EXPECT_EQ(machineCa.count(Cert(name).Fact("sha1")), 0u) << name << ": self-signed or expired, never in CA";
  }
  for (const char* name : {"inter", "inter_future"}) {
    EXPECT_EQ(machineCa.count(Cert(name).Fact("sha1")), listed(c.intermediates, name) ? 1u : 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Chain, DocumentCases, ::testing::ValuesIn(kDocumentCases),
                         [](const ::testing::TestParamInfo<DocumentCase>& param) { return param.param.name; });

using Documents = ChainTest;

TEST_F(Documents, PresentRootsAreRewrittenAndPresentIntermediatesKept) {
  const TestCert& ca = Cert("ca");
  // This first blob has property 32 only, so it differs from the document's three-entry blob and
  // the comparison below can tell a rewritten entry from an untouched one.
  WriteRoot(ca.Fact("sha1"), Entry(32, ca.der));
  ASSERT_TRUE(AddToStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA", Cert("inter").der));
  EXPECT_EQ(Import(Document(CertificateElement(ca), P7b("bundle.p7b"))), ZUVO_OK) << "present already is success";
  EXPECT_EQ(ReadRootBlob(ca.Fact("sha1")), UsualBlob(ca)) << "the document's blob, all properties included";
  EXPECT_EQ(Thumbprints(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA").count(Cert("inter").Fact("sha1")), 1u);
}

// The expiry rule, at machine times around a certificate's validity.
TEST_F(Documents, OnlyTheNotAfterTimeDecidesExpiry) {
  const TestCert& cert = Cert("inter_future");
  plat::UniqueCertContext context = testing_support::CreateContext(cert);
  ASSERT_TRUE(context);
  const std::uint64_t notAfter = plat::FileTimeToUInt64(context->pCertInfo->NotAfter);
  const std::uint64_t notBefore = plat::FileTimeToUInt64(context->pCertInfo->NotBefore);
  // One second in FILETIME steps of 100 nanoseconds.
  constexpr std::uint64_t kSecond = 10'000'000;
  struct {
    const char* when;
    std::uint64_t machineTime;
    int expired;
  } cases[] = {
      {"one second after not-after", notAfter + kSecond, 1},
      {"at not-after", notAfter, 0},
      {"one second before not-after", notAfter - kSecond, 0},
      {"before not-before", notBefore - kSecond, 0},
  };
  for (const auto& c : cases) {
    plat::FILETIME machineTime = plat::UInt64ToFileTime(c.machineTime);
    // Neither 0 nor 1, so a call that leaves the flag untouched is noticed.
    int expired = -1;
    EXPECT_EQ(CheckCertValidTime(&machineTime, expired, context.get()), ZUVO_OK) << c.when;
    EXPECT_EQ(expired, c.expired) << c.when;
  }
  // On a null time the flag is still set, to 0, so a caller has to look at the result first: the
  // flag alone would read as not expired.
  int expired = -1;
  EXPECT_EQ(CheckCertValidTime(nullptr, expired, context.get()), E_INVALIDARG);
  EXPECT_EQ(expired, 0);
}

// The walk over the property blob of one Certificate element.
TEST(PropertyBlob, WalkFindsTheCertificateOrFails) {
  const Bytes der = Cert("ca").der;
  // Filler that is not the hash of der; the successful cases thus also show that the walk does not
  // compare the two.
  const Bytes sha1(20, 0x11);
  struct {
    const char* name;
    // The length 0xFFFFFFF8 plus the twelve header bytes is 0x100000004, which is 4 in 32 bits, so
    // a sum kept in a DWORD would wrap and pass a bounds check. The cut header supplies eight of
    // its twelve bytes.
    Bytes blob;
    ZUVO_RESULT result;
    Bytes certificate;
  } cases[] = {
      {"usual entries, certificate last", Concat({Entry(3, sha1), Entry(4, Bytes(16, 2)), Entry(32, der)}), ZUVO_OK, der},
      {"certificate first stops the walk", Concat({Entry(32, der), Entry(3, sha1)}), ZUVO_OK, der},
      {"empty certificate", Concat({Entry(3, sha1), Entry(32, {})}), ZUVO_OK, {}},
      {"no property 32", Concat({Entry(3, sha1), Entry(4, Bytes(16, 2))}), E_FAIL, {}},
      {"certificate runs past the end", Concat({Entry(3, sha1), Entry(32, der, static_cast<plat::DWORD>(der.size() + 1))}),
       E_FAIL, {}},
      {"length near 4 GiB", Concat({Entry(3, sha1, 0xFFFFFFF8u), Entry(32, der)}), E_FAIL, {}},
      {"header cut short", Concat({Entry(3, sha1), Bytes(8, 0)}), E_FAIL, {}},
  };
  for (const auto& c : cases) {
    RegisteredCertificateInfo info;
    std::string text = Base64(c.blob);
    std::u16string wide(text.begin(), text.end());
    // The extra element is zeroed by the trailing parentheses and terminates the string. Widening
    // character by character is enough because Base64 is plain ASCII.
    info.pwszContent.reset(new char16_t[wide.size() + 1]());
    std::copy(wide.begin(), wide.end(), info.pwszContent.get());
    std::unique_ptr<plat::BYTE[]> pbCert;
    // A value no case expects: for the empty certificate the call has to set it to 0 itself.
    plat::DWORD cbCert = 0xFFFF;
    ZUVO_RESULT result = GetCertFromCertificateBlobProperties(pbCert, info, cbCert);
    EXPECT_EQ(result, c.result) << c.name;
    // The certificate is compared on success only; the empty one in the failing rows is a
    // placeholder and is not checked.
    if (c.result == ZUVO_OK) {
      EXPECT_EQ(Bytes(pbCert.get(), pbCert.get() + cbCert), c.certificate) << c.name;
    }
  }
}

}  // namespace
}  // namespace chain_test
