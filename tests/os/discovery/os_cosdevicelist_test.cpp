// os_cosdevicelist_test.cpp: device records and lists: matching and merging,
// discovery rounds, the device list reader and writer (read back, judged by
// xmllint), and the list files of the lists folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosusb.h"
#include "os_oslogcapture.h"
#include "os_otheruser.h"
#include "testsupport.h"

namespace {

// Goes by stat, which follows links, so a link whose target is missing counts as absent. Checks
// about a name itself use lstat instead.
bool Exists(const std::string& a_str) {
  struct stat st;
  return stat(a_str.c_str(), &st) == 0;
}

// Config puts this ahead of the device list. The reader gives no devices for a text without it, as
// the unmarked case below shows.
const char kMarker[] = "<zpscannerservice>true</zpscannerservice>";

// A configuration text holding the given device elements.
std::string Config(const std::string& a_strDevices) {
  return std::string("<devdevicelist>") + kMarker + "<devicelist>" + a_strDevices + "</devicelist></devdevicelist>";
}

// The vid goes in as plain text and the reader takes it as hexadecimal, with or without 0x, so
// "10" becomes 0x10. a_strExtra lands inside the usb element, after the pid.
std::string UsbDevice(const std::string& a_strVid, const std::string& a_strGroup = "models",
                      const std::string& a_strExtra = "") {
  return "<device><group>" + a_strGroup + "</group><devicetype>adf</devicetype><model>m1</model><usb><vid>" +
         a_strVid + "</vid><pid>0x5d01</pid>" + a_strExtra + "</usb></device>";
}

OsUsbFind Record(EOSUSBWIRE a_eosusbwire, uint32_t a_u32Vid, uint32_t a_u32Pid, const char* a_szSerial = "") {
  OsUsbFind osusbfind;
  // Zeroing the whole record, padding included, lets FindAndLockMatchesByTheDefaultRules compare
  // records with memcmp, and leaves each text the caller does not set empty.
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = a_eosusbwire;
  osusbfind.lVid = a_u32Vid;
  osusbfind.lPid = a_u32Pid;
  // strcpy checks no length, so the serial number passed in must fit the field with its
  // terminator.
  strcpy(osusbfind.szSerialNumber, a_szSerial);
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szDeviceType, "adf");
  strcpy(osusbfind.szFolder, "sim1");
  osusbfind.u8Complete = 1;
  return osusbfind;
}

// Each array of ParseDeviceList, freed.
struct Parsed {
  // Holds the only pointer to the array and frees it when it goes. Copying a Parsed would free the
  // same array twice, so keep it as a local or a temporary.
  explicit Parsed(const std::string& a_str) : p(COsDeviceList::ParseDeviceList(nullptr, a_str.c_str())) {}
  ~Parsed() { OSMEMFREE(p); }
  // Counts up to the first record whose wire is zero, which ends the list. A full array need not
  // have such a record, so the bound is tested before the record is read. A null array counts as
  // 0.
  int Count() const {
    int n = 0;
    while (p && n < kOsDeviceListArray && p[n].eosusbwire) n++;
    return n;
  }
  OsUsbFind* p;
};

// Gives each test its own temporary folder and points the configuration at it, so lists and
// per-user copies of one test are not seen by the next.
class DeviceList : public ::testing::Test {
 protected:
  // The settings must be in place before a test calls UpdateFile, since they lead it into the
  // temporary folder. Only the legacy folder is made here; the tests that make no lists folder of
  // their own rely on the writer to make it.
  DeviceList() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_strLegacy(m_tmp / "legacy") {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, m_strLegacy.c_str());
    // This name becomes the file name of the per-user copy, alice.pnp.list.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_USERNAME, "alice");
    mkdir(m_strLegacy.c_str(), 0755);
  }
  ~DeviceList() override {
    // The armed flag is static and outlives the fixture. Left on, it would break the next test
    // that expects an unarmed start, such as the first UpdateFile call of
    // UpdateFileWritesOnlyChangedTextsAndOnlyWhileArmed.
    COsDeviceList::SetUpdateFileArmed(false);
    // Runs in the destructor's body, so the memory object goes before the log, configuration and
    // folder members are destroyed.
    delete m_posmem;
  }
  // An empty name gives the folder itself with its closing slash; the wildcard test appends file
  // names straight to that.
  std::string ListFile(const std::string& a_str) const { return m_tmp / ("zpscannerservice/lists/" + a_str); }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  // Must stay declared before m_strLegacy: members are built in order of declaration, and the
  // legacy path is made from this folder's path.
  testsupport::TempDir m_tmp;
  std::string m_strLegacy;
};

