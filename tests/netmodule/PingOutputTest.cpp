// The ping-output scanner on captured outputs of Windows (English, and
// Chinese in code page 936) and Linux, and the text rules of the probes.
#include <gtest/gtest.h>

#include <string>

#include "netmodule/PingOutput.h"
#include "netmodule/TextRules.h"

namespace {

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& str, int n) {
  std::string strOut;
  for (int i = 0; i < n; ++i) strOut += str;
  return strOut;
}

// Windows, English: four replies and the summary ending in "Average = <avg>ms".
std::string WindowsEnglish(const std::string& strAverage) {
  // Only the average varies; Minimum and Maximum stay at 0 and 200, even when the average is 2500.
  // A scanner that took the wrong summary figure would read 0 or 200 and miss most of the expected
  // grades.
  return "\r\nPinging 127.0.0.1 with 32 bytes of data:\r\n" +
         Repeat("Reply from 127.0.0.1: bytes=32 time=" + strAverage + "ms TTL=128\r\n", 4) +
         "\r\nPing statistics for 127.0.0.1:\r\n    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\r\n"
         "Approximate round trip times in milli-seconds:\r\n    Minimum = 0ms, Maximum = 200ms, Average = " +
         strAverage + "ms\r\n";
}

// Windows, Chinese (code page 936): "来自 ... 的回复: ... TTL=128" and "平均 = <avg>ms".
std::string WindowsChinese(const std::string& strAverage) {
  // The text is spelled as byte escapes so that it stays in code page 936 whatever the encoding of
  // the source. A hex escape swallows any hex digit that follows it, so text starting with 0-9 or
  // a-f right after one needs a split literal.
  return "\r\n\xD5\xFD\xD4\xDA Ping 127.0.0.1 \xBE\xDF\xD3\xD0 32 \xD7\xD6\xBD\xDA\xB5\xC4\xCA\xFD\xBE\xDD:\r\n" +
         Repeat("\xC0\xB4\xD7\xD4 127.0.0.1 \xB5\xC4\xBB\xD8\xB8\xB4: \xD7\xD6\xBD\xDA=32 \xCA\xB1\xBC\xE4=" + strAverage +
                    "ms TTL=128\r\n",
                4) +
         "\r\n127.0.0.1 \xB5\xC4 Ping \xCD\xB3\xBC\xC6\xD0\xC5\xCF\xA2:\r\n    \xCA\xFD\xBE\xDD\xB0\xFC: \xD2\xD1\xB7\xA2"
         "\xCB\xCD = 4\xA3\xAC\xD2\xD1\xBD\xD3\xCA\xD5 = 4\xA3\xAC\xB6\xAA\xCA\xA7 = 0 (0% \xB6\xAA\xCA\xA7)\xA3\xAC\r\n"
         "\xCD\xF9\xB7\xB5\xD0\xD0\xB3\xCC\xB5\xC4\xB9\xC0\xBC\xC6\xCA\xB1\xBC\xE4(\xD2\xD4\xBA\xC1\xC3\xEB\xCE\xAA\xB5"
         "\xA5\xCE\xBB):\r\n    \xD7\xEE\xB6\xCC = 0ms\xA3\xAC\xD7\xEE\xB3\xA4 = 200ms\xA3\xAC\xC6\xBD\xBE\xF9 = " +
         strAverage + "ms\r\n";
}

// Linux (iputils): reply lines with "ttl=", the average second in the rtt line.
std::string Linux(const std::string& strAverage) {
  // The average stands between a minimum of 0.033 and a maximum of 200.042, so reading the first
  // or third figure gives a wrong grade in some cases. The line before it holds another time,
  // 3065ms, which must not be taken either.
  return "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n" +
         Repeat("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=" + strAverage + " ms\n", 4) +
         "\n--- 127.0.0.1 ping statistics ---\n4 packets transmitted, 4 received, 0% packet loss, time 3065ms\n"
         "rtt min/avg/max/mdev = 0.033/" +
         strAverage + "/200.042/0.003 ms\n";
}

// The output is an owned string because the cases are built from temporaries; the name points to a
// literal.
struct GradeCase {
  const char* pszName;
  std::string strOutput;
  int nGrade;
};

