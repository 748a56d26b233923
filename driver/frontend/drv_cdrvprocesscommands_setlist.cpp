// drv_cdrvprocesscommands_setlist.cpp: the sets that change more than one
// value from one element: the list of enabled windows, a profile group read
// from a data file, and the current profile.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "db_cdatabase.h"
#include "dev_devicelog.h"
#include "drv_cdriver.h"
#include "drv_cdrvoverride.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The windows by tag: row i (0..43) is window i / 4 of the kind i % 4, and
// owns bit i of the enable mask.
constexpr int DRV_WINDOWMAPROWS = 44;
const struct {
  const char* szKind;
  int iBin;  // the window bin within its window
} s_awindowkind[4] = {{"frontcolor", 2}, {"rearcolor", 3}, {"frontbitonal", 0}, {"rearbitonal", 1}};

void WindowMapRow(int a_iRow, char* a_szTag, size_t a_sizetTag, int* a_piWindowBin) {
  const int iWindow = a_iRow / 4;
  snprintf(a_szTag, a_sizetTag, "%s_%02d", s_awindowkind[a_iRow % 4].szKind, iWindow);
  *a_piWindowBin = iWindow * 4 + s_awindowkind[a_iRow % 4].iBin;
}

// The row of a window tag, -1 for none.
int FindWindowMapRow(const char* a_szTag) {
  for (int i = 0; i < DRV_WINDOWMAPROWS; i++) {
    char szTag[32];
    int iWindowBin;
    WindowMapRow(i, szTag, sizeof(szTag), &iWindowBin);
    if (!strcmp(szTag, a_szTag)) return i;
  }
  return -1;
}

// CAMERAENABLE of the row's window bin to 2 (enabled) or 1.
void EnableWindowMapRow(CDatabase* a_pdatabase, int a_iRow, bool a_blEnable) {
  char szTag[32];
  int iWindowBin, iWindow, iBin;
  WindowMapRow(a_iRow, szTag, sizeof(szTag), &iWindowBin);
  if (!CDatabase::DecomposeWindowBin(iWindowBin, &iWindow, &iBin)) return;
  CDbDatum* pdbdatum = a_pdatabase->FindInWindowBin((EDBID_WINDOW)iWindow, iBin, DB_ID_CAMERAENABLE);
  if (pdbdatum) a_pdatabase->SetCurrentLong(pdbdatum, a_blEnable ? 2 : 1, false);
}

// A data file is read only within itself: the refusal's word ("fail" for a
// file that is not there, "badvalue" for a size of nothing or past its end),
// or null to go on. Checked before anything is had or read.
const char* DataFileRefusal(const DrvArgDatafile& a_datafile) {
  if (a_datafile.m_lDatasize <= 0) {
    OSLOG(OS_LOG_ERROR, "Must specify file size...");
    return "badvalue";
  }
  // Looked at through its folder held by the chain of trust (a final link
  // followed where the rule allows it).
  OsFsCallerDir cd;
  struct stat st;
  const bool blFile = OsFsOpenCallerDir(a_datafile.m_szDataFilename, OS_FSDIR_LASTLINK, &cd) == 0 &&
                      OsFsStatAt(cd.iDir, cd.szName, &st) == 0 && S_ISREG(st.st_mode);
  if (cd.iDir >= 0) close(cd.iDir);
  if (!blFile) {
    OSLOG(OS_LOG_ERROR, "Failed to open data file...<%s>", a_datafile.m_szDataFilename);
    return "fail";
  }
  if ((uint64_t)a_datafile.m_lDatasize > (uint64_t)st.st_size) {
    OSLOG(OS_LOG_ERROR, "The file size is past the file's end...<%d>", (int)a_datafile.m_lDatasize);
    return "badvalue";
  }
  return nullptr;
}

// The override file opened once: the file, and its folder while the file
// is the process's to remove after use.
struct OverrideOnce {
  int iFd = -1;
  int iDir = -1;
  char szName[256] = "";
};