TEST_F(DeviceList, TheReaderStoresEachValueByItsRule) {
  struct Case {
    const char* szDevice;
    int iCount;
    uint32_t u32Vid;
    uint32_t u32Tls;
  };
  // The vid is read as hexadecimal with an optional 0x or 0X, and only its low 16 bits stay: 12345
  // is 0x12345, which leaves 0x2345.
  const Case acase[] = {
      {"<vid>0x1a2b</vid>", 1, 0x1a2b, 0},
      {"<vid>1a2b</vid>", 1, 0x1a2b, 0},
      {"<vid>0X1A2B</vid>", 1, 0x1a2b, 0},
      {"<vid>12345</vid>", 1, 0x2345, 0},
  };
  for (const Case& c : acase) {
    Parsed parsed(Config(std::string("<device><group>models</group><devicetype>adf</devicetype><usb>") + c.szDevice +
                         "</usb></device>"));
    // An assertion rather than an expectation, because the lines below read the first record.
    ASSERT_EQ(parsed.Count(), c.iCount) << c.szDevice;
    EXPECT_EQ(parsed.p[0].lVid, c.u32Vid) << c.szDevice;
    // These devices name no pid, yet the record still comes back as complete.
    EXPECT_EQ(parsed.p[0].u8Complete, 1);
  }
  // "Models" is not a group; a device without one is dropped.
  EXPECT_EQ(Parsed(Config(UsbDevice("1", "Models"))).Count(), 0);
  EXPECT_TRUE(m_log.Has("usbpnp>>> error unrecognized group...<Models>"));
  // One device with three values that follow different rules: ON for tls leaves 0, true for
  // mdnsneeded is stored as 2, and the address is kept as text.
  Parsed tls(Config("<device><group>models</group><devicetype>adf</devicetype><ether><tls>ON</tls>"
                    "<mdnsneeded>true</mdnsneeded><ipv4>10.0.0.9</ipv4></ether></device>"));
  ASSERT_EQ(tls.Count(), 1);
  EXPECT_EQ(tls.p[0].u32Tls, 0u);
  EXPECT_EQ(tls.p[0].u32MdnsNeeded, 2u);
  EXPECT_STREQ(tls.p[0].szAddress, "10.0.0.9");
  // No marker: nothing, and still an array (success).
  Parsed unmarked("<devdevicelist><devicelist>" + UsbDevice("1") + "</devicelist></devdevicelist>");
  // Count gives 0 for a null array as well, so the pointer needs its own check to tell an empty
  // result from a failed one.
  ASSERT_NE(unmarked.p, nullptr);
  EXPECT_EQ(unmarked.Count(), 0);
  // The Wi-Fi name's halves are made consistent.
  Parsed wifi(Config("<device><group>models</group><devicetype>adf</devicetype><wifi><ssidnamehex>414243"
                     "</ssidnamehex></wifi></device><device><group>models</group><devicetype>adf</devicetype>"
                     "<wifi><ssidname>AB</ssidname></wifi></device>"));
  // The first device gives only the hex half and the second only the name. Bytes 41, 42, 43 are
  // the letters A, B, C, so each missing half can be worked out from the other.
  ASSERT_EQ(wifi.Count(), 2);
  EXPECT_STREQ(wifi.p[0].osusbssidname.szName, "ABC");
  EXPECT_STREQ(wifi.p[1].osusbssidname.szHex, "4142");
}

// The vids are the decimal texts 1 to 70 read as hexadecimal, so the last record kept, at index
// 63, holds the text 64 and therefore 0x64, not 64.
TEST_F(DeviceList, SeventyDevicesGiveTheFirstSixtyFour) {
  std::string str;
  for (int i = 0; i < 70; i++) str += UsbDevice(std::to_string(i + 1));
  Parsed parsed(Config(str));
  EXPECT_EQ(parsed.Count(), 64);
  EXPECT_EQ(parsed.p[63].lVid, 0x64u);
  // Through the transport's forwarder too.
  OsUsbFind* p = COsUsb::ParseDeviceList(nullptr, Config(str).c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0].lVid, 1u);
  OSMEMFREE(p);
}

TEST_F(DeviceList, AStaticIpAddressBeforeItsNameKeepsTheFilesAddress) {
  // The order of the elements is the point. The name is read after the address, and storing it
  // must leave szIpv4 alone.
  Parsed parsed(Config("<device><group>models</group><devicetype>adf</devicetype><staticip><ipv4>10.9.8.7</ipv4>"
                       "<ipdns>scanner.example</ipdns></staticip></device>"));
  ASSERT_EQ(parsed.Count(), 1);
  EXPECT_STREQ(parsed.p[0].szIpv4, "10.9.8.7");
  EXPECT_STREQ(parsed.p[0].szIpDns, "scanner.example");
}