// GoogleTest finds this by argument lookup and uses it in its messages. Without it the struct
// would be printed as raw bytes.
void PrintTo(const GradeCase& c, std::ostream* pOut) { *pOut << c.pszName << " (grade " << c.nGrade << ")"; }

class PingOutputGrade : public testing::TestWithParam<GradeCase> {};

TEST_P(PingOutputGrade, GradesTheAverage) { EXPECT_EQ(GradeFromPingOutput(GetParam().strOutput), GetParam().nGrade); }

std::vector<GradeCase> GradeCases() {
  std::vector<GradeCase> vec;
  struct Threshold {
    const char* pszWindows;
    const char* pszLinux;
    int nGrade;
  };
  // Windows reports whole milliseconds; iputils three decimals, read as whole ones.
  const Threshold aThresholds[] = {{"0", "0.038", 1}, {"1", "1.999", 1},   {"30", "30.999", 1}, {"31", "31.000", 2},
                                   {"50", "50.5", 2}, {"51", "51.001", 3}, {"100", "100.9", 3}, {"101", "101.000", 4},
                                   {"2500", "2500.1", 4}};
  for (const Threshold& t : aThresholds) {
    vec.push_back({"WindowsEnglish", WindowsEnglish(t.pszWindows), t.nGrade});
    vec.push_back({"WindowsChinese", WindowsChinese(t.pszWindows), t.nGrade});
    vec.push_back({"Linux", Linux(t.pszLinux), t.nGrade});
  }
  // No reply at all: -1 whatever else the output holds.
  vec.push_back({"WindowsTimedOut",
                 "\r\nPinging 10.1.1.1 with 32 bytes of data:\r\n" + Repeat("Request timed out.\r\n", 4) +
                     "\r\nPing statistics for 10.1.1.1:\r\n    Packets: Sent = 4, Received = 0, Lost = 4 (100% loss),\r\n"
                     "    Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n",
                 -1});
  // These lines begin with "Reply from" although the host did not answer, so those words cannot
  // count as a reply; the missing "TTL=" tells them apart.
  vec.push_back({"WindowsUnreachable",
                 "\r\nPinging 192.168.1.7 with 32 bytes of data:\r\n" +
                     Repeat("Reply from 192.168.1.1: Destination host unreachable.\r\n", 4),
                 -1});
  vec.push_back({"WindowsChineseTimedOut",
                 "\r\n\xD5\xFD\xD4\xDA Ping 10.1.1.1 \xBE\xDF\xD3\xD0 32 \xD7\xD6\xBD\xDA\xB5\xC4\xCA\xFD\xBE\xDD:\r\n" +
                     Repeat("\xC7\xEB\xC7\xF3\xB3\xAC\xCA\xB1\xA1\xA3\r\n", 4),
                 -1});
  // The same trap in Chinese: the line opens with the words of a real reply but has no "TTL=".
  vec.push_back({"WindowsChineseUnreachable",
                 "\xC0\xB4\xD7\xD4 192.168.1.1 \xB5\xC4\xBB\xD8\xB8\xB4: "
                 "\xCE\xDE\xB7\xA8\xB7\xC3\xCE\xCA\xC4\xBF\xB1\xEA\xD6\xF7\xBB\xFA\xA1\xA3\r\n",
                 -1});
  vec.push_back({"LinuxLost",
                 "PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n\n--- 10.0.0.1 ping statistics ---\n"
                 "4 packets transmitted, 0 received, 100% packet loss, time 3051ms\n",
                 -1});
  // An answer from a router carries icmp_seq, and "Time to live" in words, but no "ttl=", so it is
  // no reply from the host.
  vec.push_back({"LinuxTimeExceeded",
                 "PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\nFrom 10.0.0.254 icmp_seq=1 Time to live exceeded\n", -1});
  vec.push_back({"Empty", "", -1});
  // Replies without a readable average (another language's label): grade 1.
  vec.push_back({"NoAverageLabel",
                 Repeat("Antwort von 127.0.0.1: Bytes=32 Zeit=200ms TTL=128\r\n", 4) +
                     "    Minimum = 200ms, Maximum = 200ms, Mittelwert = 200ms\r\n",
                 1});
  // The time in the reply line is not used as a substitute: 200 ms would be grade 4. The missing
  // average reads as 0, which falls in grade 1.
  vec.push_back({"LinuxNoSummary", "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=200 ms\n", 1});
  return vec;
}

