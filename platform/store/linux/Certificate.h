#pragma once
// One certificate parsed into the platform's CERT_INFO form: the elements
// of its to-be-signed part read one by one with OpenSSL's decoders, without
// the public key's decoding that a whole X509 costs; the X509 is made when
// first asked for. The object owns every byte the CERT_INFO points to, so it
// never moves.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/store/linux/OpenSsl.h"

namespace plat::store_impl {

using Bytes = std::vector<BYTE>;
using Thumbprint = std::array<BYTE, 20>;  // SHA-1 of the encoded certificate

class ParsedCertificate {
 public:
  ParsedCertificate() = default;
  ParsedCertificate(const ParsedCertificate&) = delete;
  ParsedCertificate& operator=(const ParsedCertificate&) = delete;

  const Bytes& Encoded() const { return encoded_; }
  const Thumbprint& Sha1() const { return sha1_; }
  // nullptr when OpenSSL cannot read the certificate.
  const X509* Certificate() const;
  CERT_INFO* Info() { return &info_; }

 private:
  friend DWORD ReadCertificate(const BYTE*, DWORD, bool, std::unique_ptr<ParsedCertificate>*);

  Bytes encoded_;
  Thumbprint sha1_{};
  mutable std::once_flag x509Once_;
  mutable X509Ptr x509_;
  CERT_INFO info_{};
  // Storage behind the pointers of info_.
  Bytes serial_;
  std::string signatureOid_;
  Bytes signatureParameters_;
  Bytes issuer_;
  Bytes subject_;
  std::string keyOid_;
  Bytes keyParameters_;
  Bytes publicKey_;
  Bytes issuerUid_;
  Bytes subjectUid_;
  std::vector<std::string> extensionOids_;
  std::vector<Bytes> extensionValues_;
  std::vector<CERT_EXTENSION> extensions_;
};

// Parses one DER certificate (nothing may follow it), which OpenSSL must
// read as a whole X509 as well. 0, or the error for the thread's last error.
DWORD ParseCertificate(const BYTE* pbEncoded, DWORD cbEncoded, std::unique_ptr<ParsedCertificate>* parsed);
// The same for a certificate that a store took in through ParseCertificate:
// its X509 waits until it is needed.
DWORD ParseStoredCertificate(const BYTE* pbEncoded, DWORD cbEncoded, std::unique_ptr<ParsedCertificate>* parsed);

// SHA-1 of a byte string.
Thumbprint Sha1Of(const BYTE* pb, std::size_t cb);

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
inline constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;

// FILETIME value of an ASN.1 time; false when it cannot be read.
bool Asn1TimeToFileTime(const ASN1_TIME* time, FILETIME* ft);

}  // namespace plat::store_impl
