// os_coscfg_logdirs.cpp: the log-directory manager. One pass on its own
// thread marks the current log folder as in use (an exclusively locked
// "log.lock" held while the store lives) and deletes the older "log.<stamp>"
// folders beyond the configured number of recent groups, sparing every
// folder whose "log.lock" another running process holds. The folder that
// holds the log folders may be shared with other users: it is held through
// the chain of trust, only the session user's own folders in it count, and
// each is opened, checked and emptied through its descriptor, so nothing
// another user put there or renamed meanwhile is ever removed or followed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_fs_impl.h"
#include "os_logfolder.h"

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

// A pass reads at most this many names of the folder that holds the log
// folders, and weighs at most this many folders of the user's own; a
// folder with more leaves the pass without a whole list, and it deletes
// nothing (a newer folder not listed could change which groups are kept).
constexpr int kMaxNamesRead = 65536;
constexpr int kMaxOwnFolders = 4096;

// The folder that holds the log folders: the log folder's parent, or the
// folder above when the parent's own name holds "log." (empty when there is
// none).
void SearchFolder(const char* a_szFolder, char* a_szSearch, size_t a_sizetSearch) {
  COsString::SStrCpy(a_szSearch, a_sizetSearch, a_szFolder);
  for (int i = 0; i < 2; i++) {
    char* pszSlash = strrchr(a_szSearch, '/');
    if (!pszSlash) {
      a_szSearch[0] = 0;
      return;
    }
    *pszSlash = 0;
    const char* pszName = strrchr(a_szSearch, '/');
    if (!strstr(pszName ? pszName + 1 : a_szSearch, "log.")) return;
  }
}

// A log folder of this session's user: a folder (not a link) he owns.
bool OwnFolder(const struct stat& a_st) { return S_ISDIR(a_st.st_mode) && a_st.st_uid == geteuid(); }

// Lists the user's own "log.<stamp>" folders of the held folder a_iRoot
// (named a_szRoot) into the list, newest first. 1 listed whole, 0 stopped
// (the thread's command), -1 not listed whole (unreadable or too many).
int ListOwnLogFolders(int a_iRoot, const char* a_szRoot, COsLnk* a_poslnk, COsThread* a_posthread) {
  std::vector<OsFsEntry> vecEntry;
  const int iListed = OsFsListAt(a_iRoot, kMaxNamesRead, &vecEntry);
  if (iListed == -E2BIG) {
    OSLOGCFG(OS_LOG_DEBUG, "too many names, no log folder deleted...<%s>", a_szRoot);
    return -1;
  }
  if (iListed < 0) {
    OSLOGCFG(OS_LOG_DEBUG, "log folders not listed...<%s>", a_szRoot);
    return -1;
  }
  int iOwn = 0;
  for (const OsFsEntry& entry : vecEntry) {
    if (!Running(a_posthread)) return 0;
    if (iOwn >= kMaxOwnFolders) {
      OSLOGCFG(OS_LOG_DEBUG, "too many names, no log folder deleted...<%s>", a_szRoot);
      return -1;
    }
    // Another user's folder, a link or a file is none of this pass's.
    if (entry.strName.compare(0, 4, "log.") != 0 || !OwnFolder(entry.st)) continue;
    OsCfgLogDir oscfglogdir;
    memset(&oscfglogdir, 0, sizeof(oscfglogdir));
    if (snprintf(oscfglogdir.szPath, sizeof(oscfglogdir.szPath), "%s/%s", a_szRoot, entry.strName.c_str()) >=
        (int)sizeof(oscfglogdir.szPath))
      continue;  // a path that does not fit is never acted on
    // A name without a stamp is not one of ours: leave it alone.
    if (!StampTime(oscfglogdir.szPath, &oscfglogdir.i64Time)) continue;
    InsertOrdered(a_poslnk, oscfglogdir);
    iOwn++;
  }
  return 1;
}

// Marks the folders of the first max(keep, 1) groups, newest first.
void MarkKept(COsLnk* a_poslnk, long a_lKeep) {
  const long lGroups = a_lKeep > 1 ? a_lKeep : 1;
  long lGroup = 0;
  int64_t i64GroupTime = 0;
  for (void* pv = a_poslnk->GetFirstAndLock(s_szOwner, __FILE__, __LINE__, true, false); pv;
       pv = a_poslnk->GetNext(pv)) {
    OsCfgLogDir* p = static_cast<OsCfgLogDir*>(pv);
    if (lGroup == 0 || p->i64Time + LOGDIR_GROUPSECONDS < i64GroupTime) {
      lGroup++;
      i64GroupTime = p->i64Time;
    }
    if (lGroup > lGroups) break;
    p->u8Keep = 1;
  }
  a_poslnk->Unlock();
}

