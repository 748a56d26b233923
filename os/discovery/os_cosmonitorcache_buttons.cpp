// os_cosmonitorcache_buttons.cpp: COsMonitorCache's button presses: the
// library's callbacks, the button looked up in the buttons file, the .events
// record and the program started; and the starter of fresh .events records.
#include <ctype.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coseventjson.h"
#include "os_cosfile.h"
#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosusb_types.h"
#include "os_cosmonitorcache_state.h"

namespace {

enum : size_t { kButtonBytes = 2048, kPathBytes = 512, kMaxArguments = 16 };

// The button element content of a buttons text whose number is a_szNumber.
bool FindButton(const char* a_szButtons, const char* a_szNumber, char* a_szOut, size_t a_sizetOut) {
  char szPattern[64];
  COsString::SStrPrintf(szPattern, sizeof(szPattern), "<buttonnumber>%s</buttonnumber>", a_szNumber);
  for (const char* p = strstr(a_szButtons, "<button>"); p; p = strstr(p + 1, "<button>")) {
    const char* pszContent = p + 8;
    const char* pszEnd = strstr(pszContent, "</button>");
    if (!pszEnd) return false;
    const size_t n = (size_t)(pszEnd - pszContent);
    if (n >= kButtonBytes) continue;
    const std::string strContent(pszContent, n);
    if (strContent.find(szPattern) == std::string::npos) continue;
    COsString::SStrCpy(a_szOut, a_sizetOut, strContent.c_str());
    return true;
  }
  return false;
}

// The button number of a callback text: its buttonnumber, else its button.
int ButtonNumberOf(const char* a_szText, char* a_szNumber, size_t a_sizetNumber) {
  if (!OsMcElement(a_szText, "buttonnumber", a_szNumber, a_sizetNumber))
    OsMcElement(a_szText, "button", a_szNumber, a_sizetNumber);
  // Only a plain decimal number names a button.
  for (const char* p = a_szNumber; *p; p++)
    if (!isdigit((unsigned char)*p)) return 0;
  return atoi(a_szNumber);
}

// An element of a button whose content must fit 511 characters; false when
// it is longer (the button is refused), an absent element reads empty.
bool BoundedElement(const char* a_szButton, const char* a_szName, char* a_szOut) {
  char szLong[kButtonBytes];
  OsMcElement(a_szButton, a_szName, szLong, sizeof(szLong));
  if (strlen(szLong) >= kPathBytes) return false;
  COsString::SStrCpy(a_szOut, kPathBytes, szLong);
  return true;
}

void ButtonEventOn(COsMonitorCache* a_poscache, const char* a_szText, void* a_pvDevice) {
  a_poscache->ButtonEvent(a_szText, (const OsUsbFind*)a_pvDevice);
}

void ConnectionChangeOn(COsMonitorCache* a_poscache, const char* a_szText, void*) {
  a_poscache->ConnectionChange(a_szText);
}

// The launchpads' common checks: a text whose callbackname is the one.
bool CallbackText(const char* a_szText, const char* a_szName) {
  if (!a_szText) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return false;
  }
  char szName[64];
  OsMcElement(a_szText, "callbackname", szName, sizeof(szName));
  if (strcmp(szName, a_szName) != 0) {
    OSLOG(OS_LOG_ERROR, "Unknown callbackname <%s>...", a_szText);
    return false;
  }
  return true;
}

// The PC identity: the content of pcid.txt, at most 63 characters.
void PcIdentity(char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = 0;
  const char* szPath = COsUsb::GetPcidFilePath();
  size_t sizet = 0;
  char* sz = szPath && szPath[0] ? OsUsbServiceReadTrusted(szPath, 1000, &sizet) : nullptr;
  if (sz && sizet < a_sizetOut) memcpy(a_szOut, sz, sizet + 1);
  OSMEMFREE(sz);
}

