// os_cosstaticip.cpp: the static IP monitor thread.
#include "os_cosstaticip.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosdevicelist.h"
#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"

namespace {

constexpr int kStartWaitMs = 10000;
// Sizes the array allocated in Staticip and bounds the writes of RemovalScan; both have to use the
// same number.
constexpr int kQueue = 16;
constexpr int64_t kRetrySeconds = 60;
constexpr unsigned kSettingsMs = 1000;

void StaticipWaitOnThread(COsThread* a_posthread, int a_iMilliseconds) {
  a_posthread->WaitForEvent(a_iMilliseconds, __FILE__, __LINE__);
}

// Any command other than OS_THREADCMD_NONE counts as a request to end.
bool Running(COsThread* a_posthread) { return a_posthread->GetCommand() == OS_THREADCMD_NONE; }

// The default serves only for an empty setting. Text that is no number gives 0 by atol, which for
// the probe interval means disabled.
long CfgLong(unsigned a_uTag, long a_lDefault) {
  char sz[32];
  OsUsbCfgCopy(a_uTag, sz, sizeof(sz));
  return sz[0] ? atol(sz) : a_lDefault;
}

// A static-IP scanner's identity as its HTTP API tells it.
struct Identity {
  // 0 and the empty text mean "not told"; Probe accepts an identity only when all three are
  // filled.
  uint32_t u32Vid = 0, u32Pid = 0;
  char szSerial[256] = "";
};

// One GET; true with the reply loaded when the status is 200 and it is JSON.
bool GetJson(COsSocket* a_possocket, COsJson* a_posjson, const char* a_szScheme, const char* a_szAddress,
             const char* a_szPath, unsigned a_uMilliseconds) {
  char szUrl[512];
  // A URL that does not fit is refused (and logged by the formatting), never sent cut short.
  const int iUrl = COsStaticip::s_iHttpPort
                       ? COsString::SStrPrintf(szUrl, sizeof(szUrl), "%s://%s:%d/%s", a_szScheme, a_szAddress,
                                               COsStaticip::s_iHttpPort, a_szPath)
                       : COsString::SStrPrintf(szUrl, sizeof(szUrl), "%s://%s/%s", a_szScheme, a_szAddress, a_szPath);
  if (iUrl < 0) return false;
  void* pvReply = nullptr;
  uint64_t u64Reply = 0;
  int iStatus = 0;
  const EOSSTS eossts =
      a_possocket->HttpRequest(szUrl, "GET", nullptr, 0, &pvReply, &u64Reply, a_uMilliseconds, nullptr, nullptr, &iStatus);
  // The order matters: the body is parsed only after the request succeeded with status 200 and
  // there is a body.
  const bool blOk = eossts == OS_STS_SUCCESS && iStatus == 200 && pvReply &&
                    a_posjson->Load((const char*)pvReply, nullptr, false);
  // The reply belongs to this function and is released whether or not it parsed; callers read the
  // values from a_posjson.
  OSMEMFREE(pvReply);
  return blOk;
}

// A missing value gives 0, the same "not told" that Identity starts with.
uint32_t JsonHex(COsJson* a_posjson, const char* a_szPath) {
  char sz[32] = "";
  if (!a_posjson->Get(a_szPath, sz, sizeof(sz), nullptr, false, nullptr)) return 0;
  return COsString::StrToFastHex(sz);
}

// A missing value leaves the target as it was, so the caller's empty start value stays.
void StaticipJsonText(COsJson* a_posjson, const char* a_szPath, char* a_szValue, size_t a_sizetValue) {
  char sz[256] = "";
  if (a_posjson->Get(a_szPath, sz, sizeof(sz), nullptr, false, nullptr)) COsString::SStrCpy(a_szValue, a_sizetValue, sz);
}

}  // namespace

