#pragma once
// One stay of the module in a program that loads it for a while and lets
// it go again, as a browser does when a profile adds and removes it.
#include <string>

namespace pkcs11_fixture {

// Loaded, initialized, the private keys found and read, a signature made
// with each, finalized and unloaded. False when a call fails or the token
// held no key to sign with.
bool UseModuleOnce(const std::string& modulePath);

}  // namespace pkcs11_fixture
