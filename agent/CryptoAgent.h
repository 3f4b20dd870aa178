#pragma once
// The one agent of the host: provider, key algorithm, key length, the last
// request's key container and the last result, kept between requests.
//
// Every operation returns a result code. Text parameters are NUL-terminated
// (nullptr: missing). Out texts are new BSTRs for the caller; out flags are
// set to VARIANT_TRUE_ on success. Operations that record their result store
// it as the last result, which GetLastErrorDesc describes.
#include <memory>
#include <string>

#include "core/ResultCodes.h"
#include "platform/Bstr.h"
#include "platform/CryptTypes.h"
#include "platform/Types.h"

class TraceHelper;

class CCryptoAgent final {
 public:
  // hInstance: the program's own image, whose string table describes results.
  explicit CCryptoAgent(plat::HMODULE hInstance);
  ~CCryptoAgent();
  CCryptoAgent(const CCryptoAgent&) = delete;
  CCryptoAgent& operator=(const CCryptoAgent&) = delete;

  // The installed providers, "||" between names.
  virtual ZUVO_RESULT ZUVO_GetCSPInfo(plat::UniqueBstr& pbstrCSPInfo);
  // Provider (surrounding blanks removed, the first "&amp;" as "&") and key
  // length together; a Microsoft provider limits the length.
  virtual ZUVO_RESULT ZUVO_SetCSPInfo(plat::LONG nKeyLength, const char16_t* bstrCSPName, plat::VARIANT_BOOL& bResult);
  // "RSA" or "SM2" in any letter case, surrounding blanks removed.
  virtual ZUVO_RESULT ZUVO_SetKeyAlgorithm(const char16_t* bstrKeyAlgorithm, plat::VARIANT_BOOL& bResult);
  // The key container of the last successful request (empty before any).
  virtual ZUVO_RESULT ZUVO_GetContainer(plat::UniqueBstr& pbstrContainerName);
  // Installs an issued signing certificate for the key in the container:
  // lCertType 1 (exchange key), 2 (signature key) or 3, a certificate pair
  // installed in two calls (exchange key, then signature key) whose
  // containers both go when either installation fails.
  virtual ZUVO_RESULT ZUVO_ImportSignCert(plat::LONG lCertType, const char16_t* bstrSignCert,
                                          const char16_t* bstrContainerName, plat::VARIANT_BOOL& bResult);
  // Installs an encryption certificate and the private key of its envelope
  // as the container's exchange key; ends any certificate pair (its
  // containers go when this import fails).
  virtual ZUVO_RESULT ZUVO_ImportEncryptCert(const char16_t* bstrEncryptedPrivateKey, const char16_t* bstrP7Cert,
                                             const char16_t* bstrContainerName, plat::LONG nEncryptCertPrivateKeyFlags,
                                             plat::VARIANT_BOOL& bResult);
  // A PKCS#10 request (Base64) with SHA-1 for RSA or SM3 for SM2, in a new
  // key container: lCertType 1 single, 2 double certificate.
  virtual ZUVO_RESULT ZUVO_PKCS10CertRequisition(const char16_t* bstrSubjectDN, plat::LONG lCertType,
                                                 plat::LONG nSignPrivateKeyGenerateFlags,
                                                 plat::UniqueBstr& pbstrCertRequest);
  // The same with MD5, RSA only, lCertType 1 or 2.
  virtual ZUVO_RESULT ZUVO_PKCS10CertRequisitionwithMD5(const char16_t* bstrSubjectDN, plat::LONG lCertType,
                                                        plat::LONG nSignPrivateKeyGenerateFlags,
                                                        plat::UniqueBstr& pbstrCertRequest);
  // The records of the user's personal certificates bound to a private key.
  virtual ZUVO_RESULT ZUVO_GetAllCertInfo(plat::UniqueBstr& pbstrCertsInfo);
  // Whether a key pair can be made in the Microsoft Base provider; the test
  // container is deleted again. Does not record its result.
  virtual ZUVO_RESULT ZUVO_HavePermissiontoGenerateKeyPair(plat::VARIANT_BOOL& bResult);
  // No text: the method table answers the version itself. Records nothing.
  virtual ZUVO_RESULT ZUVO_GetVersion(plat::UniqueBstr& pbstrVersion);
  // The description of the last result; never changes it.
  virtual ZUVO_RESULT GetLastErrorDesc(plat::UniqueBstr& pbstrErrorDesc);

 private:
  // Stores the operation's result as the last result and returns it.
  ZUVO_RESULT Record(ZUVO_RESULT hResult);
  // The request in a new key container, whose name is kept on success;
  // traced in the calling operation's scope.
  ZUVO_RESULT Requisition(const TraceHelper& traceScope_, std::unique_ptr<char[]>& pszCertRequest,
                          const char16_t* bstrSubjectDN, plat::LONG lCertType, plat::DWORD dwKeySpec, bool bRSA,
                          plat::LONG nSignPrivateKeyGenerateFlags, plat::ALG_ID algHash);
  // The out text of a request operation, set in every case (empty without a
  // request); hResult, or E_OUTOFMEMORY when the text cannot be copied.
  static ZUVO_RESULT HandOutRequest(const TraceHelper& traceScope_, ZUVO_RESULT hResult, const char* pszCertRequest,
                                    plat::UniqueBstr& pbstrCertRequest);

  ZUVO_RESULT m_nLastResult;
  std::u16string m_wstrKeyAlgorithm;
  std::u16string m_wstrCSPName;
  plat::LONG m_nKeyLength;
  std::u16string m_wstrContainerName;
  // Certificate-pair bookkeeping of the installation calls.
  std::u16string m_wstrPairContainer1;
  std::u16string m_wstrPairContainer2;
  ZUVO_RESULT m_nPairFirstResult;
  // Handed over by the host that creates the agent.
  plat::HMODULE m_hInstance;
};

// Deletes the two key containers of a certificate pair (an empty name is
// skipped) with provider type 1; the outcome is only traced. Always 0.
ZUVO_RESULT DeleteMultiCertContainer(std::u16string wstrContainer1, std::u16string wstrContainer2,
                                     std::u16string wstrCSPName);
