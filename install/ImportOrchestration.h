#pragma once
// The single entry of the encryption-certificate import. The route:
//   key algorithm not "RSA"                       vendor path
//   "RSA", provider name holds "Microsoft"        software path
//   "RSA", other provider, 1024-bit key           software path
//   "RSA", other provider, any other key length   vendor path
// The software path opens the envelope itself and imports the private key;
// the vendor path hands the envelope to the provider. Nothing done before a
// failure is undone; the agent decides about the containers.
#include <string>

#include "core/ResultCodes.h"
#include "platform/Types.h"

ZUVO_RESULT ImportEncryptCertEx(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                                const std::u16string& wstrKeyAlgorithm, const std::u16string& wstrEncryptedPrivateKeyData,
                                const std::u16string& wstrEncryptePublicCert, plat::LONG nKeyLength,
                                plat::DWORD nEncryptCertPrivateKeyFlags);

// Whether the import of this provider, algorithm and key length takes the
// software path.
bool TakesSoftwarePath(const std::u16string& wstrCSPName, const std::u16string& wstrKeyAlgorithm,
                       plat::LONG nKeyLength);

ZUVO_RESULT ImportEncryptCert(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                              const std::u16string& wstrEncryptedPrivateKeyData, const std::u16string& wstrEncryptePublicCert,
                              const std::u16string& wstrKeyAlgorithm, plat::LONG nKeyLength,
                              plat::DWORD nEncryptCertPrivateKeyFlags);

ZUVO_RESULT ImportEncryptCertByEncryptedFormat(const std::u16string& wstrEncryptPublicCert,
                                               const std::u16string& wstrCSPName,
                                               const std::u16string& wstrEncryptedPrivateKeyData,
                                               const std::u16string& wstrContainerName,
                                               const std::u16string& wstrKeyAlgorithm, plat::LONG nKeyLength,
                                               plat::DWORD nEncryptCertPrivateKeyFlags);
