#pragma once
// Calendar times and their conversions, in the platform's terms (BOOL and
// the thread's last error on failure).
#include "platform/CertStore.h"  // FILETIME
#include "platform/Types.h"

namespace plat {

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 January ... 12 December
  WORD wDayOfWeek;  // 0 Sunday ... 6 Saturday; ignored on input
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// A calendar time (years 1601 to 30827) as a file time; ERROR_INVALID_PARAMETER
// for a field out of its range or a day the month does not have.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);
// UTC to local time with the time-zone bias in force now (not the one in force
// at the given time), as the platform does.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
// The calendar fields of a file time; ERROR_INVALID_PARAMETER from 0x8000000000000000 on.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);

// The local clock's calendar time.
void GetLocalTime(SYSTEMTIME* lpSystemTime);
// Local time to UTC and back under the current time-zone rules (the time
// zone argument of the platform's is always its default, the current zone).
BOOL TzSpecificLocalTimeToSystemTime(const SYSTEMTIME* lpLocalTime, SYSTEMTIME* lpUniversalTime);
BOOL SystemTimeToTzSpecificLocalTime(const SYSTEMTIME* lpUniversalTime, SYSTEMTIME* lpLocalTime);
// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

}  // namespace plat
