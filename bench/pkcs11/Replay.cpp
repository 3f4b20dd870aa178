/*
 * Builds a fixed list of 181 attribute searches from the certificates given, then runs such a list
 * in one PKCS#11 session and adds up the time by kind of search. A Search owns its attribute bytes
 * and the templates handed to the module only point into them, so the list must outlive the run.
 * The handles a search finds are collected first and their attributes read after it is closed,
 * where readFound asks for that. A search that cannot be started clears ok and the replay goes on
 * with the next.
 */
#include "bench/pkcs11/Replay.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace pkcs11_bench {
namespace {

// PKCS#11 passes numeric attributes as a CK_ULONG in native size and byte order, so the value's
// own memory is copied: 8 bytes where CK_ULONG has 64 bits.
Bytes Ulong(CK_ULONG value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The certificate attributes NSS reads of what it finds.
constexpr CK_ATTRIBUTE_TYPE kCertificateReads[] = {CKA_CLASS,  CKA_ID,            CKA_TOKEN,   CKA_LABEL,
                                                   CKA_CERTIFICATE_TYPE, CKA_VALUE, CKA_ISSUER, CKA_SERIAL_NUMBER,
                                                   CKA_SUBJECT};

// Reads in the two calls PKCS#11 expects: null pointers ask for the lengths, then buffers of those
// lengths take the values. The read counter grows by the nine attributes asked for, whether or not
// the object has them.
bool ReadAttributes(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, std::size_t* read) {
  constexpr std::size_t kCount = std::size(kCertificateReads);
  CK_ATTRIBUTE tmpl[kCount];
  for (std::size_t i = 0; i < kCount; ++i) tmpl[i] = CK_ATTRIBUTE{kCertificateReads[i], nullptr, 0};
  f->C_GetAttributeValue(session, object, tmpl, kCount);  // lengths; a missing one is no failure here
  std::vector<Bytes> values(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    // The marker for a missing attribute is the largest CK_ULONG; taken as a length it would make
    // the resize below fail.
    if (tmpl[i].ulValueLen == CK_UNAVAILABLE_INFORMATION) tmpl[i].ulValueLen = 0;
    values[i].resize(tmpl[i].ulValueLen);
    tmpl[i].pValue = values[i].data();
  }
  CK_RV rv = f->C_GetAttributeValue(session, object, tmpl, kCount);
  *read += kCount;
  // An object lacking one of the attributes still gets the others filled in, so that result counts
  // as success.
  return rv == CKR_OK || rv == CKR_ATTRIBUTE_TYPE_INVALID;
}

}  // namespace

// Needs at least one user certificate and four strangers, since both lists are indexed without a
// check.
std::vector<Search> ChromiumStartSearches(const std::vector<Bytes>& userCerts, const std::vector<Bytes>& strangers) {
  Bytes certClass = Ulong(CKO_CERTIFICATE);
  Bytes keyClass = Ulong(CKO_PRIVATE_KEY);
  Bytes trustClass = Ulong(CKO_NSS_TRUST);
  Bytes yes{CK_TRUE};
  const Bytes& mine = userCerts[userCerts.size() / 2];
  pkcs11_fixture::CertificateFields own = pkcs11_fixture::FieldsOf(mine);
  std::vector<Search> searches;
  searches.push_back({"3.0 profiles", {{CKA_CLASS, Ulong(9)}}});
  searches.push_back({"built-in root list", {{CKA_CLASS, Ulong(CKO_NSS_BUILTIN_ROOT_LIST)}}});
  searches.push_back({"all certificates", {{CKA_CLASS, certClass}, {CKA_TOKEN, yes}}, true});
  for (int i = 0; i < 2; ++i) searches.push_back({"certificate by label", {{CKA_CLASS, certClass}, {CKA_LABEL, Bytes(own.commonName.begin(), own.commonName.end())}}, true});
  searches.push_back({"certificate by value", {{CKA_CLASS, certClass}, {CKA_VALUE, mine}}, true});
  searches.push_back({"foreign certificate by value", {{CKA_CLASS, certClass}, {CKA_VALUE, strangers[0]}}});
  searches.push_back({"certificate by issuer and serial",
                      {{CKA_CLASS, certClass}, {CKA_ISSUER, own.issuer}, {CKA_SERIAL_NUMBER, own.serial}}, true});
  for (std::size_t i = 0; i < 4; ++i) {
    pkcs11_fixture::CertificateFields other = pkcs11_fixture::FieldsOf(strangers[i]);
    searches.push_back({"foreign certificate by issuer and serial",
                        {{CKA_CLASS, certClass}, {CKA_ISSUER, other.issuer}, {CKA_SERIAL_NUMBER, other.serial}}});
  }
  for (int i = 0; i < 2; ++i) {
    searches.push_back({"certificates by subject", {{CKA_CLASS, certClass}, {CKA_SUBJECT, own.subject}}, true});
  }
  searches.push_back({"key by CKA_ID", {{CKA_CLASS, keyClass}, {CKA_ID, pkcs11_fixture::KeyIdOf(mine)}}});
  // Fifteen searches are in the list by now, so this adds 181 - 15 = 166 trust look-ups. With 166
  // strangers each is used once; with fewer the modulo starts over from the first.
  for (std::size_t i = 0; searches.size() < 181; ++i) {
    pkcs11_fixture::CertificateFields other = pkcs11_fixture::FieldsOf(strangers[i % strangers.size()]);
    searches.push_back(
        {"trust", {{CKA_CLASS, trustClass}, {CKA_ISSUER, other.issuer}, {CKA_SERIAL_NUMBER, other.serial}}});
  }
  return searches;
}

ReplayResult Replay(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const std::vector<Search>& searches) {
  ReplayResult result;
  for (const Search& search : searches) {
    auto start = std::chrono::steady_clock::now();
    std::vector<CK_ATTRIBUTE> tmpl;
    for (const auto& [type, value] : search.attributes) {
      // The cast only fits the non-const pValue field; a search template is input to the module.
      tmpl.push_back(CK_ATTRIBUTE{type, const_cast<std::uint8_t*>(value.data()), value.size()});
    }
    if (f->C_FindObjectsInit(session, tmpl.data(), tmpl.size()) != CKR_OK) {
      result.ok = false;
      continue;
    }
    std::vector<CK_OBJECT_HANDLE> found;
    // Matches come in batches until one is empty: 130 of them arrive as 64, 64 and 2, then 0 ends
    // the loop.
    CK_OBJECT_HANDLE batch[64];
    CK_ULONG count = 0;
    while (f->C_FindObjects(session, batch, 64, &count) == CKR_OK && count > 0) found.insert(found.end(), batch, batch + count);
    // A session holds one active search, so it is closed before the next C_FindObjectsInit. The
    // call stands left of && so that it runs even when ok is already false.
    result.ok = f->C_FindObjectsFinal(session) == CKR_OK && result.ok;
    result.objectsFound += found.size();
    if (search.readFound) {
      for (CK_OBJECT_HANDLE object : found) {
        result.ok = ReadAttributes(f, session, object, &result.attributesRead) && result.ok;
      }
    }
    // Searches of the same name share one total, such as all the trust look-ups. The time includes
    // reading the attributes of what was found.
    result.millisecondsByKind[search.what] +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  return result;
}

}  // namespace pkcs11_bench
