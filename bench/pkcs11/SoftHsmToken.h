#pragma once
// The reference token: SoftHSM2 with a fresh token of its own, holding the
// same certificates and keys as our stores, logged in as the user (its keys
// are private objects, found only after the login that our token needs not).
#include <string>
#include <vector>

#include "pkcs11/Pkcs11.h"
#include "tests/pkcs11/Fixture.h"

namespace pkcs11_bench {

struct UserObjects {
  pkcs11_fixture::Bytes certificate;
  EVP_PKEY* key;
};

// Initializes a token in SoftHSM's first free slot, opens a session on it as
// the user and creates the objects: a certificate with its private and
// public key for each user, the root as a certificate. false on any failure.
bool FillSoftHsm(CK_FUNCTION_LIST* f, const std::vector<UserObjects>& users, const pkcs11_fixture::Bytes& root,
                 CK_SESSION_HANDLE* session, std::string* error);

}  // namespace pkcs11_bench
