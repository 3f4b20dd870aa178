#pragma once
// What the reference of the listing benchmark does: parse DER certificates
// (one after another in a buffer) with OpenSSL and print each subject on a
// line, most specific part first.
#include <openssl/bio.h>

#include <cstddef>

// The number of certificates printed.
int PrintSubjects(const unsigned char* data, std::size_t size, BIO* out);
