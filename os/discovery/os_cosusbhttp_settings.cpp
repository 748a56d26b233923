// os_cosusbhttp_settings.cpp: COsUsbHttp::GetApiConfigSettings: the
// scanner's settings (and status) merged with the previous run's .inquiry
// file, written back, and the .filter file rebuilt when the scanner is new
// or changed.
#include <cctype>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb.h"
#include "os_cosusbhttp_state.h"
#include "os_cosxml.h"
#include "os_cosusb_folders.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// Fetches the scanner's settings, fills their gaps from the record of the previous run, saves the
// result and refreshes the filter file when needed. GetApiConfigSettings holds the settings lock
// and gives Run one OsUsbHttpSettingsRun, which carries the three records and the last reply
// through the steps. Run reads the old .inquiry file, asks the scanner through Request, merges,
// and writes .inquiry back before it looks at the filter. NeedsRebuild then compares the current
// record with the previous one, and Rebuild writes a new filter only if its content differs.
// OS_STS_UPDATE tells the caller that the filter was rewritten.
constexpr size_t kInquiry = 65536;
constexpr unsigned kHttpSettingsTimeoutMs = 5000;
// Repeats after the first attempt, so an ordinary failure is tried three times in all.
constexpr int kRetries = 2;

// The keys of the .inquiry file, in order.
const char* const s_aszInquiryKeys[] = {
    "USB_HOST_CONNECTED", "ETH0_CARRIER_DETECTED", "ETH0_IP_ADDRESS",  "WIFI_IP_ADDRESS",  "ETH0_NETMASK",
    "WIFI_NETMASK",       "ETH0_MAC_ADDRESS",      "WIFI_MAC_ADDRESS", "WIFI_SIGNAL_STRENGTH", "WIFI_LINK_QUALITY",
    "WIFI_BITRATE",       "WIFI_ESSID",            "LOW_POWER_MODE",   "FLATBED_CONNECTED", "SW_UPDATE_STATUS",
    "WIFI_MODE",          "ETH0_IP_MODE",          "WIFI_STA_IP_MODE", "Vid",              "Pid",
    "Mfg",                "Mdl",                   "DisplayName",      "HostName",         "SerialNum",
    "PlatformVersion",    "OCPGraphicFormat",      "OCPGraphicWidth",  "OCPGraphicHeight", "UserMode",
    "HCC_ENABLE_SSL",
};

// The merged record as the .inquiry text; values JSON-escaped.
bool FormatInquiry(const WebApiData* a_pdata, char* a_szText, size_t a_sizetText) {
  COsString::SStrCpy(a_szText, a_sizetText, "{\n\t\"SystemStatus\": {\n");
  const size_t n = sizeof(s_aszInquiryKeys) / sizeof(s_aszInquiryKeys[0]);
  for (size_t i = 0; i < n; i++) {
    // The second buffer is six times the first, enough even if each byte becomes a six-character
    // escape: 511 * 6 + 1 = 3067 bytes.
    char szValue[512], szEscaped[3072];
    COsWebApi::FieldText(a_pdata, s_aszInquiryKeys[i], szValue, sizeof(szValue));
    if (!OsUsbHttpJsonEscape(szValue, szEscaped, sizeof(szEscaped))) return false;
    COsString::SStrCatf(a_szText, a_sizetText, "\t\t\"%s\":\"%s\"%s\n", s_aszInquiryKeys[i], szEscaped,
                        i + 1 < n ? "," : "");
  }
  COsString::SStrCat(a_szText, a_sizetText, "\t}\n}");
  return true;
}

