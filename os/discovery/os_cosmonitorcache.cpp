// os_cosmonitorcache.cpp: COsMonitorCache's state, identity, the live-cache
// registry and the task exchange with the library.
#include "os_cosmonitorcache.h"

#include <cxxabi.h>
#include <errno.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbpnplist.h"
#include "os_cosxmltask.h"
#include "os_cosmonitorcache_state.h"

namespace {

// The time is split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000
// ns. Zero and negative values return at once. A signal can end the pause early, as the remainder
// is not slept.
void SleepMs(int a_iMilliseconds) {
  if (a_iMilliseconds <= 0) return;
  const struct timespec ts = {a_iMilliseconds / 1000, (long)(a_iMilliseconds % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

bool InstallerRunning() { return COsUsb::IsInstallerRunning(3, nullptr); }

// Replaces the 20 zeros after a_szKey ("bytes='") by the number, in place.
bool PatchNumber(char* a_szTask, const char* a_szKey, unsigned long long a_u64) {
  // The search text is the key, twenty zeros and the closing quote. A task without such a field is
  // left unchanged and gives false, and so does a field that already holds a number other than 0.
  char szZeros[64];
  COsString::SStrPrintf(szZeros, sizeof(szZeros), "%s00000000000000000000'", a_szKey);
  char* psz = strstr(a_szTask, szZeros);
  if (!psz) return false;
  char szNumber[24];
  // The largest 64-bit value has 20 digits, so the padded number fits the field exactly: 123
  // becomes 00000000000000000123. The copy leaves out the terminator, so the quote and the rest of
  // the task stay as they are.
  snprintf(szNumber, sizeof(szNumber), "%020llu", a_u64);
  memcpy(psz + strlen(a_szKey), szNumber, 20);
  return true;
}

// This mutex guards the list of live caches. The list is allocated once and not destroyed, so it
// stays usable while static objects are being torn down at exit.
std::mutex s_mtxLive;
std::vector<COsMonitorCache*>& Live() {
  static std::vector<COsMonitorCache*>* s_pv = new std::vector<COsMonitorCache*>();
  return *s_pv;
}

}  // namespace

void (*g_pfnOsMonitorCacheSleep)(int) = SleepMs;
bool (*g_pfnOsMonitorCacheInstaller)() = InstallerRunning;

// ---- Shared helpers ----

bool OsMcElement(const char* a_szText, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  // The output is emptied first, so callers that ignore the result read an empty string when the
  // element is missing.
  if (a_sizetOut) a_szOut[0] = 0;
  if (!a_szText || !a_sizetOut) return false;
  char szOpen[80], szClose[80];
  // Tags are matched literally, so an element with attributes is not found. The first match in the
  // text counts, at whatever depth it stands.
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName);
  const char* pszOpen = strstr(a_szText, szOpen);
  if (!pszOpen) return false;
  const char* pszContent = pszOpen + strlen(szOpen);
  const char* pszClose = strstr(pszContent, szClose);
  if (!pszClose) return false;
  // A CDATA wrapper is taken off when its end mark lies before the closing tag, so <![CDATA[a&b]]>
  // yields a&b. Otherwise the content is copied as it stands.
  if (strncmp(pszContent, "<![CDATA[", 9) == 0) {
    const char* pszEnd = strstr(pszContent + 9, "]]>");
    if (pszEnd && pszEnd < pszClose) {
      pszContent += 9;
      pszClose = pszEnd;
    }
  }
  // Content longer than the buffer is cut to leave room for the terminator, and the result is
  // still true.
  const size_t n = std::min((size_t)(pszClose - pszContent), a_sizetOut - 1);
  memcpy(a_szOut, pszContent, n);
  a_szOut[n] = 0;
  return true;
}

// Tags are tried in table order, so an entry with several of them gets the value of the first one
// listed here. A null text or an entry without these tags gives 0.
uint32_t OsMcWireOf(const char* a_szEntry) {
  static const struct {
    const char* szTag;
    uint32_t u32Wire;
  } s_awires[] = {{"<usb>", 1}, {"<ether>", 2}, {"<wifi>", 4}, {"<staticip>", 16}};
  for (const auto& wire : s_awires)
    if (a_szEntry && strstr(a_szEntry, wire.szTag)) return wire.u32Wire;
  return 0;
}

// Base 0 lets the text choose its notation: "10" is ten, "0x10" is sixteen and "010" is eight.
// Empty or non-numeric text gives 0.
long OsMcCfgNumber(unsigned a_uTag) {
  char sz[64];
  OsUsbCfgCopy(a_uTag, sz, sizeof(sz));
  return strtol(sz, nullptr, 0);
}

namespace {
bool ServiceFile(EOSUSBSERVICEFOLDER a_eos, const char* a_szFolder, const char* a_szSuffix, char* a_szPath,
                 size_t a_sizetPath) {
  if (a_sizetPath) a_szPath[0] = 0;
  // The folder name becomes part of a path, so it has to pass the plain-name test before it is
  // used. The path was emptied above, so a refusal leaves no old path behind.
  if (!a_szFolder || !OsUsbIsPlainName(a_szFolder)) return false;
  char szName[256];
  // (a name that does not fit is refused: cut, it names another file)
  if (COsString::SStrPrintf(szName, sizeof(szName), "%s%s", a_szFolder, a_szSuffix) < 0) return false;
  return OsUsbServiceFile(a_eos, szName, a_szPath, a_sizetPath, true);
}
}  // namespace

bool OsMcFilterFile(const char* a_szFolder, const char* a_szSuffix, char* a_szPath, size_t a_sizetPath) {
  return ServiceFile(OS_USBSERVICEFOLDER_FILTERS, a_szFolder, a_szSuffix, a_szPath, a_sizetPath);
}

bool OsMcListFile(const char* a_szFolder, const char* a_szSuffix, char* a_szPath, size_t a_sizetPath) {
  return ServiceFile(OS_USBSERVICEFOLDER_LISTS, a_szFolder, a_szSuffix, a_szPath, a_sizetPath);
}

// PatchNumber looks for these fields by key, quote style and exactly twenty zeros. A change to the
// layout here needs the same change there, or the length and id are no longer filled in.
void OsMcPlainTask(const char* a_szCommand, char* a_szTask, size_t a_sizetTask) {
  COsString::SStrPrintf(a_szTask, a_sizetTask,
                        "<task bytes='00000000000000000000' id='00000000000000000000' "
                        "reply='00000000000000000000'>\n\t<%s>\n\t</%s>\n</task>",
                        a_szCommand, a_szCommand);
}

bool OsMcSuccess(const char* a_szReply) { return a_szReply && strstr(a_szReply, "<status>success</status>"); }

bool OsMcInsideService() {
  char szApplication[1024];
  OsUsbCfgCopy(OS_CFGTAG_APPLICATION, szApplication, sizeof(szApplication));
  return strstr(szApplication, "zpscannerservice") || COsMonitorOnline::IsRimTstAsZpScannerService();
}

void OsMcRegister(COsMonitorCache* a_poscache) {
  std::lock_guard<std::mutex> lock(s_mtxLive);
  Live().push_back(a_poscache);
}

// Taking the lock waits for a callback that OsMcWithLive is running. Once this returns, no later
// lookup can find the cache, and its owner can go on to destroy it.
void OsMcUnregister(COsMonitorCache* a_poscache) {
  std::lock_guard<std::mutex> lock(s_mtxLive);
  auto& v = Live();
  v.erase(std::remove(v.begin(), v.end(), a_poscache), v.end());
}

bool OsMcWithLive(const char* a_szText, void (*a_pfn)(COsMonitorCache*, const char*, void*), void* a_pvArg) {
  char szPtr[32];
  if (!OsMcElement(a_szText, "userargumentptr", szPtr, sizeof(szPtr))) return false;
  char* pszEnd = nullptr;
  // The address is read as hexadecimal, with or without 0x. It is compared with the live pointers
  // and not dereferenced, so the address of a cache that has gone finds nothing.
  const unsigned long long u64 = strtoull(szPtr, &pszEnd, 16);
  if (!u64) {
    OSLOG(OS_LOG_ERROR, "userargumentptr is null...");
    return false;
  }
  // The lock is held while the procedure runs, which keeps the cache alive during the call. The
  // mutex is not recursive, so the procedure must not create or destroy a cache or call back into
  // this function: it would block on itself.
  std::lock_guard<std::mutex> lock(s_mtxLive);
  for (COsMonitorCache* p : Live()) {
    if ((unsigned long long)(uintptr_t)p != u64) continue;
    a_pfn(p, a_szText, a_pvArg);
    return true;
  }
  OSLOG(OS_LOG_ERROR, "userargumentptr names no live cache...<%s>", szPtr);
  return false;
}

// Keeps the latest record for each events path. Records A, A, B, A on one path give true, false,
// true, true, because B has replaced A by the time A returns.
bool OsMcFirstStart(const char* a_szEventsPath, const char* a_szRecord) {
  static std::mutex s_mtx;
  static std::vector<std::pair<std::string, std::string>>* s_pv =
      new std::vector<std::pair<std::string, std::string>>();
  std::lock_guard<std::mutex> lock(s_mtx);
  for (auto& started : *s_pv) {
    if (started.first != a_szEventsPath) continue;
    if (started.second == a_szRecord) return false;
    started.second = a_szRecord;
    return true;
  }
  s_pv->emplace_back(a_szEventsPath, a_szRecord);
  return true;
}

// ---- The cache ----

COsMonitorCache::COsMonitorCache(bool a_blStartPrograms, const char* a_szEntry, const char* a_szLoggedIn,
                                 const char* a_szSessionId, const char* a_szUserName, EOSSTS (*a_pfnCallback)(void*),
                                 void* a_pvCallbackArgument)
    : m_pstate(new (std::nothrow) COsMonitorCacheState()) {
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  COsMonitorCacheState& s = *m_pstate;
  s.blStartPrograms = a_blStartPrograms;
  COsString::SStrCpy(s.szEntry, sizeof(s.szEntry), a_szEntry ? a_szEntry : "");
  COsString::SStrCpy(s.szLoggedIn, sizeof(s.szLoggedIn), a_szLoggedIn ? a_szLoggedIn : "");
  COsString::SStrCpy(s.szSessionId, sizeof(s.szSessionId), a_szSessionId ? a_szSessionId : "");
  COsString::SStrCpy(s.szUserName, sizeof(s.szUserName), a_szUserName ? a_szUserName : "");
  s.pfnCallback = a_pfnCallback;
  s.pvCallbackArgument = a_pvCallbackArgument;
  // Wire and ids are read from the stored copy of the entry, not from the argument. An unknown
  // wire is logged, but the cache is still set up with wire 0.
  s.u32Wire = OsMcWireOf(s.szEntry);
  if (!s.u32Wire) OSLOG(OS_LOG_ERROR, "unrecognized wire...<%s>", s.szEntry);
  char sz[64];
  // A missing element leaves an empty string, which converts to id 0. Ids are read as hexadecimal.
  OsMcElement(s.szEntry, "vid", sz, sizeof(sz));
  s.u32Vid = (uint32_t)strtoul(sz, nullptr, 16);
  OsMcElement(s.szEntry, "pid", sz, sizeof(sz));
  s.u32Pid = (uint32_t)strtoul(sz, nullptr, 16);
  OsMcElement(s.szEntry, "serialnumber", s.szSerialNumber, sizeof(s.szSerialNumber));
  char szFolder[64];
  if (OsMcElement(s.szEntry, "folder", szFolder, sizeof(szFolder)) && OsUsbIsPlainName(szFolder))
    COsString::SStrCpy(s.szFolder, sizeof(s.szFolder), szFolder);
  s.posusbpnplist = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  if (!s.posusbpnplist) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  // Registering comes last, so a callback that finds this cache sees its fields already filled.
  OsMcRegister(this);
}

COsMonitorCache::~COsMonitorCache() {
  if (!m_pstate) return;
  // No callback reaches the cache from here on (one running is waited for).
  OsMcUnregister(this);
  // The thread stops first because it could set the connection up again after the clean-up. The
  // library is unloaded after the clean-up, which still has to reach it, and the state goes last
  // because the steps before it use it.
  ReconnectionStop();
  CleanupButtonMonitoring(nullptr);
  if (m_pstate->posfileLibrary) {
    m_pstate->posfileLibrary->SharedLibraryFree();
    delete m_pstate->posfileLibrary;
  }
  delete m_pstate->posusbpnplist;
  delete m_pstate;
}

uint32_t COsMonitorCache::GetWire() { return m_pstate ? m_pstate->u32Wire : 0; }
uint32_t COsMonitorCache::GetVid() { return m_pstate ? m_pstate->u32Vid : 0; }
uint32_t COsMonitorCache::GetPid() { return m_pstate ? m_pstate->u32Pid : 0; }
const char* COsMonitorCache::GetSerialnumber() { return m_pstate ? m_pstate->szSerialNumber : ""; }

const char* COsMonitorCache::DeviceEntry(char* a_szTask, size_t a_sizetTask, int a_iAttempts, int a_iPauseMs) {
  const char* szFail = COsXmlTask::ReportStatusFail();
  if (!m_pstate || !a_szTask || !a_sizetTask) return szFail;
  COsMonitorCacheState& s = *m_pstate;
  // These flags drop before the task is sent, and even when there is no entry function, so the
  // cache counts as stopped or closed whatever the library replies.
  if (strstr(a_szTask, "<monitorend>")) s.blMonitoring = false;
  if (strstr(a_szTask, "<interfaceclose>")) s.blInterfaceOpen = false;
  if (!s.pfnEntry) {
    OSLOG(OS_LOG_ERROR, "scannerentry is null...");
    return szFail;
  }
  // The length is measured before patching and stays right, since the digits replace the same
  // number of zeros. It is therefore set once, ahead of the loop.
  PatchNumber(a_szTask, "bytes='", strlen(a_szTask));
  const char* szReply = szFail;
  // This counts calls in total, with at least one. Three attempts with a pause of 100 ms make at
  // most three calls and two pauses, 200 ms in all.
  const int iAttempts = a_iAttempts < 1 ? 1 : a_iAttempts;
  for (int i = 0; i < iAttempts; i++) {
    if (i) g_pfnOsMonitorCacheSleep(a_iPauseMs);
    PatchNumber(a_szTask, "id='", ++s.u32Task);
    OSLOG(OS_LOG_PROTOCOL, "<OSZPS2DRV>%s</OSZPS2DRV>", a_szTask);
    errno = 0;
    try {
      szReply = s.pfnEntry(a_szTask);
    } catch (abi::__forced_unwind&) {
      // With glibc, cancelling or exiting a thread unwinds the stack with this exception. It has
      // to travel on, because swallowing it in the handler below would abort the process.
      throw;
    } catch (...) {
      OSLOG(OS_LOG_ERROR, "scannerentry crashed...");
      szReply = szFail;
    }
    // Clears whatever errno the library left, so the caller does not take it for an error of its
    // own.
    errno = 0;
    OSLOG(OS_LOG_PROTOCOL, "<DRV2OSZPS>%s</DRV2OSZPS>", szReply ? szReply : "");
    if (!szReply) return szFail;
    // Only a busy reply leads to another attempt; success and other failures return at once. When
    // the attempts run out, the caller gets the last busy reply rather than the canned failure.
    if (OsMcSuccess(szReply) || !strstr(szReply, "<status>busy</status>")) return szReply;
  }
  return szReply;
}

bool COsMonitorCache::CheckPnpList(const char* a_szEntry) {
  if (!m_pstate || !a_szEntry) return false;
  const char* szOwn = m_pstate->szEntry;
  if (OsMcWireOf(a_szEntry) != OsMcWireOf(szOwn)) return false;
  // The ids are compared as text without regard to case: "04AB" equals "04ab", but "0x04ab" does
  // not. An id missing from both entries counts as equal.
  for (const char* szName : {"vid", "pid"}) {
    char szA[64], szB[64];
    OsMcElement(a_szEntry, szName, szA, sizeof(szA));
    OsMcElement(szOwn, szName, szB, sizeof(szB));
    if (strcasecmp(szA, szB) != 0) return false;
  }
  char szA[256], szB[256];
  OsMcElement(a_szEntry, "serialnumber", szA, sizeof(szA));
  OsMcElement(szOwn, "serialnumber", szB, sizeof(szB));
  return !szA[0] || !szB[0] || strcasecmp(szA, szB) == 0;
}
