#pragma once
// What an enrollment leaves in varnel's stores, placed by the tests through
// the platform's own interface: the user's certificate in the personal store
// ("MY") with its key in our RSA provider, and a root in the machine's trusted
// root store. The stores are those the VARNEL_* folders of the environment name.
#include <cstdint>
#include <string>
#include <vector>

namespace browsers {

// keyBlob: the platform's private-key blob (openssl's MSBLOB), imported as the
// exchange key of a new container that the certificate's key-provider property names.
bool PlaceUserCertificate(const std::vector<std::uint8_t>& der, const std::vector<std::uint8_t>& keyBlob,
                          std::string* pWhy);
bool PlaceRoot(const std::vector<std::uint8_t>& der, std::string* pWhy);
// Deletes the certificate from the personal store; its key stays in the provider.
bool RemoveUserCertificate(const std::vector<std::uint8_t>& der, std::string* pWhy);
// Deletes the root from the machine's ROOT store, as the removal of a retired authority does.
bool RemoveRoot(const std::vector<std::uint8_t>& der, std::string* pWhy);

}  // namespace browsers
