// os_cosusbpnplist_test.cpp: the pnp.list slot file: its layout, entries of
// other processes (one that ends without removing its entry included), two
// objects of one process, the change report, the questions and bad headers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosusb.h"
#include "os_cosusbpnplist.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// The tests run COsUsbPnpList against a pnp.list in a temporary shared root and check both its
// answers and the bytes in the file. Entries come from objects in the test process, from the
// helper program started as a child, and in the last two tests from a COsUsb session. Slot 0 holds
// the header and entries start at slot 1; a watching object's Poll reports what changed since its
// previous Poll. Objects must be deleted before the fixture goes, since its destructor deletes the
// COsMem.
const std::string kHelper = std::string(testsupport::TestBinDir()) + "/os_discovery_helper";

// With an empty a_szResource the resource element is left out altogether, so the entry claims no
// other device.
std::string Entry(const char* a_szFile, const char* a_szSerial, const char* a_szResource = "") {
  return std::string("<device><wire>usb</wire><model><![CDATA[sim1]]></model><devicefilename><![CDATA[") + a_szFile +
         "]]></devicefilename><serialnumber><![CDATA[" + a_szSerial + "]]></serialnumber>" +
         (a_szResource[0] ? std::string("<resourcedevicefilename>") + a_szResource + "</resourcedevicefilename>" : "") +
         "</device>";
}

class PnpList : public ::testing::Test {
 protected:
  PnpList() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
  }
  ~PnpList() override { delete m_posmem; }
  std::string File() const { return testsupport::ReadFile(m_tmp / "pnp.list"); }
  // Poll is told of one byte less than the buffer has, so the last byte stays null and the text
  // ends in any case. An empty result means that nothing changed.
  std::string Poll(COsUsbPnpList* a_p) {
    std::string str(65536, '\0');
    EXPECT_EQ(a_p->Poll(&str[0], 65535), OS_STS_SUCCESS);
    return str.c_str();
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
};

TEST_F(PnpList, AnEntryOfAProcessThatEndsWithoutRemovingItIsClearedAndReported) {
  COsUsbPnpList* p = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  std::string str = File();
  // With the header alone the file is shorter than one slot of 4104 bytes; the first entry brings
  // it to two slots, 8208.
  ASSERT_EQ(str.size(), 4097u);
  // The header text follows 8 leading bytes and has 84 characters; the 85th byte compared is its
  // null.
  EXPECT_EQ(str.substr(8, 85),
            std::string("<header><version>1</version><slotsize>4096</slotsize><locksize>8</locksize></header>") +
                '\0');
  const std::string strEntry = Entry("1-1", "A1");
  OsChild child({kHelper, "pnp", m_tmp.path(), strEntry});
  // Reading the line also waits until the child's entry is in the file, so the checks below need
  // no polling.
  ASSERT_EQ(child.ReadLine(), "added 1");
  str = File();
  EXPECT_EQ(str.size(), 8208u);
  EXPECT_EQ(str.substr(4112, strEntry.size() + 1), strEntry + '\0');
  // The report puts the pnp element right behind the opening device tag, so substr(8) drops the 8
  // characters of that tag from the entry.
  EXPECT_EQ(Poll(p), "<pnpchange>\n<device><pnp>added</pnp>" + strEntry.substr(8) + "</pnpchange>");
  EXPECT_EQ(Poll(p), "");
  EXPECT_EQ(p->IsResourceAvailable("1-1"), OS_STS_SUCCESS);
  // Killed, the child cannot remove its entry; the next Poll of this process has to find that the
  // owner is gone.
  child.Kill();
  EXPECT_EQ(Poll(p), "<pnpchange>\n<device><pnp>removed</pnp>" + strEntry.substr(8) + "</pnpchange>");
  // The whole slot is cleared, its 8 leading bytes included, and the file keeps its length: a
  // shorter one would give fewer than 4104 bytes here.
  EXPECT_EQ(File().substr(4104, 4104), std::string(4104, '\0'));
  delete p;
}

