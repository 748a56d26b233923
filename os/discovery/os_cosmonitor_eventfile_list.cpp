// os_cosmonitor_eventfile_list.cpp: a change of the model's PnP list seen by
// a client monitor: the unregister text while an installer runs without the
// service, then per scanner come or gone its connected or disconnected text
// and the transport's connection-change callback; a network scanner that
// refuses this PC silences the monitor.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_cosdnsresolver.h"
#include "os_cosfile.h"
#include "os_cosmonitoronline.h"
#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_filter.h"
#include "os_cosmonitor_state.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_state.h"
#include "os_cosusbnewpnplist.h"
#include "os_cosxml.h"

namespace {

constexpr size_t kDeviceText = 2048;
constexpr int kInquiryWaitMs = 5000;
constexpr unsigned kOwnerRequestMs = 1000;

std::string ReadWhole(const char* a_szPath, int a_iWaitMs) {
  // Only a file of the service, root or this user counts (user.list, the
  // PC identity, the .inquiry record): another user's is refused.
  size_t sizet = 0;
  char* sz = a_szPath ? OsUsbServiceReadTrusted(a_szPath, a_iWaitMs < 0 ? 0 : a_iWaitMs, &sizet) : nullptr;
  std::string str;
  if (sz) str.assign(sz, sizet);
  OSMEMFREE(sz);
  return str;
}

// Once per monitor: an installer running while the service is gone is told
// as an unregister text.
void SendUnregister(COsMonitor* a_posmonitor) {
  OsMonitorState* p = a_posmonitor->State();
  if (p->blUnregisterSent || COsMonitorOnline::FlagIsThere()) return;
  uint64_t u64Pid = 0;
  std::string strText;
  if (g_pfnOsMonitorInstaller(2, &u64Pid)) {
    OSLOG(OS_LOG_DEBUG,
          "event>>> COsMonitor::MonitorNewPnpListRegistercallback: unregister/UNWISE.EXE callback sent...");
    strText = OsMonitorTextUnregister(OsMonitorUserName(a_posmonitor).c_str(), true, u64Pid);
  } else if (g_pfnOsMonitorInstaller(1, &u64Pid)) {
    OSLOG(OS_LOG_DEBUG,
          "event>>> COsMonitor::MonitorNewPnpListRegistercallback: unregister/set_up_wizard.exe callback sent...");
    strText = OsMonitorTextUnregister(OsMonitorUserName(a_posmonitor).c_str(), false, u64Pid);
  }
  if (strText.empty()) return;
  OsMonitorSendText(a_posmonitor, strText);
  p->blUnregisterSent = true;
}

// The third line of user.list, when it has one, is the user's name.
void ReadUserList(COsMonitor* a_posmonitor) {
  char szPath[1024];
  if (!OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, "user.list", szPath, sizeof(szPath), false)) return;
  const std::string str = ReadWhole(szPath, -1);
  size_t sizetAt = 0;
  for (int iLine = 0; iLine < 2; iLine++) {
    sizetAt = str.find_first_of("\r\n", sizetAt);
    if (sizetAt == std::string::npos) return;
    sizetAt += str.compare(sizetAt, 2, "\r\n") == 0 ? 2 : 1;
  }
  const std::string strName = str.substr(sizetAt, str.find_first_of("\r\n", sizetAt) - sizetAt);
  OsMonitorSetUserName(a_posmonitor, strName.substr(0, 255).c_str());
}

// A text that goes into a URL as it is: letters, digits and a few marks.
bool UrlSafe(const char* a_sz, const char* a_szMarks) {
  if (!a_sz[0]) return false;
  for (const char* p = a_sz; *p; p++)
    if (!isalnum((unsigned char)*p) && !strchr(a_szMarks, *p)) return false;
  return true;
}

