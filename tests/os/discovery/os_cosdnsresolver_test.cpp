// os_cosdnsresolver_test.cpp: the scanner name resolver in a process of its
// own whose resolver library is the stand-in answering from a table: an
// address answers itself, net.list's CDATA texts match a scanner's mDNS name,
// the hosts file comes before the DNS, a CNAME leads to its A record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os_oschild.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const std::string kHelper = std::string(testsupport::TestBinDir()) + "/os_discovery_helper";

TEST(DnsResolver, EachSourceAnswersInItsTurn) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "table", "alias CNAME real.example\nreal.example A 10.9.9.9\nscanner1 A 10.6.6.6\n");
  testsupport::WriteFile(tmp / "hosts", "# names\n127.0.0.1 localhost\n10.5.5.5 printroom printroom.lan\n");
  mkdir((tmp / "zpscannerservice").c_str(), 0755);
  mkdir((tmp / "zpscannerservice/lists").c_str(), 0755);
  testsupport::WriteFile(tmp / "zpscannerservice/lists/net.list",
                         "<devicelist>\n\t<device>\n\t\t<ether>\n\t\t\t<ipv4><![CDATA[10.0.0.7]]></ipv4>\n"
                         "\t\t\t<mdnsname><![CDATA[Scanner1._scanner._tcp.local]]></mdnsname>\n\t\t</ether>\n"
                         "\t</device>\n\t<device>\n\t\t<ether>\n\t\t\t<ipv4><![CDATA[10.0.0.8]]></ipv4>\n"
                         "\t\t\t<mdnsname><![CDATA[192.168.1.20]]></mdnsname>\n\t\t</ether>\n\t</device>\n"
                         "</devicelist>");
  testsupport::ScopedEnv library("LD_LIBRARY_PATH", (std::string(testsupport::BinaryDir()) + "/peers/resolver").c_str());
  testsupport::ScopedEnv table("QVM_RESOLVER_TABLE", (tmp / "table").c_str());
  testsupport::ScopedEnv trace("QVM_RESOLVER_TRACE", (tmp / "trace").c_str());
  struct Case {
    const char* szMask;
    const char* szName;
    const char* szAnswer;
    bool blQueried;  // the DNS was asked
  };
  const Case acase[] = {
      {"2", "192.168.1.20", "0 192.168.1.20", false},
      {"2", "Scanner1", "0 10.0.0.7", false},
      {"2", "scanner1.LOCAL", "0 10.0.0.7", false},
      {"0", "scanner1", "0 10.6.6.6", true},      // no network watch: the DNS
      {"0", "printroom.lan", "0 10.5.5.5", false},
      {"0", "alias", "0 10.9.9.9", true},
      {"0", "nowhere", "1 ", true},
      {"0", "bad]]><x>", "3 ", false},
  };
  for (const Case& c : acase) {
    unlink((tmp / "trace").c_str());
    OsChild child({kHelper, "resolve", tmp.path(), c.szMask, tmp / "hosts", c.szName});
    EXPECT_EQ(child.ReadLine(), c.szAnswer) << c.szName;
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(testsupport::ReadFile(tmp / "trace").find("res_query") != std::string::npos, c.blQueried) << c.szName;
  }
  // A net.list of another user (uid 65534) steers no address: the DNS answers.
  if (geteuid() != 0) return;
  ASSERT_EQ(chown((tmp / "zpscannerservice/lists/net.list").c_str(), 65534, 65534), 0);
  OsChild child({kHelper, "resolve", tmp.path(), "2", tmp / "hosts", "Scanner1"});
  EXPECT_EQ(child.ReadLine(), "0 10.6.6.6");
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
