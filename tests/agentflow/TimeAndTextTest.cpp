// Calendar times, their local form and the BSTR allocator, in process.
#include <gtest/gtest.h>

#include "platform/Bstr.h"
#include "platform/LastError.h"
#include "platform/Time.h"
#include "store/CertificateInfo.h"
#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

// The weekday stays 0, since SystemTimeToFileTime ignores it. Values go in unchecked, so the tests
// can build dates that do not exist.
plat::SYSTEMTIME Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  auto w = [](int v) { return static_cast<plat::WORD>(v); };
  return plat::SYSTEMTIME{w(y), w(mo), 0, w(d), w(h), w(mi), w(s), w(ms)};
}

// 1601-01-01 is 0, the same as the untouched ft, so the return value has to be checked as well.
std::uint64_t FileTimeOf(const plat::SYSTEMTIME& st) {
  plat::FILETIME ft{};
  EXPECT_TRUE(plat::SystemTimeToFileTime(&st, &ft));
  return plat::FileTimeToUInt64(ft);
}

// Clears the last error first, so that an 87 (ERROR_INVALID_PARAMETER) left by an earlier call
// cannot pass for this one's.
void ExpectRefused(const plat::SYSTEMTIME& st) {
  plat::FILETIME ft{};
  plat::SetLastError(0);
  EXPECT_FALSE(plat::SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  EXPECT_EQ(plat::GetLastError(), 87u);
}

// Unix seconds plus the 11644473600 seconds between 1601 and 1970, in 100 ns.
constexpr std::uint64_t FromUnix(std::uint64_t seconds) { return (seconds + 11644473600ull) * 10000000ull; }

TEST(CalendarTime, FileTimesOfKnownDates) {
  EXPECT_EQ(FileTimeOf(Date(1601, 1, 1)), 0u);
  EXPECT_EQ(FileTimeOf(Date(1970, 1, 1)), FromUnix(0));
  EXPECT_EQ(FileTimeOf(Date(2020, 1, 1)), FromUnix(1577836800));
  // 999 ms are 9990000 units of 100 ns, added to the last second of a leap day.
  EXPECT_EQ(FileTimeOf(Date(2024, 2, 29, 23, 59, 59, 999)), FromUnix(1709251199) + 9990000);
}

TEST(CalendarTime, RoundTripKeepsEveryFieldAndGivesTheWeekday) {
  const plat::SYSTEMTIME in = Date(2041, 1, 1, 4, 5, 6, 789);
  plat::FILETIME ft{};
  ASSERT_TRUE(plat::SystemTimeToFileTime(&in, &ft));
  plat::SYSTEMTIME out{};
  ASSERT_TRUE(plat::FileTimeToSystemTime(&ft, &out));
  EXPECT_EQ(out.wYear, 2041);
  EXPECT_EQ(out.wMonth, 1);
  EXPECT_EQ(out.wDay, 1);
  // Date passed 0, so the 2 can only come from the conversion back.
  EXPECT_EQ(out.wDayOfWeek, 2);  // a Tuesday
  EXPECT_EQ(out.wHour, 4);
  EXPECT_EQ(out.wMinute, 5);
  EXPECT_EQ(out.wSecond, 6);
  EXPECT_EQ(out.wMilliseconds, 789);
}

TEST(CalendarTime, FieldsOutOfRangeAreRefused) {
  const plat::SYSTEMTIME bad[] = {Date(2020, 13, 1),    Date(2020, 4, 31),       Date(1600, 12, 31),
                                  Date(2020, 1, 1, 24), Date(2020, 1, 1, 0, 60), Date(2020, 1, 1, 0, 0, 0, 1000)};
  for (const plat::SYSTEMTIME& st : bad) ExpectRefused(st);
  plat::FILETIME tooLate = plat::UInt64ToFileTime(0x8000000000000000ull);
  plat::SYSTEMTIME out{};
  EXPECT_FALSE(plat::FileTimeToSystemTime(&tooLate, &out));
}

TEST(CalendarTime, February29OfACommonYearIsRefused) {
  if (kUnderWine) GTEST_SKIP() << "Wine's SystemTimeToFileTime accepts February 29 of a common year; Windows does not";
  // 2023 is not divisible by 4; 2100 is, but as a century not divisible by 400 it is no leap year
  // either.
  ExpectRefused(Date(2023, 2, 29));
  ExpectRefused(Date(2100, 2, 29));
}

TEST(LocalTime, TimeStringOfALocalTime) {
  // POSIX zone strings count westward, so CST-8 means eight hours ahead of UTC, the 480 minutes
  // given beside it.
  if (!SetTimeZone("CST-8", 8 * 60)) {
    ASSERT_TRUE(kUnderWine) << "TZ is not applied";
    GTEST_SKIP() << "this Wine process was not started with TZ=CST-8 (agentflow.wine_time_zone runs it so)";
  }
  // 20:00 plus eight hours is 04:00 the next day, which carries through day, month and year.
  plat::SYSTEMTIME st = Date(2040, 12, 31, 20, 0, 0);
  EXPECT_EQ(ConvertUTCtimetoLocalTime(&st), ZUVO_OK);
  SetTimeZone("UTC", 0);
  std::u16string text;
  EXPECT_EQ(GetTimeString(&st, text), ZUVO_OK);
  EXPECT_EQ(text, u"2041-01-01 04:00:00");
}

TEST(LocalTime, FailuresLeaveTheTimeAlone) {
  // February 30 cannot be converted, and the time must come back unshifted rather than half
  // changed.
  plat::SYSTEMTIME st = Date(2020, 2, 30, 1, 2, 3);
  EXPECT_LT(ConvertUTCtimetoLocalTime(&st), 0);
  EXPECT_EQ(st.wDay, 30);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(ConvertUTCtimetoLocalTime(nullptr), E_INVALIDARG);
  std::u16string text = u"kept";
  EXPECT_EQ(GetTimeString(nullptr, text), E_INVALIDARG);
  EXPECT_EQ(text, u"kept");
}

TEST(Bstr, CopiesTheTextWithItsLength) {
  // U+4E2D is one UTF-16 unit, so the length is 3; the terminator is not counted.
  plat::UniqueBstr text(plat::SysAllocString(u"Ab\u4E2D"));
  ASSERT_TRUE(text);
  EXPECT_EQ(std::u16string(text.get()), u"Ab\u4E2D");
  EXPECT_EQ(plat::SysStringLen(text.get()), 3u);
  // An empty text still gets an allocation with its terminator; only a null source gives null.
  // Freeing null must do nothing.
  plat::UniqueBstr empty(plat::SysAllocString(u""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.get()[0], u'\0');
  EXPECT_EQ(plat::SysStringLen(empty.get()), 0u);
  EXPECT_EQ(plat::SysAllocString(nullptr), nullptr);
  plat::SysFreeString(nullptr);
}

}  // namespace
}  // namespace agentflow