// The scanner's address: its name looked up, else its IPv4 text.
void ScannerAddress(COsMonitor* a_posmonitor, const OsUsbFind* a_posusbfind, char* a_szAddress, size_t a_sizet) {
  COsString::SStrCpy(a_szAddress, a_sizet, a_posusbfind->szIpv4);
  if (!a_posusbfind->szIpDns[0]) return;
  COsDnsResolver* posdnsresolver = a_posmonitor->GetResolver();
  if (!posdnsresolver) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  a_szAddress[0] = 0;
  posdnsresolver->QueryA(a_posusbfind->szIpDns, a_szAddress, a_sizet);
}

// A network scanner paired to a single PC answers this PC's withdrawal with
// 403 when it is another PC's.
void CheckOwner(COsMonitor* a_posmonitor, const OsUsbFind* a_posusbfind) {
  char szAddress[64];
  ScannerAddress(a_posmonitor, a_posusbfind, szAddress, sizeof(szAddress));
  if (!szAddress[0]) return;
  // The address comes from the network: it may only name a host.
  if (!UrlSafe(szAddress, ".-:[]")) {
    OSLOG(OS_LOG_ERROR, "event>>> refused scanner address...<%s>", szAddress);
    return;
  }
  const int iTls = g_pfnOsMonitorTlsLevel();
  const bool blHttps = iTls == 2 || (iTls != 0 && a_posusbfind->u32Tls == OS_SOCKETTLS_ON);
  char szUrl[kOsMonitorUrl];
  if (!OsMonitorScannerUrl(szUrl, blHttps, szAddress, "api/config/settings")) return;
  void* pvReply = nullptr;
  uint64_t u64Reply = 0;
  int iStatus = 0;
  COsSocket ossocket;
  ossocket.HttpRequest(szUrl, "GET", nullptr, 0, &pvReply, &u64Reply, kOwnerRequestMs, nullptr, nullptr, &iStatus);
  const bool blSingle = pvReply && strstr((const char*)pvReply, "\"SINGLE\"");
  if (pvReply) OSMEMFREE(pvReply);
  if (!blSingle) return;
  const std::string strPcid = ReadWhole(COsUsb::GetPcidFilePath(), -1).substr(0, 64);
  if (strPcid.empty()) return;
  if (!UrlSafe(strPcid.c_str(), "-_.")) {
    OSLOG(OS_LOG_ERROR, "event>>> refused PC identity...");
    return;
  }
  if (!OsMonitorScannerUrl(szUrl, blHttps, szAddress, ("api/scanner/event?PCID=" + strPcid).c_str())) return;
  iStatus = 0;
  ossocket.HttpRequest(szUrl, "DELETE", nullptr, 0, nullptr, nullptr, kOwnerRequestMs, nullptr, nullptr, &iStatus);
  if (iStatus != 403) return;
  OSLOG(OS_LOG_ERROR, "event>>> disabled (not owner)");
  a_posmonitor->State()->blNotOwner = true;
}

// The operator panel's image format and size from the model's .inquiry file
// (where the settings reader writes it); "png", "64" and "64" when missing.
void ReadInquiry(std::string* a_pstrFormat, std::string* a_pstrWidth, std::string* a_pstrHeight) {
  *a_pstrFormat = "png";
  *a_pstrWidth = "64";
  *a_pstrHeight = "64";
  char szPath[1024];
  if (!OsUsbHttpModelFile(true, ".inquiry", szPath, sizeof(szPath), false)) return;
  const std::string strInquiry = ReadWhole(szPath, kInquiryWaitMs);
  COsJson osjson;
  if (strInquiry.empty() || !osjson.Load(strInquiry.c_str(), nullptr, false)) return;
  char szValue[128];
  EPROPERTYTYPE eproperty = PROPERTYTYPE_NONE;
  if (osjson.Get("SystemStatus.OCPGraphicFormat", szValue, sizeof(szValue), &eproperty, false, nullptr) &&
      szValue[0] && eproperty == PROPERTYTYPE_STRING)
    *a_pstrFormat = szValue;
  struct {
    const char* szKey;
    std::string* pstr;
  } asize[] = {{"SystemStatus.OCPGraphicWidth", a_pstrWidth}, {"SystemStatus.OCPGraphicHeight", a_pstrHeight}};
  for (auto& s : asize) {
    char szSize[16];
    // A size is a decimal number; anything else keeps the default.
    if (osjson.Get(s.szKey, szSize, sizeof(szSize), &eproperty, false, nullptr) && UrlSafe(szSize, "") &&
        strspn(szSize, "0123456789") == strlen(szSize))
      *s.pstr = szSize;
  }
}