TEST_F(DeviceList, AnEmptyListAndAStaticIpRecordAreWrittenExactly) {
  COsDeviceList list;
  // The caller owns the returned text. Here and below it is compared or copied into a string first
  // and then freed.
  char* sz = COsDeviceList::CreateDeviceList(&list, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, false,
                                             false, false);
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, "<devicelist>\n</devicelist>");
  OSMEMFREE(sz);
  OsUsbFind osusbfind = Record(OS_USBPIPE_STATICIP, 0x7a50, 0x5d01);
  strcpy(osusbfind.szIpDns, "10.1.2.3");
  list.LinkCreate(&osusbfind);
  // The forwarder takes one argument fewer: the ninth one of COsDeviceList::CreateDeviceList, a
  // pointer, has no counterpart here.
  sz = COsUsb::CreateDeviceList(&list, false, nullptr, nullptr, 0, nullptr, false, false, false, false, false);
  ASSERT_NE(sz, nullptr);
  const std::string str = sz;
  OSMEMFREE(sz);
  EXPECT_NE(str.find("\t\t\t<comment>refreshed the ip</comment>\n"), std::string::npos) << str;
  EXPECT_NE(str.find("<ipdns><![CDATA[10.1.2.3]]></ipdns>\n\t\t\t<ipv4><![CDATA[10.1.2.3]]></ipv4>"),
            std::string::npos)
      << str;
  // In refresh mode a record without ipdns is left out completely.
  strcpy(osusbfind.szIpDns, "");
  // A second list is needed because the first already holds the record with its name.
  COsDeviceList listNoName;
  listNoName.LinkCreate(&osusbfind);
  sz = COsDeviceList::CreateDeviceList(&listNoName, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, false,
                                       false, false);
  EXPECT_STREQ(sz, "<devicelist>\n</devicelist>");
  OSMEMFREE(sz);
}

TEST_F(DeviceList, WrittenTextsPassXmllintAndReadBackEqual) {
  COsDeviceList list;
  OsUsbFind usb = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "SIM1-000042");
  // Each hostile text aims at a different spot: this one closes a CDATA section early and opens a
  // device, the minimum serial number closes its own element, and the adapter id is an element by
  // itself. Written badly, they would change the device count or the structure.
  strcpy(usb.szDeviceFriendlyName, "Scanner ]]> <device><group>models</group>");
  strcpy(usb.szMfg, "A & B <x>");
  strcpy(usb.szMinimumSerialNumber, "1</minimumserialnumber><device>");
  strcpy(usb.szDeviceFileName, "1-1");
  usb.eosusbversion = OS_USBVERSION_20;
  OsUsbFind ether = Record(OS_USBWIRE_ETHER, 0x7a50, 0x5d02, "77");
  strcpy(ether.szIpv4, "192.168.1.20");
  strcpy(ether.szNicGuid, "<evil/>");
  ether.u32Tls = 3;
  ether.u32AdapterIndex = 2;
  list.LinkCreate(&usb);
  list.LinkCreate(&ether);
  // The tenth argument is true here and false in the exact-text test. The text goes back through
  // the reader below, which finds no devices in an unmarked text.
  char* sz = COsDeviceList::CreateDeviceList(&list, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, true,
                                             false, false);
  ASSERT_NE(sz, nullptr);
  const std::string str = sz;
  OSMEMFREE(sz);
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "list.xml", str);
  std::string strOut;
  // The error stream is joined to the output so that xmllint's complaint appears in the failure
  // message.
  EXPECT_EQ(testsupport::RunCommand("xmllint --noout " + (tmp / "list.xml") + " 2>&1", &strOut), 0) << strOut;
  EXPECT_EQ(testsupport::RunCommand("xmllint --xpath 'count(/devicelist/device)' " + (tmp / "list.xml"), &strOut), 0);
  // The count is followed by a line end, so only the first character is compared. Two devices
  // prove that the markup inside the values made no extra one.
  EXPECT_EQ(strOut.substr(0, 1), "2");
  Parsed parsed(str);
  // Both records are indexed below, so the test has to stop here if one is missing.
  ASSERT_EQ(parsed.Count(), 2);
  // A value holding "]]>" ends no section early: the outside judge reads it
  // whole (the reader here keeps the part after the split).
  EXPECT_EQ(testsupport::RunCommand("xmllint --xpath 'string(/devicelist/device[1]/devicefriendlyname)' " +
                                        (tmp / "list.xml"),
                                    &strOut),
            0);
  // xmllint ends its output with a line end of its own, which is why one is added to the expected
  // value.
  EXPECT_EQ(strOut, usb.szDeviceFriendlyName + std::string("\n"));
  EXPECT_EQ(testsupport::RunCommand("xmllint --xpath 'string(/devicelist/device[1]/minimumserialnumber)' " +
                                        (tmp / "list.xml"),
                                    &strOut),
            0);
  EXPECT_EQ(strOut, usb.szMinimumSerialNumber + std::string("\n"));
  EXPECT_STREQ(parsed.p[0].szMfg, "A & B <x>");
  EXPECT_EQ(testsupport::RunCommand("xmllint --xpath 'string(/devicelist/device[2]/ether/nicguid)' " +
                                        (tmp / "list.xml"),
                                    &strOut),
            0);
  EXPECT_EQ(strOut, "<evil/>\n");
  EXPECT_STREQ(parsed.p[0].szSerialNumber, "SIM1-000042");
  EXPECT_STREQ(parsed.p[0].szDeviceFileName, "1-1");
  EXPECT_EQ(parsed.p[0].eosusbversion, OS_USBVERSION_20);
  EXPECT_EQ(parsed.p[1].lPid, 0x5d02u);
  EXPECT_STREQ(parsed.p[1].szIpv4, "192.168.1.20");
  EXPECT_EQ(parsed.p[1].u32Tls, 3u);
  EXPECT_EQ(parsed.p[1].u32AdapterIndex, 2u);
}

