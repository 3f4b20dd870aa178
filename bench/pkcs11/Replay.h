#pragma once
// The object searches a Chromium start makes on a token (measured with
// pkcs11-spy, see the notes on the browsers): its certificates listed and
// looked up by label, value, issuer and serial number and subject, the key
// found by CKA_ID, the 3.0 profile and built-in root list probes, and a
// trust look-up for every certificate the browser meets (166 of them).
#include <map>
#include <string>
#include <vector>

#include "pkcs11/Pkcs11.h"
#include "tests/pkcs11/Fixture.h"

namespace pkcs11_bench {

using pkcs11_fixture::Bytes;

struct Search {
  std::string what;
  std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>> attributes;
  bool readFound = false;  // read what NSS reads of each certificate found
};

// userCerts: the token's certificates (one is looked up); strangers: the
// certificates the browser meets, none of them on the token.
std::vector<Search> ChromiumStartSearches(const std::vector<Bytes>& userCerts, const std::vector<Bytes>& strangers);

struct ReplayResult {
  bool ok = true;
  std::size_t objectsFound = 0;
  std::size_t attributesRead = 0;
  std::map<std::string, double> millisecondsByKind;  // by Search::what
};
// Runs the searches in one session of an initialized module.
ReplayResult Replay(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const std::vector<Search>& searches);

}  // namespace pkcs11_bench
