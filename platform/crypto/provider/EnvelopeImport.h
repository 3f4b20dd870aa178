#pragma once
// The vendor providers open an authority's envelope themselves: they take a
// reference blob (ReferenceBlobs.h), decrypt what it points to with the
// container's exchange key (the request's temporary key) and make the
// plaintext private key the container's exchange key, in one change. The
// contract for authorities is in docs/envelope-contract.md.
#include <memory>
#include <span>

#include "platform/crypto/provider/Objects.h"
#include "platform/crypto/provider/ReferenceBlobs.h"

namespace plat::crypto_provider {

// A PRIVATEKEYBLOB that a vendor provider reads as a reference blob.
bool IsReferenceBlob(const ProviderInfo& provider, const BlobHeader& header);

// The blob is read at the width of this process's pointers. NTE_BAD_DATA
// for what does not decrypt or check out (an SM2 digest that does not
// match, a wrong layout, a key of another length); the container is then
// unchanged.
Status ImportEnvelopeReference(ContextObject& context, std::span<const std::uint8_t> blob, const BlobHeader& header,
                               DWORD dwFlags, std::shared_ptr<const KeyPair>* pair);

}  // namespace plat::crypto_provider
