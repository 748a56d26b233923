// os_cosusbmonitor_test.cpp: the service's USB cache: kept by the udevadm
// watcher (the stand-in of peers/usbtools), merged with whole enumerations,
// copied out, and written to usb.list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosprogrampath.h"
#include "os_cosusbmonitor.h"
#include "os_oslogcapture.h"
#include "os_sysfstree.h"
#include "os_udevadmstandin.h"
#include "testsupport.h"

namespace {

OsUsbFind Record(uint32_t a_u32Vid, uint32_t a_u32Pid, const char* a_szSerial) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = OS_USBWIRE_USB;
  osusbfind.lVid = a_u32Vid;
  osusbfind.lPid = a_u32Pid;
  strcpy(osusbfind.szSerialNumber, a_szSerial);
  return osusbfind;
}

struct Seen {
  static void Callback(OsUsbFind* a_posusbfind, void* a_pv) {
    Seen* p = (Seen*)a_pv;
    std::lock_guard<std::mutex> lock(p->mutex);
    // One report reads "pnp:serial:folder", so "1:777:m100" is an arrival and "2:A:m100" a
    // removal.
    p->v.push_back(std::to_string(a_posusbfind->u32Pnp) + ":" + a_posusbfind->szSerialNumber + ":" +
                   a_posusbfind->szFolder);
  }
  // Empties the collection as it reads it, so the next check sees only reports made since this
  // one.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> vTaken;
    vTaken.swap(v);
    return vTaken;
  }
  std::mutex mutex;
  std::vector<std::string> v;
};

// Serial numbers of a list, in order (the list is deleted).
std::vector<std::string> Serials(COsDeviceList* a_posdevicelist) {
  // Null and an empty list both give an empty vector; a test that must tell them apart has to look
  // at the pointer itself.
  std::vector<std::string> v;
  if (!a_posdevicelist) return v;
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true); p;
       p = a_posdevicelist->LinkGetNext(p))
    v.push_back(p->szSerialNumber);
  a_posdevicelist->LinkUnlock();
  delete a_posdevicelist;
  return v;
}

class UsbMonitor : public ::testing::Test {
 protected:
  // m_sysfs and m_strDevices are built from m_tmp, so the three must stay declared in this order.
  // The shared root in m_cfg puts usb.list below the temporary directory.
  UsbMonitor() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_sysfs(m_tmp.path()), m_strDevices(m_sysfs.Devices()) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, m_strDevices.c_str());
    COsDeviceList::SetUpdateFileArmed(true);
    // The model record has ids but no serial number. Records made by Record() have an empty
    // folder, so "m100" in a report shows that the ids 1a2b:3c4d were matched with this model.
    OsUsbFind osusbfind = Record(0x1a2b, 0x3c4d, "");
    strcpy(osusbfind.szFolder, "m100");
    strcpy(osusbfind.szGroup, "models");
    strcpy(osusbfind.szDeviceType, "adf");
    osusbfind.u8Complete = 1;
    m_models.LinkCreate(&osusbfind);
  }
  ~UsbMonitor() override {
    // Both settings were made through static calls and would otherwise outlive the fixture into
    // the next test.
    COsDeviceList::SetUpdateFileArmed(false);
    COsProgramPath::Set(OS_PROGRAMPATH_SYSFSUSB, nullptr);
  }
  std::string UsbList() const { return testsupport::ReadFile(m_tmp / "zpscannerservice/lists/usb.list"); }

  // Deleted after the members below (their lists free through it).
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  SysfsTree m_sysfs;
  std::string m_strDevices;
  UdevadmStandIn m_udevadm{m_tmp.path()};
  COsDeviceList m_models;
  Seen m_seen;
};

