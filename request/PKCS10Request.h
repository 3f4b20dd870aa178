#pragma once
// PKCS#10 certification requests for keys held in a provider: composition
// in DER, signing inside the provider, Base64 text in lines of 64.
//
//   CertificationRequest ::= SEQUENCE { CertificationRequestInfo, AlgorithmIdentifier, BIT STRING }
//   CertificationRequestInfo ::= SEQUENCE { INTEGER 0, Name, SubjectPublicKeyInfo, [0] attributes (double only) }
#include <memory>

#include "core/ResultCodes.h"
#include "platform/CryptTypes.h"
#include "platform/Types.h"

// Object identifiers of the request (the RSA ones are platform/CertStoreConstants.h's szOID_RSA_*).
inline constexpr char kOidEcPublicKey[] = "1.2.840.10045.2.1";
inline constexpr char kOidSM2Curve[] = "1.2.156.10197.1.301";
inline constexpr char kOidSM3WithSM2[] = "1.2.156.10197.1.501";
inline constexpr char kOidChallengePassword[] = "1.2.840.113549.1.9.7";
inline constexpr char kOidTemporaryKey[] = "1.2.840.113549.1.9.63";

// The provider's SM2 public-key blob (PUBLICKEYBLOB): header, a 32-bit value,
// then X and Y fields of 64 bytes whose first 32 bytes are the coordinate,
// least significant byte first.
inline constexpr plat::DWORD kSM2PublicKeyBlobSize = 140;
inline constexpr plat::DWORD kSM2TemporaryKeySize = 136;

// Builds, signs and encodes one request. RSA keys are DER RSAPublicKey; SM2
// keys are provider blobs, rewritten in place (the signing key to 04 || X || Y,
// the temporary key to the temporary-key structure). No temporary key
// (cbTempPublicKey 0) makes a single-certificate request without attributes.
ZUVO_RESULT PKCS10RequestBase64(plat::DWORD dwKeySpec, plat::HCRYPTPROV hProv, const char16_t* lpwSubjectDN,
                                const char* pszPublicKeyAlg, const char* pszPublicKeyParams,
                                plat::BYTE* pbSignPublicKey, plat::DWORD cbSignPublicKey, plat::BYTE* pbTempPublicKey,
                                plat::DWORD cbTempPublicKey, plat::ALG_ID algHash, const char* pszSignAlg, bool bSM2,
                                std::unique_ptr<char[]>& pszRequest, plat::DWORD& dwRequestLen);

ZUVO_RESULT ComposeCertRequestInfo(const char16_t* lpwSubjectDN, const char* pszPublicKeyAlg,
                                   const char* pszPublicKeyParams, const plat::BYTE* pbSignPublicKey,
                                   plat::DWORD cbSignPublicKey, const plat::BYTE* pbTempPublicKey,
                                   plat::DWORD cbTempPublicKey, bool bSM2, std::unique_ptr<plat::BYTE[]>& pbInfo,
                                   plat::DWORD& cbInfo);
ZUVO_RESULT ComposeSignPublicKeyData(const char* pszPublicKeyAlg, const char* pszPublicKeyParams,
                                     const plat::BYTE* pbPublicKey, plat::DWORD cbPublicKey, bool bSM2,
                                     std::unique_ptr<plat::BYTE[]>& pbKeyInfo, plat::DWORD& cbKeyInfo);
// [0] { challengePassword, temporary key }, each SEQUENCE { OID, value } with no SET.
ZUVO_RESULT ComposeAttributes(const plat::BYTE* pbTempPublicKey, plat::DWORD cbTempPublicKey,
                              std::unique_ptr<plat::BYTE[]>& pbAttributes, plat::DWORD& cbAttributes);
ZUVO_RESULT ComposeSignAlgorithm(const char* pszSignAlg, std::unique_ptr<plat::BYTE[]>& pbAlgorithm,
                                 plat::DWORD& cbAlgorithm);
// Hashes and signs in the provider; the signature comes back most
// significant byte first (for SM2: r and s, each reversed).
ZUVO_RESULT PKCS10CalculateHashandSign(plat::HCRYPTPROV hProv, const char* pszPublicKeyAlg, const plat::BYTE* pbData,
                                       plat::DWORD cbData, plat::ALG_ID algHash, plat::DWORD dwKeySpec,
                                       std::unique_ptr<plat::BYTE[]>& pbSignature, plat::DWORD& cbSignature);
ZUVO_RESULT ComposeSignature(const plat::BYTE* pbSignature, plat::DWORD cbSignature, bool bSM2,
                             std::unique_ptr<plat::BYTE[]>& pbBits, plat::DWORD& cbBits);
// SEQUENCE { INTEGER r, INTEGER s } of 64 bytes r || s; 0x8007000D for any other length.
ZUVO_RESULT SM2EncodeRawSignature(const plat::BYTE* pbSignature, plat::DWORD cbSignature,
                                  std::unique_ptr<plat::BYTE[]>& pbEncoded, plat::DWORD& cbEncoded);
ZUVO_RESULT ComposeBITString(const plat::BYTE* pbData, plat::DWORD cbData, std::unique_ptr<plat::BYTE[]>& pbBits,
                             plat::DWORD& cbBits);
