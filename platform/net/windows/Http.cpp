// HTTP reachability with WinINet.
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>

#include "platform/net/NetProbe.h"
#include "platform/net/windows/Wide.h"

namespace plat::net {
namespace {

struct InternetCloser {
  void operator()(HINTERNET h) const { ::InternetCloseHandle(h); }
};
using UniqueInternet = std::unique_ptr<void, InternetCloser>;

}  // namespace

bool OpenUrl(const char* pszUrl) {
  DWORD dwState = 0;
  // Only a state flagged as offline ends the probe early; otherwise the request below decides.
  if (::InternetGetConnectedState(&dwState, 0) && (dwState & INTERNET_CONNECTION_OFFLINE) != 0) return false;
  const std::u16string strAgent(kUserAgent, kUserAgent + sizeof kUserAgent - 1);
  UniqueInternet hRoot(::InternetOpenW(win::W(strAgent.c_str()), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!hRoot) return false;
  std::u16string strUrl;
  if (!AnsiToU16(pszUrl, strUrl)) return false;
  // INTERNET_FLAG_RELOAD goes to the server, since a cached page would prove nothing about
  // reachability. An HTTP error status such as 404 still yields a handle and counts as success.
  UniqueInternet hRequest(::InternetOpenUrlW(hRoot.get(), win::W(strUrl.c_str()), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
  return hRequest != nullptr;
}

}  // namespace plat::net
