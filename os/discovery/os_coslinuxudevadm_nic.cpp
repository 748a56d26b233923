// os_coslinuxudevadm_nic.cpp: the network-interface watcher: the interfaces
// present at the start, udevadm's interface events, and nic.list.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_coslinuxudevadm.h"
#include "os_coslinuxudevadm_impl.h"
#include "os_coslog.h"
#include "os_cosfile.h"
#include "os_cosnetclass.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb_folders.h"
#include "os_cosxmltask.h"
#include "os_fs.h"

namespace {

constexpr size_t kNicLine = 65536 + 1;
constexpr unsigned kNicListSize = 65536;
// A sysfs attribute is at most one page.
constexpr size_t kNicAttributeMax = 4096;
// The interfaces looked at when the watch starts: far more than a machine has.
constexpr size_t kInterfacesMax = 4096;

std::atomic<PFNOSUDEVADMSSIDSCAN> s_pfnSsidScan{nullptr};

// A small sysfs attribute of the interface (its folder held at a_iDir),
// its first 63 bytes cut at the first line end.
std::string Attribute(int a_iDir, const char* a_szName) {
  std::string str;
  if (a_iDir < 0 || OsFsReadAt(a_iDir, a_szName, 0, kNicAttributeMax, &str) < 0) return "";
  str.resize(std::min<size_t>(str.size(), 63));
  str.resize(strcspn(str.c_str(), "\r\n"));
  return str;
}

// The record of an interface present now (its sysfs folder), as udev names
// it: the hardware-address name is "enx" and the address's hex digits.
bool StartupRecord(const char* a_szName, OsUsbFind* a_posusbfind) {
  memset(a_posusbfind, 0, sizeof(*a_posusbfind));
  a_posusbfind->eosusbwire = COsNetClass::Classify(a_szName, nullptr);
  if (a_posusbfind->eosusbwire == OS_USBWIRE_UNDEFINED) return false;
  const std::string strFolder = std::string(COsNetClass::s_szSysfsNet) + "/" + a_szName;
  a_posusbfind->u32Pnp = OS_USBMONITORACTION_ADDED;
  COsString::SStrCpy(a_posusbfind->szNicFriendlyName, sizeof(a_posusbfind->szNicFriendlyName), a_szName);
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
  a_posusbfind->u32AdapterIndex = (uint32_t)strtoul(Attribute(iDir, "ifindex").c_str(), nullptr, 10);
  std::string strAddress = Attribute(iDir, "address");
  if (iDir >= 0) close(iDir);
  strAddress.erase(std::remove(strAddress.begin(), strAddress.end(), ':'), strAddress.end());
  if (!strAddress.empty() && strAddress.find_first_not_of("0123456789abcdef") == std::string::npos)
    COsString::SStrCpy(a_posusbfind->szNicGuid, sizeof(a_posusbfind->szNicGuid), ("enx" + strAddress).c_str());
  return true;
}

// The interface records of a list, in order.
std::vector<OsUsbFind> Records(COsDeviceList* a_posdevicelist) {
  std::vector<OsUsbFind> v;
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("COsLinuxUdevadm::MonitorUdevadmNic", __FILE__, __LINE__,
                                                           true);
       p; p = a_posdevicelist->LinkGetNext(p))
    v.push_back(*p);
  a_posdevicelist->LinkUnlock();
  return v;
}

}  // namespace

void COsLinuxUdevadm::SetSsidScan(PFNOSUDEVADMSSIDSCAN a_pfnSsidScan) { s_pfnSsidScan = a_pfnSsidScan; }

void COsLinuxUdevadmImpl::StartupNic() {
  std::vector<std::string> vNames;
  std::vector<OsFsEntry> vEntries;
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, COsNetClass::s_szSysfsNet, 0, 0);
  if (iDir >= 0) {
    OsFsListAt(iDir, kInterfacesMax, &vEntries);
    close(iDir);
  }
  for (const OsFsEntry& entry : vEntries)
    if (COsNetClass::IsPlainInterfaceName(entry.strName.c_str())) vNames.push_back(entry.strName);
  std::sort(vNames.begin(), vNames.end());
  OsUsbFind osusbfind;
  for (const std::string& str : vNames)
    if (StartupRecord(str.c_str(), &osusbfind)) ApplyNic(&osusbfind);
}

