#include "tests/agentflow/AgentFlowSupport.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "tests/support/TestFiles.h"

namespace agentflow {
namespace {

constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

plat::UniqueCertStore OpenMyStore() { return testing_support::OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"My"); }

// The DER name of the test CA, the issuer of every test certificate.
const Bytes& TestCaName() {
  // Built once per process, with the issuer bytes copied out because the context is freed when the
  // lambda returns. If the certificate cannot be parsed, the empty name is kept for the rest of
  // the run.
  static const Bytes name = [] {
    plat::UniqueCertContext context = CreateContext(Cert("nokey"));
    if (!context) return Bytes{};
    const plat::CERT_NAME_BLOB& issuer = context->pCertInfo->Issuer;
    return Bytes(issuer.pbData, issuer.pbData + issuer.cbData);
  }();
  return name;
}

// The platform's stores outlive a test where they are not in our folders.
void PurgeTestCertificates() {
  testing_support::PurgeIssuedBy(TestCaName(), {{CERT_SYSTEM_STORE_CURRENT_USER, u"My"}});
}

// FILETIME counts 100-nanosecond steps from 1601, and 11644473600 seconds lie between 1601 and
// 1970. For 1577836800 the sum is 13222310400 seconds, giving 132223104000000000.
std::uint64_t FromUnixSeconds(std::uint64_t seconds) { return (seconds + 11644473600ull) * 10000000ull; }

plat::DWORD ProviderType(const std::u16string& provider) {
  // Acquiring a context fails when the type does not fit the named provider. Names that contain
  // the RSA and AES provider's name get PROV_RSA_AES; all others, the SM2 provider included, get
  // PROV_RSA_FULL.
  return plat::WcsStr(provider, MS_ENH_RSA_AES_PROV_W) != std::u16string::npos ? PROV_RSA_AES : PROV_RSA_FULL;
}

}  // namespace

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Only quotes and backslashes are escaped, so the text must not contain control characters.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string Request(const std::string& function, const std::string& params, const std::string& randomId) {
  // params goes in unquoted and must already be valid JSON. An empty randomId leaves the member
  // out altogether: GetLastErrorDesc with [] gives {"function":"GetLastErrorDesc","params":[]}.
  std::string json = "{\"function\":" + Quoted(function) + ",\"params\":" + params;
  if (!randomId.empty()) json += ",\"randomId\":" + Quoted(randomId);
  return json + "}";
}

Response Parse(const std::string& body) {
  Response r;
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(body.c_str()), cJSON_Delete);
  if (!root) return r;
  const cJSON* function = cJSON_GetObjectItem(root.get(), "function");
  const cJSON* code = cJSON_GetObjectItem(root.get(), "errorcode");
  const cJSON* result = cJSON_GetObjectItem(root.get(), "result");
  const cJSON* randomId = cJSON_GetObjectItem(root.get(), "randomId");
  // Without a text function and a numeric errorcode the answer counts as unparsed, and the other
  // fields keep their defaults.
  if (!cJSON_IsString(function) || !cJSON_IsNumber(code)) return r;
  r.parsed = true;
  r.function = function->valuestring;
  // cJSON clamps valueint to the range of int; the double also holds a code sent as an unsigned
  // number above 2147483647.
  r.errorcode = static_cast<long long>(code->valuedouble);
  r.hasResult = result != nullptr;
  r.isString = cJSON_IsString(result);
  if (r.isString) r.text = result->valuestring;
  // False for a missing result or one of another type as well as for JSON false; hasResult and
  // isString tell these apart.
  r.flag = cJSON_IsTrue(result);
  if (cJSON_IsString(randomId)) r.randomId = randomId->valuestring;
  return r;
}

const TestCert& Cert(const std::string& name) {
  return testing_support::LoadTestCert(VARNEL_AGENT_PKI_DIR, name, "make_agent_pki.sh");
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

Bytes Base64Decode(const std::string& text) {
  Bytes out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    std::size_t digit = kBase64Alphabet.find(c);
    if (digit == std::string_view::npos) continue;  // line breaks and padding
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<plat::BYTE>((value >> bits) & 0xFF));
    }
  }
  return out;
}

std::string Base64Encode(const Bytes& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned value = 0;
    for (std::size_t k = 0; k < 3; ++k) value = value << 8 | (k < n ? bytes[i + k] : 0);
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kBase64Alphabet[(value >> (18 - 6 * k)) & 0x3F] : '=');
  }
  return out;
}