// Staticip waits through this pointer and checks Running after each call, so a replacement may
// return at once.
void (*COsStaticip::s_pfnWait)(COsThread*, int) = StaticipWaitOnThread;
// 0 leaves the port out of the URL, so the scheme's own applies (80 for http, 443 for https); any
// other value is written after the address.
int COsStaticip::s_iHttpPort = 0;

COsStaticip::COsStaticip(const OsStaticipContext& a_context) : m_context(a_context) {}

// The thread's argument is the COsStaticip object, which must therefore outlive the thread. Exit
// comes last, when Staticip has released all it allocated.
void* COsStaticip::StaticipLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsStaticip*)posthread->GetArg())->Staticip(posthread);
  posthread->Exit();
  return nullptr;
}

namespace {

// The identity over HTTP (the network model family asks the settings, then
// the status; other models the settings alone).
Identity Identify(COsSocket* a_possocket, COsJson* a_posjson, const OsUsbFind& a_r, const char* a_szAddress,
                  bool a_blNetworkModel) {
  Identity identity;
  const int iTls = COsCfg::TlsSecurityLevel();
  // The two schemes differ when the level and the record disagree or the record is undecided. At
  // level 1 with a record neither ON nor OFF, this one is https and the next http; at level 2 with
  // OFF, this one is http and the next https.
  const char* szPlainUnlessOff = iTls == 0 || a_r.u32Tls == OS_SOCKETTLS_OFF ? "http" : "https";
  const char* szTlsWhenOn = iTls == 2 || (iTls != 0 && a_r.u32Tls == OS_SOCKETTLS_ON) ? "https" : "http";
  if (a_blNetworkModel) {
    // Both requests load the same a_posjson, so the values are taken out before the second GET. A
    // failure here is no end: the status reply can still supply both ids.
    if (GetJson(a_possocket, a_posjson, szPlainUnlessOff, a_szAddress, "api/config/settings", kSettingsMs)) {
      identity.u32Vid = JsonHex(a_posjson, "SystemStatus.Vid");
      identity.u32Pid = JsonHex(a_posjson, "SystemStatus.Pid");
    }
    if (GetJson(a_possocket, a_posjson, szTlsWhenOn, a_szAddress, "api/scanner/status",
                (unsigned)CfgLong(OS_CFGTAG_FORCE_APISCANNERSTATUSTIMEOUT, 30000))) {
      // Fills only what the settings did not give. The serial number comes from this reply alone,
      // so without it the identity stays incomplete.
      if (!identity.u32Vid) identity.u32Vid = JsonHex(a_posjson, "Status.Vid");
      if (!identity.u32Pid) identity.u32Pid = JsonHex(a_posjson, "Status.Pid");
      StaticipJsonText(a_posjson, "Status.SerialNum", identity.szSerial, sizeof(identity.szSerial));
    }
  } else if (GetJson(a_possocket, a_posjson, szTlsWhenOn, a_szAddress, "api/config/settings", kSettingsMs)) {
    identity.u32Vid = JsonHex(a_posjson, "SystemStatus.Vid");
    identity.u32Pid = JsonHex(a_posjson, "SystemStatus.Pid");
    StaticipJsonText(a_posjson, "SystemStatus.SerialNum", identity.szSerial, sizeof(identity.szSerial));
  }
  return identity;
}

}  // namespace

