#pragma once
// The current user's key store as each target keeps it (the halves in
// platform/crypto/linux/ and platform/crypto/windows/): where it lives, how
// private keys are sealed in it, and the user's default container.
#include <string>

#include "platform/core/Database.h"
#include "platform/crypto/provider/Ossl.h"
#include "platform/crypto/provider/OutBuffer.h"

namespace plat::crypto_provider {

// The folder of the user's key store as the environment names it now (one
// store is kept open per folder); empty when the user has none.
std::string UserKeyFolder();
// The user's key database, opened for reading and writing (or for reading
// only where it cannot be written); nullptr when it cannot be opened.
db::Connection OpenUserKeyDatabase();

// A private key (PKCS#8 DER) as it is written into the store, in place: on
// Windows sealed for the current user with DPAPI; on Linux as it is, the
// file being the user's alone. Unsealed only here, inside the provider.
Status SealPrivateKey(SecretBytes* key);
Status UnsealPrivateKey(SecretBytes* key);

// A container named by no one is the user's default container, named after
// the user as the platform names it.
std::string DefaultContainerName();

}  // namespace plat::crypto_provider
