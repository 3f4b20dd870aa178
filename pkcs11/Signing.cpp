// Signatures with the keys of the token, computed by our providers. The
// hash of the hash-and-sign mechanisms is computed here; the padding and
// the private-key operation in the provider.
#include <cstring>

#include "pkcs11/KeyAccess.h"
#include "pkcs11/Mechanisms.h"
#include "pkcs11/Module.h"

namespace p11 {
namespace {

// Checks the caller's PSS parameters against the table and stores them in the provider's form.
// Nothing is written to op until all checks have passed.
CK_RV ReadPssParameters(const CK_MECHANISM& mechanism, const Mechanism& chosen, KeyOperation* op) {
  if (mechanism.pParameter == nullptr || mechanism.ulParameterLen != sizeof(CK_RSA_PKCS_PSS_PARAMS)) {
    return CKR_MECHANISM_PARAM_INVALID;
  }
  CK_RSA_PKCS_PSS_PARAMS params;
  // Copied out because a void pointer from the caller promises no alignment.
  std::memcpy(&params, mechanism.pParameter, sizeof params);
  const HashAlgorithm* hash = FindHash(params.hashAlg);
  // The hash and its MGF1 must come from the same row: CKM_SHA256 with CKG_MGF1_SHA384 is refused.
  // The salt may be 0 up to the hash length, 32 for SHA-256. A mechanism that fixes its hash
  // accepts no other; comparing addresses is enough, as both point into kHashes.
  if (hash == nullptr || params.mgf != hash->mgf ||
      params.sLen > static_cast<CK_ULONG>(EVP_MD_get_size(hash->md())) ||
      (chosen.hash != nullptr && chosen.hash != hash)) {
    return CKR_MECHANISM_PARAM_INVALID;
  }
  op->pss = plat::VARNEL_RSA_PSS_PARA{hash->algId, static_cast<plat::DWORD>(params.sLen)};
  op->pssHash = hash;
  return CKR_OK;
}

// The provider's signature over what the mechanism signs: the input as it
// stands for the raw mechanisms, the DigestInfo or the hash for the others.
CK_RV SignInput(KeyOperation& op, Bytes input, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  const plat::VARNEL_RSA_PSS_PARA* pss = op.pss ? &*op.pss : nullptr;
  if (pss != nullptr && input.size() != static_cast<std::size_t>(EVP_MD_get_size(op.pssHash->md()))) {
    return CKR_DATA_LEN_RANGE;
  }
  if (pss == nullptr && input.size() + kPkcs1Overhead > op.modulusBytes) return CKR_DATA_LEN_RANGE;
  // The caller's room holds the signature (AnswersLength saw to it); the
  // provider is told the signature's size, which fits its 32-bit length
  // whatever the caller's CK_ULONG says.
  plat::DWORD length = static_cast<plat::DWORD>(op.modulusBytes);
  if (!plat::VarnelRsaSignRaw(op.key.get(), pss, input.data(), static_cast<plat::DWORD>(input.size()), pSignature,
                              &length)) {
    return CKR_FUNCTION_FAILED;
  }
  *pulSignatureLen = length;
  return CKR_OK;
}

Bytes WithDigestInfo(const HashAlgorithm& hash, Bytes digest) {
  Bytes encoded(hash.digestInfoPrefix.begin(), hash.digestInfoPrefix.end());
  encoded.insert(encoded.end(), digest.begin(), digest.end());
  return encoded;
}

// What the provider signs once all data is in: for hash-and-sign, the
// digest (wrapped in a DigestInfo for PKCS#1 v1.5).
CK_RV Finish(KeyOperation& op, Bytes digest, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  // Not null here: C_Sign sends the raw mechanisms straight to SignInput, and C_SignFinal turns
  // them away.
  const HashAlgorithm* hash = op.mechanism->hash;
  return SignInput(op, op.mechanism->pss ? std::move(digest) : WithDigestInfo(*hash, std::move(digest)), pSignature,
                   pulSignatureLen);
}

// The output rule of C_Sign and C_SignFinal: the length for a null buffer,
// CKR_BUFFER_TOO_SMALL for a short one; both keep the operation going.
bool AnswersLength(const KeyOperation& op, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen, CK_RV* rv) {
  // An RSA signature is as long as the modulus, so the length is known without signing: 256 octets
  // for a 2048-bit key.
  if (pSignature != nullptr && *pulSignatureLen >= op.modulusBytes) return false;
  *rv = pSignature == nullptr ? CKR_OK : CKR_BUFFER_TOO_SMALL;
  *pulSignatureLen = op.modulusBytes;
  return true;
}

}  // namespace
}  // namespace p11

using namespace p11;