// Waits, reads the settings once, copies the configured records to a private list, then loops over
// RemovalScan and Probe until told to stop. A setting changed later has no effect on a running
// thread.
void COsStaticip::Staticip(COsThread* a_posthread) {
  OSLOG(OS_LOG_DEBUG, "staticip>>> started...");
  // Set before the first look at the command, so it reads 1 even when the thread leaves at once.
  m_iStarted = 1;
  if (!Running(a_posthread)) {
    OSLOG(OS_LOG_DEBUG, "staticip>>> early shutdown...");
    return;
  }
  s_pfnWait(a_posthread, kStartWaitMs);
  if (!Running(a_posthread)) {
    OSLOG(OS_LOG_DEBUG, "staticip>>> early shutdown...");
    return;
  }
  COsSocket* possocket = new (std::nothrow) COsSocket();
  COsJson* posjson = new (std::nothrow) COsJson();
  OsUsbFind* aqueue = (OsUsbFind*)calloc(kQueue, sizeof(OsUsbFind));
  COsDeviceList* posdevicelistPrivate = new (std::nothrow) COsDeviceList();
  // Serves the failure path too: delete and free accept null, so it does not matter which of the
  // four allocations failed.
  auto release = [&] {
    delete posdevicelistPrivate;
    delete possocket;
    delete posjson;
    free(aqueue);
  };
  if (!possocket || !posjson || !aqueue || !posdevicelistPrivate) {
    OSLOG(OS_LOG_ERROR, "staticip>>> OsMemNew failed...");
    release();
    return;
  }
  const long lProbe = CfgLong(OS_CFGTAG_FORCE_NETSTATICIPPROBE, 15000);
  const int iRetries = (int)CfgLong(OS_CFGTAG_FORCE_NETSTATICIPRETRIES, 3);
  const int iRetryTimeout = (int)CfgLong(OS_CFGTAG_FORCE_NETSTATICIPRETRYTIMEOUT, 1000);
  COsDeviceList* posdevicelistFilter = m_context.posdevicelistFilter;
  // With an interval of 0 nothing is pinged: the static-IP records of the filter list are marked
  // connected unchecked, and the thread ends.
  if (lProbe == 0) {
    OSLOG(OS_LOG_DEBUG, "staticip>>> disabled...");
    if (posdevicelistFilter) {
      for (OsUsbFind* p = posdevicelistFilter->LinkGetFirstAndLock("COsStaticip::Staticip", __FILE__, __LINE__, true);
           p; p = posdevicelistFilter->LinkGetNext(p))
        if (p->eosusbwire == OS_USBPIPE_STATICIP) p->u8Connected = 1;
      posdevicelistFilter->LinkUnlock();
    }
    release();
    return;
  }
  OSLOG(OS_LOG_DEBUG, "staticip>>> enabled...");
  // The filter list is locked only for the copying, so the slow probes never hold it. Records
  // added to it afterwards are not seen by this thread.
  if (posdevicelistFilter) {
    for (OsUsbFind* p = posdevicelistFilter->LinkGetFirstAndLock("COsStaticip::Staticip", __FILE__, __LINE__, true);
         p; p = posdevicelistFilter->LinkGetNext(p))
      posdevicelistPrivate->LinkCreate(p);
    posdevicelistFilter->LinkUnlock();
  }
  for (int iCycle = 0;; iCycle++) {
    // The first cycle follows the start wait directly. Later ones begin one interval (15000 ms by
    // default) after the previous cycle ended, however long that took.
    if (iCycle) s_pfnWait(a_posthread, (int)lProbe);
    if (!Running(a_posthread)) {
      OSLOG(OS_LOG_DEBUG, "staticip>>> exiting thread...");
      break;
    }
    const int iQueued = RemovalScan(aqueue);
    for (int i = 0; i < iQueued; i++) {
      // Reported from the queue after RemovalScan has released its lock, so the callback does not
      // run under the connected list's lock.
      Report(&aqueue[i]);
      // RemovalScan changed the connected list, but Probe decides by the flags of the private one,
      // so the same folder is cleared here as well.
      for (OsUsbFind* p = posdevicelistPrivate->LinkGetFirstAndLock("COsStaticip::Staticip", __FILE__, __LINE__, true);
           p; p = posdevicelistPrivate->LinkGetNext(p))
        if (p->eosusbwire == OS_USBPIPE_STATICIP && !strcmp(p->szFolder, aqueue[i].szFolder)) p->u8Connected = 0;
      posdevicelistPrivate->LinkUnlock();
    }
    Probe(posdevicelistPrivate, possocket, posjson, iRetries, iRetryTimeout);
    if (!m_context.blDnsWatcher && m_context.posdevicelistConnected)
      COsDeviceList::UpdateFile("net.list", m_context.posdevicelistConnected, nullptr, nullptr, nullptr, false, false,
                                __FILE__, __LINE__);
  }
  release();
}