INSTANTIATE_TEST_SUITE_P(CapturedOutputs, PingOutputGrade, testing::ValuesIn(GradeCases()),
                         [](const testing::TestParamInfo<GradeCase>& param) {
                           // The names repeat for each threshold row and GoogleTest needs unique
                           // ones, so the index is added: WindowsEnglish_0, WindowsChinese_1,
                           // Linux_2, WindowsEnglish_3. A case inserted earlier renumbers those
                           // after it.
                           return std::string(param.param.pszName) + "_" + std::to_string(param.index);
                         });

// A missing summary gives 0, the same as a true average of 0 ms, so the caller must look for a
// reply separately to tell silence from a fast host.
TEST(PingOutput, ReadsTheAverageOfEachForm) {
  EXPECT_EQ(ReadAverageMs(WindowsEnglish("47")), 47);
  EXPECT_EQ(ReadAverageMs(WindowsChinese("47")), 47);
  EXPECT_EQ(ReadAverageMs(Linux("47.912")), 47);
  EXPECT_EQ(ReadAverageMs("no summary here"), 0);
}

TEST(PingOutput, SeesAReplyOnlyWithinOnePiece) {
  EXPECT_TRUE(HasPingReply("Reply from 127.0.0.1: bytes=32 time<1ms TTL=64\r\n"));
  EXPECT_TRUE(HasPingReply("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.044 ms\n"));
  // The Windows marker is case-sensitive; a split marker is not seen.
  EXPECT_FALSE(HasPingReply("Reply from 127.0.0.1: bytes=32 time<1ms ttl 64"));
  // This and the next text are two halves of one marker. Neither counts, as nothing is kept
  // between calls, so a caller that reads in pieces has to join them first.
  EXPECT_FALSE(HasPingReply("Reply from 127.0.0.1: bytes=32 time<1ms TT"));
  EXPECT_FALSE(HasPingReply("L=64\r\n"));
  EXPECT_FALSE(HasPingReply("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"));
}

TEST(TextRules, SingleArgument) {
  struct Case {
    const char* psz;
    bool bSingle;
  };
  // Blanks of every kind listed and double quotes are refused anywhere, a dash only at the start,
  // where a program would read an option. Shell characters such as $ and ; pass.
  const Case aCases[] = {{"127.0.0.1", true},  {"http://127.0.0.1/a?b=c&d=$(e);f", true},
                         {"a-b", true},        {"a b", false},
                         {"a\tb", false},      {"a\nb", false},
                         {"a\rb", false},      {"a\vb", false},
                         {"a\fb", false},      {"\"127.0.0.1\"", false},
                         {"a\"b", false},      {"-c", false},
                         {"-", false},         {"", false},
                         {nullptr, false}};
  for (const Case& c : aCases) EXPECT_EQ(IsSingleArgument(c.psz), c.bSingle) << (c.psz ? c.psz : "(null)");
}

TEST(TextRules, PingHostFitsTheCommandLine) {
  // The limit is inclusive, 1018 characters pass and 1019 do not. The text has no blank, quote or
  // dash, so length alone decides here, while "-V" below fails on its dash.
  EXPECT_TRUE(IsUsablePingHost(std::string(1018, 'a').c_str()));
  EXPECT_FALSE(IsUsablePingHost(std::string(1019, 'a').c_str()));
  EXPECT_FALSE(IsUsablePingHost("-V"));
  EXPECT_FALSE(IsUsablePingHost(nullptr));
}

TEST(TextRules, ReadDecimalLikeAtoi) {
  struct Case {
    const char* psz;
    int n;
  };
  // Leading blanks and one sign are skipped and reading stops at the first other character, so "4
  // 43" gives 4. Values out of range stop at the limits of int, where atoi itself promises
  // nothing. The lowest int is written as a subtraction because 2147483648 does not fit an int.
  const Case aCases[] = {{"443", 443},  {"  443", 443},         {"\t7", 7},
                         {"+5", 5},     {"-1", -1},             {"12abc", 12},
                         {"abc", 0},    {"", 0},                {"4 43", 4},
                         {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : aCases) EXPECT_EQ(ReadDecimal(c.psz), c.n) << c.psz;
}

}  // namespace
