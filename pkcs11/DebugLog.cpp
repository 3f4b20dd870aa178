#include "pkcs11/DebugLog.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/PrivateFile.h"

namespace p11 {
namespace {

constexpr char kVariable[] = "VARNEL_PKCS11_DEBUG";

// Opened for each line: the variable is read afresh, the file stays the
// user's alone and a link in its place is never followed. It costs a few
// system calls per call, only while the log is asked for.
void WriteLine(const char* pszLine, int cchLine) noexcept {
  const char* path = std::getenv(kVariable);
  if (path == nullptr || *path == 0 || cchLine <= 0) return;
  plat::AppendToPrivateFile(path, pszLine, static_cast<std::size_t>(cchLine));
}

// "-> name", or with a code "<- name 0x...".
void Log(const char* pszName, const CK_RV* pRv) noexcept {
  if (std::getenv(kVariable) == nullptr) return;
  char line[160];
  int n = pRv == nullptr ? std::snprintf(line, sizeof line, "varnel-pkcs11[%ld:%ld] -> %s\n",
                                         static_cast<long>(::getpid()), static_cast<long>(::gettid()), pszName)
                         : std::snprintf(line, sizeof line, "varnel-pkcs11[%ld:%ld] <- %s 0x%08lX\n",
                                         static_cast<long>(::getpid()), static_cast<long>(::gettid()), pszName,
                                         static_cast<unsigned long>(*pRv));
  WriteLine(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
}

}  // namespace

void LogEntry(const char* pszName) noexcept { Log(pszName, nullptr); }

void LogExit(const char* pszName, CK_RV rv) noexcept { Log(pszName, &rv); }

}  // namespace p11
