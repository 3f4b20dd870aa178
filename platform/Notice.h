#pragma once
// One short line on standard error for an event a person should see: the
// browsers show a host's stderr (Firefox's Browser Console, Chrome's log).
// The lines name places, never secrets or what a request carried; each kind
// is said once per process so that a loop cannot flood the log. The texts
// live in one table, where a message catalogue plugs in.
#include <string_view>

namespace plat {

enum class NoticeKind {
  StoreUnavailable,  // the certificate store cannot be opened (detail: its folder)
  LooseFolder,       // a private folder was open to others and was tightened (detail: the folder)
  BadFrame,          // the input ended inside a message, or could not be read
};

// Says the notice of kind, with detail where its text has a place for one.
// 0, or -1 when it was not written (already said, or stderr is closed).
int Notice(NoticeKind kind, std::u16string_view detail = {});

}  // namespace plat
