#pragma once
// Our declarations of the provider structures must read exactly like the
// platform's, so that pointers pass straight through. The certificate
// structures they share with the stores are checked in the stores' layout.
#include "platform/Crypt.h"
#include "platform/store/windows/Layout.h"

static_assert(sizeof(plat::ALG_ID) == sizeof(::ALG_ID));
PLAT_SAME_SIZE(CERT_NAME_VALUE, CERT_NAME_VALUE);
PLAT_SAME_FIELD(CERT_NAME_VALUE, CERT_NAME_VALUE, Value);
PLAT_SAME_SIZE(CRYPT_ATTRIBUTE, CRYPT_ATTRIBUTE);
PLAT_SAME_FIELD(CRYPT_ATTRIBUTE, CRYPT_ATTRIBUTE, cValue);
PLAT_SAME_FIELD(CRYPT_ATTRIBUTE, CRYPT_ATTRIBUTE, rgValue);
PLAT_SAME_SIZE(PROV_ENUMALGS_EX, PROV_ENUMALGS_EX);
PLAT_SAME_FIELD(PROV_ENUMALGS_EX, PROV_ENUMALGS_EX, szName);
PLAT_SAME_FIELD(PROV_ENUMALGS_EX, PROV_ENUMALGS_EX, szLongName);
