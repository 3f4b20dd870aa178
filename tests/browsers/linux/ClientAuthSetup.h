#pragma once
// What the build tells the client-authentication tests, and what main found out.
#include <string>

#include "tests/browsers/linux/ClientAuthRun.h"

namespace browsers {

// Empty when the tests run in their private network and mount namespaces; else why not.
extern std::string g_namespaceProblem;
// This process's own folder below the tests' work folder.
extern std::string g_workDir;

inline ClientAuthPaths TestClientAuthPaths() {
  return {VARNEL_CHROMIUM_PROGRAM, VARNEL_FIREFOX_PROGRAM, VARNEL_REGISTER_PROGRAM, VARNEL_PKCS11_MODULE,
          VARNEL_BROWSER_TESTS_SOURCE "/linux/make_client_auth_pki.sh"};
}

}  // namespace browsers
