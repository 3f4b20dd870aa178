#include "platform/Notice.h"

#include <atomic>
#include <iterator>
#include <string>

#include "platform/Streams.h"
#include "platform/Text.h"

namespace plat {
namespace {

constexpr int kStderrFd = 2;

struct NoticeText {
  NoticeKind kind;
  const char16_t* before;  // the text before the detail
  const char16_t* after;   // and after it
};

constexpr NoticeText kTexts[] = {
    {NoticeKind::StoreUnavailable, u"varnel: cannot open the certificate store in ", u""},
    {NoticeKind::LooseFolder, u"varnel: ", u" was open to other users; it is now private"},
    {NoticeKind::BadFrame, u"varnel: the browser's message was cut short; the session ends", u""},
};

std::atomic<bool> g_said[std::size(kTexts)];

}  // namespace

int Notice(NoticeKind kind, std::u16string_view detail) {
  auto index = static_cast<std::size_t>(kind);
  if (index >= std::size(kTexts) || g_said[index].exchange(true)) return -1;
  std::u16string line = kTexts[index].before;
  line += detail;
  line += kTexts[index].after;
  line += u'\n';
  std::string utf8 = U16ToUtf8(line);
  int n = Write(kStderrFd, utf8.data(), static_cast<unsigned int>(utf8.size()));
  return n == static_cast<int>(utf8.size()) ? 0 : -1;
}

}  // namespace plat