// The started programs' objects: each is deleted once its program has ended
// and been reaped (checked at every start).
void OsMcKeepChild(COsThread* a_posthread) {
  static std::mutex s_mtx;
  static std::vector<COsThread*>* s_pv = new std::vector<COsThread*>();
  std::lock_guard<std::mutex> lock(s_mtx);
  for (size_t i = 0; i < s_pv->size();) {
    if ((*s_pv)[i]->SpawnIsRunning()) {
      i++;
      continue;
    }
    delete (*s_pv)[i];
    s_pv->erase(s_pv->begin() + (long)i);
  }
  if (a_posthread) s_pv->push_back(a_posthread);
}

}  // namespace

bool COsMonitorCache::ButtonFind(const char* a_szText, char* a_szOut, size_t a_sizetOut) {
  if (!m_pstate || !a_szText || !a_szOut || !a_sizetOut) return false;
  a_szOut[0] = 0;
  OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> buttonfind: <%s>", a_szText);
  char szNumber[16] = "";
  if (ButtonNumberOf(a_szText, szNumber, sizeof(szNumber)) == 0) {
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> No match for this button: <%s> <%s>", a_szText, m_pstate->szEntry);
    return false;
  }
  char szPath[kPathBytes];
  char* szButtons = nullptr;
  EOSSTS eossts = OS_STS_FILENOTFOUND;
  if (OsMcFilterFile(m_pstate->szFolder, ".buttons", szPath, sizeof(szPath)) &&
      (szButtons = OsUsbServiceReadTrusted(szPath, 10000)) != nullptr)
    eossts = OS_STS_SUCCESS;
  if (eossts != OS_STS_SUCCESS || !szButtons) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileReadFile failed: %d %s", (int)eossts, szPath);
    OSMEMFREE(szButtons);
    return false;
  }
  const bool blFound = FindButton(szButtons, szNumber, a_szOut, a_sizetOut);
  OSMEMFREE(szButtons);
  if (!blFound) OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> No match for this button: <%s> <%s>", a_szText, m_pstate->szEntry);
  return blFound;
}

void COsMonitorCache::ButtonEvent(const char* a_szText, const OsUsbFind* a_posusbfind) {
  if (!m_pstate || !a_szText) return;
  COsMonitorCacheState& s = *m_pstate;
  OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> device button: <%s>", a_szText);
  char szButton[kButtonBytes];
  if (!ButtonFind(a_szText, szButton, sizeof(szButton))) return;
  char szOwner[kPathBytes], szProgram[kPathBytes], szNumber[16], szSource[32];
  if (!BoundedElement(szButton, "owner", szOwner) || !BoundedElement(szButton, "program", szProgram)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> button refused: program or owner too long...<%s>", a_szText);
    return;
  }
  COsFile::PathNormalize(szOwner, '/');
  COsFile::PathNormalize(szProgram, '/');
  OsMcElement(szButton, "buttonnumber", szNumber, sizeof(szNumber));
  OsMcElement(szButton, "papersource", szSource, sizeof(szSource));
  for (char* p = szSource; *p; p++) *p = (char)toupper((unsigned char)*p);
  char szPcid[64];
  PcIdentity(szPcid, sizeof(szPcid));
  char szTime[32], szSeq[32];
  COsString::SStrPrintf(szTime, sizeof(szTime), "%lld", (long long)time(nullptr));
  COsString::SStrPrintf(szSeq, sizeof(szSeq), "%u", ++s.u32Event);
  COsEventJsonObject record;
  record.Add("timestamp", szTime);
  {
    std::lock_guard<std::mutex> lock(s.mtxUser);
    record.Add("username", s.szUserName);
  }
  record.Add("owner", szOwner);
  record.Add("program", szProgram);
  record.Add("PCID", szPcid);
  record.Add("Source", szSource);
  record.Add("Event", szNumber);
  record.Add("EventSeqNum", szSeq);
  const std::string strRecord = record.Text();
  const bool blStart = s.blStartPrograms && OsMcInsideService();
  char szPath[kPathBytes] = "";
  if (a_posusbfind && a_posusbfind->szFolder[0]) {
    char szFolder[sizeof(a_posusbfind->szFolder) + 1];
    COsString::SStrNcpy(szFolder, sizeof(szFolder), a_posusbfind->szFolder, sizeof(a_posusbfind->szFolder));
    char szLists[kPathBytes];
    if (OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szLists, sizeof(szLists), false) && OsUsbIsFolder(szLists) &&
        OsMcListFile(szFolder, ".events", szPath, sizeof(szPath))) {
      // The press is started here; the .events watch must not start it again.
      if (blStart) OsMcFirstStart(szPath, strRecord.c_str());
      const EOSSTS eossts = OsUsbServiceWriteFile(szPath, strRecord.c_str(), true);
      if (eossts != OS_STS_SUCCESS)
        OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileWriteFile failed...%d <%s> <%s>", (int)eossts, szPath,
              strRecord.c_str());
      OSLOG(OS_LOG_DEBUG, "event>>> COsMonitorCache::ButtonEvent: <%s> <%s>", szPath, strRecord.c_str());
    }
  }
  if (blStart) Spawn(szButton, 0);
}

