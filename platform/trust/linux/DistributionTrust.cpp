#include "platform/DistributionTrust.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/crypto/provider/Ossl.h"

namespace plat {
namespace {

constexpr char kLocalCertsDir[] = "/usr/local/share/ca-certificates";
constexpr char kUpdateProgram[] = "/usr/sbin/update-ca-certificates";
constexpr char kOurFolder[] = "/varnel";
constexpr char kTrustedFolder[] = "/etc/ssl/certs";

std::int32_t FromWin32(DWORD error) { return static_cast<std::int32_t>(0x80070000u | (error & 0xFFFFu)); }
std::int32_t FromErrno() { return FromWin32(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE); }

// Where our roots go, and what update-ca-certificates is told (nothing to
// run when the package's scripts own the update). With VARNEL_PACKAGE_CA_DIR
// the roots are the package's (its folder below /usr/share/ca-certificates):
// its maintainer scripts keep their lines in ca-certificates.conf and run
// the update. With VARNEL_LOCAL_CA_DIR one folder stands for the whole trust
// store (local/ the local roots, etc-ssl-certs/ what it makes, no hooks), so
// that install mode can be tested without touching the machine. false when
// there is nothing to do: a root store redirected into a test hive
// (VARNEL_REGISTRY_DIR) is not the machine's.
struct TrustPlaces {
  std::string ourFolder;
  bool update = true;
  std::vector<std::string> updateArgs;
};

bool FindTrustPlaces(TrustPlaces* pPlaces) {
  const char* packaged = std::getenv("VARNEL_PACKAGE_CA_DIR");
  if (packaged != nullptr && packaged[0] == '/') {
    *pPlaces = {packaged, false, {}};
    return true;
  }
  const char* folder = std::getenv("VARNEL_LOCAL_CA_DIR");
  if (folder != nullptr && folder[0] == '/') {
    // Apart: update-ca-certificates takes every *.crt below the local folder, its own bundle too.
    const std::string d = folder;
    for (const std::string& sub : {d, d + "/local", d + "/etc-ssl-certs"}) {
      if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    *pPlaces = {d + "/local" + kOurFolder, true,
                {"--localcertsdir", d + "/local", "--etccertsdir", d + "/etc-ssl-certs", "--hooksdir", d + "/no-hooks"}};
    return true;
  }
  const char* hive = std::getenv("VARNEL_REGISTRY_DIR");
  if (hive != nullptr && *hive != 0) return false;
  *pPlaces = {std::string(kLocalCertsDir) + kOurFolder, true, {}};
  return true;
}

// The hashed folder update-ca-certificates makes for the places above; false
// when the roots are not published.
bool TrustedFolder(std::string* pFolder) {
  const char* packaged = std::getenv("VARNEL_PACKAGE_CA_DIR");
  const char* folder = std::getenv("VARNEL_LOCAL_CA_DIR");
  const char* hive = std::getenv("VARNEL_REGISTRY_DIR");
  if ((packaged == nullptr || packaged[0] != '/') && folder != nullptr && folder[0] == '/') {
    *pFolder = std::string(folder) + "/etc-ssl-certs";
    return true;
  }
  if ((packaged == nullptr || packaged[0] != '/') && hive != nullptr && *hive != 0) return false;
  *pFolder = kTrustedFolder;
  return true;
}

// root trusted by the store of hashed folder, as openssl verify -CApath judges it.
bool Trusted(const std::string& folder, const CERT_CONTEXT* root) {
  using crypto_provider::OsslFree;
  std::unique_ptr<X509_STORE, OsslFree<X509_STORE_free>> store(X509_STORE_new());
  std::unique_ptr<X509_STORE_CTX, OsslFree<X509_STORE_CTX_free>> context(X509_STORE_CTX_new());
  const unsigned char* der = root->pbCertEncoded;
  std::unique_ptr<X509, OsslFree<X509_free>> cert(d2i_X509(nullptr, &der, static_cast<long>(root->cbCertEncoded)));
  return store && context && cert && X509_STORE_load_locations(store.get(), nullptr, folder.c_str()) == 1 &&
         X509_STORE_CTX_init(context.get(), store.get(), cert.get(), nullptr) == 1 &&
         X509_verify_cert(context.get()) == 1;
}

std::string Thumbprint(const CERT_CONTEXT* c) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(c->pbCertEncoded, c->cbCertEncoded, digest, &size, EVP_sha1(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

std::string Pem(const CERT_CONTEXT* c) {
  std::string base64(4 * ((c->cbCertEncoded + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), c->pbCertEncoded,
                          static_cast<int>(c->cbCertEncoded));
  base64.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
  return pem + "-----END CERTIFICATE-----\n";
}

UniqueCertStore OpenMachineRoots() {
  return UniqueCertStore(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                       CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT"));
}

// The roots of the machine's ROOT store by file name; false when the store cannot be read.
bool MachineRoots(std::map<std::string, std::string>* pFiles) {
  UniqueCertStore store = OpenMachineRoots();
  if (!store) return false;
  for (const CERT_CONTEXT* c = nullptr; (c = CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    std::string thumbprint = Thumbprint(c);
    if (!thumbprint.empty()) (*pFiles)[thumbprint + ".crt"] = Pem(c);
  }
  return true;
}

// Our folder, never a link; made world-readable like the rest of the trust store.
bool OpenOurFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool IsOurFileName(const std::string& name) {
  if (name.size() != 44 || name.compare(40, 4, ".crt") != 0) return false;
  return name.find_first_not_of("0123456789ABCDEF") == 40;
}

std::string ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Written beside its name and renamed over it, so the trust store never sees half a root.
bool WriteRootFile(const std::string& path, const std::string& pem) {
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

// update-ca-certificates, its report kept off our standard output.
std::int32_t RunUpdate(const std::vector<std::string>& args) {
  if (::access(kUpdateProgram, X_OK) != 0) return FromWin32(ERROR_FILE_NOT_FOUND);
  ChildProcess update;
  if (!update.Start(kUpdateProgram, args)) return FromWin32(ERROR_FILE_NOT_FOUND);
  update.CloseInput();
  char buffer[4096];
  while (update.ReadExactly(buffer, sizeof buffer) > 0) {
  }
  return update.Wait() == 0 ? 0 : E_FAIL;
}

}  // namespace

std::int32_t UntrustedMachineRoots(std::vector<std::string>* pThumbprints) {
  pThumbprints->clear();
  std::string folder;
  if (!TrustedFolder(&folder)) return 0;
  UniqueCertStore store = OpenMachineRoots();
  if (!store) return FromWin32(GetLastError());
  for (const CERT_CONTEXT* c = nullptr; (c = CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    if (!Trusted(folder, c)) pThumbprints->push_back(Thumbprint(c));
  }
  return 0;
}

std::int32_t PublishMachineRoots() {
  TrustPlaces places;
  if (!FindTrustPlaces(&places)) return 0;
  std::map<std::string, std::string> wanted;
  if (!MachineRoots(&wanted)) return FromWin32(GetLastError());
  const std::string& dir = places.ourFolder;
  if (!OpenOurFolder(dir)) return FromErrno();
  bool changed = false;
  // Roots that left the store leave the trust store too.
  std::vector<std::string> stale;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (IsOurFileName(e->d_name) && wanted.count(e->d_name) == 0) stale.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  for (const std::string& name : stale) {
    if (::unlink((dir + "/" + name).c_str()) != 0) return FromErrno();
    changed = true;
  }
  for (const auto& [name, pem] : wanted) {
    const std::string path = dir + "/" + name;
    if (ReadSmallFile(path) == pem) continue;
    if (!WriteRootFile(path, pem)) return FromErrno();
    changed = true;
  }
  return changed && places.update ? RunUpdate(places.updateArgs) : 0;
}

}  // namespace plat
