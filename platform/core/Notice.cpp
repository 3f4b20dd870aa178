/*
 * Writes one-line messages to standard error, each kind at most once in the life of the process.
 * The line is put together in UTF-16 from translated text and the caller's detail, then written as
 * UTF-8.
 */
#include "platform/Notice.h"

#include <atomic>
#include <iterator>
#include <string>

#include "platform/Streams.h"
#include "platform/Text.h"
#include "platform/Translation.h"

namespace plat {
namespace {

constexpr int kStderrFd = 2;

struct NoticeText {
  NoticeKind kind;
  const char* before;  // the text before the detail
  const char* after;   // and after it (none: nullptr)
};

// Notice uses the kind's number as the index, so the rows must stand in the order of the
// NoticeKind values.
constexpr NoticeText kTexts[] = {
    {NoticeKind::StoreUnavailable, TrLater("varnel: cannot open the certificate store in "), nullptr},
    {NoticeKind::LooseFolder, TrLater("varnel: "), TrLater(" was open to other users; it is now private")},
    {NoticeKind::BadFrame, TrLater("varnel: the browser's message was cut short; the session ends"), nullptr},
};

std::atomic<bool> g_said[std::size(kTexts)];

}  // namespace

int Notice(NoticeKind kind, std::u16string_view detail) {
  auto index = static_cast<std::size_t>(kind);
  // The exchange tests and sets in one step, so only one of several threads goes on. A write that
  // fails later is not tried again.
  if (index >= std::size(kTexts) || g_said[index].exchange(true)) return -1;
  std::u16string line = Utf8ToU16(Tr(kTexts[index].before));
  line += detail;
  if (kTexts[index].after != nullptr) line += Utf8ToU16(Tr(kTexts[index].after));
  line += u'\n';
  std::string utf8 = U16ToUtf8(line);
  int n = Write(kStderrFd, utf8.data(), static_cast<unsigned int>(utf8.size()));
  return n == static_cast<int>(utf8.size()) ? 0 : -1;
}

}  // namespace plat
