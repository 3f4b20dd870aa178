#pragma once
// What device middleware does with the certificates its keys hold: a copy
// in the current user's MY store, whose key-provider property names the
// provider, the container and the key spec, so that listings and
// CryptAcquireCertificatePrivateKey find the key.
#include <span>

#include "platform/crypto/provider/Objects.h"

namespace plat::crypto_provider {

// The store's error on failure.
Status CopyToPersonalStore(const ContextObject& context, DWORD keySpec, std::span<const std::uint8_t> der);

}  // namespace plat::crypto_provider
