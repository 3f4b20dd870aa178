#include "platform/register/Browsers.h"

namespace reg {

std::u16string_view BrowserName(Browser b) {
  switch (b) {
    case Browser::Chrome:
      return u"chrome";
    case Browser::Chromium:
      return u"chromium";
    case Browser::Edge:
      return u"edge";
    case Browser::Firefox:
      return u"firefox";
  }
  return u"";
}

bool BrowserFromName(std::u16string_view text, Browser* pBrowser) {
  for (Browser b : kAllBrowsers) {
    if (BrowserName(b) == text) {
      *pBrowser = b;
      return true;
    }
  }
  return false;
}

}  // namespace reg
