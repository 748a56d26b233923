// os_cosmonitor_filterset_pair.cpp: the two pairings of FilterSet. USB
// pairing writes the USB filter of the module's device configuration and,
// for a network-capable scanner, reads the scanner's settings the service
// fetched over USB; network pairing asks the scanners the pairing id names
// for their settings and writes the first that answers as the filter.
#include <strings.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_filter.h"
#include "os_cosmonitor_state.h"
#include "os_cossocket.h"
#include "os_cosusb.h"
#include "os_cosusbhttp.h"
#include "os_cosusbhttp_state.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"

namespace {

constexpr int kUsbWaitMs = 20000;
constexpr int kNetWaitMs = 30000;
constexpr size_t kInquiryMin = 10;
constexpr long kSettingsTimeoutMs = 10000;
constexpr long kStatusTimeoutMs = 30000;

bool IsNetworkModelFolder(const OsMonitorFilterSet* a_pset) {
  return !strcmp(a_pset->szModel, g_szOsMonitorNetworkModelFolder);
}

unsigned TimeoutMs(unsigned a_uTag, long a_lDefault) {
  const long l = OsUsbHttpCfgLong(a_uTag, a_lDefault);
  return (unsigned)(l > 0 ? l : a_lDefault);
}

// Removes a file of the filters folder through the held folder.
void Delete(const char* a_szPath) { OsUsbServiceRemoveFile(a_szPath); }

// The service's record of the scanner's settings once it holds more than
// kInquiryMin bytes, polled for up to kUsbWaitMs: only a file of the
// service (root) or this user counts, never one another user put at the
// name. Null when none came.
char* WaitForInquiry(const char* a_szPath) {
  char* sz = nullptr;
  if (OsMonitorWaitTrusted(a_szPath, OS_MONITORWAIT_ABOVE, kInquiryMin, kUsbWaitMs, &sz) == OS_STS_SUCCESS) return sz;
  OSMEMFREE(sz);
  return nullptr;
}

// A network-capable scanner paired over USB: its settings come from the
// service (the .inquiry file) once it serves the USB filter.
EOSSTS UsbInquiryPairing(OsMonitorFilterSet* a_pset, const char* a_szUsbFilter, bool a_blNetworkModel) {
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: bounce 1 of 2 (usb)...");
  Delete(a_pset->szInquiry);
  EOSSTS eossts = OsMonitorFirstBounce(a_pset, "below", kUsbWaitMs);
  if (eossts != OS_STS_SUCCESS) return eossts;
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: write the filter file...");
  eossts = OsMonitorWriteFilter(a_pset, a_szUsbFilter, true);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsFileWriteFile failed...<%s>", a_pset->szFilter);
    return eossts;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: wait for .inquiry...");
  char* szInquiry = WaitForInquiry(a_pset->szInquiry);
  if (!szInquiry) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: .inquiry data never arrived...");
    return OS_STS_FILENOTFOUND;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: USB <%s>", szInquiry);
  const bool blLoaded = COsWebApi::GetWebApiData(szInquiry, &a_pset->webapidata, true);
  if (!blLoaded) OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: Load failed...<%s>", szInquiry);
  OSMEMFREE(szInquiry);
  if (!blLoaded) return OS_STS_FAIL;
  a_pset->blSingleUser = a_blNetworkModel && !strcasecmp(a_pset->webapidata.szUserMode, "SINGLE");
  a_pset->aosusbfind = COsWebApi::BuildOsUsbFindArray(&a_pset->webapidata, a_pset->p->posdevicelistModels, "");
  if (!a_pset->aosusbfind) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: BuildOsUsbFindArray failed...");
    return OsMonitorPairingStatus(a_pset, OS_STS_FAIL);
  }
  return OsMonitorPairingStatus(a_pset, OsMonitorSecondBounce(a_pset));
}

// A scanner of USB only (or of the network family): the USB filter in two
// bounces (or at once with the quick flag), handed back as the list.
EOSSTS UsbFilterPairing(OsMonitorFilterSet* a_pset, const char* a_szUsbFilter, bool a_blQuick) {
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!a_blQuick) eossts = OsMonitorFirstBounce(a_pset, "emptied", kUsbWaitMs);
  if (eossts != OS_STS_SUCCESS) return eossts;
  eossts = OsMonitorWriteFilter(a_pset, a_szUsbFilter, true);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsFileWriteFile failed...<%s>", a_pset->szFilter);
    return eossts;
  }
  if (!a_blQuick) eossts = OsMonitorWaitPnpList(a_pset, "filled", kUsbWaitMs);
  if (eossts != OS_STS_SUCCESS) return eossts;
  a_pset->szOut = COsString::StrDuplicate(a_szUsbFilter, __FILE__, __LINE__);
  return a_pset->szOut ? OS_STS_SUCCESS : OS_STS_NOMEMORY;
}

