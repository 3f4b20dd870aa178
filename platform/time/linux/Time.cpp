/*
 * Converts between calendar time, file times (100 ns ticks since 1601-01-01 UTC) and local time.
 * File-time conversions use the integer calendar arithmetic below and need no C library calendar.
 * The zone-aware functions go through std::tm instead: Valid checks the input, ToTm and FromTm
 * translate the fields, and the C library applies the TZ rules. The failure paths of the BOOL
 * functions go through Fail, which sets the last error, and they leave the output unwritten.
 */
#include "platform/Time.h"

#include <ctime>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

namespace plat {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// Days from 1601-01-01 (the file-time epoch) to 1970-01-01.
constexpr std::int64_t kEpochDays = 134'774;
constexpr std::uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day is the last day of its year. For 1970-01-01, y
  // becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down and keep yoe
  // in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of DaysFromCivil, using the same March-based years and 400-year eras of 146097 days.
constexpr CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this
  // gives (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added 1.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}
static_assert(DaysFromCivil(1601, 1, 1) == -kEpochDays);

// month must be 1..12, as it indexes the table; SystemTimeToFileTime tests the month before it
// calls this.
constexpr unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE_;
}

}  // namespace

// wDayOfWeek is ignored. The year limit of 30827 also keeps the tick count within a signed 64-bit
// value.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime) {
  if (lpSystemTime == nullptr || lpFileTime == nullptr) return Fail();
  const SYSTEMTIME& st = *lpSystemTime;
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999) {
    return Fail();
  }
  std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kEpochDays;
  // 1601-01-02 00:00:01.500 has days = 1 and gives 864'000'000'000 + 10'000'000 + 5'000'000 ticks.
  std::int64_t ticks = days * kTicksPerDay + (st.wHour * 3600 + st.wMinute * 60 + st.wSecond) * kTicksPerSecond +
                       st.wMilliseconds * std::int64_t{10'000};
  *lpFileTime = UInt64ToFileTime(static_cast<std::uint64_t>(ticks));
  return TRUE_;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
  if (lpFileTime == nullptr || lpLocalFileTime == nullptr) return Fail();
  // tzset() first: localtime_r need not look at TZ again by itself.
  ::tzset();
  // The offset is the one in force now, not at the given file time, so a summer time converted in
  // winter gets the winter offset.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return Fail();
  std::int64_t bias = static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
  std::uint64_t utc = FileTimeToUInt64(*lpFileTime);
  auto magnitude = static_cast<std::uint64_t>(bias < 0 ? -bias : bias);
  // Tested before the arithmetic because unsigned values would wrap. At UTC-5 the magnitude is
  // 180'000'000'000 ticks, and any smaller utc fails.
  if (utc > kMaxFileTime || (bias > 0 && utc > kMaxFileTime - magnitude) || (bias < 0 && utc < magnitude)) {
    return Fail();
  }
  *lpLocalFileTime = UInt64ToFileTime(bias < 0 ? utc - magnitude : utc + magnitude);
  return TRUE_;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime) {
  if (lpFileTime == nullptr || lpSystemTime == nullptr) return Fail();
  std::uint64_t ticks = FileTimeToUInt64(*lpFileTime);
  if (ticks > kMaxFileTime) return Fail();
  auto days = static_cast<std::int64_t>(ticks / kTicksPerDay);
  std::uint64_t inDay = ticks % kTicksPerDay;
  CivilDate date = CivilFromDays(days - kEpochDays);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(date.year);
  st.wMonth = static_cast<WORD>(date.month);
  st.wDay = static_cast<WORD>(date.day);
  // Days of the week count from Sunday = 0, so day 0 must give 1.
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  auto seconds = static_cast<unsigned>(inDay / kTicksPerSecond);
  st.wHour = static_cast<WORD>(seconds / 3600);
  st.wMinute = static_cast<WORD>(seconds / 60 % 60);
  st.wSecond = static_cast<WORD>(seconds % 60);
  // Ticks below a whole millisecond are dropped.
  st.wMilliseconds = static_cast<WORD>(inDay % kTicksPerSecond / 10'000);
  *lpSystemTime = st;
  return TRUE_;
}

namespace {

// The calendar fields of a C library broken-down time.
SYSTEMTIME FromTm(const std::tm& tm, WORD wMilliseconds) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  st.wMilliseconds = wMilliseconds;
  return st;
}

// std::tm has no milliseconds, so callers carry wMilliseconds over to FromTm themselves.
std::tm ToTm(const SYSTEMTIME& st) {
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  // A negative value makes mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  return tm;
}

// Runs the conversion only for its range checks and discards the result.
bool Valid(const SYSTEMTIME* st) {
  FILETIME ignored{};
  return st != nullptr && SystemTimeToFileTime(st, &ignored);
}

}  // namespace

void GetLocalTime(SYSTEMTIME* lpSystemTime) {
  if (lpSystemTime == nullptr) return;
  ::tzset();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  *lpSystemTime = FromTm(local, static_cast<WORD>(now.tv_nsec / 1'000'000));
}

// The result is built before it is stored, so both pointers may name the same object.
BOOL TzSpecificLocalTimeToSystemTime(const SYSTEMTIME* lpLocalTime, SYSTEMTIME* lpUniversalTime) {
  if (!Valid(lpLocalTime) || lpUniversalTime == nullptr) return Fail();
  ::tzset();
  std::tm tm = ToTm(*lpLocalTime);
  std::time_t t = ::mktime(&tm);
  std::tm utc{};
  if (t == static_cast<std::time_t>(-1) || ::gmtime_r(&t, &utc) == nullptr) return Fail();
  *lpUniversalTime = FromTm(utc, lpLocalTime->wMilliseconds);
  return TRUE_;
}

BOOL SystemTimeToTzSpecificLocalTime(const SYSTEMTIME* lpUniversalTime, SYSTEMTIME* lpLocalTime) {
  if (!Valid(lpUniversalTime) || lpLocalTime == nullptr) return Fail();
  ::tzset();
  std::tm tm = ToTm(*lpUniversalTime);
  // The input is UTC, which has no daylight saving time.
  tm.tm_isdst = 0;
  std::time_t t = ::timegm(&tm);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return Fail();
  *lpLocalTime = FromTm(local, lpUniversalTime->wMilliseconds);
  return TRUE_;
}

// Both pointers must be valid; unlike the conversions, this does not test for null.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  std::uint64_t a = FileTimeToUInt64(*lpFileTime1);
  std::uint64_t b = FileTimeToUInt64(*lpFileTime2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace plat