// Builds the operation aside and stores it in the session as the last step, so a failure at any
// earlier check leaves the session without one.
CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
  std::lock_guard lock(session->mutex);
  if (session->sign) return CKR_OPERATION_ACTIVE;
  const Mechanism* mechanism = FindMechanism(pMechanism->mechanism);
  if (mechanism == nullptr || (mechanism->flags & CKF_SIGN) == 0) return CKR_MECHANISM_INVALID;
  auto op = std::make_unique<KeyOperation>();
  op->mechanism = mechanism;
  if (mechanism->pss) {
    if (CK_RV rv = ReadPssParameters(*pMechanism, *mechanism, op.get()); rv != CKR_OK) return rv;
  } else if (pMechanism->pParameter != nullptr || pMechanism->ulParameterLen != 0) {
    // PKCS#1 v1.5 takes no parameter, so even a stray pointer or length is refused.
    return CKR_MECHANISM_PARAM_INVALID;
  }
  std::shared_ptr<const TokenObject> key;
  // Takes the module lock while the session lock is held; this is the order to keep everywhere.
  if (CK_RV rv = FindKeyObject(hKey, CKA_SIGN, &key); rv != CKR_OK) return rv;
  op->modulusBytes = key->modulusBytes;
  // The operation holds its own handles from here on, so it does not depend on the key object
  // staying in the module's tables.
  if (CK_RV rv = OpenKey(*key->key, &op->provider, &op->key); rv != CKR_OK) return rv;
  session->sign = std::move(op);
  return CKR_OK;
}

CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
             CK_ULONG_PTR pulSignatureLen) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  std::lock_guard lock(session->mutex);
  if (!session->sign) return CKR_OPERATION_NOT_INITIALIZED;
  // C_Sign cannot finish a multi-part signature; that one stays under way.
  if (session->sign->running) return CKR_OPERATION_ACTIVE;
  // Every other outcome ends the operation.
  std::unique_ptr<KeyOperation> op = std::move(session->sign);
  // The operation has already left the session, so each plain return from here destroys it and
  // closes its key.
  if ((pData == nullptr && ulDataLen != 0) || pulSignatureLen == nullptr) return CKR_ARGUMENTS_BAD;
  // Put back after a length query, so a caller can ask with a null buffer and then sign without a
  // new C_SignInit.
  if (CK_RV rv = CKR_OK; AnswersLength(*op, pSignature, pulSignatureLen, &rv)) {
    session->sign = std::move(op);
    return rv;
  }
  Bytes data(pData, pData + ulDataLen);
  if (op->mechanism->hash == nullptr) return SignInput(*op, std::move(data), pSignature, pulSignatureLen);
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, op->mechanism->hash->md(), nullptr) != 1) {
    return CKR_FUNCTION_FAILED;
  }
  // The buffer was sized for the longest hash; SHA-256 leaves 32 octets.
  digest.resize(length);
  return Finish(*op, std::move(digest), pSignature, pulSignatureLen);
}

// Works on the operation in place, because success must leave it in the session for the next part.
// Errors after it has been found drop it with reset, and the caller starts over with C_SignInit.
CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  std::lock_guard lock(session->mutex);
  if (!session->sign) return CKR_OPERATION_NOT_INITIALIZED;
  KeyOperation& op = *session->sign;
  if (pPart == nullptr && ulPartLen != 0) {
    session->sign.reset();
    return CKR_ARGUMENTS_BAD;
  }
  // The raw mechanisms sign in one part only.
  if (op.mechanism->hash == nullptr) {
    session->sign.reset();
    return CKR_FUNCTION_NOT_SUPPORTED;
  }
  // The first part creates the digest, even if that part is empty. From then on C_Sign answers
  // CKR_OPERATION_ACTIVE.
  if (!op.running) {
    op.running.reset(EVP_MD_CTX_new());
    if (!op.running || EVP_DigestInit_ex(op.running.get(), op.mechanism->hash->md(), nullptr) != 1) {
      session->sign.reset();
      return CKR_HOST_MEMORY;
    }
  }
  if (ulPartLen != 0 && EVP_DigestUpdate(op.running.get(), pPart, ulPartLen) != 1) {
    session->sign.reset();
    return CKR_FUNCTION_FAILED;
  }
  return CKR_OK;
}

CK_RV C_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  std::lock_guard lock(session->mutex);
  if (!session->sign) return CKR_OPERATION_NOT_INITIALIZED;
  std::unique_ptr<KeyOperation> op = std::move(session->sign);
  if (pulSignatureLen == nullptr) return CKR_ARGUMENTS_BAD;
  if (op->mechanism->hash == nullptr) return CKR_FUNCTION_NOT_SUPPORTED;
  // Has to come before the digest is finished: EVP_DigestFinal_ex uses up the context, and a
  // caller returning with a larger buffer still needs it.
  if (CK_RV rv = CKR_OK; AnswersLength(*op, pSignature, pulSignatureLen, &rv)) {
    session->sign = std::move(op);
    return rv;
  }
  if (!op->running) {  // no part at all: the hash of nothing
    op->running.reset(EVP_MD_CTX_new());
    if (!op->running || EVP_DigestInit_ex(op->running.get(), op->mechanism->hash->md(), nullptr) != 1) {
      return CKR_HOST_MEMORY;
    }
  }
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(op->running.get(), digest.data(), &length) != 1) return CKR_FUNCTION_FAILED;
  digest.resize(length);
  return Finish(*op, std::move(digest), pSignature, pulSignatureLen);
}