// What the previous run knew fills what this one lacks.
void Merge(WebApiData* a_pmerged, const WebApiData* a_pprevious) {
  WebApiData* m = a_pmerged;
  const WebApiData* p = a_pprevious;
  // This can carry over a 1 from an earlier run, so NeedsRebuild and Rebuild look at the current
  // record, not the merged one, to learn whether USB is connected now.
  if (!m->iUsbHostConnected) m->iUsbHostConnected = p->iUsbHostConnected;
  // Set to 1 whatever either record holds.
  m->iEth0CarrierDetected = 1;
  // The address decides for the whole group, so address, mode, MAC and netmask come from the same
  // run and are not mixed.
  if (!m->szEth0IpAddress[0]) {
    memcpy(m->szEth0IpAddress, p->szEth0IpAddress, sizeof(m->szEth0IpAddress));
    memcpy(m->szEth0IpMode, p->szEth0IpMode, sizeof(m->szEth0IpMode));
    memcpy(m->szEth0MacAddress, p->szEth0MacAddress, sizeof(m->szEth0MacAddress));
    memcpy(m->szEth0Netmask, p->szEth0Netmask, sizeof(m->szEth0Netmask));
  }
  // As with Ethernet, a missing address replaces the whole Wi-Fi group, even a signal strength or
  // network name that the current reply did give.
  if (!m->szWifiIpAddress[0]) {
    memcpy(m->szWifiBitrate, p->szWifiBitrate, sizeof(m->szWifiBitrate));
    m->iWifiLinkQuality = p->iWifiLinkQuality;
    m->iWifiSignalStrength = p->iWifiSignalStrength;
    memcpy(m->szWifiEssid, p->szWifiEssid, sizeof(m->szWifiEssid));
    memcpy(m->szWifiIpAddress, p->szWifiIpAddress, sizeof(m->szWifiIpAddress));
    memcpy(m->szWifiMacAddress, p->szWifiMacAddress, sizeof(m->szWifiMacAddress));
    memcpy(m->szWifiMode, p->szWifiMode, sizeof(m->szWifiMode));
    memcpy(m->szWifiNetmask, p->szWifiNetmask, sizeof(m->szWifiNetmask));
    memcpy(m->szWifiStaIpMode, p->szWifiStaIpMode, sizeof(m->szWifiStaIpMode));
  }
  if (!m->szHostName[0]) memcpy(m->szHostName, p->szHostName, sizeof(m->szHostName));
  if (!m->szHccEnableSsl[0]) memcpy(m->szHccEnableSsl, p->szHccEnableSsl, sizeof(m->szHccEnableSsl));
}

// The serial number a filter text lists first ("" when none).
void FilterSerial(const char* a_szFilter, char* a_szSerial, size_t a_sizetSerial) {
  // Emptied again after a failed lookup, so the caller gets "" whatever the lookup left in the
  // buffer.
  a_szSerial[0] = 0;
  if (!COsXml::GetContent(a_szFilter, "<serialnumber>", "</serialnumber>", a_szSerial, a_sizetSerial, true, false))
    a_szSerial[0] = 0;
}

// Only these fields count as a change; a new bit rate, netmask or signal strength does not make
// two records differ. The serial number is compared with case, unlike in NeedsRebuild.
bool SameIdentity(const WebApiData* a, const WebApiData* b) {
  return a->u32Vid == b->u32Vid && a->u32Pid == b->u32Pid && !strcmp(a->szHostName, b->szHostName) &&
         !strcmp(a->szSerialNum, b->szSerialNum) && !strcmp(a->szEth0IpAddress, b->szEth0IpAddress) &&
         !strcmp(a->szWifiIpAddress, b->szWifiIpAddress) && !strcmp(a->szHccEnableSsl, b->szHccEnableSsl);
}

// Looks for the name anywhere in the lower-cased application setting, so case or a path before it
// does not matter. Without a configuration the text is empty and the COsMonitorOnline test
// decides.
bool HttpIsServiceProcess() {
  char szApp[1024] = "";
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION) : nullptr;
  if (sz) COsString::SStrCpy(szApp, sizeof(szApp), sz);
  // The cast is needed because tolower is undefined for negative char values.
  for (char* p = szApp; *p; p++) *p = (char)tolower((unsigned char)*p);
  return strstr(szApp, "zpscannerservice") || COsMonitorOnline::IsRimTstAsZpScannerService();
}

}  // namespace

