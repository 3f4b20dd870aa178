#pragma once
// Putting the test keys and certificates in our stores through the platform
// interface: the private key imported into a container of our providers,
// the certificate added to the user's personal store with a key-provider
// property, roots added to the machine's trusted root store.
#include <string>

#include "platform/Types.h"
#include "tests/pkcs11/Fixture.h"

namespace pkcs11_fixture {

// Creates the container and imports the private key as key spec keySpec.
bool ImportRsaKey(EVP_PKEY* key, const char16_t* provider, const std::u16string& container, plat::DWORD keySpec);
bool DeleteContainer(const char16_t* provider, const std::u16string& container);

// The user's MY store: the certificate with a key-provider property naming
// the container (none when provider is nullptr), and its removal.
bool AddUserCertificate(const Bytes& der, const char16_t* provider, const std::u16string& container,
                        plat::DWORD keySpec);
bool RemoveUserCertificate(const Bytes& der);
// The local machine's ROOT store.
bool AddRootCertificate(const Bytes& der);

}  // namespace pkcs11_fixture
