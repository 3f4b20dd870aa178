/*
 * Forwards the time functions to their Windows namesakes. The plat structures are distinct types,
 * so the assertions first prove at compile time that their layouts match, and the Win overloads
 * then reinterpret the pointers without copying. Return values and the last error are those
 * Windows sets.
 */
#include "platform/Time.h"

#include <windows.h>

#include <cstddef>

// Compares offsets field by field, since equal total sizes would not reveal two swapped WORD
// fields such as wDayOfWeek and wDay.
#define PLAT_SAME_FIELD(f) \
  static_assert(offsetof(plat::SYSTEMTIME, f) == offsetof(::SYSTEMTIME, f), "SYSTEMTIME::" #f " differs")
static_assert(sizeof(plat::SYSTEMTIME) == sizeof(::SYSTEMTIME));
PLAT_SAME_FIELD(wYear);
PLAT_SAME_FIELD(wMonth);
PLAT_SAME_FIELD(wDayOfWeek);
PLAT_SAME_FIELD(wDay);
PLAT_SAME_FIELD(wHour);
PLAT_SAME_FIELD(wMinute);
PLAT_SAME_FIELD(wSecond);
PLAT_SAME_FIELD(wMilliseconds);
static_assert(sizeof(plat::FILETIME) == sizeof(::FILETIME) &&
              offsetof(plat::FILETIME, dwHighDateTime) == offsetof(::FILETIME, dwHighDateTime));

namespace plat {
namespace {

// The const and non-const overloads keep input pointers read-only across the cast.
const ::SYSTEMTIME* Win(const SYSTEMTIME* p) { return reinterpret_cast<const ::SYSTEMTIME*>(p); }
::SYSTEMTIME* Win(SYSTEMTIME* p) { return reinterpret_cast<::SYSTEMTIME*>(p); }
const ::FILETIME* Win(const FILETIME* p) { return reinterpret_cast<const ::FILETIME*>(p); }
::FILETIME* Win(FILETIME* p) { return reinterpret_cast<::FILETIME*>(p); }

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime) {
  return ::SystemTimeToFileTime(Win(lpSystemTime), Win(lpFileTime));
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
  return ::FileTimeToLocalFileTime(Win(lpFileTime), Win(lpLocalFileTime));
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime) {
  return ::FileTimeToSystemTime(Win(lpFileTime), Win(lpSystemTime));
}

void GetLocalTime(SYSTEMTIME* lpSystemTime) { ::GetLocalTime(Win(lpSystemTime)); }

BOOL TzSpecificLocalTimeToSystemTime(const SYSTEMTIME* lpLocalTime, SYSTEMTIME* lpUniversalTime) {
  // A null time zone selects the currently active zone of the system, as it does in the reverse
  // conversion below.
  return ::TzSpecificLocalTimeToSystemTime(nullptr, Win(lpLocalTime), Win(lpUniversalTime));
}

BOOL SystemTimeToTzSpecificLocalTime(const SYSTEMTIME* lpUniversalTime, SYSTEMTIME* lpLocalTime) {
  return ::SystemTimeToTzSpecificLocalTime(nullptr, Win(lpUniversalTime), Win(lpLocalTime));
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  return ::CompareFileTime(Win(lpFileTime1), Win(lpFileTime2));
}

}  // namespace plat
