// HTTP reachability with libcurl, in the place of WinINet's InternetOpenUrl.
#include <curl/curl.h>

#include <memory>

#include "platform/net/NetProbe.h"

namespace plat::net {
namespace {

struct EasyDeleter {
  void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
struct UrlDeleter {
  void operator()(CURLU* p) const { curl_url_cleanup(p); }
};

// Redirects are followed as WinINet follows them, over http and https only
// and not for ever: the bound is the browsers' usual 20.
constexpr long kMaxRedirects = 20;

// The answer is known once the headers are in: stop at the first body byte
// (libcurl skips the bodies of the redirects it follows).
std::size_t StopAtBody(char*, std::size_t, std::size_t, void*) { return 0; }

}  // namespace

bool OpenUrl(const char* pszUrl) {
  // Like InternetOpenUrl, only a complete URL of the schemes it opens; no
  // scheme is guessed for a bare host name.
  std::unique_ptr<CURLU, UrlDeleter> pUrl(curl_url());
  if (!pUrl || curl_url_set(pUrl.get(), CURLUPART_URL, pszUrl, 0) != CURLUE_OK) return false;
  std::unique_ptr<CURL, EasyDeleter> pEasy(curl_easy_init());
  if (!pEasy) return false;
  CURL* p = pEasy.get();
  if (curl_easy_setopt(p, CURLOPT_CURLU, pUrl.get()) != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_PROTOCOLS_STR, "http,https,ftp") != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_MAXREDIRS, kMaxRedirects) != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_USERAGENT, kUserAgent) != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
      curl_easy_setopt(p, CURLOPT_WRITEFUNCTION, &StopAtBody) != CURLE_OK)
    return false;
  // Answered: the last server's headers came in (the body was cut short on
  // purpose). A chain that ends in a failure or goes on too long is not.
  const CURLcode code = curl_easy_perform(p);
  if (code != CURLE_OK && code != CURLE_WRITE_ERROR) return false;
  long lStatus = 0;
  return curl_easy_getinfo(p, CURLINFO_RESPONSE_CODE, &lStatus) == CURLE_OK && lStatus != 0;
}

}  // namespace plat::net
