// os_coscfg_logdirs.cpp: the log-directory manager. One pass on its own
// thread marks the current log folder as in use (an exclusively locked
// "log.lock" held while the store lives) and deletes the older "log.<stamp>"
// folders beyond the configured number of recent groups, sparing every
// folder whose "log.lock" another running process holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"

namespace {

// One candidate folder (528 bytes).
struct OsCfgLogDir {
  char szPath[512];
  int64_t i64Time;  // seconds since 1970, from the name's stamp
  uint8_t u8Keep;
};

// Folders whose stamps lie within this many seconds of their group's newest
// belong to one group (the runs of one session).
constexpr int64_t LOGDIR_GROUPSECONDS = 1800;

const char s_szOwner[] = "COsCfgImpl::ManageLogDirectories";

// The stamp after the last '.' of the path: year, month, day, hour, minute
// (UTC, seconds 0). false when the name carries no such stamp.
bool StampTime(const char* a_szPath, int64_t* a_pi64Time) {
  const char* psz = strrchr(a_szPath, '.');
  if (!psz) return false;
  psz++;
  for (int i = 0; i < 12; i++)
    if (psz[i] < '0' || psz[i] > '9') return false;
  auto Digits = [psz](int a_iAt, int a_iCount) {
    int i = 0;
    for (int j = 0; j < a_iCount; j++) i = i * 10 + (psz[a_iAt + j] - '0');
    return (uint16_t)i;
  };
  OsTimeRecord ostimerecord;
  memset(&ostimerecord, 0, sizeof(ostimerecord));
  ostimerecord.u16Year = Digits(0, 4);
  ostimerecord.u16Month = Digits(4, 2);
  ostimerecord.u16Day = Digits(6, 2);
  ostimerecord.u16Hour = Digits(8, 2);
  ostimerecord.u16Minute = Digits(10, 2);
  return COsTime::ConvertSystemToTimet(&ostimerecord, a_pi64Time) == OS_STS_SUCCESS;
}

bool Running(COsThread* a_posthread) { return !a_posthread || a_posthread->GetCommand() == OS_THREADCMD_NONE; }

// Inserts the folder before the first entry whose path compares lower, so
// the list runs from the newest stamp to the oldest.
void InsertOrdered(COsLnk* a_poslnk, const OsCfgLogDir& a_oscfglogdir) {
  void* pvPrevious = nullptr;
  void* pv = a_poslnk->GetFirstAndLock(s_szOwner, __FILE__, __LINE__, true, false);
  for (; pv; pv = a_poslnk->GetNext(pv)) {
    if (strcmp(static_cast<OsCfgLogDir*>(pv)->szPath, a_oscfglogdir.szPath) < 0) break;
    pvPrevious = pv;
  }
  // The lock is held: after the previous entry, or as the new head.
  a_poslnk->AddAndLock(&a_oscfglogdir, pvPrevious, false, pvPrevious == nullptr);
  a_poslnk->Unlock();
}

}  // namespace

void* COsCfgImpl::ManageLogDirectoriesLaunchpad(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  COsCfgImpl* poscfgimpl = posthread ? static_cast<COsCfgImpl*>(posthread->GetArg()) : nullptr;
  if (poscfgimpl) poscfgimpl->ManageLogDirectories(posthread);
  if (posthread) posthread->Exit();
  return nullptr;
}

