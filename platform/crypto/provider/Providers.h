#pragma once
// The providers this system offers, in enumeration order, and what each
// supports: the algorithms PP_ENUMALGS_EX lists are exactly those the
// provider implements.
#include <span>
#include <string_view>

#include "platform/CryptTypes.h"
#include "platform/Types.h"

namespace plat::crypto_provider {

struct AlgorithmInfo {
  ALG_ID aiAlgid;
  DWORD dwDefaultLen;
  DWORD dwMinLen;
  DWORD dwMaxLen;
  DWORD dwProtocols;
  const char* szName;
  const char* szLongName;
};

enum class KeyFamily { Rsa, Sm2 };

// Microsoft-named providers behave as the platform's own; vendor providers
// as device middleware does: they keep certificates with their keys (and
// copy them into the user's MY store), and take the envelope reference
// blobs (ReferenceBlobs.h).
enum class Kind { Microsoft, Vendor };

struct ProviderInfo {
  const char16_t* name;
  DWORD type;
  const char* storeId;  // names the provider's containers in the key store
  KeyFamily keys;
  Kind kind;
  std::span<const AlgorithmInfo> algorithms;
};

std::span<const ProviderInfo> Providers();
// By name, compared without regard to case as the platform does; nullptr when unknown.
const ProviderInfo* FindProvider(std::u16string_view name);
// The provider a missing or empty name picks for a type; nullptr when the type has none.
const ProviderInfo* DefaultProvider(DWORD type);
const AlgorithmInfo* FindAlgorithm(const ProviderInfo& provider, ALG_ID algId);

// Session keys (the symmetric algorithms) are not kept in containers.
bool IsSessionAlgorithm(ALG_ID algId);

// Key pairs: the ALG_ID a key spec is generated with (0 for an unknown
// spec), and the key spec an ALG_ID belongs to (0 when it is no key pair of
// the provider's family).
ALG_ID KeyAlgorithmForSpec(const ProviderInfo& provider, DWORD keySpec);
DWORD KeySpecOf(const ProviderInfo& provider, ALG_ID algId);

}  // namespace plat::crypto_provider
