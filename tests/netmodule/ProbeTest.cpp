// The probes against loopback services that the tests start themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "netmodule/CNetwork.h"
#include "platform/net/NetProbe.h"
#include "platform/net/testing/NetTesting.h"
#include "tests/support/TestEnvironment.h"

namespace {

using plat::net::testing::LoopbackServer;

// "127.0.0.1" with the last part written with leading zeros (still that
// address) to a total length of cch bytes.
std::string LongLoopbackText(std::size_t cch) {
  const std::string strHead = "127.0.0.";
  return strHead + std::string(cch - strHead.size() - 1, '0') + "1";
}

class Probes : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pListener = new LoopbackServer(LoopbackServer::Kind::Accept);
    s_pWeb = new LoopbackServer(LoopbackServer::Kind::Http);
    ASSERT_TRUE(s_pListener->Start());
    ASSERT_TRUE(s_pWeb->Start());
    ASSERT_TRUE(plat::net::testing::FindClosedPort(s_wClosedPort));
  }
  static void TearDownTestSuite() {
    delete s_pListener;
    delete s_pWeb;
  }
  static std::string ListenerPort() { return std::to_string(s_pListener->Port()); }
  static std::string WebUrl(const std::string& strPath) {
    return "http://127.0.0.1:" + std::to_string(s_pWeb->Port()) + strPath;
  }

  static LoopbackServer* s_pListener;
  static LoopbackServer* s_pWeb;
  static std::uint16_t s_wClosedPort;
  CNetwork m_objNetwork;
};

LoopbackServer* Probes::s_pListener = nullptr;
LoopbackServer* Probes::s_pWeb = nullptr;
std::uint16_t Probes::s_wClosedPort = 0;

TEST_F(Probes, PingOfLoopbackReplies) {
  EXPECT_TRUE(m_objNetwork.IsWebConnect("127.0.0.1"));
  EXPECT_TRUE(m_objNetwork.IsWebConnect("localhost"));
  // Loopback answers within a millisecond; ping reports that as 0 ms: grade 1.
  EXPECT_EQ(m_objNetwork.GetInternetGrade("127.0.0.1"), 1);
}

TEST_F(Probes, PingHostThatFillsTheCommandLineIsPinged) {
  EXPECT_TRUE(m_objNetwork.IsWebConnect(LongLoopbackText(1018).c_str()));
}

// Refused texts: ping is not started, which GetInternetGrade reports as 0
// (a ping that ran without reply would give -1). These texts would not make
// ping resolve a name if they did reach it.
TEST_F(Probes, PingRefusesTextsThatAreNotOneFittingArgument) {
  const std::string strTooLong = LongLoopbackText(1019);
  for (const char* pszHost : {"", "-V", strTooLong.c_str(), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(pszHost ? std::string(pszHost).substr(0, 20) : "(null)");
    EXPECT_FALSE(m_objNetwork.IsWebConnect(pszHost));
    EXPECT_EQ(m_objNetwork.GetInternetGrade(pszHost), 0);
  }
}

TEST_F(Probes, WebStateOpensTheUrl) {
  EXPECT_TRUE(m_objNetwork.CheckWebState(WebUrl("/").c_str(), true));
  EXPECT_NE(s_pWeb->LastRequest().find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"),
            std::string::npos)
      << s_pWeb->LastRequest();
  // Any answer counts, also an error status.
  EXPECT_TRUE(m_objNetwork.CheckWebState(WebUrl("/missing").c_str(), true));
  EXPECT_EQ(s_pWeb->LastRequest().rfind("GET /missing ", 0), 0u) << s_pWeb->LastRequest();
  EXPECT_FALSE(m_objNetwork.CheckWebState(("http://127.0.0.1:" + std::to_string(s_wClosedPort) + "/").c_str(), true));
  EXPECT_FALSE(m_objNetwork.CheckWebState(nullptr, true));
}

// Redirects are followed, as WinINet follows them: the answer at the end of
// the chain counts, and a chain without end or to another scheme fails.
TEST_F(Probes, WebStateFollowsRedirects) {
  const std::string strClosed = "http://127.0.0.1:" + std::to_string(s_wClosedPort) + "/";
  const std::string strToRoot = WebUrl("/redirect?to=/");
  EXPECT_TRUE(m_objNetwork.CheckWebState(WebUrl("/redirect?to=" + WebUrl("/")).c_str(), true));
  EXPECT_EQ(s_pWeb->LastRequest().rfind("GET / ", 0), 0u) << s_pWeb->LastRequest();
  EXPECT_TRUE(m_objNetwork.CheckWebState(WebUrl("/redirect?to=" + strToRoot).c_str(), true));
  EXPECT_FALSE(m_objNetwork.CheckWebState(WebUrl("/redirect?to=" + strClosed).c_str(), true));
  EXPECT_FALSE(m_objNetwork.CheckWebState(WebUrl("/redirect?to=/redirect?to=" + strClosed).c_str(), true));
  // Wine's WinINet follows a redirect to itself for ever; ours stops at its bound.
  if (!testing_support::kUnderWine) {
    EXPECT_FALSE(m_objNetwork.CheckWebState(WebUrl("/loop").c_str(), true));
  }
}

TEST_F(Probes, WebStateWithoutTheFlagPingsTheText) {
  EXPECT_TRUE(m_objNetwork.CheckWebState("127.0.0.1", false));
  // Not a URL: nothing to open.
  EXPECT_FALSE(m_objNetwork.CheckWebState("127.0.0.1", true));
  EXPECT_FALSE(m_objNetwork.CheckWebState(nullptr, false));
}

TEST_F(Probes, CheckDNSComparesTheAddressText) {
  struct Case {
    const char* pszAddress;
    const char* pszHost;
    bool bMatch;
  };
  const Case aCases[] = {
      {"127.0.0.1", "localhost", true},
      {"127.0.0.1", "127.0.0.1", true},  // reverse lookup, answered from the hosts file
      {"127.000.0.1", "localhost", false},
      {" 127.0.0.1", "localhost", false},
      {"127.0.0.1 ", "localhost", false},
      {"127.0.0.2", "localhost", false},
      {"127.0.0.1", "999.1.1.1", false},  // no letter and not an address: no lookup at all
      {nullptr, "localhost", false},
      {"127.0.0.1", nullptr, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszAddress ? c.pszAddress : "(null)") + " / " + (c.pszHost ? c.pszHost : "(null)"));
    EXPECT_EQ(m_objNetwork.CheckDNS(c.pszAddress, c.pszHost), c.bMatch);
  }
}

