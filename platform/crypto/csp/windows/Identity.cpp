#include "platform/crypto/csp/windows/Identity.h"

#include "platform/CryptConstants.h"
#include "platform/crypto/provider/Providers.h"

namespace plat::csp {

const char16_t* ProviderName() { return VARNEL_CSP_SM2 ? VARNEL_SM2_PROV_W : VARNEL_RSA_PROV_W; }

DWORD ProviderType() { return crypto_provider::FindProvider(ProviderName())->type; }

}  // namespace plat::csp