void COsCfgImpl::ManageLogDirectories(COsThread* a_posthread) {
  COsLnk* poslnk = new (std::nothrow) COsLnk(sizeof(OsCfgLogDir), 16);
  if (!poslnk) {
    OSLOGCFG(OS_LOG_ASSERT, "%s", OSLOGTXT_ALLOC_FAILED);
    return;
  }
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)poslnk, (int)sizeof(COsLnk), "COsLnk");

  // Mark the current folder as in use for as long as the store lives.
  char szFolder[512];
  COsSync::SpinLock(&m_lLogDirectoryLock);
  COsString::SStrCpy(szFolder, sizeof(szFolder), Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY));
  COsSync::SpinUnlock(&m_lLogDirectoryLock);
  COsFile::PathRemoveTrailingSlash(szFolder);
  if (!m_pvManageLogDirectoriesFile) {
    COsFile* posfile = new (std::nothrow) COsFile();
    if (!posfile) {
      OSLOGCFG(OS_LOG_ASSERT, "%s", OSLOGTXT_ALLOC_FAILED);
      delete poslnk;
      return;
    }
    m_pvManageLogDirectoriesFile = posfile;
    char szLock[600];
    snprintf(szLock, sizeof(szLock), "%s/log.lock", szFolder);
    if (szFolder[0] && posfile->Open(szLock, OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_READWRITE,
                                     OS_FILESHARE_EXCLUSIVE) != OS_STS_SUCCESS)
      OSLOGCFG(OS_LOG_DEBUG, "log.lock not created...<%s>", szLock);
  }

  long lKeep = szFolder[0] ? strtol(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGBACKUP), COsCfg::GetThrowAwayPointer(), 0)
                           : -1;
  if (lKeep != -1) {
    // The folder that holds the log folders.
    char szSearch[512];
    COsString::SStrCpy(szSearch, sizeof(szSearch), szFolder);
    for (int i = 0; i < 2; i++) {
      char* pszSlash = strrchr(szSearch, '/');
      if (!pszSlash) {
        szSearch[0] = 0;
        break;
      }
      *pszSlash = 0;
      const char* pszName = strrchr(szSearch, '/');
      if (!strstr(pszName ? pszName + 1 : szSearch, "log.")) break;
    }
    char szPattern[1024];
    snprintf(szPattern, sizeof(szPattern), "%s/log.*", szSearch);
    OsFileInfo* posfileinfo = (OsFileInfo*)calloc(1, sizeof(OsFileInfo));
    bool blStopped = false;
    if (szSearch[0] && posfileinfo && COsFile::FindFirst(szPattern, posfileinfo) == OS_STS_SUCCESS) {
      do {
        if (!Running(a_posthread)) {
          blStopped = true;
          break;
        }
        // Real folders only: a link is never followed into someone else's tree.
        if (posfileinfo->u32Type != OS_FILETYPE_FOLDER || posfileinfo->u8Link) continue;
        OsCfgLogDir oscfglogdir;
        memset(&oscfglogdir, 0, sizeof(oscfglogdir));
        if (snprintf(oscfglogdir.szPath, sizeof(oscfglogdir.szPath), "%s/%s", szSearch, posfileinfo->szName) >=
            (int)sizeof(oscfglogdir.szPath))
          continue;  // a path that does not fit is never acted on
        // A name without a stamp is not one of ours: leave it alone.
        if (!StampTime(oscfglogdir.szPath, &oscfglogdir.i64Time)) continue;
        InsertOrdered(poslnk, oscfglogdir);
      } while (COsFile::FindNext(posfileinfo) == OS_STS_SUCCESS);
      COsFile::FindClose(posfileinfo);
    }
    free(posfileinfo);

    if (!blStopped) {
      // Keep the first max(keep, 1) groups, newest first.
      long lGroups = lKeep > 1 ? lKeep : 1, lGroup = 0;
      int64_t i64GroupTime = 0;
      for (void* pv = poslnk->GetFirstAndLock(s_szOwner, __FILE__, __LINE__, true, false); pv;
           pv = poslnk->GetNext(pv)) {
        OsCfgLogDir* p = static_cast<OsCfgLogDir*>(pv);
        if (lGroup == 0 || p->i64Time + LOGDIR_GROUPSECONDS < i64GroupTime) {
          lGroup++;
          i64GroupTime = p->i64Time;
        }
        if (lGroup > lGroups) break;
        p->u8Keep = 1;
      }
      poslnk->Unlock();

      // Delete the others unless a running process holds their lock.
      for (void* pv = poslnk->GetFirstAndLock(s_szOwner, __FILE__, __LINE__, true, false); pv;
           pv = poslnk->GetNext(pv)) {
        OsCfgLogDir* p = static_cast<OsCfgLogDir*>(pv);
        if (!Running(a_posthread)) break;
        if (p->u8Keep || !strcmp(p->szPath, szFolder)) continue;
        char szLock[600];
        snprintf(szLock, sizeof(szLock), "%s/log.lock", p->szPath);
        COsFile osfile;
        if (osfile.Open(szLock, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_EXCLUSIVE) ==
            OS_STS_INUSE)
          continue;
        osfile.Close();
        COsFile::Delete(p->szPath, OS_FILETYPE_FOLDER, 1, false);
      }
      poslnk->Unlock();
    }
  }
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)poslnk);
  delete poslnk;
}

void COsCfgImpl::StopManageLogDirectories() {
  if (!m_pvManageLogDirectoriesThread) return;
  COsThread* posthread = static_cast<COsThread*>(m_pvManageLogDirectoriesThread);
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posthread);
  // Deleting the thread object stops and joins the thread.
  delete posthread;
  m_pvManageLogDirectoriesThread = nullptr;
}

void COsCfg::StopManageLogDirectories() {
  if (m_poscfgimpl) m_poscfgimpl->StopManageLogDirectories();
}
