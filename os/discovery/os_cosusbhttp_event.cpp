// os_cosusbhttp_event.cpp: COsUsbHttp's event thread ("COsUsbHttps::Event"):
// each event the monitor thread queued is completed with the time, the user
// and the pressed button's owner and program (from the local buttons file),
// written as the model's events file, and the button's program is started.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coseventjson.h"
#include "os_cosfile.h"
#include "os_cosjson.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitorcache_state.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusbhttp_state.h"

namespace {

// Events longer than this are refused whole (with a log line), never cut.
constexpr size_t kEventMax = 64 * 1024;
constexpr size_t kEventButtonBytes = 2048;

// The content of the button element of the buttons text whose number is
// a_iNumber; empty when none.
std::string ButtonOf(const char* a_szButtons, int a_iNumber) {
  char szPattern[64];
  COsString::SStrPrintf(szPattern, sizeof(szPattern), "<buttonnumber>%d</buttonnumber>", a_iNumber);
  for (const char* p = strstr(a_szButtons, "<button>"); p; p = strstr(p + 1, "<button>")) {
    const char* pszContent = p + 8;
    const char* pszEnd = strstr(pszContent, "</button>");
    if (!pszEnd) break;
    const std::string str(pszContent, (size_t)(pszEnd - pszContent));
    if (str.size() < kEventButtonBytes && str.find(szPattern) != std::string::npos) return str;
  }
  return "";
}

// The scanner's button number of an event: its "Event" member when that
// starts with a decimal number; 0 otherwise.
int EventNumber(const char* a_szText) {
  COsJson osjson;
  char szEvent[64] = "";
  if (!osjson.Load(a_szText, nullptr, false) || !osjson.Get("Event", szEvent, sizeof(szEvent), nullptr, false, nullptr))
    return 0;
  return isdigit((unsigned char)szEvent[0]) ? atoi(szEvent) : 0;
}

// One event: completed, written, its program started.
void HandleEvent(OsUsbHttpState* a_p, const char* a_szText) {
  if (!strchr(a_szText, '{')) return;
  char* szButtons = nullptr;
  if (EventNumber(a_szText) > 0 && a_p->szButtonsPath[0]) szButtons = OsUsbServiceReadTrusted(a_p->szButtonsPath, 3000);
  COsSync::SpinLock(&a_p->lStrings);
  const std::string strUser = a_p->szUserName;
  COsSync::SpinUnlock(&a_p->lStrings);
  char szTime[32];
  COsString::SStrPrintf(szTime, sizeof(szTime), "%llu", (unsigned long long)COsTime::GetTimeStamp());
  std::string strRecord, strButton;
  const bool blRecord = OsUsbHttpEventRecord(a_szText, szButtons ? szButtons : "", szTime, strUser.c_str(),
                                             &strRecord, &strButton);
  OSMEMFREE(szButtons);
  if (!blRecord) return;
  const bool blStart = !strButton.empty() && OsMcInsideService();
  // Started here: the service's watch of the .events files must not start
  // the same press again.
  if (blStart) OsMcFirstStart(a_p->szEventsPath, strRecord.c_str());
  OsUsbServiceWriteFile(a_p->szEventsPath, strRecord.c_str(), true);
  if (blStart && !COsMonitorCache::Spawn(strButton.c_str(), 522))
    OSLOG(OS_LOG_ERROR, "COsMonitorCache::Spawn failed...<%s>", strButton.c_str());
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitorCache::ButtonEvent: <%s> <%s>", a_p->szEventsPath, strRecord.c_str());
}

}  // namespace

bool OsUsbHttpEventRecord(const char* a_szEvent, const char* a_szButtons, const char* a_szTime, const char* a_szUser,
                          std::string* a_pstrRecord, std::string* a_pstrButton) {
  a_pstrRecord->clear();
  a_pstrButton->clear();
  if (!a_szEvent || !strchr(a_szEvent, '{')) return false;
  if (strlen(a_szEvent) > kEventMax) {
    OSLOG(OS_LOG_ERROR, "event>>> event refused, too long...%d", (int)strlen(a_szEvent));
    return false;
  }
  const int iNumber = EventNumber(a_szEvent);
  std::string strButton = iNumber > 0 && a_szButtons ? ButtonOf(a_szButtons, iNumber) : "";
  char szProgram[512] = "", szOwner[512] = "";
  char szLong[kEventButtonBytes];
  // A program or owner that does not fit its field refuses the button.
  OsMcElement(strButton.c_str(), "program", szLong, sizeof(szLong));
  const bool blProgramFits = strlen(szLong) < sizeof(szProgram);
  COsString::SStrCpy(szProgram, sizeof(szProgram), blProgramFits ? szLong : "");
  OsMcElement(strButton.c_str(), "owner", szLong, sizeof(szLong));
  const bool blOwnerFits = strlen(szLong) < sizeof(szOwner);
  COsString::SStrCpy(szOwner, sizeof(szOwner), blOwnerFits ? szLong : "");
  if (!blProgramFits || !blOwnerFits) {
    OSLOG(OS_LOG_ERROR, "event>>> button refused: program or owner too long...%d", iNumber);
    strButton.clear();
    szProgram[0] = szOwner[0] = 0;
  }
  COsFile::PathNormalize(szProgram, '/');
  COsFile::PathNormalize(szOwner, '/');
  COsEventJsonObject members;
  members.Add("timestamp", a_szTime);
  members.Add("username", a_szUser);
  if (szOwner[0]) members.Add("owner", szOwner);
  if (szProgram[0]) members.Add("program", szProgram);
  if (!OsEventJsonInsertFront(a_szEvent, members, a_pstrRecord)) {
    OSLOG(OS_LOG_ERROR, "event>>> event refused, not a JSON object...<%s>", a_szEvent);
    return false;
  }
  if (szProgram[0]) *a_pstrButton = strButton;
  return true;
}

void OsUsbHttpEventThread(COsUsbHttp* a_posusbhttp, COsThread* a_posthread) {
  OsUsbHttpState* p = a_posusbhttp->State();
  p->iEventThreadState = 0;
  for (;;) {
    if (a_posthread->GetCommand() != OS_THREADCMD_NONE) break;
    a_posthread->WaitForEvent(-1, __FILE__, __LINE__);
    if (a_posthread->GetCommand() != OS_THREADCMD_NONE) break;
    for (;;) {
      OsUsbHttpEvent* pevent =
          (OsUsbHttpEvent*)p->poslnkEvents->GetFirstAndLock("COsUsbHttp::Event", __FILE__, __LINE__, true, false);
      if (!pevent) {
        p->poslnkEvents->Unlock();
        break;
      }
      OsUsbHttpEvent event = *pevent;
      p->poslnkEvents->Remove(pevent, false, false);
      p->poslnkEvents->Unlock();
      if (event.szText) HandleEvent(p, event.szText);
      OSMEMFREE(event.szText);
    }
  }
}