bool Contains(const Bytes& hay, const Bytes& needle) {
  // std::search finds an empty needle at the start of anything, so an empty one is refused here;
  // otherwise a key that could not be read would count as found.
  return !needle.empty() && std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string ListedSerial(const TestCert& cert) {
  std::string hex = cert.Fact("serial");
  // Padding to whole bytes comes first, so that the next test sees the high half of the first
  // byte. A0000001 becomes 00a0000001, while F1A becomes 0f1a without a further zero byte.
  if (hex.size() % 2 != 0) hex = "0" + hex;
  if (!hex.empty() && std::stoul(hex.substr(0, 1), nullptr, 16) >= 8) hex = "00" + hex;
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  return hex;
}

bool SetKeyProvInfo(const plat::CERT_CONTEXT* context, const std::u16string& container,
                    const std::u16string& provider) {
  // The property structure takes pointers to writable text, so it gets copies that live until the
  // call returns.
  std::u16string containerCopy = container;
  std::u16string providerCopy = provider;
  plat::CRYPT_KEY_PROV_INFO info{};
  info.pwszContainerName = containerCopy.data();
  info.pwszProvName = providerCopy.data();
  info.dwProvType = ProviderType(provider);
  info.dwKeySpec = AT_KEYEXCHANGE;
  return plat::CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info) != plat::FALSE_;
}

// A failed ASSERT returns only from this helper; the calling test goes on unless it checks for the
// failure itself.
void AddToMyStore(const TestCert& cert, const std::u16string& provider, const std::u16string& container) {
  plat::UniqueCertStore store = OpenMyStore();
  ASSERT_TRUE(store) << "the personal store does not open";
  const plat::CERT_CONTEXT* added = nullptr;
  // Replacing drops an earlier copy together with its properties, so a certificate added again
  // without a provider does not keep the old key link.
  ASSERT_TRUE(plat::CertAddEncodedCertificateToStore(store.get(), kEncoding, cert.der.data(),
                                                     static_cast<plat::DWORD>(cert.der.size()),
                                                     CERT_STORE_ADD_REPLACE_EXISTING, &added));
  plat::UniqueCertContext owned(added);
  if (!provider.empty()) {
    ASSERT_TRUE(SetKeyProvInfo(owned.get(), container, provider));
  }
}

std::vector<std::string> MyStoreOrder(const std::vector<std::string>& names) {
  std::vector<std::string> order;
  plat::UniqueCertStore store = OpenMyStore();
  if (!store) return order;
  // Each call frees the context passed in. The loop has to run until null, or the last context
  // would leak.
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    for (const std::string& name : names) {
      const Bytes& der = Cert(name).der;
      if (c->cbCertEncoded == der.size() && std::equal(der.begin(), der.end(), c->pbCertEncoded)) {
        order.push_back(name);
      }
    }
  }
  return order;
}

bool ContainerExists(const std::u16string& container, const std::u16string& provider) {
  plat::UniqueCryptProv prov;
  // Flags of 0 open an existing container and never create one. Any failure to open reads as
  // absent.
  return plat::CryptAcquireContextW(prov.put(), container.c_str(), provider.c_str(), ProviderType(provider), 0) !=
         plat::FALSE_;
}

void DeleteContainer(const std::u16string& container, const std::u16string& provider) {
  plat::HCRYPTPROV deleted = 0;
  // With CRYPT_DELETEKEYSET the returned handle is not valid and must not be released. The result
  // is ignored, so a container that is already gone does no harm.
  plat::CryptAcquireContextW(&deleted, container.c_str(), provider.c_str(), ProviderType(provider), CRYPT_DELETEKEYSET);
}

