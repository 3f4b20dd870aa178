/*
 * Builds the two import requests and reads back from the platform where an enrollment's keys and
 * certificates ended up. DoubleRequest relies on the host keeping provider, key length and
 * algorithm between calls, so these are set before the certificate request, and the container name
 * is asked for last. The fixture adds a purge of the test authority's certificates to the base
 * class's set-up and tear-down.
 */
#include "tests/agentflow/EnrollmentSupport.h"

#include <algorithm>

#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"

namespace agentflow {
namespace {

constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

void PurgeAuthorityCertificates() {
  // Certificates issued by the authority carry the root's subject as their issuer, so that name
  // selects what to purge. If the root cannot be parsed, nothing is removed.
  const Bytes root = testing_support::TheTestAuthority().RootDer();
  plat::UniqueCertContext context(plat::CertCreateCertificateContext(kEncoding, root.data(),
                                                                     static_cast<plat::DWORD>(root.size())));
  if (!context) return;
  const plat::CERT_NAME_BLOB& subject = context->pCertInfo->Subject;
  testing_support::PurgeIssuedBy(Bytes(subject.pbData, subject.pbData + subject.cbData),
                                 {{CERT_SYSTEM_STORE_CURRENT_USER, u"My"}});
}

plat::DWORD ProviderTypeOf(const std::u16string& provider) {
  return plat::WcsStr(provider, MS_ENH_RSA_AES_PROV_W) != std::u16string::npos ? PROV_RSA_AES : PROV_RSA_FULL;
}

}  // namespace

std::string ImportSignCertRequest(int certType, const std::string& certificate, const std::u16string& container) {
  return Request("ZUVO_ImportSignCert", "[" + std::to_string(certType) + "," + Quoted(certificate) + "," +
                                            Quoted(plat::U16ToUtf8(container)) + "]");
}

std::string ImportEncryptCertRequest(const std::string& envelope, const std::string& certificate,
                                     const std::u16string& container, int flags) {
  // The order of the array is envelope, certificate, container, flags; the flags go in as a bare
  // number, the rest as JSON strings.
  return Request("ZUVO_ImportEncryptCert", "[" + Quoted(envelope) + "," + Quoted(certificate) + "," +
                                               Quoted(plat::U16ToUtf8(container)) + "," + std::to_string(flags) + "]");
}

Bytes CertificatePublicKey(const Bytes& der) {
  plat::UniqueCertContext context(
      plat::CertCreateCertificateContext(kEncoding, der.data(), static_cast<plat::DWORD>(der.size())));
  if (!context) return {};
  const plat::CRYPT_BIT_BLOB& key = context->pCertInfo->SubjectPublicKeyInfo.PublicKey;
  return Bytes(key.pbData, key.pbData + key.cbData);
}

std::string ListingSerial(const Bytes& der) {
  plat::UniqueCertContext context(
      plat::CertCreateCertificateContext(kEncoding, der.data(), static_cast<plat::DWORD>(der.size())));
  if (!context) return {};
  const plat::CRYPT_INTEGER_BLOB& serial = context->pCertInfo->SerialNumber;
  Bytes bigEndian(serial.pbData, serial.pbData + serial.cbData);
  // The platform holds integers least significant byte first, while the listing starts with the
  // most significant. Stored bytes 34 12 therefore give 1234.
  std::reverse(bigEndian.begin(), bigEndian.end());
  return testing_support::ToHex(bigEndian, false);
}

Bytes DecryptWithExchangeKey(const std::u16string& container, const std::u16string& provider, const Bytes& ciphertext) {
  plat::UniqueCryptProv prov;
  if (!plat::CryptAcquireContextW(prov.put(), container.c_str(), provider.c_str(), ProviderTypeOf(provider), 0)) {
    return {};
  }
  plat::UniqueCryptKey key;
  if (!plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, key.put())) return {};
  // CryptDecrypt expects RSA ciphertext least significant byte first, so the copy is reversed. It
  // also serves as the output buffer.
  Bytes data(ciphertext.rbegin(), ciphertext.rend());
  plat::DWORD size = static_cast<plat::DWORD>(data.size());
  if (!plat::CryptDecrypt(key.get(), 0, plat::TRUE_, 0, data.data(), &size)) return {};
  // On success size holds the length of the plaintext without its padding, which is shorter than
  // the ciphertext.
  data.resize(size);
  return data;
}

bool MyStoreKeyProvInfo(const Bytes& der, KeyProvInfo* info) {
  plat::UniqueCertStore store = testing_support::OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"My");
  if (!store) return false;
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    if (c->cbCertEncoded != der.size() || !std::equal(der.begin(), der.end(), c->pbCertEncoded)) continue;
    // The loop ends here, so the enumeration will not free this context any more; found takes it
    // over. On the continue path above, the next enumeration call frees it.
    plat::UniqueCertContext found(c);
    plat::DWORD size = 0;
    if (!plat::CertGetCertificateContextProperty(found.get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      return false;
    }
    // The words of 64 bits keep the structure aligned, and the extra one covers the remainder: a
    // size of 100 gives 13 words, or 104 bytes. The property's text pointers lead into this
    // buffer, so the names are copied out before the return.
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    auto* prop = reinterpret_cast<plat::CRYPT_KEY_PROV_INFO*>(buffer.data());
    if (!plat::CertGetCertificateContextProperty(found.get(), CERT_KEY_PROV_INFO_PROP_ID, prop, &size)) return false;
    info->container = prop->pwszContainerName ? prop->pwszContainerName : u"";
    info->provider = prop->pwszProvName ? prop->pwszProvName : u"";
    info->provType = prop->dwProvType;
    info->keySpec = prop->dwKeySpec;
    return true;
  }
  return false;
}

void EnrollmentTest::SetUp() {
  // The base class sets the data folders first, so the purge runs against this test's environment.
  AgentFlowTest::SetUp();
  PurgeAuthorityCertificates();
}

void EnrollmentTest::TearDown() {
  // The base class goes first because it waits for the host to exit; after that the host can add
  // no more certificates behind the purge.
  AgentFlowTest::TearDown();
  PurgeAuthorityCertificates();
}

bool EnrollmentTest::DoubleRequest(const std::u16string& provider, int bits, const std::string& algorithm,
                                   std::string* request, std::u16string* container) {
  Response set = CallParsed(
      Request("ZUVO_SetCSPInfo", "[" + std::to_string(bits) + "," + Quoted(plat::U16ToUtf8(provider)) + "]"));
  Response alg = CallParsed(Request("ZUVO_SetKeyAlgorithm", "[" + Quoted(algorithm) + "]"));
  Response req = CallParsed(Request("ZUVO_PKCS10CertRequisition", "[" + Quoted(kEnrollSubject) + ",2,1]"));
  // A failure in the two settings is reported but does not stop the sequence; only a failed
  // request returns early, with both outputs left untouched.
  EXPECT_EQ(set.errorcode, 0);
  EXPECT_EQ(alg.errorcode, 0);
  EXPECT_EQ(req.errorcode, 0) << "the double request failed";
  if (req.errorcode != 0) return false;
  *request = req.text;
  *container = plat::Utf8ToU16(CallParsed(Request("ZUVO_GetContainer", "[]")).text);
  // Noted before the length check, so the container is deleted after the test even when its name
  // has an unexpected form.
  KeepTrackOf(*container, provider);
  // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces. An empty or cut name
  // gives false.
  return container->size() == 38;
}

}  // namespace agentflow