// In a shared root open to all, another user (uid 65534, through setpriv)
// puts a link to a root-only file, or a file of his, at pnp.list: root's
// service puts a slot file of its own in its place, never opening through
// the link, and the file the link named is left as it was.
TEST_F(PnpList, ALinkOrAnotherUsersFileAtTheNameIsReplacedByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant the name as uid 65534 (setpriv)";
  // Writable by all with the sticky bit, as a shared temporary directory is: uid 65534 can create
  // a name here but not remove root's files.
  chmod(m_tmp.path().c_str(), 01777);
  testsupport::WriteFile(m_tmp / "precious", "root's own");
  chmod((m_tmp / "precious").c_str(), 0600);
  for (const std::string& strPlant : {"ln -s " + m_tmp / "precious" + " " + m_tmp / "pnp.list",
                                      "echo his > " + m_tmp / "pnp.list"}) {
    // The first round leaves root's own slot file at the name, which would keep the second plant
    // from being put there.
    unlink((m_tmp / "pnp.list").c_str());
    ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                                       "-c", strPlant}));
    COsUsbPnpList* p = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << strPlant;
    struct stat st;
    // lstat looks at the name itself; stat would follow a link left in place and report the
    // regular file behind it.
    ASSERT_EQ(0, lstat((m_tmp / "pnp.list").c_str(), &st)) << strPlant;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << strPlant;
    EXPECT_EQ(st.st_uid, 0u) << strPlant;
    delete p;
    EXPECT_EQ(testsupport::ReadFile(m_tmp / "precious"), "root's own") << strPlant;
  }
}

TEST_F(PnpList, TwoObjectsOfOneProcessKeepBothEntries) {
  COsUsbPnpList* pA = COsUsbPnpList::Create(nullptr, Entry("1-1", "A1", "").c_str(), nullptr);
  COsUsbPnpList* pB = COsUsbPnpList::Create(nullptr, Entry("1-2", "B2", "1-1").c_str(), nullptr);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  EXPECT_EQ(pA->OwnFirstSlot(), 1u);
  EXPECT_EQ(pB->OwnFirstSlot(), 2u);
  // A read by either leaves the other's entry where it is.
  EXPECT_EQ(pA->IsResourceAvailable("1-1"), OS_STS_BUSY);
  EXPECT_EQ(pB->IsResourceAvailable("1-2"), OS_STS_SUCCESS);
  EXPECT_EQ(pA->IsResourceAvailable("9-9"), OS_STS_FILENOTFOUND);
  char sz[64];
  // Filled with x so that the nulls compared below must have been written by the call.
  memset(sz, 'x', sizeof(sz));
  pA->PnpGetSerialNumbers(sz, sizeof(sz));
  // Serial numbers follow one another, each with its null, and one more null ends the list.
  EXPECT_EQ(std::string(sz, 7), std::string("A1\0B2\0\0", 7));
  // Another process sees both, and one more entry goes after them.
  OsChild child({kHelper, "pnp", m_tmp.path(), Entry("1-3", "C3")});
  EXPECT_EQ(child.ReadLine(), "added 3");
  // The end of its input lets the child finish by itself, with exit code 0, in contrast to Kill.
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 0);
  delete pB;
  EXPECT_EQ(pA->IsResourceAvailable("1-2"), OS_STS_FILENOTFOUND);
  // The claim on 1-1 went with pB's entry, so the device is available again.
  EXPECT_EQ(pA->IsResourceAvailable("1-1"), OS_STS_SUCCESS);
  delete pA;
}

TEST_F(PnpList, LongEntriesGoToTheEndAndTheChangeReportKnowsDevices) {
  COsUsbPnpList* pWatch = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  COsUsbPnpList* pShort = COsUsbPnpList::Create(nullptr, Entry("1-1", "A1").c_str(), nullptr);
  // More than 5000 characters do not fit the 4096 of one slot but do fit two.
  std::string strLong = Entry("1-2", std::string(5000, '7').c_str());
  COsUsbPnpList* pLong = COsUsbPnpList::Create(nullptr, strLong.c_str(), nullptr);
  ASSERT_NE(pLong, nullptr);
  delete pShort;
  EXPECT_EQ(pLong->OwnFirstSlot(), 2u);
  // The four are slot 0 with the header, slot 1 that pShort has left, and slots 2 and 3 of the
  // long entry. The file does not shrink when an entry in the middle goes.
  EXPECT_EQ(pLong->SlotCount(), 4u);
  // Two entries of one device: one addition, for the lower slot.
  COsUsbPnpList* pTwin1 = COsUsbPnpList::Create(nullptr, Entry("1-5", "T1").c_str(), nullptr);
  COsUsbPnpList* pTwin2 = COsUsbPnpList::Create(nullptr, Entry("1-5", "T2").c_str(), nullptr);
  // The watcher's first Poll covers everything since its creation. A1 came and went in between and
  // is not mentioned, which leaves two additions: 1-2 and the twins' 1-5.
  const std::string str = Poll(pWatch);
  size_t sizetAdded = 0;
  for (size_t at = str.find("<pnp>added</pnp>"); at != std::string::npos; at = str.find("<pnp>added</pnp>", at + 1))
    sizetAdded++;
  EXPECT_EQ(sizetAdded, 2u) << str;
  EXPECT_NE(str.find("T1"), std::string::npos);
  EXPECT_EQ(str.find("T2"), std::string::npos);
  EXPECT_NE(str.find("1-2"), std::string::npos);
  delete pTwin1;
  // The twin that stays keeps its device: no removal.
  EXPECT_EQ(Poll(pWatch).find("removed"), std::string::npos);
  delete pTwin2;
  delete pLong;
  delete pWatch;
}

