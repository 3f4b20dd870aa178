#pragma once
// The certificate property blob of a root in the chain documents: the
// registry's own form, from which the certificate itself is read.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/Types.h"

// The three texts of one Certificate element, by position.
struct RegisteredCertificateInfo {
  std::unique_ptr<char16_t[]> pwszImportPath;
  std::unique_ptr<char16_t[]> pwszEntryPoint;
  std::unique_ptr<char16_t[]> pwszContent;
};

// The data of the blob's certificate entry (id 32) in the Base64 content.
ZUVO_RESULT GetCertFromCertificateBlobProperties(std::unique_ptr<plat::BYTE[]>& pbCert,
                                                 const RegisteredCertificateInfo& info, plat::DWORD& cbCert);