int COsMonitorCache::Spawn(const char* a_szButton, int a_iFlags) {
  if (!a_szButton) return 0;
  OsMcKeepChild(nullptr);
  char szProgram[kPathBytes];
  if (!BoundedElement(a_szButton, "program", szProgram) || !szProgram[0]) return 0;
  char szUser[256];
  OsUsbCfgCopy(OS_CFGTAG_USERNAME, szUser, sizeof(szUser));
  uint64_t u64Pid = 0;
  if (COsThread::FindProcessByName(szProgram, false, &u64Pid, 1, szUser, false) == OS_STS_SUCCESS && u64Pid) {
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> program is already running...");
    return 0;
  }
  std::string astrArgs[kMaxArguments];
  size_t sizetArgs = 0;
  for (const char* p = strstr(a_szButton, "<argument>"); p && sizetArgs < kMaxArguments;
       p = strstr(p, "<argument>")) {
    p += 10;
    const bool blCdata = strncmp(p, "<![CDATA[", 9) == 0;
    const char* pszEnd = blCdata ? strstr(p + 9, "]]>") : strstr(p, "</argument>");
    if (!pszEnd) {
      OSLOG(OS_LOG_ERROR, "Badly formed button data...<%s>", a_szButton);
      return 0;
    }
    const char* pszFrom = blCdata ? p + 9 : p;
    astrArgs[sizetArgs++].assign(pszFrom, (size_t)(pszEnd - pszFrom));
    p = pszEnd;
  }
  const char* apsz[kMaxArguments + 1] = {};
  for (size_t i = 0; i < sizetArgs; i++) apsz[i] = astrArgs[i].c_str();
  COsThread* posthread = new (std::nothrow) COsThread();
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed: %s", szProgram);
    return 0;
  }
  const EOSSTS eossts =
      posthread->Spawn(a_iFlags ? a_iFlags : 521, szProgram, szProgram, apsz[0], apsz[1], apsz[2], apsz[3], apsz[4],
                       apsz[5], apsz[6], apsz[7], apsz[8], apsz[9], apsz[10], apsz[11], apsz[12], apsz[13], apsz[14],
                       apsz[15], (const char*)nullptr);
  // The program runs on; its object stays until the program has ended and
  // been reaped (an unreaped program would read as still running, and no
  // later press would start it).
  if (eossts == OS_STS_SUCCESS)
    OsMcKeepChild(posthread);
  else
    delete posthread;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Spawn failed: %s", szProgram);
    return 0;
  }
  OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> program started: <%s>", szProgram);
  return 1;
}

void COsMonitorCache::ConnectionChange(const char* a_szText) {
  if (!m_pstate || !a_szText) return;
  std::lock_guard<std::mutex> lock(m_pstate->mtxReconnection);
  if (m_pstate->posthreadReconnection && strstr(a_szText, "<deviceonline>false</deviceonline>"))
    m_pstate->posthreadReconnection->SetEvent(1);
}