TEST_F(UsbMonitor, TheWatcherKeepsTheCache) {
  COsUsbMonitor osusbmonitor(&m_models);
  osusbmonitor.MonitorStop();  // before a start: nothing
  EXPECT_EQ(osusbmonitor.CacheGetSnapshot(), nullptr);  // empty: null, not an empty list
  // Present before the start and never played as an event, so the report of 777 has to come from
  // reading the tree.
  m_sysfs.Add("", "1-1", "1a2b", "3c4d", "777");
  ASSERT_EQ(osusbmonitor.MonitorStart(Seen::Callback, &m_seen), OS_STS_SUCCESS);
  EXPECT_EQ(osusbmonitor.MonitorStart(Seen::Callback, &m_seen), OS_STS_FAIL);  // already running
  m_udevadm.Play(UdevadmStandIn::UsbEvent("add", "1a2b", "3c4d", "12345"));
  // (the serial's element: the list also holds the process id, which may be 12345)
  ASSERT_TRUE(testsupport::PollUntil([&] { return UsbList().find("<![CDATA[12345]]>") != std::string::npos; }));
  EXPECT_EQ(Serials(osusbmonitor.CacheGetSnapshot()), (std::vector<std::string>{"777", "12345"}));
  osusbmonitor.MonitorStop();
  osusbmonitor.MonitorStop();
  // The wait above was for usb.list, not for the callback, so the reports are compared only after
  // the stop.
  EXPECT_EQ(m_seen.Take(), (std::vector<std::string>{"1:777:m100", "1:12345:m100"}));
  // Stopped, the cache stays.
  EXPECT_EQ(Serials(osusbmonitor.CacheGetSnapshot()).size(), 2u);
}

TEST_F(UsbMonitor, UpdateCacheReportsWhatCameAndWhatWent) {
  COsUsbMonitor osusbmonitor(&m_models);
  ASSERT_EQ(osusbmonitor.MonitorStart(Seen::Callback, &m_seen), OS_STS_SUCCESS);
  COsDeviceList enumeration;
  const OsUsbFind osusbfindA = Record(0x1a2b, 0x3c4d, "A");
  const OsUsbFind osusbfindB = Record(0x1a2b, 0x3c4d, "B");
  enumeration.LinkCreate(&osusbfindA);
  enumeration.LinkCreate(&osusbfindB);
  osusbmonitor.UpdateCache(&enumeration);
  // Taken without polling: UpdateCache must have made its reports by the time it returns.
  EXPECT_EQ(m_seen.Take(), (std::vector<std::string>{"1:A:m100", "1:B:m100"}));
  EXPECT_NE(UsbList().find("<![CDATA[B]]>"), std::string::npos);
  // Unchanged: nothing reported, usb.list left as it is.
  struct stat stBefore, stAfter;
  ASSERT_EQ(stat((m_tmp / "zpscannerservice/lists/usb.list").c_str(), &stBefore), 0);
  osusbmonitor.UpdateCache(&enumeration);
  EXPECT_TRUE(m_seen.Take().empty());
  ASSERT_EQ(stat((m_tmp / "zpscannerservice/lists/usb.list").c_str(), &stAfter), 0);
  // A file replaced by renaming would have a new inode, and one rewritten in place a new
  // modification time, so both are compared.
  EXPECT_EQ(stBefore.st_ino, stAfter.st_ino);
  EXPECT_EQ(stBefore.st_mtim.tv_nsec, stAfter.st_mtim.tv_nsec);
  // A goes.
  enumeration.LinkRemove(&osusbfindA, true);
  // The enumeration counts as complete: A is reported as gone merely because it is absent from the
  // list.
  osusbmonitor.UpdateCache(&enumeration);
  EXPECT_EQ(m_seen.Take(), (std::vector<std::string>{"2:A:m100"}));
  EXPECT_EQ(UsbList().find("<![CDATA[A]]>"), std::string::npos);
  EXPECT_EQ(Serials(osusbmonitor.CacheGetSnapshot()), (std::vector<std::string>{"B"}));
}

}  // namespace
