// os_cosmonitor_filter.h: what the monitor's filter sources share: the
// pairing addresses, the cut-down USB filter, the scanner requests of a
// pairing and the knobs tests turn. Private to os/discovery.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_coswebapi.h"
#include "os_def.h"

class COsDeviceList;
class COsMonitor;
class COsSocket;
struct OsMonitorState;

// Scanner addresses one pairing id names, and their longest text.
constexpr int kOsMonitorPairingAddresses = 8;
constexpr size_t kOsMonitorPairingAddress = 128;

// The addresses of a pairing id: its first eight tokens (split at single
// spaces, up to the first empty one) each as an IPv4 address or a host
// name; an eight-digit pairing code (o read as 0, l and i as 1, any case)
// becomes the IPv4 address its bytes spell. Tokens that are neither an IPv4
// address nor a host name are left out. The count written.
int OsMonitorPairingAddresses(const char* a_szPairingId,
                              char a_aszAddress[kOsMonitorPairingAddresses][kOsMonitorPairingAddress]);

// True when the text is a dotted IPv4 address or a host name (labels of
// letters, digits and inner hyphens, dot-separated, at most 253 characters).
bool OsMonitorIsHostText(const char* a_szText);

// The USB filter of a device configuration: its first devicelist element,
// keeping only the device blocks that name "<usb>" and an adf device type,
// without usenewpnplist, validate and compname elements, without trailing
// blanks and blank lines. A new text (COsMem::Free), null when the
// devicelist element is incomplete (logged) or memory is short.
char* OsMonitorUsbFilter(const char* a_szConfig);

// True when the text names a network wire ("<ether>", "<wifi>", "<staticip>").
bool OsMonitorNamesNetwork(const char* a_szText);

// One scanner status request of a pairing: GET of
// <scheme>://<address>[:port]/<path>, logged. True with the reply (COsMem::Free)
// when the exchange succeeded with HTTP status 200 (or none) and a reply;
// with a_blPlainRetry a failed HTTPS request is asked once more in plain
// HTTP.
// a_szUrl (kOsMonitorUrl bytes) gets the URL last asked.
constexpr size_t kOsMonitorUrl = 512;
// <scheme>://<address>[:port]/<path> of a scanner request into a_szUrl
// (kOsMonitorUrl bytes); the port is g_iOsMonitorScannerPort's. False (logged)
// when it does not fit: such a URL is never asked.
bool OsMonitorScannerUrl(char* a_szUrl, bool a_blHttps, const char* a_szAddress, const char* a_szPath);
bool OsMonitorScannerGet(COsSocket* a_possocket, const char* a_szAddress, const char* a_szPath, bool a_blHttps,
                         bool a_blPlainRetry, unsigned a_uTimeoutMs, const char* a_szPairingId, char** a_pszReply,
                         char* a_szUrl);

// The display image copied into the service's filters folder: only a
// regular PNG, JPEG or BMP file of at most 1 MiB, written whole under a
// temporary name and renamed in the target's folder held through the chain
// of trust. OS_STS_SUCCESS, else a failure (nothing written).
EOSSTS OsMonitorCopyDisplayImage(const char* a_szSource, const char* a_szTarget);

// ---- Knobs of the tests ----
// The TLS security level of the scanner requests (COsCfg::TlsSecurityLevel),
// the pairing's and the event-file owner check's.
extern int (*g_pfnOsMonitorTlsLevel)();
// The port of the scanners' HTTP API (0: the scheme's own).
extern int g_iOsMonitorScannerPort;

// ---- One FilterSet (os_cosmonitor_filterset*.cpp) ----
constexpr size_t kOsMonitorPath = 1024;

