#pragma once
// Reading the output of ping: the Windows forms (English and Chinese in code
// page 936) and the Linux (iputils) form.
#include <string_view>

// Whether the text shows an echo reply: "TTL" (Windows) or "ttl=" (Linux).
bool HasPingReply(std::string_view svOutput);
// The average reply time in whole milliseconds; 0 when no average is found.
int ReadAverageMs(std::string_view svOutput);
// The speed grade for an average of nMs milliseconds: 1 up to 30 (also for
// 0, ping's form of "below one millisecond"), 2 up to 50, 3 up to 100, else 4.
int GradeFromAverage(int nMs);
// The grade of a complete ping run: -1 when no reply came.
int GradeFromPingOutput(std::string_view svOutput);