bool COsLinuxUdevadmImpl::ApplyNic(const OsUsbFind* a_posusbfind) {
  // Interfaces carry no ids: the interface name tells them apart. The list
  // is rebuilt without the interface (a removal or a repeated add), and a
  // repeated add takes its old place.
  std::vector<OsUsbFind> v = Records(m_posdevicelistNic);
  auto it = std::find_if(v.begin(), v.end(), [a_posusbfind](const OsUsbFind& a_osusbfind) {
    return strcmp(a_osusbfind.szNicFriendlyName, a_posusbfind->szNicFriendlyName) == 0;
  });
  if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_ADDED) {
    if (it != v.end() && !memcmp(&*it, a_posusbfind, sizeof(OsUsbFind))) return false;
    if (it != v.end())
      *it = *a_posusbfind;
    else
      v.push_back(*a_posusbfind);
  } else if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_REMOVED && it != v.end()) {
    v.erase(it);
  } else {
    return false;
  }
  m_posdevicelistNic->LinkRemoveAll();
  for (const OsUsbFind& osusbfind : v)
    if (!m_posdevicelistNic->LinkCreate(&osusbfind)) OSLOG(OS_LOG_ERROR, "usbpnp>>> LinkCreate failed...");
  return true;
}

bool COsLinuxUdevadmImpl::WriteNicList() {
  COsXmlTask* posxmltask = new (std::nothrow) COsXmlTask(nullptr, kNicListSize);
  if (!posxmltask) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  posxmltask->StartNonTask("niclist", 0);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsLinuxUdevadm::MonitorUdevadm: updating nic.list...");
  for (const OsUsbFind& osusbfind : Records(m_posdevicelistNic)) {
    posxmltask->StartCommand("nic", 1);
    posxmltask->AddArgumentSafe("nicfriendlyname", osusbfind.szNicFriendlyName);
    posxmltask->AddArgumentSafe("nicdescription", osusbfind.szNicDescription);
    // From udev, so escaped should it ever hold markup.
    posxmltask->AddArgumentCheck("nicguid", osusbfind.szNicGuid);
    if (osusbfind.eosusbwire == OS_USBWIRE_ETHER) {
      posxmltask->AddArgument("iftype", 6, false);
      posxmltask->AddArgument("ether", "true", false);
    } else if (osusbfind.eosusbwire == OS_USBWIRE_WIFI) {
      posxmltask->AddArgument("iftype", 71, false);
      posxmltask->AddArgument("wifi", "true", false);
      if (PFNOSUDEVADMSSIDSCAN pfn = s_pfnSsidScan) pfn(posxmltask, osusbfind.szNicFriendlyName);
    } else {
      posxmltask->AddArgument("iftype", 999, false);
    }
    posxmltask->FinalizeCommand("nic");
  }
  posxmltask->FinalizeNonTask("niclist");
  const std::string strText = posxmltask->GetTaskBuffer() ? posxmltask->GetTaskBuffer() : "";
  delete posxmltask;
  if (strText == m_strNicList || !COsDeviceList::IsUpdateFileArmed()) return false;
  m_strNicList = strText;
  char szPath[1024];
  if (!OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, "nic.list", szPath, sizeof(szPath), true)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileWriteFile failed...%d", (int)OS_STS_FAIL);
    return true;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDnsNics::UpdateList: nic.list %s", szPath);
  const EOSSTS eossts = OsUsbServiceWriteList("nic.list", strText.c_str(), true);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileWriteFile failed...%d", (int)eossts);
  return true;
}

void COsLinuxUdevadmImpl::WorkerNic() {
  std::vector<char> vLine(kNicLine);
  delete m_posdevicelistNic;
  m_posdevicelistNic = new (std::nothrow) COsDeviceList();
  m_strNicList.clear();
  OsUsbFind* posusbfind = new (std::nothrow) OsUsbFind();
  const bool blSpawned = m_posdevicelistNic && posusbfind && SpawnUdevadm();
  // The interfaces present now (udevadm reports only later changes; one
  // also reported by a queued event is not listed twice), also when
  // udevadm could not be started.
  if (m_posdevicelistNic) {
    StartupNic();
    WriteNicList();
  }
  m_blStarted = true;
  if (!blSpawned) {
    delete posusbfind;
    return;
  }
  for (;;) {
    if (!ReadEvent(posusbfind, &vLine, &COsLinuxUdevadm::ParseLineNic)) {
      delete posusbfind;
      return;
    }
    if (ApplyNic(posusbfind) && WriteNicList()) Report(posusbfind);
  }
}