// The record is a queue slot or a local of the caller, so the pointer holds only during the call.
// Without a callback the report is dropped.
void COsStaticip::Report(OsUsbFind* a_posusbfind) {
  if (m_context.pfnReport) m_context.pfnReport(a_posusbfind, m_context.pvReport);
}

// Relies on the records of a folder standing together, with the other wire ahead of the static
// one. For A/USB, A/static (connected), B/static it queues A/static and answers 1; a folder that
// begins with a static record is passed over whole.
int COsStaticip::RemovalScan(OsUsbFind* a_aosusbfindQueue) {
  COsDeviceList* posdevicelist = m_context.posdevicelistConnected;
  if (!posdevicelist) return 0;
  int iQueued = 0;
  char szLastFolder[128] = "";
  OsUsbFind* p = posdevicelist->LinkGetFirstAndLock("COsStaticip::RemovalScan", __FILE__, __LINE__, true);
  while (p) {
    if (p->eosusbwire == OS_USBPIPE_STATICIP || !strcmp(p->szFolder, szLastFolder)) {
      // Remembering the folder of a static record makes the walk skip the rest of that folder as
      // well.
      if (p->eosusbwire == OS_USBPIPE_STATICIP) COsString::SStrCpy(szLastFolder, sizeof(szLastFolder), p->szFolder);
      p = posdevicelist->LinkGetNext(p);
      continue;
    }
    // Another wire serves a scanner of a new folder: its connected static-IP
    // twin among the records of that folder that follow goes.
    COsString::SStrCpy(szLastFolder, sizeof(szLastFolder), p->szFolder);
    OsUsbFind* q = posdevicelist->LinkGetNext(p);
    for (; q && !strcmp(q->szFolder, szLastFolder); q = posdevicelist->LinkGetNext(q)) {
      if (q->eosusbwire != OS_USBPIPE_STATICIP || !q->u8Connected) continue;
      OSLOG(OS_LOG_DEBUG, "staticip>>> remove static device...<%s>", q->szIpDns);
      q->u8Connected = 0;
      if (iQueued < kQueue) {
        // Copied because the list's record may change once the lock is released. Only the copy
        // gets the REMOVED action; the record itself just loses its connected flag.
        a_aosusbfindQueue[iQueued] = *q;
        a_aosusbfindQueue[iQueued].u32Pnp = OS_USBMONITORACTION_REMOVED;
        iQueued++;
      }
      // One twin per folder: the records left in it match szLastFolder and are skipped by the
      // outer loop.
      q = posdevicelist->LinkGetNext(q);
      break;
    }
    // When no twin was found, q is already the first record of the next folder, or null at the end
    // of the list.
    p = q;
  }
  posdevicelist->LinkUnlock();
  return iQueued;
}