TEST_F(DeviceList, UpdateFileWritesOnlyChangedTextsAndOnlyWhileArmed) {
  COsDeviceList list;
  OsUsbFind a = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "11");
  OsUsbFind b = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "22");
  list.LinkCreate(&a);
  list.LinkCreate(&b);
  // Not armed yet: the call has to return without making the file.
  COsDeviceList::UpdateFile("usb.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_FALSE(Exists(ListFile("usb.list")));
  COsDeviceList::SetUpdateFileArmed(true);
  COsDeviceList::UpdateFile("usb.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  const std::string strFirst = testsupport::ReadFile(ListFile("usb.list"));
  EXPECT_NE(strFirst.find("<serialnumber><![CDATA[22]]></serialnumber>"), std::string::npos);
  // The same text is not written again (a marker put in the file stays).
  testsupport::WriteFile(ListFile("usb.list"), "marker");
  // The file now differs from the list's text and is still left alone, so the comparison is with
  // the text last written, not with what the file holds.
  COsDeviceList::UpdateFile("usb.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_EQ(testsupport::ReadFile(ListFile("usb.list")), "marker");
  // The same records in another order are another text.
  COsDeviceList listReordered;
  listReordered.LinkCreate(&b);
  listReordered.LinkCreate(&a);
  COsDeviceList::UpdateFile("usb.list", &listReordered, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_NE(testsupport::ReadFile(ListFile("usb.list")), "marker");
  // A deleted file is written again; no list deletes it.
  unlink(ListFile("usb.list").c_str());
  COsDeviceList::UpdateFile("usb.list", &listReordered, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_TRUE(Exists(ListFile("usb.list")));
  // A null list means delete, not an empty list.
  COsDeviceList::UpdateFile("usb.list", nullptr, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_FALSE(Exists(ListFile("usb.list")));
}

// In a lists folder open to all (as an earlier layout left it; its writer
// closes it to other users' names), another user (uid 65534, through setpriv)
// puts a link to a root-only file at a list's name: the list is written all
// the same, as a file of its own in place of the link, and the file the
// link named is left as it was.
TEST_F(DeviceList, ALinkAnotherUserPutsAtAListsNameIsReplacedNotFollowed) {
  // Both the planting as another uid and the root-owned result need root, so the test is skipped
  // otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant the link as uid 65534 (setpriv)";
  COsDeviceList::SetUpdateFileArmed(true);
  // The other user has to be able to pass through the temporary folder to reach the lists below
  // it.
  chmod(m_tmp.path().c_str(), 0755);
  for (const char* sz : {"zpscannerservice", "zpscannerservice/lists"}) {
    mkdir((m_tmp / sz).c_str(), 0755);
    // mkdir's mode is cut by the umask, so the full mode is set afterwards. The sticky bit lets
    // others add names but not remove those of another owner.
    chmod((m_tmp / sz).c_str(), 01777);
  }
  testsupport::WriteFile(m_tmp / "precious", "root's own");
  chmod((m_tmp / "precious").c_str(), 0600);
  COsDeviceList list;
  OsUsbFind a = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "LINKED-1");
  list.LinkCreate(&a);
  // Two names, because a pnp list also takes the per-user copy path while usb.list does not.
  for (const char* sz : {"usb.list", "sim1.pnp.list"}) {
    // The previous round's write closed the folder, so it is opened again before the next link is
    // planted.
    ASSERT_EQ(chmod((m_tmp / "zpscannerservice/lists").c_str(), 01777), 0);
    ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "ln",
                                       "-s", m_tmp / "precious", ListFile(sz)}))
        << sz;
    COsDeviceList::UpdateFile(sz, &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
    struct stat st;
    // lstat looks at the name itself. stat would follow a link left in place to the precious file,
    // also regular and root's, and the checks below would pass wrongly.
    ASSERT_EQ(0, lstat(ListFile(sz).c_str(), &st)) << sz;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << sz;
    EXPECT_EQ(st.st_uid, 0u) << sz;
    EXPECT_NE(testsupport::ReadFile(ListFile(sz)).find("LINKED-1"), std::string::npos) << sz;
    EXPECT_EQ(testsupport::ReadFile(m_tmp / "precious"), "root's own") << sz;
  }
}

// The wildcard delete of the lists ("*.pnp.list") removes names only in the
// lists folder held through the chain of trust: nothing in a service folder
// another user made (he could swap the lists folder for a link to root's
// files between the listing and the removals), never through a link of
// his at the lists folder's name in root's sticky one, and a link of his at
// a matching name goes as itself, the root-only file it names left as it
// was.
TEST_F(DeviceList, TheWildcardDeleteRemovesNamesOnlyInTheHeldListsFolder) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  chmod(m_tmp.path().c_str(), 0755);
  const std::string strService = m_tmp / "zpscannerservice", strLists = ListFile("");
  const std::string strPrecious = m_tmp / "precious";
  // Who owns what in each round: the service folder is his; the service folder is root's and the
  // lists name is his link; or both folders are root's and one matching name inside is his link. A
  // failure's trace shows these as 0, 1 and 2.
  enum Plant { kHisServiceFolder, kHisLinkAtLists, kHisLinkAtAName };
  for (const Plant plant : {kHisServiceFolder, kHisLinkAtLists, kHisLinkAtAName}) {
    SCOPED_TRACE(plant);
    // Each round starts from nothing. rm -rf removes a link left by the round before without
    // entering its target.
    testsupport::RunArgv({"rm", "-rf", strService, strPrecious});
    ASSERT_EQ(mkdir(strPrecious.c_str(), 0700), 0);
    for (const char* sz : {"A.pnp.list", "B.pnp.list"}) testsupport::WriteFile(strPrecious + "/" + sz, "root's own");
    ASSERT_EQ(mkdir(strService.c_str(), 0777), 0);
    // Without the sticky bit the owner and others may rename or remove names in the folder. With
    // it, his user can add a name to root's folder but not move root's own.
    ASSERT_EQ(chmod(strService.c_str(), plant == kHisServiceFolder ? 0777 : 01777), 0);
    if (plant == kHisServiceFolder) {
      ASSERT_EQ(chown(strService.c_str(), kOtherUid, kOtherUid), 0);
    }
    if (plant == kHisLinkAtAName) {
      ASSERT_EQ(mkdir(strLists.c_str(), 0755), 0);
      ASSERT_EQ(chmod(strLists.c_str(), 01777), 0);
      testsupport::WriteFile(strLists + "own.pnp.list", "x");
      testsupport::WriteFile(strLists + "usb.list", "x");
      ASSERT_EQ(AsOtherUser({"ln", "-s", strPrecious + "/A.pnp.list", strLists + "his.pnp.list"}), 0);
    } else if (plant == kHisLinkAtLists) {
      // The path is spelled without the closing slash of strLists, because the link itself has to
      // get the name lists.
      ASSERT_EQ(AsOtherUser({"ln", "-s", strPrecious, strService + "/lists"}), 0);
    } else {
      ASSERT_EQ(AsOtherUser({"mkdir", "-m", "0777", strLists}), 0);
      ASSERT_EQ(AsOtherUser({"touch", strLists + "his.pnp.list"}), 0);
    }
    // This test never arms the writer, yet expects matching names to go in the last round: the
    // wildcard delete does not wait for arming, unlike the writes.
    COsDeviceList::UpdateFile("*.pnp.list", nullptr, nullptr, nullptr, nullptr, false, false, __FILE__, __LINE__);
    for (const char* sz : {"A.pnp.list", "B.pnp.list"})
      EXPECT_EQ(testsupport::ReadFile(strPrecious + "/" + sz), "root's own") << sz;
    struct stat st;
    if (plant == kHisServiceFolder) {
      // His folder is left alone as a whole, so even his own matching file stays.
      EXPECT_TRUE(Exists(strLists + "his.pnp.list"));
    }
    if (plant == kHisLinkAtAName) {
      // lstat again: the link's target still exists, so only a look at the name itself shows that
      // the link is gone.
      EXPECT_NE(lstat((strLists + "his.pnp.list").c_str(), &st), 0);
      EXPECT_NE(lstat((strLists + "own.pnp.list").c_str(), &st), 0);
      // Does not match the pattern, so it has to survive.
      EXPECT_TRUE(Exists(strLists + "usb.list"));
    }
  }
}

TEST_F(DeviceList, WritersOfOneFileOnTwoThreadsLeaveAWholeText) {
  COsDeviceList::SetUpdateFileArmed(true);
  COsDeviceList listA, listB;
  for (int i = 0; i < 8; i++) {
    // The records end with each pass of the loop while the lists are used afterwards, so the test
    // relies on LinkCreate keeping its own copy.
    OsUsbFind a = Record(OS_USBWIRE_ETHER, 0x7a50, 0x5d01, ("A" + std::to_string(i)).c_str());
    OsUsbFind b = Record(OS_USBWIRE_ETHER, 0x7a50, 0x5d02, ("B" + std::to_string(i)).c_str());
    listA.LinkCreate(&a);
    listB.LinkCreate(&b);
  }
  // Each thread reads only its own list; what the two share is the file name and whatever
  // UpdateFile keeps for it.
  auto Write = [](COsDeviceList* a_p) {
    for (int i = 0; i < 20; i++)
      COsDeviceList::UpdateFile("net.list", a_p, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  };
  std::thread threadA(Write, &listA), threadB(Write, &listB);
  threadA.join();
  threadB.join();
  // Each text is built in the file's own buffer: the last one written is whole.
  const std::string str = testsupport::ReadFile(ListFile("net.list"));
  const Parsed parsed(str);
  ASSERT_EQ(parsed.Count(), 8) << str;
  // Either thread may write last, so the first record decides which pid to expect. All of A's
  // records have 0x5d01 and all of B's 0x5d02, so a mixed text shows up as a differing pid.
  for (int i = 1; i < 8; i++) EXPECT_EQ(parsed.p[i].lPid, parsed.p[0].lPid) << str;
}

TEST_F(DeviceList, APerModelPnpListKeepsAPerUserCopyOnlyForAPlainSerialName) {
  COsDeviceList::SetUpdateFileArmed(true);
  COsDeviceList list;
  OsUsbFind a = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "SIM1-000042");
  list.LinkCreate(&a);
  COsDeviceList::UpdateFile("sim1.pnp.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  // The path is made up of the legacy root, the model's folder, data, the serial number and the
  // user's name.
  const std::string strCopy = m_tmp / "legacy/sim1/data/SIM1-000042/alice.pnp.list";
  EXPECT_EQ(testsupport::ReadFile(strCopy), testsupport::ReadFile(ListFile("sim1.pnp.list"))) << m_log.Text();
  // Deleting the model's list empties the per-user copies.
  COsDeviceList::UpdateFile("sim1.pnp.list", nullptr, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_EQ(testsupport::ReadFile(strCopy), "");
  // A serial number holding a path names no folder.
  COsDeviceList listEvil;
  // Taken as a path below legacy/sim1/data, the three steps up pass sim1 and legacy and end in the
  // temporary folder, which is why escaped is looked for there.
  OsUsbFind evil = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "../../../escaped");
  listEvil.LinkCreate(&evil);
  COsDeviceList::UpdateFile("sim1.pnp.list", &listEvil, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  EXPECT_FALSE(Exists(m_tmp / "escaped"));
  EXPECT_TRUE(m_log.Has("usbpnp>>> refused per-user pnp list"));
}

// Another user puts a file of his, open to him, at this user's copy's name
// in the shared serial folder: the copy replaces it and nothing is written
// into his file.
TEST_F(DeviceList, APerUserCopyIsNeverWrittenIntoAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  COsDeviceList::SetUpdateFileArmed(true);
  const std::string strSerial = m_strLegacy + "/sim1/data/SIM1-000042";
  testsupport::RunArgv({"mkdir", "-p", strSerial});
  for (const std::string& str : {m_strLegacy + "/sim1", m_strLegacy + "/sim1/data", strSerial})
    ASSERT_EQ(chmod(str.c_str(), 01777), 0);
  const std::string strCopy = strSerial + "/alice.pnp.list";
  testsupport::WriteFile(strCopy, "his");
  ASSERT_EQ(chown(strCopy.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(strCopy.c_str(), 0666), 0);
  // Opened before the update, this descriptor stays with his file even after the name leads to a
  // new one, so the old contents can still be checked.
  const int iHis = open(strCopy.c_str(), O_RDONLY);
  ASSERT_GE(iHis, 0);
  COsDeviceList list;
  OsUsbFind a = Record(OS_USBWIRE_USB, 0x7a50, 0x5d01, "SIM1-000042");
  list.LinkCreate(&a);
  COsDeviceList::UpdateFile("sim1.pnp.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
  char ach[16] = "";
  // Three bytes means his file has neither grown nor been cut. One byte of the zeroed buffer is
  // held back so the text stays terminated.
  EXPECT_EQ(pread(iHis, ach, sizeof(ach) - 1, 0), 3);
  EXPECT_STREQ(ach, "his");
  close(iHis);
  struct stat st;
  ASSERT_EQ(lstat(strCopy.c_str(), &st), 0);
  // The test runs as root, so a file made anew belongs to uid 0; his file kept in place would
  // still show 65534.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(testsupport::ReadFile(strCopy), testsupport::ReadFile(ListFile("sim1.pnp.list")));
}

// Another user (uid 65534) made the model's folder first, his own: root
// makes nothing in it and writes no copy there (a data folder of root's in
// his folder would be his to rename), and says so once, not at every list.
TEST_F(DeviceList, NoPerUserCopyIsMadeBelowAnotherUsersModelFolder) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to make the folder as uid 65534 (setpriv)";
  COsDeviceList::SetUpdateFileArmed(true);
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  // Open and sticky, so the other user can make the sim1 folder in root's legacy folder.
  ASSERT_EQ(chmod(m_strLegacy.c_str(), 01777), 0);
  ASSERT_EQ(AsOtherUser({"mkdir", "-m", "0777", m_strLegacy + "/sim1"}), 0);
  // Two lists of one scanner: the model's list is written each time.
  for (const uint32_t u32Pid : {0x5d01u, 0x5d02u}) {
    COsDeviceList list;
    OsUsbFind a = Record(OS_USBWIRE_USB, 0x7a50, u32Pid, "SIM1-000042");
    list.LinkCreate(&a);
    COsDeviceList::UpdateFile("sim1.pnp.list", &list, nullptr, nullptr, nullptr, true, false, __FILE__, __LINE__);
    EXPECT_NE(testsupport::ReadFile(ListFile("sim1.pnp.list")).find("SIM1-000042"), std::string::npos);
  }
  EXPECT_FALSE(Exists(m_strLegacy + "/sim1/data")) << m_log.Text();
  const std::string strLog = m_log.Text();
  size_t n = 0;
  // Counts each place the message occurs, going on one character past the last hit until none is
  // left.
  for (size_t at = strLog.find("per-user pnp list not written"); at != std::string::npos;
       at = strLog.find("per-user pnp list not written", at + 1))
    n++;
  EXPECT_EQ(n, 1u) << strLog;
}

TEST_F(DeviceList, FindAndLockMatchesByTheDefaultRules) {
  COsDeviceList list;
  // This record has a range but no serial number of its own; a key matches when its number lies
  // between 100 and 200.
  OsUsbFind ranged = Record(OS_USBWIRE_USB, 1, 2);
  strcpy(ranged.szMinimumSerialNumber, "100");
  strcpy(ranged.szMaximumSerialNumber, "200");
  OsUsbFind file1 = Record(OS_USBWIRE_USB, 3, 4);
  strcpy(file1.szDeviceFileName, "1-1");
  // Same vid and pid as file1, so only the device file name can tell the two apart.
  OsUsbFind file2 = Record(OS_USBWIRE_USB, 3, 4);
  strcpy(file2.szDeviceFileName, "1-2");
  OsUsbFind net = Record(OS_USBWIRE_ETHER, 5, 6);
  for (OsUsbFind* p : {&ranged, &file1, &file2, &net}) list.LinkCreate(p);
  struct Case {
    EOSUSBWIRE eosusbwire;
    uint32_t u32Vid, u32Pid;
    const char* szSerial;
    const char* szFile;
    const char* szAdhoc;
    const OsUsbFind* pExpected;
  };
  // In the last row the key asks for an ad hoc value of false while the stored record has none,
  // and that is enough to refuse it although the wire is open and the ids agree.
  const Case acase[] = {
      {OS_USBWIRE_UNDEFINED, 5, 6, "", "", "", &net},   // wire 0: any wire
      {OS_USBWIRE_USB, 5, 6, "", "", "", nullptr},      // another wire
      {OS_USBWIRE_USB, 1, 2, "150", "", "", &ranged},   // in range
      {OS_USBWIRE_USB, 1, 2, "250", "", "", nullptr},   // above the range
      {OS_USBWIRE_USB, 1, 2, "abc", "", "", nullptr},   // 0 is below a positive minimum
      {OS_USBWIRE_USB, 3, 4, "", "1-2", "", &file2},    // told apart by device file
      {OS_USBWIRE_USB, 3, 4, "", "", "", nullptr},      // no device file: no match
      {OS_USBWIRE_UNDEFINED, 5, 6, "", "", "false", nullptr},
  };
  for (const Case& c : acase) {
    OsUsbFind key = Record(c.eosusbwire, c.u32Vid, c.u32Pid, c.szSerial);
    strcpy(key.szDeviceFileName, c.szFile);
    strcpy(key.szSsidAdhoc, c.szAdhoc);
    OsUsbFind* p = list.FindAndLock("test", __FILE__, __LINE__, &key, false, false);
    // Compared by content, since the list may hand out a record of its own, and done before the
    // unlock while the record is still held.
    const bool blMatch = p && c.pExpected && !memcmp(p, c.pExpected, sizeof(OsUsbFind));
    EXPECT_EQ(p != nullptr, c.pExpected != nullptr) << c.u32Vid << " " << c.szSerial << " " << c.szFile;
    if (c.pExpected) {
      EXPECT_TRUE(blMatch) << c.u32Vid << " " << c.szSerial << " " << c.szFile;
    }
    // Needed after each search, found or not, because the lock is taken either way.
    list.LinkUnlock();
  }
  // A null result leaves the list locked: the unlock above released it (a
  // later locking call would otherwise spin).
  EXPECT_FALSE(list.LinkIsEmpty());
}

TEST_F(DeviceList, MergeRemoveRoundsAndSurpriseRemoval) {
  OsUsbFind dst = Record(OS_USBWIRE_USB, 1, 2, "keep");
  dst.u8Found = 1;
  OsUsbFind src;
  memset(&src, 0, sizeof(src));
  strcpy(src.szMfg, "maker");
  // An empty field in the source leaves the target's value alone: the serial number stays while
  // the maker is filled in. The found mark also stays 1 although the source holds 0.
  ASSERT_TRUE(COsDeviceList::Update(&dst, &src));
  EXPECT_STREQ(dst.szSerialNumber, "keep");
  EXPECT_STREQ(dst.szMfg, "maker");
  EXPECT_EQ(dst.u8Found, 1);
  // A network serial number in the source replaces the plain serial number of the target.
  strcpy(src.szNetSerialNumber, "net");
  COsDeviceList::Update(&dst, &src);
  EXPECT_STREQ(dst.szSerialNumber, "net");
  EXPECT_FALSE(COsDeviceList::Update(nullptr, &src));

  COsDeviceList list;
  OsUsbFind a = Record(OS_USBWIRE_USB, 1, 2, "A");
  OsUsbFind b = Record(OS_USBWIRE_USB, 1, 2, "B");
  OsUsbFind s = Record(OS_USBPIPE_STATICIP, 1, 2, "S");
  s.u8Found = 1;
  for (OsUsbFind* p : {&a, &b, &s}) list.LinkCreate(p);
  // A and B differ only in their serial number, so this also shows that the right one of two like
  // devices is taken out.
  list.LinkRemove(&b, true);
  OsUsbFind* p = list.LinkGetFirstAndLock("test", __FILE__, __LINE__, true);
  EXPECT_STREQ(p->szSerialNumber, "A");
  EXPECT_STREQ(list.LinkGetNext(p)->szSerialNumber, "S");
  list.LinkUnlock();
  list.LinkCreate(&b);
  // Starts a round: marks are cleared, devices seen again would be marked, and what is left
  // unmarked is removed. Nothing is marked here, so A and B go and the static IP record S stays.
  list.DeviceFoundClearAll();
  int iCalls = 0;
  list.DeviceFoundRemoveIfNotFound(
      [](OsUsbFind* a_p, void* a_pv) {
        EXPECT_EQ(a_p->u32Pnp, (uint32_t)OS_USBMONITORACTION_REMOVED);
        // The lambda captures nothing, so the counter travels through the void pointer given after
        // it.
        ++*(int*)a_pv;
      },
      &iCalls);
  EXPECT_EQ(iCalls, 2);
  p = list.LinkGetFirstAndLock("test", __FILE__, __LINE__, true);
  EXPECT_STREQ(p->szSerialNumber, "S");
  EXPECT_EQ(list.LinkGetNext(p), nullptr);
  list.LinkUnlock();

  // A network device may miss a few rounds, so its loss is held back by a countdown. With 2, three
  // losses in a row are reported in only two of the passes.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETSURPRISECOUNTDOWN, "2");
  OsUsbFind n = Record(OS_USBWIRE_ETHER, 1, 2);
  COsDeviceList::SetSurpriseRemoval(&n, false);
  int iReported = 0;
  for (int i = 0; i < 3; i++) {
    COsDeviceList::SetSurpriseRemoval(&n, true);
    // Reset in each pass, so a report from the pass before is not counted again.
    bool bl = false;
    COsDeviceList::GetSurpriseRemoval(&n, &bl);
    iReported += bl;
  }
  EXPECT_EQ(iReported, 2);
}

TEST_F(DeviceList, ASessionsPnpEntryCarriesItsTextsSafely) {
  // This folder comes back in the entry's directory element.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, "/logs");
  char sz[4096];
  // A "]]>" inside a value is split over two CDATA sections, between "]]" and ">", so m]]>x still
  // reads as m]]>x. The arguments fb and 2-1 do not appear in the expected text.
  COsDeviceList::BuildPnpListEntry(sz, sizeof(sz), nullptr, "m]]>x", "Friendly", "adf", "1-1", "42", "fb", "", "2-1");
  EXPECT_STREQ(sz,
               "<device><wire>usb</wire><model><![CDATA[m]]]]><![CDATA[>x]]></model><devicefriendlyname><![CDATA["
               "Friendly]]></devicefriendlyname><devicetype>adf</devicetype><devicefilename><![CDATA[1-1]]>"
               "</devicefilename><serialnumber><![CDATA[42]]></serialnumber><directory><![CDATA[/logs]]>"
               "</directory><usb></usb></device>");
}

}  // namespace