EOSSTS COsMonitorCache::ButtonEventLaunchpad(void* a_pvText, void* a_pvDevice) {
  const char* szText = (const char*)a_pvText;
  OSLOG(OS_LOG_PROTOCOL, "callback>>> buttonevent(adf) %s", szText ? szText : "");
  if (CallbackText(szText, "buttonevent")) OsMcWithLive(szText, ButtonEventOn, a_pvDevice);
  return OS_STS_SUCCESS;
}

EOSSTS COsMonitorCache::ConnectionChangeLaunchpad(void* a_pvText, void*) {
  const char* szText = (const char*)a_pvText;
  OSLOG(OS_LOG_PROTOCOL, "callback>>> connectionchange(adf) %s", szText ? szText : "");
  if (CallbackText(szText, "connectionchange")) OsMcWithLive(szText, ConnectionChangeOn, nullptr);
  return OS_STS_SUCCESS;
}

EOSSTS COsMonitorCache::EventStartProgramLaunchpad(void*) {
  char szLists[kPathBytes];
  if (!OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szLists, sizeof(szLists), false)) return OS_STS_SUCCESS;
  // The records are looked at through the held lists folder.
  const int iLists = OsUsbServiceFolderHold(OS_USBSERVICEFOLDER_LISTS, false);
  std::vector<OsFsEntry> vec;
  OsUsbServiceListAt(iLists, &vec);
  if (iLists >= 0) close(iLists);
  const int64_t i64Now = (int64_t)time(nullptr);
  for (const OsFsEntry& entry : vec) {
    const char* szName = entry.strName.c_str();
    if (S_ISDIR(entry.st.st_mode) || COsString::StrWildCmp("*.events", szName) != 0) continue;
    if ((int64_t)entry.st.st_mtime < i64Now - 3) continue;
    char szPath[kPathBytes];
    // (a path that does not fit is passed over: cut, it names another file)
    if (COsString::SStrPrintf(szPath, sizeof(szPath), "%s/%s", szLists, szName) < 0) continue;
    // Only a record the service or root wrote starts a program.
    char* szRecord = OsUsbServiceReadTrusted(szPath, 3000);
    if (!szRecord) continue;
    StartRecordedPress(szPath, szName, szRecord, 522);
    OSMEMFREE(szRecord);
  }
  return OS_STS_SUCCESS;
}

bool COsMonitorCache::StartRecordedPress(const char* a_szEventsPath, const char* a_szName, const char* a_szRecord,
                                         int a_iFlags) {
  COsJson osjson;
  char szEvent[16] = "";
  if (!osjson.Load(a_szRecord, nullptr, false) ||
      !osjson.Get("Event", szEvent, sizeof(szEvent), nullptr, false, nullptr))
    return false;
  // Only a button's number names a program, and only the local buttons file
  // says which: a program named in the record itself is never started.
  for (const char* p = szEvent; *p; p++)
    if (!isdigit((unsigned char)*p)) return false;
  if (atoi(szEvent) == 0) return false;
  char szFolder[kPathBytes];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szName);
  char* pszDot = strrchr(szFolder, '.');
  if (pszDot) *pszDot = 0;
  char szPath[kPathBytes];
  char* szButtons = nullptr;
  if (!OsMcFilterFile(szFolder, ".buttons", szPath, sizeof(szPath)) ||
      !(szButtons = OsUsbServiceReadTrusted(szPath, 3000))) {
    OSMEMFREE(szButtons);
    return false;
  }
  char szButton[kButtonBytes];
  const bool blFound = FindButton(szButtons, szEvent, szButton, sizeof(szButton));
  OSMEMFREE(szButtons);
  // One press, one start: a record started already (here, or by the cache
  // that wrote it) is not started again.
  if (blFound && OsMcFirstStart(a_szEventsPath, a_szRecord)) Spawn(szButton, a_iFlags);
  return blFound;
}