// The state of one run of GetApiConfigSettings.
struct OsUsbHttpSettingsRun {
  // The first comes from the .inquiry file, the second from the scanner's replies, and the third
  // is what gets written and what the filter is built from.
  WebApiData previous, current, merged;
  char szInquiryPath[1024];
  // Owned by the run: Request frees the old text before each attempt, and GetApiConfigSettings
  // frees the last one.
  char* szReply;
};

namespace {

// One settings or status request; 0 with a usable reply in a_prun->szReply.
// HTTP 429 and 408 repeat every 100 ms until the stop flag; other failures
// are tried again up to two times (a_blRetry).
EOSSTS Request(COsUsbHttp* a_posusbhttp, OsUsbHttpSettingsRun* a_prun, const char* a_szPath, unsigned a_u32Ms,
               bool a_blRefresh, bool a_blRetry) {
  OsUsbHttpState* p = a_posusbhttp->State();
  for (int iAttempts = 0;;) {
    if (a_blRefresh) a_posusbhttp->DeleteApiScannerEvent(true, true, false);
    OSMEMFREE(a_prun->szReply);
    a_prun->szReply = nullptr;
    uint64_t u64Reply = 0;
    int iHttp = 0;
    const EOSSTS eossts = a_posusbhttp->WriteRead("GET", a_szPath, nullptr, 0, &a_prun->szReply, &u64Reply, a_u32Ms,
                                                  false, &iHttp, false);
    // Status 0 passes too: iHttp starts at 0 and ReadUsb also stores 0, so a route that reports no
    // HTTP status is not turned away. A missing or empty reply is a failure even with 200.
    if (eossts == OS_STS_SUCCESS && (iHttp == 200 || iHttp == 0) && a_prun->szReply && a_prun->szReply[0])
      return OS_STS_SUCCESS;
    OSLOG(OS_LOG_ERROR, "event>>> WriteRead failed...GET %s/%s - %d %d <%s> %d", p->szBaseUrl, a_szPath, (int)eossts,
          iHttp, a_prun->szReply ? a_prun->szReply : "", (int)u64Reply);
    // Tested before a repeat: without it, a scanner that keeps answering 429 would hold this loop,
    // and the settings lock, after MonitorStop was called.
    if (p->blStop.load()) {
      OSLOG(OS_LOG_ERROR, "event>>> exit requested...");
      return OS_STS_FAIL;
    }
    // These repeats have no limit of their own but still raise iAttempts. After two 429 replies it
    // is 2, so a 500 that follows ends the request with no further try.
    if (iHttp == 429 || iHttp == 408) {
      OSLOG(OS_LOG_ERROR, "event>>> WriteRead failed...GET %s/%s, retrying", p->szBaseUrl, a_szPath);
      COsTime::Sleep(100, __FILE__, __LINE__);
      iAttempts++;
      continue;
    }
    if (!a_blRetry || iAttempts >= kRetries) return OS_STS_FAIL;
    iAttempts++;
  }
}

// Rebuilds the filter file from the device configuration and the merged
// record: 17 when written, 0 when unchanged or not to be done, else a
// failure.
EOSSTS Rebuild(OsUsbHttpState* a_p, OsUsbHttpSettingsRun* a_prun) {
  // At 0 the .inquiry file is still written by Run, but the filter is left alone.
  if (!OsUsbHttpCfgLong(OS_CFGTAG_FORCE_USBUPDATESFILTERFILE, 0)) {
    OSLOG(OS_LOG_DEBUG, "event>>> skip updating the filter file (const.ini)...");
    return OS_STS_SUCCESS;
  }
  if (!HttpIsServiceProcess()) return OS_STS_SUCCESS;
  if (!a_prun->current.iUsbHostConnected) {
    OSLOG(OS_LOG_DEBUG, "event>>> USB not detected (this is okay)...<%s>", a_prun->szReply ? a_prun->szReply : "");
    return OS_STS_SUCCESS;
  }
  if (!a_prun->current.szSerialNum[0]) {
    OSLOG(OS_LOG_DEBUG, "event>>> Missing inquiry's serial number...<%s>", a_prun->szReply ? a_prun->szReply : "");
    return OS_STS_SUCCESS;
  }
  const char* szFilterPath = a_p->szFilterPath;
  if (!szFilterPath[0]) return OS_STS_FAIL;
  // Only a filter of the service (or root) is rebuilt, never another
  // user's file or what a link he put at the name reaches.
  char* szOld = OsUsbServiceReadTrusted(szFilterPath, 5000);
  // A file that is missing or refused gives OS_STS_FILENOTFOUND, an empty one OS_STS_SUCCESS. In
  // neither case is a new filter created.
  EOSSTS eossts = szOld ? OS_STS_SUCCESS : OS_STS_FILENOTFOUND;
  if (!szOld || !szOld[0]) {
    OSLOG(OS_LOG_DEBUG, "event>>> Filter file not found, or empty...<%s> <%s>", szFilterPath, "");
    OSMEMFREE(szOld);
    return eossts;
  }
  char szSerial[256];
  FilterSerial(szOld, szSerial, sizeof(szSerial));
  if (!szSerial[0])
    OSLOG(OS_LOG_DEBUG, "event>>> Missing filter file's serial number (okay for USB)...<%s> <%s>", szFilterPath, "");
  char* szConfig = COsUsb::DeviceConfig(nullptr, false);
  COsDeviceList* plist = new (std::nothrow) COsDeviceList();
  OsUsbFind* aosusbfind = nullptr;
  char* szNew = nullptr;
  // Set back to failure, so each branch below that only logs returns it.
  eossts = OS_STS_FAIL;
  if (!szConfig || !szConfig[0]) {
    OSLOG(OS_LOG_ERROR, "event>>> OsUsbDeviceConfig failed...<%s> <%s>", szFilterPath, "");
  } else if (!plist) {
    OSLOG(OS_LOG_ERROR, "event>>> OsMemNew failed...");
  } else {
    // Only the content of the devdevicelist element is read.
    char* szList = strstr(szConfig, "<devdevicelist>");
    // Searched from the opening tag on, so a closing tag that stands before it is not taken.
    char* szEnd = szList ? strstr(szList, "</devdevicelist>") : nullptr;
    if (szList && szEnd) {
      *szEnd = 0;
      szList += strlen("<devdevicelist>");
    }
    // Each step of this chain needs the result of the one before it. When one fails, the later
    // pointers stay null and the shared clean-up below still fits.
    if (!szList || !szEnd || plist->Load(false, szList) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "event>>> Load failed...<%s> <%s>", szFilterPath, "");
    } else if (!(aosusbfind = COsWebApi::BuildOsUsbFindArray(&a_prun->merged, plist, ""))) {
      OSLOG(OS_LOG_ERROR, "event>>> BuildOsUsbFindArray failed...<%s> <%s>", szFilterPath, "");
    } else if (!(szNew = COsWebApi::CreateDeviceList(&a_prun->merged, aosusbfind, plist))) {
      OSLOG(OS_LOG_ERROR, "event>>> CreateDeviceList failed...");
    } else if (OsUsbHttpSameFilter(szOld, szNew, true)) {
      OSLOG(OS_LOG_DEBUG, "event>>> No change to the filter data (CRC matches)...");
      // Not OS_STS_UPDATE, so the caller can tell that the filter on disk stayed as it was.
      eossts = OS_STS_SUCCESS;
    } else {
      OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: <%s> <%s>", szFilterPath, szNew);
      eossts = OsUsbServiceWriteFile(szFilterPath, szNew, true);
      if (eossts != OS_STS_SUCCESS)
        OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsFileWriteFile failed...<%s> %d", szFilterPath,
              (int)eossts);
      else
        eossts = OS_STS_UPDATE;
    }
  }
  OSMEMFREE(szNew);
  OSMEMFREE(aosusbfind);
  delete plist;
  OSMEMFREE(szConfig);
  OSMEMFREE(szOld);
  return eossts;
}

