// A second process for the store tests: it opens the current user's "MY"
// store (or the machine's "CA") on its own and reports on standard output
// what it finds there.
//   store_probe keyprov <sha1>    the key-provider property of that certificate
//   store_probe add <der file>... adds each with CERT_STORE_ADD_NEW
//   store_probe remove <sha1>...  deletes each
//   store_probe root add|remove <der file|sha1>...
//                                 the same in the machine's trusted roots
//   store_probe machine-ca readonly|changes
//                                 opens the machine's "CA" store read-only or
//                                 for changes: how many certificates it holds
//   store_probe reinstall <der file> <container|->
//         adds it with CERT_STORE_ADD_REPLACE_EXISTING as an installation
//         does, says "added", and after a line on standard input binds it
//         to <container> of the Enhanced provider (its signature key; "-" binds it to
//         nothing) and says "bound"
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CryptConstants.h"
#include "platform/LastError.h"
#include "platform/Streams.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace {

using namespace store_test;

std::string Text(const char16_t* psz) { return psz != nullptr ? Utf8(psz) : std::string("(null)"); }

int KeyProv(plat::HCERTSTORE store, const std::string& sha1) {
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store, c)) != nullptr;) {
    if (Thumbprint(c) != sha1) continue;
    plat::UniqueCertContext context(c);
    plat::DWORD size = 0;
    if (!plat::CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
      return 0;
    }
    std::vector<plat::BYTE> buffer(size);
    if (!plat::CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
      std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
      return 0;
    }
    const auto* info = reinterpret_cast<const plat::CRYPT_KEY_PROV_INFO*>(buffer.data());
    std::printf("container=%s\nprovider=%s\ntype=%u\nflags=%u\nspec=%u\n", Text(info->pwszContainerName).c_str(),
                Text(info->pwszProvName).c_str(), info->dwProvType, info->dwFlags, info->dwKeySpec);
    return 0;
  }
  std::printf("missing\n");
  return 0;
}

int Add(plat::HCERTSTORE store, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    Bytes der = ReadBytes(file);
    if (plat::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                               static_cast<plat::DWORD>(der.size()), CERT_STORE_ADD_NEW, nullptr)) {
      std::printf("added\n");
    } else {
      std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
    }
  }
  return 0;
}

int Remove(plat::HCERTSTORE store, const std::vector<std::string>& thumbprints) {
  for (const std::string& sha1 : thumbprints) {
    const plat::CERT_CONTEXT* c = nullptr;
    while ((c = plat::CertEnumCertificatesInStore(store, c)) != nullptr && Thumbprint(c) != sha1) {
    }
    if (c == nullptr) {
      std::printf("missing\n");
    } else if (plat::CertDeleteCertificateFromStore(c)) {
      std::printf("removed\n");
    } else {
      std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
    }
  }
  return 0;
}

int MachineCa(bool readOnly) {
  plat::UniqueCertStore store(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0,
                                                  CERT_SYSTEM_STORE_LOCAL_MACHINE |
                                                      (readOnly ? CERT_STORE_READONLY_FLAG : 0),
                                                  u"CA"));
  if (!store) {
    std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
    return 0;
  }
  std::printf("count=%u\n", static_cast<unsigned>(Thumbprints(store.get()).size()));
  return 0;
}

int Reinstall(plat::HCERTSTORE store, const std::string& file, const std::string& container) {
  Bytes der = ReadBytes(file);
  const plat::CERT_CONTEXT* added = nullptr;
  if (!plat::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                              static_cast<plat::DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                              &added)) {
    std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
    return 0;
  }
  plat::UniqueCertContext context(added);
  std::printf("added\n");
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
  if (container != "-") {
    std::u16string name = Utf16(container);
    std::u16string provider = u"Microsoft Enhanced Cryptographic Provider v1.0";
    plat::CRYPT_KEY_PROV_INFO info{name.data(), provider.data(), PROV_RSA_FULL, 0, 0, nullptr, AT_SIGNATURE};
    if (!plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info)) {
      std::printf("error=%08X\n", static_cast<unsigned>(plat::GetLastError()));
      return 0;
    }
  }
  std::printf("bound\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plat::SetMode(plat::STDOUT_FD, plat::O_BINARY_MODE);  // lines end in LF on every target
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return 2;
  if (args[0] == "machine-ca") return MachineCa(args[1] == "readonly");
  bool root = args[0] == "root";
  if (root) args.erase(args.begin());
  plat::UniqueCertStore store =
      root ? OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT") : OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  if (!store) return 1;
  if (args[0] == "keyprov") return KeyProv(store.get(), args[1]);
  if (args[0] == "reinstall" && args.size() == 3) return Reinstall(store.get(), args[1], args[2]);
  if (args[0] == "add") return Add(store.get(), std::vector<std::string>(args.begin() + 1, args.end()));
  if (args[0] == "remove") return Remove(store.get(), std::vector<std::string>(args.begin() + 1, args.end()));
  return 2;
}