TEST_F(Probes, GetIpFromDNSGivesTheFirstAddress) {
  EXPECT_STREQ(m_objNetwork.GetIpFromDNS("localhost").c_str(), "127.0.0.1");
  EXPECT_STREQ(m_objNetwork.GetIpFromDNS("127.0.0.1").c_str(), "127.0.0.1");
  // A number-only name reads as an address: 2130706433 is 127.0.0.1.
  EXPECT_STREQ(m_objNetwork.GetIpFromDNS("2130706433").c_str(), "127.0.0.1");
  EXPECT_STREQ(m_objNetwork.GetIpFromDNS(nullptr).c_str(), "");
}

TEST_F(Probes, TelnetConnectsToAListener) {
  int nBefore = s_pListener->Connections();
  EXPECT_TRUE(m_objNetwork.CheckTelnet("127.0.0.1", ListenerPort().c_str()));
  EXPECT_TRUE(m_objNetwork.CheckTelnet("localhost", ListenerPort().c_str()));
  EXPECT_TRUE(m_objNetwork.CheckTelnet("127.0.0.1", (" " + ListenerPort() + "x").c_str()));
  // The listener counts on its own thread.
  for (int i = 0; i < 500 && s_pListener->Connections() < nBefore + 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(s_pListener->Connections(), nBefore + 3);
}

TEST_F(Probes, TelnetFailsWithoutAListener) {
  struct Case {
    const char* pszHost;
    std::string strPort;
  };
  const Case aCases[] = {
      {"127.0.0.1", std::to_string(s_wClosedPort)},
      {"127.0.0.1", "abc"},  // port 0
      // Outside the port range: cut to 16 bits this would be the listener's port.
      {"127.0.0.1", std::to_string(s_pListener->Port() + 65536)},
      {"127.0.0.1", std::to_string(static_cast<int>(s_pListener->Port()) - 65536)},
      {nullptr, ListenerPort()},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strPort);
    EXPECT_FALSE(m_objNetwork.CheckTelnet(c.pszHost, c.strPort.c_str()));
  }
  EXPECT_FALSE(m_objNetwork.CheckTelnet("127.0.0.1", nullptr));
}

TEST_F(Probes, TelnetReportsAnInvalidAddress) {
  for (const char* pszHost : {"999.1.1.1", "1abc"}) {
    testing::internal::CaptureStdout();
    bool bConnected = m_objNetwork.CheckTelnet(pszHost, ListenerPort().c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid host ip given") << pszHost;
    EXPECT_FALSE(bConnected);
  }
}

// Names that are not in the hosts file, and addresses off loopback, reach
// the machine's resolver and network: only inside a private network
// namespace (`unshare --net` with lo up), where nothing leaves the machine.
class PrivateNetworkProbes : public testing::Test {
 protected:
  void SetUp() override {
    if (!plat::net::testing::IsLoopbackOnlyNetwork())
      GTEST_SKIP() << "needs a private network namespace (unshare --net)";
  }
  CNetwork m_objNetwork;
};

TEST_F(PrivateNetworkProbes, UnknownNameFailsEveryProbe) {
  const char* pszName = "no-such-host.invalid";
  EXPECT_FALSE(m_objNetwork.IsWebConnect(pszName));
  EXPECT_EQ(m_objNetwork.GetInternetGrade(pszName), -1);
  EXPECT_FALSE(m_objNetwork.CheckDNS("127.0.0.1", pszName));
  EXPECT_STREQ(m_objNetwork.GetIpFromDNS(pszName).c_str(), "");
  EXPECT_FALSE(m_objNetwork.CheckTelnet(pszName, "80"));
}

TEST_F(PrivateNetworkProbes, UnreachableAddressGetsNoReply) {
  EXPECT_FALSE(m_objNetwork.IsWebConnect("10.0.0.1"));
  EXPECT_EQ(m_objNetwork.GetInternetGrade("10.0.0.1"), -1);
  // Reverse lookup of an address the hosts file does not list.
  EXPECT_FALSE(m_objNetwork.CheckDNS("10.0.0.1", "10.0.0.1"));
}

TEST_F(PrivateNetworkProbes, PingRefusesBlanksAndQuotes) {
  for (const char* pszHost : {"127.0.0.1 ", "127.0.0.1\t", "\"127.0.0.1\""}) {
    SCOPED_TRACE(pszHost);
    EXPECT_FALSE(m_objNetwork.IsWebConnect(pszHost));
    EXPECT_EQ(m_objNetwork.GetInternetGrade(pszHost), 0);
  }
}

TEST_F(PrivateNetworkProbes, WebStateWithoutTheFlagPingsTheWholeUrl) {
  // Ping takes the URL as a host name, which does not resolve.
  EXPECT_FALSE(m_objNetwork.CheckWebState("http://127.0.0.1/", false));
}

}  // namespace
