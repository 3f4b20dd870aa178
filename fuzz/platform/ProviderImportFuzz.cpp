// Arbitrary key blobs into our providers' CryptImportKey: what a reference
// blob points to (the RSA envelope structure, an SM2 ciphertext), and the
// blob itself (SIMPLEBLOB under an exchange key, public and private key
// blobs); and arbitrary certificates for the vendor providers' keys, of the
// input's length whatever their headers say. Contexts are ephemeral, so
// nothing reaches the key store. A refusal must say why (a provider error,
// never success without a key), and a certificate kept is the input itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"

namespace {

struct Provider {
  plat::UniqueCryptProv prov;
  plat::UniqueCryptKey exchange;
};

Provider Open(const char16_t* name, plat::ALG_ID exchangeAlg) {
  Provider p;
  if (!plat::CryptAcquireContextW(p.prov.put(), nullptr, name, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) ||
      !plat::CryptGenKey(p.prov.get(), exchangeAlg, 0, p.exchange.put())) {
    std::abort();
  }
  return p;
}

void PutValue(std::vector<std::uint8_t>& blob, std::uint64_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) blob.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Import(plat::HCRYPTPROV prov, const std::vector<std::uint8_t>& blob, plat::HCRYPTKEY importKey) {
  plat::UniqueCryptKey key;
  bool ok = plat::CryptImportKey(prov, blob.data(), static_cast<plat::DWORD>(blob.size()), importKey, 0, key.put());
  if (ok != static_cast<bool>(key) || (!ok && plat::GetLastError() == 0)) std::abort();
}

void SetCertificate(plat::HCRYPTKEY key, const std::vector<std::uint8_t>& der) {
  if (!plat::CryptSetKeyCertificate(key, der.data(), static_cast<plat::DWORD>(der.size()))) {
    if (plat::GetLastError() == 0) std::abort();
    return;
  }
  plat::DWORD size = 0;
  if (!plat::CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &size, 0) || size != der.size()) std::abort();
  std::vector<std::uint8_t> kept(size);
  if (!plat::CryptGetKeyParam(key, KP_CERTIFICATE, kept.data(), &size, 0) || kept != der) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Provider rsa = Open(VARNEL_RSA_PROV_W, CALG_RSA_KEYX);
  static Provider sm2 = Open(VARNEL_SM2_PROV_W, CALG_SM2_KEYX);
  static Provider enhanced = Open(MS_ENHANCED_PROV_W, CALG_RSA_KEYX);
  if (size < 1 || size > 1 << 16) return 0;
  std::vector<std::uint8_t> input(data + 1, data + size);  // exactly the rest: nothing readable after it
  std::vector<std::uint8_t> blob{PRIVATEKEYBLOB, 2, 1, 0};
  switch (data[0] % 4) {
    case 0:  // the RSA envelope structure
      PutValue(blob, CALG_RSA_KEYX, 4);
      PutValue(blob, CALG_RSA_KEYX, 4);
      PutValue(blob, 1024, 4);  // the exchange key's length, the providers' default
      PutValue(blob, input.size() * 8, 4);
      PutValue(blob, reinterpret_cast<std::uintptr_t>(input.data()), sizeof(void*));
      Import(rsa.prov.get(), blob, 0);
      break;
    case 1:  // an SM2 ciphertext
      PutValue(blob, CALG_SM2_KEYX, 4);
      PutValue(blob, CALG_SM2_KEYX, 4);
      PutValue(blob, input.size() * 8, 4);
      PutValue(blob, reinterpret_cast<std::uintptr_t>(input.data()), sizeof(void*));
      Import(sm2.prov.get(), blob, 0);
      break;
    case 3:  // a certificate for a vendor provider's key
      SetCertificate((data[0] & 4) != 0 ? sm2.exchange.get() : rsa.exchange.get(), input);
      break;
    default:  // the blob itself, under the exchange key when it is a SIMPLEBLOB
      Import(enhanced.prov.get(), input, !input.empty() && input[0] == SIMPLEBLOB ? enhanced.exchange.get() : 0);
      break;
  }
  return 0;
}