// One scanner address of a network pairing: 0 it answered and its records
// are built; 14 it did not answer (try the next); 1 its answer was no status.
EOSSTS AskScanner(OsMonitorFilterSet* a_pset, COsSocket* a_possocket, const char* a_szAddress) {
  // TLS level 0 plain, 1 TLS with a plain retry, 2 TLS only: the status
  // request too, so that level 2 never speaks in clear.
  const bool blHttps = a_pset->iTls != 0;
  const bool blRetry = a_pset->iTls == 1;
  char szUrl[kOsMonitorUrl];
  char* szReply = nullptr;
  if (!OsMonitorScannerGet(a_possocket, a_szAddress, "api/config/settings", blHttps, blRetry,
                           TimeoutMs(OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTFILTERSET, kSettingsTimeoutMs), a_pset->szPairingId,
                           &szReply, szUrl))
    return OS_STS_EMPTY;
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: GET <%s> <%s>", szUrl, szReply);
  bool blLoaded = COsWebApi::GetWebApiData(szReply, &a_pset->webapidata, true);
  if (!blLoaded) OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: Load failed...<%s>", szReply);
  OSMEMFREE(szReply);
  if (!blLoaded) return OS_STS_FAIL;
  if (!a_pset->webapidata.szSerialNum[0]) {
    if (!OsMonitorScannerGet(a_possocket, a_szAddress, "api/scanner/status", blHttps, blRetry,
                             TimeoutMs(OS_CFGTAG_FORCE_APISCANNERSTATUSTIMEOUT, kStatusTimeoutMs), a_pset->szPairingId,
                             &szReply, szUrl))
      return OS_STS_EMPTY;
    OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: GET <%s> <%s>", szUrl, szReply);
    blLoaded = COsWebApi::GetWebApiData(szReply, &a_pset->webapidata, false);
    if (!blLoaded) OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: Load failed...<%s>", szReply);
    OSMEMFREE(szReply);
    if (!blLoaded) return OS_STS_FAIL;
  }
  a_pset->blSingleUser = !strcasecmp(a_pset->webapidata.szUserMode, "SINGLE");
  a_pset->aosusbfind =
      COsWebApi::BuildOsUsbFindArray(&a_pset->webapidata, a_pset->p->posdevicelistModels, a_szAddress);
  return a_pset->aosusbfind ? OS_STS_SUCCESS : OS_STS_EMPTY;
}

// The first address of the pairing id that answers with a status; 14 when
// none does, 1 when one answered with something that is no status.
EOSSTS FindScanner(OsMonitorFilterSet* a_pset, char* a_szMatch, size_t a_sizetMatch) {
  COsSocket* possocket = OSMEMNEW(COsSocket);
  if (!possocket) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsMemNew failed...<%s>", a_pset->szPairingId);
    return OS_STS_NOMEMORY;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: a_szPairingId...<%s>", a_pset->szPairingId);
  char aszAddress[kOsMonitorPairingAddresses][kOsMonitorPairingAddress];
  const int iCount = OsMonitorPairingAddresses(a_pset->szPairingId, aszAddress);
  EOSSTS eossts = OS_STS_EMPTY;
  for (int i = 0; i < iCount && eossts == OS_STS_EMPTY; i++) {
    eossts = AskScanner(a_pset, possocket, aszAddress[i]);
    if (eossts == OS_STS_SUCCESS) {
      Delete(a_pset->szPiStatus);
      eossts = OsMonitorWritePairingId(a_pset, a_pset->szPairingId);
      COsString::SStrCpy(a_szMatch, a_sizetMatch, aszAddress[i]);
    }
  }
  OSMEMDELETE(possocket);
  return eossts;
}

}  // namespace

EOSSTS OsMonitorUsbPairing(OsMonitorFilterSet* a_pset, const char* a_szQuick) {
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: write an empty filter file...");
  Delete(a_pset->szPiStatus);
  OsMonitorWritePairingId(a_pset, "");
  char* szConfig = COsUsb::DeviceConfig(nullptr, false);
  if (!szConfig) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: OsMemNew failed...<%s>", a_pset->szPairingId);
    return OS_STS_FAIL;
  }
  const bool blNetworkModel = OsMonitorNamesNetwork(szConfig);
  char* szUsbFilter = OsMonitorUsbFilter(szConfig);
  OSMEMFREE(szConfig);
  if (!szUsbFilter) return OS_STS_FAIL;
  const bool blQuick = a_szQuick && !strcmp(a_szQuick, "true");
  EOSSTS eossts;
  if (!blQuick && OsMonitorNamesNetwork(szUsbFilter) && !IsNetworkModelFolder(a_pset))
    eossts = UsbInquiryPairing(a_pset, szUsbFilter, blNetworkModel);
  else
    eossts = UsbFilterPairing(a_pset, szUsbFilter, blQuick);
  OSMEMFREE(szUsbFilter);
  return eossts;
}

EOSSTS OsMonitorNetworkPairing(OsMonitorFilterSet* a_pset) {
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: bounce 1 of 2 (net)...");
  Delete(a_pset->szInquiry);
  EOSSTS eossts = OsMonitorFirstBounce(a_pset, "emptied", kNetWaitMs);
  if (eossts != OS_STS_SUCCESS) return eossts;
  char szMatch[kOsMonitorPairingAddress] = "";
  eossts = FindScanner(a_pset, szMatch, sizeof(szMatch));
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitor::FilterSet: match found...<%s>", szMatch);
  // No scanner to pair with is a failure: the previous filter comes back.
  if (eossts == OS_STS_SUCCESS) eossts = OsMonitorSecondBounce(a_pset);
  return OsMonitorPairingStatus(a_pset, eossts);
}