// True when a running process holds the "log.lock" of the folder open at
// a_iFolder (the lock is taken exclusively by the process that logs there).
bool LockHeld(int a_iFolder) {
  const int iLock = OsFsOpenAt(a_iFolder, "log.lock", O_RDONLY, 0);
  if (iLock < 0) return false;
  const bool blHeld = flock(iLock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(iLock);
  return blHeld;
}

// True when a_st is the process's own held log folder.
bool IsHeldLogFolder(const struct stat& a_st) {
  const int iHeld = OsLogFolderFd();
  struct stat stHeld;
  return iHeld >= 0 && fstat(iHeld, &stHeld) == 0 && stHeld.st_dev == a_st.st_dev && stHeld.st_ino == a_st.st_ino;
}

// Deletes the log folder a_szPath, the name a_szName in the held folder
// a_iRoot, with everything in it, unless it is no longer an own folder, is
// the process's own log folder or a running process holds its lock. Its
// content goes through the folder's descriptor, every link removed as a
// link: nothing outside the folder is reached.
void DeleteLogFolder(int a_iRoot, const char* a_szPath, const char* a_szName) {
  const int iFolder = OsFsOpenDir(a_iRoot, a_szName, OS_FSDIR_BELOW, 0);
  if (iFolder < 0) return;
  struct stat st;
  const bool blDelete = fstat(iFolder, &st) == 0 && OwnFolder(st) && !IsHeldLogFolder(st) && !LockHeld(iFolder);
  if (blDelete) {
    OsTrustMoment("subfolder", a_szPath);
    // Emptied through its descriptor, then its name removed only while it
    // still names the folder emptied.
    if (OsFsRemoveAt(iFolder, nullptr, OS_FSREMOVE_TREE) == 0 && OsFsRemoveAt(a_iRoot, a_szName, 0, &st) == 0)
      OSLOGCFG(OS_LOG_DEBUG, "log folder deleted...<%s>", a_szPath);
    else
      OSLOGCFG(OS_LOG_DEBUG, "log folder not deleted...<%s>", a_szPath);
  }
  close(iFolder);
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
    // In the folder held (the session's log folder through its descriptor);
    // removed at Close in that very folder.
    const int iDir = szFolder[0] ? OsLogFolderOpenDir(szFolder, 0, 0) : -1;
    if (szFolder[0] && (iDir < 0 || posfile->OpenAt(iDir, "log.lock", OS_FILEOPEN_TEMPORARY, OS_FILEACCESS_READWRITE,
                                                    OS_FILESHARE_EXCLUSIVE) != OS_STS_SUCCESS))
      OSLOGCFG(OS_LOG_DEBUG, "log.lock not created...<%s>", szLock);
    if (iDir >= 0) close(iDir);
  }

  long lKeep = szFolder[0] ? strtol(Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGBACKUP), COsCfg::GetThrowAwayPointer(), 0)
                           : -1;
  char szSearch[512];
  SearchFolder(szFolder, szSearch, sizeof(szSearch));
  // The folder that holds the log folders, held: everything below it is
  // reached through it.
  const int iRoot = lKeep != -1 && szSearch[0] ? OsFsOpenDir(OS_FSBASE_CALLER, szSearch, 0, 0) : -1;
  if (lKeep != -1 && szSearch[0] && iRoot < 0) OSLOGCFG(OS_LOG_DEBUG, "log folders not reached...<%s>", szSearch);
  if (iRoot >= 0 && ListOwnLogFolders(iRoot, szSearch, poslnk, a_posthread) == 1) {
    MarkKept(poslnk, lKeep);
    // Delete the others unless a running process holds their lock.
    for (void* pv = poslnk->GetFirstAndLock(s_szOwner, __FILE__, __LINE__, true, false); pv;
         pv = poslnk->GetNext(pv)) {
      OsCfgLogDir* p = static_cast<OsCfgLogDir*>(pv);
      if (!Running(a_posthread)) break;
      if (p->u8Keep || !strcmp(p->szPath, szFolder)) continue;
      DeleteLogFolder(iRoot, p->szPath, strrchr(p->szPath, '/') + 1);
    }
    poslnk->Unlock();
  }
  if (iRoot >= 0) close(iRoot);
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