TEST_F(PnpList, ABadHeaderFailsTheConstruction) {
  struct Case {
    const char* szHeader;
    const char* szMessage;
  };
  // The sizes lie just outside what is accepted: 511 and 65537 for a slot, 7 and 4097 for the lock
  // part.
  const Case acase[] = {
      {"<header>short</header>", "usbpnp>>> Can't find the header..."},
      {"<header><version>0</version><slotsize>4096</slotsize><locksize>8</locksize></header>", "Bad version"},
      {"<header><version>1</version><slotsize>511</slotsize><locksize>8</locksize></header>", "Bad slotsize"},
      {"<header><version>1</version><slotsize>65537</slotsize><locksize>8</locksize></header>", "Bad slotsize"},
      {"<header><version>1</version><slotsize>4096</slotsize><locksize>7</locksize></header>", "Bad locksize"},
      {"<header><version>1</version><slotsize>4096</slotsize><locksize>4097</locksize></header>", "Bad locksize"},
  };
  for (const Case& c : acase) {
    // Laid out like a good file, with 8 bytes ahead of the header and nulls behind it, so that
    // only the header's text can be the reason for the failure.
    const std::string strFile = std::string(8, '\0') + c.szHeader + std::string(200, '\0');
    testsupport::WriteFile(m_tmp / "pnp.list", strFile);
    EXPECT_EQ(COsUsbPnpList::Create(nullptr, nullptr, nullptr), nullptr) << c.szHeader;
    EXPECT_TRUE(m_log.Has(c.szMessage)) << c.szHeader;
    // A refused file is left byte for byte as it was, not replaced by a new one.
    EXPECT_EQ(File(), strFile);
  }
}

TEST_F(PnpList, EntriesPastTheLastSlotAreRefused) {
  // A file of 527 slots holding one long entry at its end.
  std::string str(8, '\0');
  str += "<header><version>1</version><slotsize>4096</slotsize><locksize>8</locksize></header>";
  // Slots 1 to 526 are all nulls, hence free; the file is at its full length although it holds no
  // entry.
  str.resize(527 * 4104, '\0');
  testsupport::WriteFile(m_tmp / "pnp.list", str);
  COsUsbPnpList* p = COsUsbPnpList::Create(nullptr, Entry("1-1", "A1").c_str(), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->OwnFirstSlot(), 1u);
  // The short entry could take free slot 1, but a long one goes behind the last slot and is
  // refused there, even with hundreds of free slots before it.
  EXPECT_EQ(COsUsbPnpList::Create(nullptr, Entry("1-2", std::string(5000, '7').c_str()).c_str(), nullptr), nullptr);
  EXPECT_TRUE(m_log.Has("usbpnp>>> pnp.list is full..."));
  delete p;
}

// The text of an XPath over an XML file, as xmllint reads it.
std::string XPath(const std::string& a_strFile, const std::string& a_strPath) {
  // string() yields the text of the first node that matches, or nothing when none does. The path
  // stands between single quotes in the shell command, so it must not contain one.
  const std::string strCommand = "xmllint --xpath 'string(" + a_strPath + ")' " + a_strFile + " 2>/dev/null";
  FILE* pf = popen(strCommand.c_str(), "r");
  if (!pf) return "(no xmllint)";
  std::string str;
  char ac[256];
  for (size_t n; (n = fread(ac, 1, sizeof(ac), pf)) > 0;) str.append(ac, n);
  pclose(pf);
  while (!str.empty() && str.back() == '\n') str.pop_back();
  return str;
}

