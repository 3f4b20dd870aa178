#pragma once
// The certificate texts the page brings decode to octets that must be one
// certificate in DER and nothing else, before any key or certificate is
// placed: providers read a certificate as far as its own header says, and
// a BER form of a certificate would be kept beside its DER form.
#include <span>

#include "core/ResultCodes.h"
#include "platform/Types.h"

// CRYPT_E_ASN1_BADTAG when the octets are not exactly one element of
// definite lengths throughout; the platform's code when it reads no
// certificate in them.
ZUVO_RESULT CheckCertificateDer(std::span<const plat::BYTE> der);
