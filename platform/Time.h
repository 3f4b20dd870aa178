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

}  // namespace plat
