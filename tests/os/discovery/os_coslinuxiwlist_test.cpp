// os_coslinuxiwlist_test.cpp: the Wi-Fi networks of an interface from the
// iwgetid and iwlist stand-ins (peers/dnssd), as ssid entries that xmllint
// reads back; interface names that are not plain never reach the programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "os_coslinuxiwlist.h"
#include "os_cosmem.h"
#include "os_cosprogrampath.h"
#include "os_cosxmltask.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const std::string kPeers = std::string(testsupport::SourceDir()) + "/peers/dnssd";

class LinuxIwlist : public ::testing::Test {
 protected:
  LinuxIwlist() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_env("QVM_DNSSD_DIR", m_tmp.path().c_str()) {
    // Kept as members so that the c_str() pointers given to Set stay valid until the destructor
    // clears the paths.
    m_strIwgetid = kPeers + "/iwgetid";
    m_strIwlist = kPeers + "/iwlist";
    COsProgramPath::Set(OS_PROGRAMPATH_IWGETID, m_strIwgetid.c_str());
    COsProgramPath::Set(OS_PROGRAMPATH_IWLIST, m_strIwlist.c_str());
    // Bounds against a hang only: the reads end when the programs end.
    COsLinuxIwlist::s_iIwgetidWaitMs = 10000;
    COsLinuxIwlist::s_iIwlistWaitMs = 10000;
  }
  ~LinuxIwlist() override {
    COsProgramPath::Set(OS_PROGRAMPATH_IWGETID, nullptr);
    COsProgramPath::Set(OS_PROGRAMPATH_IWLIST, nullptr);
    COsLinuxIwlist::s_iIwgetidWaitMs = 100;
    COsLinuxIwlist::s_iIwlistWaitMs = 1000;
    delete m_posmem;
  }
  // The nic entry of an interface as the NIC watcher writes it.
  std::string NicEntry(const char* a_szInterface) {
    COsXmlTask osxmltask(nullptr, 65536);
    osxmltask.StartNonTask("niclist", 0);
    osxmltask.StartCommand("nic", 1);
    osxmltask.AddArgumentSafe("nicfriendlyname", a_szInterface);
    // Runs while the nic command is still open, so the ssid entries land inside it. A refused
    // interface name leaves the entry without any.
    COsLinuxIwlist::LinuxIwlistSsidScan(a_szInterface, &osxmltask);
    osxmltask.FinalizeCommand("nic");
    osxmltask.FinalizeNonTask("niclist");
    return osxmltask.GetTaskBuffer();
  }
  std::string XPath(const std::string& a_strXml, const std::string& a_strPath) {
    testsupport::WriteFile(m_tmp / "nic.xml", a_strXml);
    std::string strOut;
    // xmllint also fails on text that is not well-formed, so each query checks the escaping of the
    // whole document as well.
    EXPECT_EQ(testsupport::RunArgv({"xmllint", "--xpath", a_strPath, m_tmp / "nic.xml"}, &strOut), 0) << a_strXml;
    // Drops the newline xmllint prints after a result, so an empty value compares equal to "".
    if (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
    return strOut;
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  testsupport::TempDir m_tmp;
  // Must stay below m_tmp: members are built in the order of declaration, and this one takes its
  // path from it.
  testsupport::ScopedEnv m_env;
  std::string m_strIwgetid, m_strIwlist;
};

TEST_F(LinuxIwlist, EachVisibleNetworkBecomesAnSsidEntry) {
  testsupport::WriteFile(m_tmp / "essid.wlp2s0", "Home");
  testsupport::WriteFile(m_tmp / "scan.wlp2s0",
                         "wlp2s0    Scan completed :\n"
                         "          Cell 01 - Address: 00:11:22:33:44:55\n"
                         "                    ESSID:\"Home\"\n"
                         "          Cell 02 - Address: 00:11:22:33:44:56\n"
                         "                    ESSID:\"Caf\xc3\xa9 ]]> \"quoted\"\"\n"
                         "                    ESSID:\"\"\n");
  const std::string strXml = NicEntry("wlp2s0");
  EXPECT_NE(strXml.find("\t\t<ssid>\n\t\t\t<ssidname><![CDATA[Home]]></ssidname>\n"
                        "\t\t\t<ssidnamehex><![CDATA[486f6d65]]></ssidnamehex>\n"
                        "\t\t\t<ssidprofile><![CDATA[Home]]></ssidprofile>\n"
                        "\t\t\t<connected>true</connected>\n\t\t</ssid>\n"),
            std::string::npos)
      << strXml;
  // The network with the empty name counts too and gets an entry of its own.
  EXPECT_EQ(XPath(strXml, "count(//nic/ssid)"), "3");
  EXPECT_EQ(XPath(strXml, "string(//ssid[2]/ssidname)"), "Caf\xc3\xa9 ]]> \"quoted\"");
  // The hex form holds the raw UTF-8 bytes: c3a9 for the accented letter, 5d5d3e for "]]>" and 22
  // for each inner quote.
  EXPECT_EQ(XPath(strXml, "string(//ssid[2]/ssidnamehex)"), "436166c3a9205d5d3e202271756f74656422");
  EXPECT_EQ(XPath(strXml, "string(//ssid[2]/connected)"), "false");
  EXPECT_EQ(XPath(strXml, "string(//ssid[3]/ssidname)"), "");
  EXPECT_EQ(XPath(strXml, "string(//ssid[3]/connected)"), "false");
  // Each program got the interface as one argument.
  EXPECT_EQ(testsupport::ReadFile(m_tmp / "trace"),
            "iwgetid\narg<wlp2s0>\niwlist\narg<wlp2s0>\narg<scanning>\narg<last>\n");
}

TEST_F(LinuxIwlist, NamesThatAreNotInterfaceNamesReachNoProgram) {
  // The names cover a shell command, an option, a path, a space, nothing at all, and 20 characters
  // where Linux allows 15.
  for (const char* sz : {"wlan0; touch x", "-h", "../wlan0", "wlan 0", "", "wlan0wlan0wlan0wlan0"}) {
    EXPECT_EQ(NicEntry(sz).find("<ssid>"), std::string::npos) << sz;
  }
  EXPECT_FALSE(testsupport::RunArgv({"test", "-e", m_tmp / "trace"}) == 0);
}

TEST_F(LinuxIwlist, MissingProgramsAddNothing) {
  const std::string strMissing = m_tmp / "missing";
  COsProgramPath::Set(OS_PROGRAMPATH_IWLIST, strMissing.c_str());
  testsupport::WriteFile(m_tmp / "essid.wlan0", "");
  EXPECT_EQ(NicEntry("wlan0").find("<ssid>"), std::string::npos);
}

TEST_F(LinuxIwlist, LineParts) {
  struct Case {
    const char* szLine;
    bool blFound;
    const char* szName;
  };
  // A name runs to the last quote of the line, so a"b keeps its inner quote; without a closing
  // quote it runs to the end. An empty quoted name is found, while an unquoted value is not.
  const Case acase[] = {
      {"ESSID:\"Home\"", true, "Home"},
      {"x ESSID:\"\"", true, ""},
      {"ESSID:\"a\"b\"", true, "a\"b"},
      {"ESSID:\"open", true, "open"},
      {"ESSID:off/any", false, ""},
      {"", false, ""},
  };
  for (const Case& c : acase) {
    // Filled beforehand, so the rows that find nothing prove that the name is emptied.
    char szName[256] = "x";
    EXPECT_EQ(COsLinuxIwlist::EssidOfLine(c.szLine, szName, sizeof(szName)), c.blFound) << c.szLine;
    EXPECT_STREQ(szName, c.szName) << c.szLine;
  }
  const std::string strLong = "ESSID:\"" + std::string(400, 'n') + "\"";
  char szName[256];
  EXPECT_TRUE(COsLinuxIwlist::EssidOfLine(strLong.c_str(), szName, sizeof(szName)));
  // 400 characters are cut to 255 plus the terminator, and the line still counts as found.
  EXPECT_EQ(strlen(szName), 255u);
  char szHex[8];
  COsLinuxIwlist::HexOfName("\xff\x80\x01z", szHex, sizeof(szHex));
  // Eight bytes hold three pairs and the terminator, 7 in all; a fourth pair would need 9, so the
  // z is left out whole. Bytes from 0x80 up must come out as two digits, without sign extension.
  EXPECT_STREQ(szHex, "ff8001");
}

}  // namespace
