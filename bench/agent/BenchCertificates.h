#pragma once
// The certificates of the listing benchmark: issued by one CA, each with its
// own subject and serial, made with OpenSSL in process.
#include <string>
#include <vector>

using DerCertificate = std::vector<unsigned char>;

// count certificates with RSA-2048 keys (one key for all), key usage and a
// subject key identifier; empty on failure.
std::vector<DerCertificate> MakeBenchCertificates(int count);
