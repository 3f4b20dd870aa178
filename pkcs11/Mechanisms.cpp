/*
 * Holds the fixed tables of hashes and signature or decryption mechanisms, and the lookups over
 * them. A mechanism row points at its hash row, or at nothing when the caller supplies the
 * finished input. Lookups return pointers into these static tables, so an operation can keep them
 * without owning them.
 */
#include "pkcs11/Mechanisms.h"

#include "platform/CryptConstants.h"

namespace p11 {
namespace {

// Put unchanged before the digest by WithDigestInfo; with SHA-256 that makes 19 + 32 = 51 octets
// to sign.
constexpr std::uint8_t kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                          0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr std::uint8_t kSha384Prefix[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                          0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr std::uint8_t kSha512Prefix[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                          0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

// kMechanisms refers to these rows by index, so a new hash belongs at the end. ReadPssParameters
// compares row addresses, so each hash may have one row only.
const HashAlgorithm kHashes[] = {
    {CKM_SHA256, CKG_MGF1_SHA256, CALG_SHA_256, EVP_sha256, kSha256Prefix},
    {CKM_SHA384, CKG_MGF1_SHA384, CALG_SHA_384, EVP_sha384, kSha384Prefix},
    {CKM_SHA512, CKG_MGF1_SHA512, CALG_SHA_512, EVP_sha512, kSha512Prefix},
};

const Mechanism kMechanisms[] = {
    {CKM_RSA_PKCS, CKF_SIGN | CKF_DECRYPT, nullptr, false},
    {CKM_RSA_PKCS_PSS, CKF_SIGN, nullptr, true},
    {CKM_SHA256_RSA_PKCS, CKF_SIGN, &kHashes[0], false},
    {CKM_SHA384_RSA_PKCS, CKF_SIGN, &kHashes[1], false},
    {CKM_SHA512_RSA_PKCS, CKF_SIGN, &kHashes[2], false},
    {CKM_SHA256_RSA_PKCS_PSS, CKF_SIGN, &kHashes[0], true},
    {CKM_SHA384_RSA_PKCS_PSS, CKF_SIGN, &kHashes[1], true},
    {CKM_SHA512_RSA_PKCS_PSS, CKF_SIGN, &kHashes[2], true},
};

}  // namespace

std::span<const Mechanism> Mechanisms() { return kMechanisms; }

const Mechanism* FindMechanism(CK_MECHANISM_TYPE type) {
  for (const Mechanism& m : kMechanisms) {
    if (m.type == type) return &m;
  }
  return nullptr;
}

// nullptr for a hash outside the table, such as CKM_SHA_1; ReadPssParameters then refuses the
// parameters.
const HashAlgorithm* FindHash(CK_MECHANISM_TYPE type) {
  for (const HashAlgorithm& h : kHashes) {
    if (h.mechanism == type) return &h;
  }
  return nullptr;
}

}  // namespace p11