Bytes ContainerPublicKey(const std::u16string& container, const std::u16string& provider, plat::DWORD keySpec,
                         bool rsa) {
  plat::UniqueCryptProv prov;
  if (!plat::CryptAcquireContextW(prov.put(), container.c_str(), provider.c_str(), ProviderType(provider), 0)) {
    return {};
  }
  if (rsa) {
    plat::DWORD size = 0;
    if (!plat::CryptExportPublicKeyInfo(prov.get(), keySpec, kEncoding, nullptr, &size)) return {};
    // The structure is read in place: keep the buffer aligned for it.
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    auto* info = reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(buffer.data());
    if (!plat::CryptExportPublicKeyInfo(prov.get(), keySpec, kEncoding, info, &size)) return {};
    // The key pointer leads into buffer, so the bytes are copied before buffer is destroyed.
    return Bytes(info->PublicKey.pbData, info->PublicKey.pbData + info->PublicKey.cbData);
  }
  plat::UniqueCryptKey key;
  if (!plat::CryptGetUserKey(prov.get(), keySpec, key.put())) return {};
  plat::DWORD size = 0;
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, nullptr, &size)) return {};
  Bytes blob(size);
  // The highest index read below is 107, hence at least 108 bytes.
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &size) || size < 108) return {};
  // The provider's blob keeps X in bytes 12 to 43 and Y in 76 to 107, each
  // least significant byte first.
  Bytes point{0x04};
  // Walking each half backwards puts the most significant byte first. With the leading 04 the
  // point has 65 bytes.
  for (std::size_t i = 43; i >= 12; --i) point.push_back(blob[i]);
  for (std::size_t i = 107; i >= 76; --i) point.push_back(blob[i]);
  return point;
}

bool SetTimeZone(const std::string& tz, long long minutesEast) {
  SetEnvironment("TZ", tz);
  const plat::FILETIME utc = plat::UInt64ToFileTime(FromUnixSeconds(1577836800));  // 2020-01-01
  plat::FILETIME local{};
  if (!plat::FileTimeToLocalFileTime(&utc, &local)) return false;
  // The unsigned difference wraps for zones west of UTC, and the cast makes it negative again. A
  // zone 480 minutes east must give 288000000000 steps.
  auto bias = static_cast<long long>(plat::FileTimeToUInt64(local) - plat::FileTimeToUInt64(utc));
  return bias == minutesEast * 60 * 10000000;
}

void AgentFlowTest::SetUp() {
  folder_ = testing_support::MakeTestFolder("varnel-agent-test-");
  for (const char* sub : {"user", "machine", "registry"}) std::filesystem::create_directories(folder_ + "/" + sub);
  SetEnvironment("VARNEL_DATA_DIR", folder_ + "/user");
  SetEnvironment("VARNEL_MACHINE_DATA_DIR", folder_ + "/machine");
  SetEnvironment("VARNEL_REGISTRY_DIR", folder_ + "/registry");
  // English descriptions, and UTC unless a test sets another time zone.
  SetEnvironment("LC_ALL", "en_US.UTF-8");
  SetEnvironment("TZ", "UTC");
  // Runs after the variables are set, so the store is opened with this test's folders in place.
  PurgeTestCertificates();
}

void AgentFlowTest::TearDown() {
  if (host_) {
    // Closing its input lets the host end; waiting here keeps it from using containers while they
    // are deleted.
    host_->CloseInput();
    EXPECT_EQ(host_->Wait(), 0);
  }
  for (const auto& [container, provider] : containers_) DeleteContainer(container, provider);
  PurgeTestCertificates();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

testing_support::HostSession& AgentFlowTest::Host() {
  if (!host_) {
    host_ = std::make_unique<testing_support::HostSession>();
    EXPECT_TRUE(host_->started()) << "cannot start " << testing_support::HostProgram();
  }
  return *host_;
}

void AgentFlowTest::KeepTrackOf(const std::u16string& container, const std::u16string& provider) {
  containers_.emplace_back(container, provider);
}

void AgentFlowTest::SaveForJudge(const std::string& request, const std::string& kind, const std::string& algorithm,
                                 const std::string& digest, const std::string& subject) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The counter keeps several requests of one test apart. Parameterized test names contain
  // slashes, which would otherwise create nested folders.
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(++saved_);
  std::replace(name.begin(), name.end(), '/', '_');
  std::filesystem::path dir = std::filesystem::path(VARNEL_AGENT_REQUEST_OUT) / name;
  std::filesystem::create_directories(dir);
  WriteText(dir / "request.txt", request);
  WriteText(dir / "kind", kind);
  WriteText(dir / "algorithm", algorithm);
  WriteText(dir / "digest", digest);
  WriteText(dir / "subject.txt", subject);
  // Written last, once the other files are closed, so its presence marks a complete set.
  WriteText(dir / "done", "");
}

}  // namespace agentflow