// Whether the held folder a_iDir is one of the process's own folders of the
// driver (its log, temporary and user folders; not the folders users
// share) or lies below one.
bool OverrideInOwnFolder(int a_iDir) {
  for (unsigned uTag : {OS_CFGTAG_LOGDIRECTORY, OS_CFGTAG_TMPDIRECTORY, OS_CFGTAG_USERDIRECTORY}) {
    const char* szOwn = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, uTag) : nullptr;
    if (!szOwn || !szOwn[0]) continue;
    const int iOwn = OsLogFolderOpenDir(szOwn, 0, 0);
    const bool blBelow = iOwn >= 0 && OsFsLiesBelow(a_iDir, iOwn) == 1;
    if (iOwn >= 0) close(iOwn);
    if (blBelow) return true;
  }
  return false;
}

// A caller's override file elsewhere, read and left: its folder held by the
// chain of trust, or where that fails reached without following a link;
// where others may make names there, a file with a second name is refused.
int OpenCallersOverride(const char* a_szPath) {
  OsFsCallerDir cd;
  const int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &cd);
  if (iRc != 0) return iRc;
  struct stat st;
  const bool blShared = !cd.blTrusted || OsFsStatAt(cd.iDir, nullptr, &st) != 0 || (st.st_mode & 022) != 0;
  const int iFd = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, blShared ? OS_FSFILE_ONELINK : 0);
  close(cd.iDir);
  return iFd;
}

// The override file opened once: in one of this process's own folders it
// must be the user's own regular file, never reached through a link, and
// its folder is held for removal after use; anywhere else it is the
// caller's, read and left. 0, or -errno.
int OpenOverrideOnce(const char* a_szPath, OverrideOnce* a_ponce) {
  OsFsCallerDir cd;
  int iRc = OsLogFolderOpenFileDir(a_szPath, &cd);
  if (iRc == 0 && OverrideInOwnFolder(cd.iDir)) {
    iRc = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, OS_FSFILE_OWN);
    if (iRc < 0) {
      close(cd.iDir);
      return iRc;
    }
    a_ponce->iFd = iRc;
    a_ponce->iDir = cd.iDir;
    memcpy(a_ponce->szName, cd.szName, sizeof(a_ponce->szName));
    return 0;
  }
  if (iRc == 0) close(cd.iDir);
  if (iRc == -EINVAL) return iRc;
  iRc = OpenCallersOverride(a_szPath);
  if (iRc < 0) return iRc;
  a_ponce->iFd = iRc;
  return 0;
}

// Done with the override file: with a_blRemove it is removed from its held
// folder when it is the process's own and the name there still names the
// very file read (a file put at the name since is left). True when removed.
bool OverrideDone(OverrideOnce* a_ponce, bool a_blRemove) {
  bool blGone = false;
  struct stat stFd, stName;
  if (a_blRemove && a_ponce->iDir >= 0 && a_ponce->iFd >= 0 && fstat(a_ponce->iFd, &stFd) == 0 &&
      OsFsStatAt(a_ponce->iDir, a_ponce->szName, &stName) == 0 && stFd.st_dev == stName.st_dev &&
      stFd.st_ino == stName.st_ino)
    blGone = OsFsRemoveAt(a_ponce->iDir, a_ponce->szName, 0, &stFd) == 0;
  if (a_ponce->iFd >= 0) close(a_ponce->iFd);
  if (a_ponce->iDir >= 0) close(a_ponce->iDir);
  a_ponce->iFd = a_ponce->iDir = -1;
  return blGone;
}

// The override file opened once (OpenOverrideOnce). False (logged) when it
// cannot be opened.
bool OpenOverride(const char* a_szPath, OverrideOnce* a_ponce) {
  const int iRc = OpenOverrideOnce(a_szPath, a_ponce);
  if (iRc == 0) return true;
  const EOSSTS eossts = iRc == -ENOENT ? OS_STS_FILENOTFOUND
                        : iRc == -EACCES || iRc == -ELOOP ? OS_STS_ACCESSDENIED
                                                          : OS_STS_FAIL;
  OSLOG(OS_LOG_ERROR, "Failed to open override file...<%d>", (int)eossts);
  return false;
}

