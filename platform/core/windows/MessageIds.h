#pragma once
// Each message's number in the image's string tables, generated from the
// catalogue (po/WindowsTexts.cmake).
namespace plat::win {

struct MessageId {
  const char* msgid;
  unsigned id;
};

extern const MessageId kMessageIds[];
extern const unsigned kMessageIdCount;

}  // namespace plat::win