// Whether the filter needs rebuilding after this run.
bool NeedsRebuild(OsUsbHttpState* a_p, const OsUsbHttpSettingsRun* a_prun, EOSSTS* a_peossts) {
  *a_peossts = OS_STS_SUCCESS;
  // Vid is 0 when there was no .inquiry file, or when Run cleared the record because Vid or Pid
  // changed. This comes before the USB test, which Rebuild makes again for itself.
  if (!a_prun->previous.u32Vid) return true;
  if (!a_prun->current.iUsbHostConnected) return false;
  if (!SameIdentity(&a_prun->current, &a_prun->previous)) return true;
  char* szFilter = OsUsbServiceReadTrusted(a_p->szFilterPath, 5000);
  if (!szFilter) return false;
  char szSerial[256];
  FilterSerial(szFilter, szSerial, sizeof(szSerial));
  OSMEMFREE(szFilter);
  // SameIdentity has passed, so the previous serial number equals the current one. A filter
  // without a serial number gives "", which differs from a known number and so asks for a rebuild.
  return strcasecmp(szSerial, a_prun->previous.szSerialNum) != 0;
}

// The steps after the settings lock is taken; the run's result.
EOSSTS Run(COsUsbHttp* a_posusbhttp, OsUsbHttpSettingsRun* a_prun, bool a_blRefresh) {
  OsUsbHttpState* p = a_posusbhttp->State();
  if (p->szTestFolder[0]) {
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, p->szTestFolder, OS_FSDIR_MAKE, 01777);
    if (iDir < 0) {
      OsTrustLogRefusal("event>>> test folder not trusted", p->szTestFolder);
      return OS_STS_FAIL;
    }
    // The open only makes and checks the folder; the steps below go by its path.
    close(iDir);
    if (COsString::SStrPrintf(a_prun->szInquiryPath, sizeof(a_prun->szInquiryPath), "%s/test.inquiry",
                              p->szTestFolder) < 0)
      return OS_STS_FAIL;  // cut, it would name another file
  } else if (!OsUsbHttpModelFile(true, ".inquiry", a_prun->szInquiryPath, sizeof(a_prun->szInquiryPath), true)) {
    return OS_STS_FAIL;
  }
  // The previous run's record only when it is the service's own (or root's).
  char* szInquiry = OsUsbServiceReadTrusted(a_prun->szInquiryPath, 2000);
  // A missing file leaves the previous record blank and the run goes on, but a file that cannot be
  // parsed ends it.
  if (szInquiry) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> USB <%s>", szInquiry);
    const bool blOk = COsWebApi::GetWebApiData(szInquiry, &a_prun->previous, true);
    if (!blOk) OSLOG(OS_LOG_ERROR, "event>>> Load failed...<%s>", szInquiry);
    OSMEMFREE(szInquiry);
    if (!blOk) return OS_STS_FAIL;
  }
  if (Request(a_posusbhttp, a_prun, "api/config/settings", kHttpSettingsTimeoutMs, a_blRefresh, true) != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  OSLOG(OS_LOG_ERROR, "event>>> inquiry=<%s>", a_prun->szReply);
  OSLOG(OS_LOG_DEBUG, "event>>> USB <%s>", a_prun->szReply);
  if (!COsWebApi::GetWebApiData(a_prun->szReply, &a_prun->current, true)) {
    OSLOG(OS_LOG_ERROR, "event>>> Load failed...<%s>", a_prun->szReply);
    return OS_STS_FAIL;
  }
  // When the settings lack a serial number, the status request may still supply it. It is tried
  // once, apart from repeats on 429 and 408, and its reply replaces the settings text in szReply.
  if (!a_prun->current.szSerialNum[0]) {
    const unsigned u32Ms = (unsigned)OsUsbHttpCfgLong(OS_CFGTAG_FORCE_APISCANNERSTATUSTIMEOUT, 30000);
    if (Request(a_posusbhttp, a_prun, "api/scanner/status", u32Ms, false, false) != OS_STS_SUCCESS) return OS_STS_FAIL;
    OSLOG(OS_LOG_DEBUG, "event>>> USB <%s>", a_prun->szReply);
    if (!COsWebApi::GetWebApiData(a_prun->szReply, &a_prun->current, false)) {
      OSLOG(OS_LOG_ERROR, "event>>> Load failed...<%s>", a_prun->szReply);
      return OS_STS_FAIL;
    }
  }
  a_prun->merged = a_prun->current;
  // Must come before Merge, or another scanner's addresses and host name would fill the gaps of
  // this one. The cleared Vid also makes NeedsRebuild ask for a rebuild.
  if (a_prun->current.u32Vid != a_prun->previous.u32Vid || a_prun->current.u32Pid != a_prun->previous.u32Pid)
    memset(&a_prun->previous, 0, sizeof(a_prun->previous));
  Merge(&a_prun->merged, &a_prun->previous);
  char* szText = (char*)OSMEMALLOC(kInquiry, "inquiry");
  if (!szText || !FormatInquiry(&a_prun->merged, szText, kInquiry)) {
    OSLOG(OS_LOG_ERROR, "event>>> OsMemAlloc failed...");
    OSMEMFREE(szText);
    return OS_STS_FAIL;
  }
  // Written before the installer test and the filter steps, so the new record is kept even if
  // those end the run early or fail.
  const EOSSTS eosstsWrite = OsUsbServiceWriteFile(a_prun->szInquiryPath, szText, true);
  OSMEMFREE(szText);
  if (eosstsWrite != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "event>>> OsFileWriteFile failed...<%s>", a_prun->szInquiryPath);
    return eosstsWrite;
  }
  if (OsUsbHttpSetupWizardRunning()) {
    OSLOG(OS_LOG_ERROR, "event>>> installer detected, we wrote .inquiry, we're done...");
    return OS_STS_SUCCESS;
  }
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!NeedsRebuild(p, a_prun, &eossts)) return eossts;
  return Rebuild(p, a_prun);
}

}  // namespace