// The files, outcome and pairing data of one FilterSet.
struct OsMonitorFilterSet {
  OsMonitorState* p;
  const char* szPairingId;      // never null
  int iTls;                     // TLS security level (0, 1, 2)
  char szModel[64];
  char szSharedFilters[kOsMonitorPath];
  char szFilter[kOsMonitorPath];     // FILTERS/MODEL.filter
  char szPnpList[kOsMonitorPath];    // LISTS/MODEL.pnp.list
  char szPi[kOsMonitorPath];         // SHARED-FILTERS/MODEL.pi
  char szPiStatus[kOsMonitorPath];
  char szPiFilterSet[kOsMonitorPath];
  char szInquiry[kOsMonitorPath];
  bool blTouched;               // the filter file was written
  bool blHadPrevious;           // a filter file was there before
  char* szPrevious;             // its text (COsMem), restored after a failure
  bool blSingleUser;            // the scanner serves one PC: its pairing status decides
  WebApiData webapidata;
  OsUsbFind* aosusbfind;        // BuildOsUsbFindArray's records (COsMem), or null
  char* szOut;                  // the caller's list (COsMem), handed over on success
};

// Writes the filter file (the previous text kept first, so that a failure
// can bring it back) as a new file renamed over its name in the held
// filters folder; the write's status. A previous file of another user (or a
// link) is no previous filter: it is replaced, and removed after a failure.
EOSSTS OsMonitorWriteFilter(OsMonitorFilterSet* a_pset, const char* a_szText, bool a_blFlush);
// Waits for the PnP list: a_szCondition "emptied" (at most 50 bytes or
// missing), "filled" (more than 50) or "below" (fewer than 50). 0, or 257
// when the time runs out (logged).
EOSSTS OsMonitorWaitPnpList(OsMonitorFilterSet* a_pset, const char* a_szCondition, int a_iTimeoutMs);
// The first bounce: the empty device list written, the PnP list waited for.
EOSSTS OsMonitorFirstBounce(OsMonitorFilterSet* a_pset, const char* a_szCondition, int a_iTimeoutMs);
// What OsMonitorWaitTrusted waits for: the file missing or at most the
// size, larger than it, or there and smaller.
enum EOSMONITORWAIT : int { OS_MONITORWAIT_EMPTIED, OS_MONITORWAIT_ABOVE, OS_MONITORWAIT_BELOW };
// Polls a_szPath every 500 ms for up to a_iTimeoutMs until its length meets
// a_eosmonitorwait against a_sizetSize; only a file of root or this user
// counts (OsUsbServiceReadTrusted: another user's file or link is missing).
// OS_STS_SUCCESS, the text to *a_pszText when given (OSMEMFREE; null for a
// missing file), or 257 when the time runs out. Blocks.
EOSSTS OsMonitorWaitTrusted(const char* a_szPath, EOSMONITORWAIT a_eosmonitorwait, size_t a_sizetSize,
                            int a_iTimeoutMs, char** a_pszText);
// Writes the pairing id (flushed), logged; the write's status.
EOSSTS OsMonitorWritePairingId(OsMonitorFilterSet* a_pset, const char* a_szPairingId);
// The second bounce of a pairing: the scanner's device list written and the
// service's PnP list handed back through szOut.
EOSSTS OsMonitorSecondBounce(OsMonitorFilterSet* a_pset);
// The pairing status the service's event channel answers: 4 busy, 16 not
// the owner, else a_eossts.
EOSSTS OsMonitorPairingStatus(OsMonitorFilterSet* a_pset, EOSSTS a_eossts);
// USB pairing and network pairing (os_cosmonitor_filterset_pair.cpp).
EOSSTS OsMonitorUsbPairing(OsMonitorFilterSet* a_pset, const char* a_szQuick);
EOSSTS OsMonitorNetworkPairing(OsMonitorFilterSet* a_pset);

// Moves the legacy filters folder (<a_szLegacyRoot>/zpscannerservice/filters)
// into the service's (<a_szSharedRoot>/zpscannerservice/filters) once, while
// the latter holds nothing but this PC's identity, which it keeps; the legacy
// avatars move along and its lists and ping folders go. Only with per-user
// folders, off server systems. Through held folders only: a legacy folder
// that fails the chain of trust moves nothing, and only trusted files (root's
// or this user's, nobody else may write them) and folders of root or this
// user are copied, links never followed. Blocks for file I/O.
void OsMonitorMoveLegacyFilters(const char* a_szSharedRoot, const char* a_szLegacyRoot);