void ConnectionChanged(OsMonitorState* a_p, EOSUSBCONNECTION a_eosusbconnection) {
  if (!a_p->pfnConnectionChanged) return;
  OsUsbCallback osusbcallback;
  memset(&osusbcallback, 0, sizeof(osusbcallback));
  osusbcallback.u64Size = sizeof(osusbcallback);
  osusbcallback.eosusbpipe = 0;
  osusbcallback.eosusbcallback = OS_USBCALLBACK_CONNECTIONCHANGED;
  osusbcallback.pvArgument = a_p->pvConnectionChangedUser;
  osusbcallback.eosusbconnection = a_eosusbconnection;
  osusbcallback.posusb = a_p->posusbOwner;
  a_p->pfnConnectionChanged(&osusbcallback);
}

// One scanner come (pnp 1) or gone (pnp 2).
void Announce(COsMonitor* a_posmonitor, OsUsbFind* a_posusbfind) {
  OsMonitorState* p = a_posmonitor->State();
  a_posusbfind->u8Complete = 1;
  std::vector<char> vText(kDeviceText), vContent(kDeviceText);
  COsDeviceList::CreateDeviceList(nullptr, false, a_posusbfind, vText.data(), vText.size(), nullptr, false, false,
                                  nullptr, true, false, false);
  COsXml::GetContent(vText.data(), "<device>", "</device>", vContent.data(), (unsigned long)vContent.size(), false,
                     false);
  if (!vContent[0]) return;
  if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_ADDED) {
    p->blNotOwner = false;
    if (a_posusbfind->eosusbwire != OS_USBWIRE_USB) CheckOwner(a_posmonitor, a_posusbfind);
  }
  if (p->blNotOwner) return;
  std::string strText;
  EOSUSBCONNECTION eosusbconnection;
  if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_REMOVED) {
    strText = OsMonitorTextDisconnected(OsMonitorUserName(a_posmonitor).c_str(), vContent.data());
    eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
  } else if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_ADDED) {
    std::string strFormat, strWidth, strHeight;
    ReadInquiry(&strFormat, &strWidth, &strHeight);
    strText = OsMonitorTextConnected(OsMonitorUserName(a_posmonitor).c_str(), strFormat.c_str(), strWidth.c_str(),
                                     strHeight.c_str(), vContent.data());
    eosusbconnection = OS_USBCONNECTION_CONNECTED;
  } else {
    return;
  }
  OSLOG(OS_LOG_DEBUG, "<DEV2DRV>%s</DEV2DRV>", strText.c_str());
  OsMonitorSendText(a_posmonitor, strText);
  ConnectionChanged(p, eosusbconnection);
}

}  // namespace

void OsMonitorEventFileListChanged(COsMonitor* a_posmonitor) {
  OsMonitorState* p = a_posmonitor->State();
  SendUnregister(a_posmonitor);
  COsDeviceList* posdevicelistChange = p->posusbnewpnplist ? p->posusbnewpnplist->Poll() : nullptr;
  if (!posdevicelistChange) return;
  ReadUserList(a_posmonitor);
  // Copied out: the texts and callbacks run with no list lock held.
  std::vector<OsUsbFind> vosusbfind;
  for (OsUsbFind* pfind = posdevicelistChange->LinkGetFirstAndLock("COsMonitor::MonitorNewPnpListRegistercallback",
                                                                   __FILE__, __LINE__, true);
       pfind; pfind = posdevicelistChange->LinkGetNext(pfind))
    vosusbfind.push_back(*pfind);
  posdevicelistChange->LinkUnlock();
  delete posdevicelistChange;
  for (OsUsbFind& osusbfind : vosusbfind) Announce(a_posmonitor, &osusbfind);
}