// The lock is held through the requests, their repeats and the file writes, so a second caller
// waits for all of it.
EOSSTS COsUsbHttp::GetApiConfigSettings(bool a_blRefresh) {
  if (!m_p) return OS_STS_FAIL;
  OSLOG(OS_LOG_DEBUG, "event>>> GetApiConfigSettings enter...");
  COsSync::SpinLock(&m_p->lSettings);
  // The parentheses zero the run. Request relies on this, as it frees szReply before it has first
  // been set.
  OsUsbHttpSettingsRun* prun = new (std::nothrow) OsUsbHttpSettingsRun();
  EOSSTS eossts = OS_STS_FAIL;
  if (!prun) {
    OSLOG(OS_LOG_ERROR, "event>>> OsMemNew failed...<%s>", "COsWebApi");
  } else {
    eossts = Run(this, prun, a_blRefresh);
    // Stored after a failed run too; it then holds what was read up to that point, and is blank if
    // no reply was parsed.
    m_p->webapidataLast = prun->current;
    // The struct has no destructor to free this text, so it must go before the delete.
    OSMEMFREE(prun->szReply);
    delete prun;
  }
  COsSync::SpinUnlock(&m_p->lSettings);
  OSLOG(OS_LOG_ERROR, eossts == OS_STS_UPDATE ? "event>>> GetApiConfigSettings exit...OS_STS_UPDATE"
                                              : "event>>> GetApiConfigSettings exit...OS_STS_SUCCESS");
  return eossts;
}
