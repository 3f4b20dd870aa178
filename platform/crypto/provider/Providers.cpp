#include "platform/crypto/provider/Providers.h"

#include "platform/CryptConstants.h"
#include "platform/Text.h"

namespace plat::crypto_provider {
namespace {

// OpenSSL generates no RSA key below 512 bits, so that is our minimum where
// the Microsoft providers allow 384.
constexpr DWORD kRsaMin = 512;
constexpr DWORD kRsaMax = 16384;
constexpr DWORD kRsaProtocols = CRYPT_FLAG_IPSEC | CRYPT_FLAG_SIGNING;

constexpr AlgorithmInfo kSha1{CALG_SHA1, 160, 160, 160, CRYPT_FLAG_SIGNING, "SHA-1", "Secure Hash Algorithm (SHA-1)"};
constexpr AlgorithmInfo kMd5{CALG_MD5, 128, 128, 128, CRYPT_FLAG_SIGNING, "MD5", "Message Digest 5 (MD5)"};
// Listed by the Enhanced and AES providers, not by Base, as on the platform.
// The lengths count the key bits without parity, as the platform lists them;
// KP_KEYLEN of a key counts all 192.
constexpr AlgorithmInfo k3Des{CALG_3DES, 168, 168, 168, 0, "3DES", "Three Key Triple DES"};

// The Base provider keeps exchange keys at 1024 bits and below.
constexpr AlgorithmInfo kBase[] = {
    kSha1,
    kMd5,
    {CALG_RSA_SIGN, 512, kRsaMin, kRsaMax, kRsaProtocols, "RSA_SIGN", "RSA Signature"},
    {CALG_RSA_KEYX, 512, kRsaMin, 1024, kRsaProtocols, "RSA_KEYX", "RSA Key Exchange"},
};

constexpr AlgorithmInfo kEnhanced[] = {
    kSha1,
    kMd5,
    k3Des,
    {CALG_RSA_SIGN, 1024, kRsaMin, kRsaMax, kRsaProtocols, "RSA_SIGN", "RSA Signature"},
    {CALG_RSA_KEYX, 1024, kRsaMin, kRsaMax, kRsaProtocols, "RSA_KEYX", "RSA Key Exchange"},
};

constexpr AlgorithmInfo kAes[] = {
    kSha1,
    kMd5,
    {CALG_SHA_256, 256, 256, 256, CRYPT_FLAG_SIGNING, "SHA-256", "Secure Hash Algorithm (SHA-256)"},
    {CALG_SHA_384, 384, 384, 384, CRYPT_FLAG_SIGNING, "SHA-384", "Secure Hash Algorithm (SHA-384)"},
    {CALG_SHA_512, 512, 512, 512, CRYPT_FLAG_SIGNING, "SHA-512", "Secure Hash Algorithm (SHA-512)"},
    k3Des,
    {CALG_RSA_SIGN, 1024, kRsaMin, kRsaMax, kRsaProtocols, "RSA_SIGN", "RSA Signature"},
    {CALG_RSA_KEYX, 1024, kRsaMin, kRsaMax, kRsaProtocols, "RSA_KEYX", "RSA Key Exchange"},
};

constexpr AlgorithmInfo kSm2[] = {
    {CALG_SM3, 256, 256, 256, CRYPT_FLAG_SIGNING, "SM3", "SM3 Cryptographic Hash"},
    {CALG_SM2_SIGN, 256, 256, 256, CRYPT_FLAG_SIGNING, "SM2_SIGN", "SM2 Signature"},
    {CALG_SM2_KEYX, 256, 256, 256, 0, "SM2_KEYX", "SM2 Key Exchange"},
};

constexpr ProviderInfo kProviders[] = {
    {MS_DEF_PROV_W, PROV_RSA_FULL, "ms-base", KeyFamily::Rsa, Kind::Microsoft, kBase},
    {MS_ENHANCED_PROV_W, PROV_RSA_FULL, "ms-enhanced", KeyFamily::Rsa, Kind::Microsoft, kEnhanced},
    {MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, "ms-rsa-aes", KeyFamily::Rsa, Kind::Microsoft, kAes},
    {VARNEL_SM2_PROV_W, PROV_RSA_FULL, "varnel-sm2", KeyFamily::Sm2, Kind::Vendor, kSm2},
    {VARNEL_RSA_PROV_W, PROV_RSA_FULL, "varnel-rsa", KeyFamily::Rsa, Kind::Vendor, kEnhanced},
};

}  // namespace

std::span<const ProviderInfo> Providers() { return kProviders; }

const ProviderInfo* FindProvider(std::u16string_view name) {
  for (const ProviderInfo& p : kProviders) {
    if (WcsICmp(name, p.name) == 0) return &p;
  }
  return nullptr;
}

const ProviderInfo* DefaultProvider(DWORD type) {
  switch (type) {
    case PROV_RSA_FULL:
      return &kProviders[1];
    case PROV_RSA_AES:
      return &kProviders[2];
    default:
      return nullptr;
  }
}

const AlgorithmInfo* FindAlgorithm(const ProviderInfo& provider, ALG_ID algId) {
  for (const AlgorithmInfo& a : provider.algorithms) {
    if (a.aiAlgid == algId) return &a;
  }
  return nullptr;
}

bool IsSessionAlgorithm(ALG_ID algId) { return algId == CALG_3DES; }

ALG_ID KeyAlgorithmForSpec(const ProviderInfo& provider, DWORD keySpec) {
  bool rsa = provider.keys == KeyFamily::Rsa;
  if (keySpec == AT_KEYEXCHANGE) return rsa ? CALG_RSA_KEYX : CALG_SM2_KEYX;
  if (keySpec == AT_SIGNATURE) return rsa ? CALG_RSA_SIGN : CALG_SM2_SIGN;
  return 0;
}

DWORD KeySpecOf(const ProviderInfo& provider, ALG_ID algId) {
  if (algId == KeyAlgorithmForSpec(provider, AT_KEYEXCHANGE)) return AT_KEYEXCHANGE;
  if (algId == KeyAlgorithmForSpec(provider, AT_SIGNATURE)) return AT_SIGNATURE;
  return 0;
}

}  // namespace plat::crypto_provider