void COsStaticip::Probe(COsDeviceList* a_posdevicelistPrivate, COsSocket* a_possocket, COsJson* a_posjson,
                        int a_iRetries, int a_iRetryTimeout) {
  // The list is this thread's own: its records stay put while they are
  // probed without the lock (a probe takes seconds).
  OsUsbFind* apDue[256];
  int iDue = 0;
  // Connected records are due in every cycle, so a loss is noticed soon. Others are due when they
  // have no last change or it is 60 s old: a change at 1000 is passed over at 1059 and taken at
  // 1060.
  const int64_t i64Now = (int64_t)time(nullptr);
  for (OsUsbFind* p = a_posdevicelistPrivate->LinkGetFirstAndLock("COsStaticip::Probe", __FILE__, __LINE__, true);
       p && iDue < 256; p = a_posdevicelistPrivate->LinkGetNext(p))
    if (p->eosusbwire == OS_USBPIPE_STATICIP &&
        (p->u8Connected || !p->i64LastChange || i64Now - p->i64LastChange >= kRetrySeconds))
      apDue[iDue++] = p;
  a_posdevicelistPrivate->LinkUnlock();
  for (int i = 0; i < iDue; i++) {
    OsUsbFind* r = apDue[i];
    // Empty or non-numeric text gives 0, which the call below replaces with 5000 (out) and 5001
    // (in).
    const int iLockOut = atoi(r->szLockPortOut), iLockIn = atoi(r->szLockPortIn);
    char szAddress[256] = "";
    // Ping also delivers the address it reached, which the identity requests and the ADDED report
    // use.
    const bool blReachable = COsUsb::Ping(r->szIpDns, iLockOut ? iLockOut : 5000, iLockIn ? iLockIn : 5001, a_iRetries,
                                          a_iRetryTimeout, nullptr, szAddress, sizeof(szAddress), false,
                                          (EOSSOCKETTLS)r->u32Tls, r->szFolder) != 0;
    if (!blReachable) {
      // Only the change from connected to unreachable is reported; a scanner that was already away
      // stays silent.
      if (!r->u8Connected) continue;
      OSLOG(OS_LOG_DEBUG, "staticip>>> remove device...<%s>", r->szIpDns);
      r->u8Connected = 0;
      // Copied after the flag was cleared, so the report carries u8Connected 0.
      OsUsbFind osusbfind = *r;
      osusbfind.u32Pnp = OS_USBMONITORACTION_REMOVED;
      Report(&osusbfind);
      continue;
    }
    // Reachable and already reported: the HTTP requests are made only for a scanner that is coming
    // back or new.
    if (r->u8Connected) continue;
    const bool blNetworkModel =
        m_context.szNetworkModelFolder && m_context.szNetworkModelFolder[0] && !strcmp(r->szFolder, m_context.szNetworkModelFolder);
    // An answering address is not enough. Vendor id, product id and serial number must all match
    // the configured record; otherwise it stays unconnected and nothing is reported.
    const Identity identity = Identify(a_possocket, a_posjson, *r, szAddress, blNetworkModel);
    if (!identity.u32Vid || !identity.u32Pid || !identity.szSerial[0]) {
      OSLOG(OS_LOG_ERROR, "staticip>>> failed to collect data for...<%s> <%s>", r->szFolder, r->szSerialNumber);
    } else if (identity.u32Vid != r->lVid || identity.u32Pid != r->lPid || strcmp(identity.szSerial, r->szSerialNumber)) {
      // The scanner at that address is not the one configured.
      OSLOG(OS_LOG_ERROR, "staticip>>> rerun the connection tool for...<%s> <%s>", r->szFolder, r->szSerialNumber);
    } else {
      OSLOG(OS_LOG_DEBUG, "staticip>>> add device...<%s> <%s>", r->szIpDns, szAddress);
      // The address goes into a copy, so the private record keeps its configured name for the next
      // Ping.
      OsUsbFind osusbfind = *r;
      COsString::SStrNcpy(osusbfind.szIpv4, sizeof(osusbfind.szIpv4), szAddress, sizeof(osusbfind.szIpv4) - 1);
      osusbfind.szIpv4[sizeof(osusbfind.szIpv4) - 1] = 0;
      // At level 0 the report names the scanner by its numeric address; at other levels the
      // configured name stays.
      if (COsCfg::TlsSecurityLevel() == 0) COsString::SStrCpy(osusbfind.szIpDns, sizeof(osusbfind.szIpDns), szAddress);
      osusbfind.u32Pnp = OS_USBMONITORACTION_ADDED;
      Report(&osusbfind);
      r->u8Connected = 1;
    }
  }
}