// Reads up to a_sizet bytes from a_iFd into a_pb; the count, or -1.
ssize_t ReadUpTo(int a_iFd, char* a_pb, size_t a_sizet) {
  size_t sizetRead = 0;
  while (sizetRead < a_sizet) {
    const ssize_t n = read(a_iFd, a_pb + sizetRead, a_sizet - sizetRead);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    sizetRead += (size_t)n;
  }
  return (ssize_t)sizetRead;
}

}  // namespace

EOSSTS CDrvProcessCommands::SetList() {
  if (strcmp(m_pstate->getset.m_szId, "windowenabledlist") != 0) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized id %s...", m_pstate->getset.m_szId);
    AnswerStatus("fail");
    return OS_STS_SUCCESS;
  }
  if (SetWindowEnabledList() != OS_STS_SUCCESS) {
    // Refused before anything changed: the caller still gets an answer.
    AnswerStatus("badvalue");
    return OS_STS_SUCCESS;
  }
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Successfully set the windowenabledlist");
  AnswerChangedSettings();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::SetWindowEnabledList() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const DrvArgList& list = m_pstate->getset.m_uArguments.list;
  for (uint32_t u = 0; u < list.m_u32ListCount; u++) {
    if (FindWindowMapRow(list.m_aszList[u]) < 0) {
      OSLOG(OS_LOG_ASSERT, "unrecognized windowtag...%d %s", (int)u, list.m_aszList[u]);
      return OS_STS_FAIL;
    }
  }
  uint64_t u64Disable = ~(uint64_t)0;
  for (uint32_t u = 0; u < list.m_u32ListCount; u++) {
    const int iRow = FindWindowMapRow(list.m_aszList[u]);
    EnableWindowMapRow(pdatabase, iRow, true);
    u64Disable &= ~((uint64_t)1 << iRow);
  }
  for (int i = 0; i < DRV_WINDOWMAPROWS; i++)
    if (u64Disable & ((uint64_t)1 << i)) EnableWindowMapRow(pdatabase, i, false);
  // Sides that differ in what they enable can no longer be linked.
  if (pdatabase->GetCurrentLongFromId(DB_ID_SIDESDIFFERENT) == 1 &&
      (pdatabase->GetCameraEnable(DB_BIN_BITONAL_FRONT) != pdatabase->GetCameraEnable(DB_BIN_BITONAL_REAR) ||
       pdatabase->GetCameraEnable(DB_BIN_COLOR_FRONT) != pdatabase->GetCameraEnable(DB_BIN_COLOR_REAR)))
    pdatabase->SetCurrentLongFromId(DB_ID_SIDESDIFFERENT, 2, false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::SetDataFile() {
  const char* szId = m_pstate->getset.m_szId;
  if (!strcmp(szId, "customoverride")) return SetOverride();
  for (const char* szGroup : {"profileall", "profileiaprinter", "profilenoiaprinter", "profilesortbarcode"})
    if (!strcmp(szId, szGroup)) return SetProfile(szGroup);
  OSLOG(OS_LOG_ASSERT, "Unsupported lexicon id for <datafile>...%s", szId);
  AnswerStatus("fail");
  return OS_STS_FAIL;
}

EOSSTS CDrvProcessCommands::SetProfile(const char* a_szGroup) {
  const DrvArgDatafile& datafile = m_pstate->getset.m_uArguments.datafile;
  if (!datafile.m_szDataFilename[0]) {
    OSLOG(OS_LOG_ERROR, "Must specify filename...");
    AnswerStatus("badvalue");
    return DB_STS_REFUSED;
  }
  const char* szRefusal = DataFileRefusal(datafile);
  if (szRefusal) {
    AnswerStatus(szRefusal);
    return strcmp(szRefusal, "badvalue") ? DB_STS_FAIL : DB_STS_REFUSED;
  }
  EOSSTS eossts =
      m_pstate->m_pdatabase->ProfileSetCurrent(a_szGroup, datafile.m_szDataFilename, (unsigned)datafile.m_lDatasize);
  AnswerStatus(eossts == DB_STS_SUCCESS ? "success" : "fail");
  return eossts;
}

EOSSTS CDrvProcessCommands::SetProfileItem() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (strcmp(m_pstate->getset.m_szId, "profile") != 0) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized id %s...", m_pstate->getset.m_szId);
    AnswerStatus("fail");
    return OS_STS_SUCCESS;
  }
  if (pdatabase->ProfileSetCurrent(m_pstate->getset.m_pszValue) != DB_STS_SUCCESS) {
    AnswerStatus("fail");
    return OS_STS_SUCCESS;
  }
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  const char* szReport = pdatabase->ProfileReportProfileList();
  // A long list grows the reply builder by the list, keeping the room the
  // settings' reports after it had.
  if (szReport && posxmltask->Reserve(strlen(szReport))) {
    posxmltask->AddPassThrough(szReport, 0, 0);
    CreateTaskReportGetSet(nullptr, true, true, false);
  }
  posxmltask->FinalizeTask(false);
  if (szReport) pdatabase->ProfileFree();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::SetOverride() {
  const DrvArgDatafile& datafile = m_pstate->getset.m_uArguments.datafile;
  DeviceLog* pdevicelog = m_pstate->m_pdriver ? m_pstate->m_pdriver->GetDeviceLog() : nullptr;
  if (!pdevicelog || !m_pstate->m_poverride) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  const char* szRefusal = DataFileRefusal(datafile);
  if (szRefusal) {
    AnswerStatus(szRefusal);
    return OS_STS_FAIL;
  }
  OverrideOnce once;
  if (!OpenOverride(datafile.m_szDataFilename, &once)) {
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  const uint32_t u32Need = (uint32_t)datafile.m_lDatasize + 16;
  if (!pdevicelog->szBuffer || pdevicelog->u32BufferSize < u32Need) {
    OSMEMFREE(pdevicelog->szBuffer);
    pdevicelog->szBuffer = static_cast<char*>(OSMEMALLOC(u32Need, "override"));
    pdevicelog->u32BufferSize = pdevicelog->szBuffer ? u32Need : 0;
    if (!pdevicelog->szBuffer) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed ...");
      OverrideDone(&once, false);
      AnswerStatus("fail");
      return OS_STS_FAIL;
    }
    memset(pdevicelog->szBuffer, 0, u32Need);
  }
  const ssize_t sRead = ReadUpTo(once.iFd, pdevicelog->szBuffer, (size_t)datafile.m_lDatasize);
  if (sRead < 0) {
    OSLOG(OS_LOG_ERROR, "Failed to read override file...<%d>", (int)OS_STS_FAIL);
    OverrideDone(&once, false);
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  // Exactly the bytes read, also after a longer earlier file.
  pdevicelog->szBuffer[sRead] = 0;
  // An override file is used once: removed when it is the driver's own (the
  // very file read, from its held folder); one the caller keeps elsewhere
  // is read and left in place.
  const bool blOwn = once.iDir >= 0;
  if (!OverrideDone(&once, true))
    OSLOG(OS_LOG_INFO, "override file %s left in place...<%s>",
          blOwn ? "no longer the one read" : "outside the driver's folders", datafile.m_szDataFilename);
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "%s", pdevicelog->szBuffer);
  EOSSTS eossts = m_pstate->m_poverride->SetupDispatchTemplate();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to SetupDispatchTemplate for override...<%d>", (int)eossts);
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  eossts = m_pstate->m_poverride->Process(pdevicelog->szBuffer, m_pstate->m_pdatabase);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to Process override...<%d>", (int)eossts);
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  AnswerStatus("success");
  return OS_STS_SUCCESS;
}
