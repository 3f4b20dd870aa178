// Puts the module tests' keys and certificates in our stores, in a process
// of its own. One command a line on standard input, fields separated by tabs:
//   import-key <provider> <container> <key spec> <private key PEM file>
//   delete-container <provider> <container>
//   add-user <certificate DER file> <provider, or - for no key> <container> <key spec>
//   remove-user <certificate DER file>
//   add-root <certificate DER file>
// Stops at the first command that fails, naming it, with exit code 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/pkcs11/Placement.h"

namespace {

using pkcs11_fixture::Bytes;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const std::string& path) {
  std::string text = ReadAll(path);
  return Bytes(text.begin(), text.end());
}

bool Execute(const std::vector<std::string>& f) {
  auto is = [&](const char* name, std::size_t count) { return f.size() == count && f[0] == name; };
  if (is("import-key", 5)) {
    pkcs11_fixture::Key key = pkcs11_fixture::ReadPrivateKeyPem(ReadAll(f[4]));
    return key && pkcs11_fixture::ImportRsaKey(key.get(), plat::Utf8ToU16(f[1]).c_str(), plat::Utf8ToU16(f[2]),
                                               static_cast<plat::DWORD>(std::stoul(f[3])));
  }
  if (is("delete-container", 3)) {
    return pkcs11_fixture::DeleteContainer(plat::Utf8ToU16(f[1]).c_str(), plat::Utf8ToU16(f[2]));
  }
  if (is("add-user", 5)) {
    std::u16string provider = plat::Utf8ToU16(f[2]);
    return pkcs11_fixture::AddUserCertificate(ReadBytes(f[1]), f[2] == "-" ? nullptr : provider.c_str(),
                                              plat::Utf8ToU16(f[3]), static_cast<plat::DWORD>(std::stoul(f[4])));
  }
  if (is("remove-user", 2)) return pkcs11_fixture::RemoveUserCertificate(ReadBytes(f[1]));
  if (is("add-root", 2)) return pkcs11_fixture::AddRootCertificate(ReadBytes(f[1]));
  return false;
}

}  // namespace

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    if (!Execute(Fields(line))) {
      std::cout << "failed: " << line << std::endl;
      return 1;
    }
  }
  std::cout << "ok" << std::endl;
  return 0;
}