TEST_F(PnpList, ASessionWithoutADeviceLibraryKeepsItsEntryWhileItLasts) {
  COsResource osresource;
  ASSERT_EQ(osresource.Open(testsupport::PeerSimscanner(), "DEVICECONFIG", OS_RESOURCETYPE_DATA), OS_STS_SUCCESS);
  const std::string strLog = m_tmp / "log";
  mkdir(strLog.c_str(), 0700);
  // The entry's directory element is expected to name this folder, so it is set before the session
  // is created.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strLog.c_str());
  COsUsb* posusb = new COsUsb(&osresource, "simduplex1", "Simulated Duplex Scanner 1", "SIM1-000042");
  const std::string str = File();
  // One slot for the header and one for the session's entry: constructing the COsUsb has already
  // registered the scanner.
  ASSERT_EQ(str.size(), 8208u);
  // The entry in the process's slot is the scanner's record: what its model
  // is, where its folder lies, and the ids a reader of pnp.list matches.
  const std::string strEntryFile = m_tmp / "entry.xml";
  // Only the text up to the first null is written out, since the nulls that fill the slot are not
  // valid XML.
  testsupport::WriteFile(strEntryFile, str.substr(4112, str.find('\0', 4112) - 4112));
  // With --noout xmllint merely parses; its exit code is not 0 if the entry is not well formed.
  // This comes first because XPath() discards error output, and a broken entry would show only as
  // empty values.
  ASSERT_EQ(0, system(("xmllint --noout " + strEntryFile).c_str()));
  const std::pair<const char*, std::string> aentry[] = {
      {"/device/wire", "usb"},
      {"/device/group", "models"},
      {"/device/devicetype", "adf"},
      {"/device/model", "SIMDUPLEX1"},
      {"/device/devicefriendlyname", "Simulated Duplex Scanner 1"},
      {"/device/folder", "simduplex1"},
      {"/device/directory", strLog},
      {"/device/usb/vid", "0x7a50"},
      {"/device/usb/pid", "0x5d01"},
      {"/device/usb/mfg", "Simulated"},
      {"/device/usb/mdl", "SIMDUPLEX1"},
      {"/device/usb/serialnumber", "SIM1-000042"},
      {"/device/usb/devicefilename", "simduplex1"},
  };
  for (const auto& entry : aentry) EXPECT_EQ(XPath(strEntryFile, entry.first), entry.second) << entry.first;
  // The session answers from the same list, and no entry claims its scanner as a resource.
  EXPECT_EQ(posusb->IsResourceAvailable("simduplex1"), OS_STS_SUCCESS);
  char sz[32];
  EXPECT_EQ(posusb->PnpGetSerialNumbers(sz, sizeof(sz)), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "SIM1-000042");
  delete posusb;
  // Deleting the session clears its entry: the text at 4112 now begins with nulls.
  EXPECT_EQ(File().substr(4112, 8), std::string(8, '\0'));
}

TEST_F(PnpList, ASessionWhoseScannerTheConfigurationDoesNotKnowRegistersNothing) {
  COsResource osresource;
  ASSERT_EQ(osresource.Open(testsupport::PeerSimscanner(), "DEVICECONFIG", OS_RESOURCETYPE_DATA), OS_STS_SUCCESS);
  // The friendly name must match whole and in case.
  for (const char* szFriendly : {"Simulated Duplex Scanner", "simulated duplex scanner 1"}) {
    // The first name is only the beginning of the configured one, the second differs from it only
    // in case. The object lives for one round, so the second starts without the first one's
    // session.
    COsUsb osusb(&osresource, "simduplex1", szFriendly, "SIM1-000042");
    EXPECT_TRUE(m_log.Has("Bad device config (can't find friendly name)...<" + std::string(szFriendly) + "> <"))
        << szFriendly;
    // No entry was written; the object is still usable (a probe of its own).
    EXPECT_EQ(File().find("<device>"), std::string::npos) << szFriendly;
    // A session that registered nothing also refuses a later PnpAdd and logs why, so the caller
    // cannot put an entry in by that way.
    EXPECT_EQ(osusb.PnpAdd("<device></device>"), OS_STS_FAIL);
    EXPECT_TRUE(m_log.Has("PnpAdd called at a bad time..."));
  }
}

}  // namespace
