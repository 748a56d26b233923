// os_monitortexts.h: what the monitor's event tests share: a recorder of the
// callback texts, the monitor's lists made when its construction did not make
// them, and device records of the test model (folder m100, 1a2b:3c4d).
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcachemgr.h"
#include "os_cosstring.h"

// The texts the monitor's callback received, in order.
struct MonitorTexts {
  static int Callback(const char* a_szText, void* a_pv) {
    MonitorTexts* p = (MonitorTexts*)a_pv;
    {
      std::lock_guard<std::mutex> lock(p->mutex);
      p->v.push_back(a_szText);
    }
    if (p->posmonitorForward) COsMonitor::MonitorCallbackLaunchpad(a_szText, p->posmonitorForward);
    return 0;
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return v;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex);
    return v.size();
  }
  std::mutex mutex;
  std::vector<std::string> v;
  // The service monitor whose own callback sees each text afterwards.
  COsMonitor* posmonitorForward = nullptr;
};

// A record of the test model on a wire.
inline OsUsbFind MonitorRecord(EOSUSBWIRE a_eosusbwire, const char* a_szSerial, uint32_t a_u32Pid = 0x3c4d) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = a_eosusbwire;
  osusbfind.lVid = 0x1a2b;
  osusbfind.lPid = a_u32Pid;
  COsString::SStrCpy(osusbfind.szSerialNumber, sizeof(osusbfind.szSerialNumber), a_szSerial);
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szDeviceType, "adf");
  strcpy(osusbfind.szFolder, "m100");
  strcpy(osusbfind.szModelName, "m100");
  osusbfind.u8Complete = 1;
  return osusbfind;
}

// Gives the monitor the lists the events work on (whatever its construction
// loaded is dropped), its callback to the recorder and the folder table the
// one model folder.
inline void MonitorPrepare(COsMonitor* a_posmonitor, MonitorTexts* a_ptexts) {
  OsMonitorState* p = a_posmonitor->State();
  for (COsDeviceList** pp : {&p->posdevicelistFilter, &p->posdevicelistModels, &p->posdevicelistConnected}) {
    if (!*pp) *pp = new COsDeviceList();
    (*pp)->LinkRemoveAll();
  }
  if (!p->posmonitorcachemgr) p->posmonitorcachemgr = new COsMonitorCacheMgr();
  p->pfnCallback = MonitorTexts::Callback;
  p->pvCallbackUser = a_ptexts;
  memset(p->aszFolders, 0, sizeof(p->aszFolders));
  strcpy(p->aszFolders[0], "m100");
}

// The serial numbers of the monitor caches, in order.
inline std::vector<std::string> MonitorCacheSerials(COsMonitor* a_posmonitor) {
  std::vector<std::string> v;
  COsMonitorCacheMgr* pmgr = a_posmonitor->State()->posmonitorcachemgr;
  for (COsMonitorCache* p = pmgr->GetFirstAndLock("test", __FILE__, __LINE__); p; p = pmgr->GetNext())
    v.push_back(p->GetSerialnumber());
  pmgr->Unlock();
  return v;
}

// "wire:serial" of the list's records, in order.
inline std::vector<std::string> MonitorListRecords(COsDeviceList* a_posdevicelist) {
  std::vector<std::string> v;
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true); p;
       p = a_posdevicelist->LinkGetNext(p))
    v.push_back(std::to_string((int)p->eosusbwire) + ":" + p->szSerialNumber);
  a_posdevicelist->LinkUnlock();
  return v;
}
