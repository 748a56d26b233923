// db_cdbstamps_edit.cpp: adding, deleting and restoring stamp graphics.
// Only files inside the stamp folders are ever removed or written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbstamps.h"
#include "db_cdbstamps_impl.h"
#include "db_profilecopy.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_fs.h"

namespace {

CDbEnum* GraphicSetting() {
  return static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_STAMPGRAPHICFILENAME, DB_BIN_MACHINE));
}

// The file named in the task ("" when missing or too long).
void TaskFile(const char* a_szTask, char* a_szOut, size_t a_sizetOut) {
  if (!a_szTask || !COsXml::GetContent(a_szTask, "<stampgraphicfilename>", "</stampgraphicfilename>", a_szOut,
                                      a_sizetOut, true, false))
    a_szOut[0] = 0;
}

const char* FileNameOf(const char* a_szPath) {
  const char* sz = strrchr(a_szPath, '/');
  return sz ? sz + 1 : a_szPath;
}

// Lets the list follow a changed folder and tells the profiles.
void AfterChange(CDatabase* a_pdatabase) {
  CDbEnum* pdbenum = GraphicSetting();
  a_pdatabase->FixCurrentAll(pdbenum);
  if (pdbenum) a_pdatabase->NotifySet(DB_NOTIFY_PROFILES, pdbenum);
}

// The free name for a copy of a_szName in a_szFolder: "_copy" goes before
// the name's last "." (or at its end) while the name is taken. False when it
// no longer fits a path.
bool FreeName(const char* a_szFolder, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  char szName[DB_STAMPS_PATHSIZE];
  COsString::SStrCpy(szName, sizeof szName, a_szName);
  for (;;) {
    const int iLength = COsString::SStrPrintf(a_szOut, a_sizetOut, "%s/%s", a_szFolder, szName);
    if (iLength < 0 || (size_t)iLength + 5 >= a_sizetOut) {
      OSLOG(OS_LOG_ERROR, "Error - FileName '_copy' is too long");
      return false;
    }
    struct stat st;
    if (!DbProfilePathStat(a_szOut, &st)) return true;
    char* szDot = strrchr(szName, '.');
    char szExtension[DB_STAMPS_PATHSIZE] = "";
    if (szDot) {
      COsString::SStrCpy(szExtension, sizeof szExtension, szDot);
      *szDot = 0;
    }
    COsString::SStrCat(szName, sizeof szName, "_copy");
    COsString::SStrCat(szName, sizeof szName, szExtension);
  }
}

// True when the held folder a_st (looked at through its descriptor) is the
// folder a_szFolder, held through the chain of trust.
bool IsFolder(const struct stat& a_st, const char* a_szFolder) {
  if (!a_szFolder[0]) return false;
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  struct stat st;
  const bool blSame = iDir >= 0 && OsFsStatAt(iDir, nullptr, &st) == 0 && st.st_dev == a_st.st_dev &&
                      st.st_ino == a_st.st_ino;
  if (iDir >= 0) close(iDir);
  return blSame;
}

// A graphic the delete may touch: one of the list, or a file directly
// inside the user or installed stamp folder (its folder, held through the
// chain of trust with a last link followed where the chain allows, is one
// of them).
bool MayDelete(CDatabase* a_pdatabase, const char* a_szPath) {
  CDbEnum* pdbenum = GraphicSetting();
  if (pdbenum && a_pdatabase->LookupLexiconEnum(pdbenum->GetLookup(), a_szPath)) return true;
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) != 0) return false;
  struct stat st;
  const bool blHeld = OsFsStatAt(dir.iDir, nullptr, &st) == 0;
  close(dir.iDir);
  if (!blHeld) return false;
  char szFolder[DB_STAMPS_PATHSIZE];
  DbStampsUserFolder(a_pdatabase, szFolder, sizeof szFolder);
  if (IsFolder(st, szFolder)) return true;
  DbStampsInstalledFolder(szFolder, sizeof szFolder);
  return IsFolder(st, szFolder);
}

// The entries of the installed stamp folder a_szFolder, held through the
// chain of trust (the first DB_STAMPS_MAXENTRIES of them). False when it
// cannot be listed (a refused folder logged).
bool ListInstalled(const char* a_szFolder, std::vector<OsFsEntry>* a_pvec) {
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iDir == -EACCES) OsTrustLogRefusal("stamp folder not ours to trust, not listed", a_szFolder);
  if (iDir < 0) return false;
  const int iListed = OsFsListAt(iDir, DB_STAMPS_MAXENTRIES, a_pvec);
  close(iDir);
  if (iListed == -E2BIG)
    OSLOG(OS_LOG_ERROR, "stamp folder holds more than %u entries, the first listed...<%s>",
          (unsigned)DB_STAMPS_MAXENTRIES, a_szFolder);
  return iListed >= 0 || iListed == -E2BIG;
}

}  // namespace

EOSSTS CDbStamps::StampGraphicAdd(const char* a_szTask) {
  OSLOG(OS_LOG_DEBUG, ">>> StampGraphicAdd...");
  if (!m_pdbstampsimpl) {
    OSLOG(OS_LOG_ASSERT, "m_pdbstampsimpl is null");
    return DB_STS_FAIL;
  }
  CDatabase* pdatabase = m_pdbstampsimpl->pdatabase;
  if (!DbStampsSupported(pdatabase)) return DB_STS_FAIL;
  pdatabase->NotifyResetAll();
  char szSource[DB_STAMPS_PATHSIZE];
  TaskFile(a_szTask, szSource, sizeof szSource);
  struct stat st;
  if (!szSource[0] || !DbProfilePathStat(szSource, &st) || !S_ISREG(st.st_mode)) {
    OSLOG(OS_LOG_ERROR, "Error - Cannot add StampGraphic. Provided file does not exist...");
    return DB_STS_FAIL;
  }
  if (!DbStampsSizeValid(pdatabase, szSource)) {
    OSLOG(OS_LOG_ERROR, "Error - Cannot add StampGraphic. Provided file exceeds max size...");
    return DB_STS_FAIL;
  }
  char szFolder[DB_STAMPS_PATHSIZE], szDestination[DB_STAMPS_PATHSIZE];
  DbStampsUserFolder(pdatabase, szFolder, sizeof szFolder);
  if (!szFolder[0] || !FreeName(szFolder, FileNameOf(szSource), szDestination, sizeof szDestination))
    return DB_STS_FAIL;
  // Whole or not at all: the list never shows a cut graphic.
  if (DbProfileCopyFile(szSource, szDestination) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error - Cannot add StampGraphic. Copy failed...%s", szDestination);
    return DB_STS_FAIL;
  }
  CDbEnum* pdbenum = GraphicSetting();
  pdatabase->FixCurrentAll(pdbenum);
  if (pdbenum) {
    const DbLookup2Enum* pe = pdatabase->LookupLexiconEnum(pdbenum->GetLookup(), szDestination);
    if (pe) pdatabase->SetCurrentLong(pdbenum, (int)pe->u32Value, false);
    pdatabase->NotifySet(DB_NOTIFY_PROFILES, pdbenum);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbStamps::StampGraphicDelete(const char* a_szTask) {
  OSLOG(OS_LOG_DEBUG, ">>> StampGraphicDelete...");
  if (!m_pdbstampsimpl) {
    OSLOG(OS_LOG_ASSERT, "m_pdbstampsimpl is null");
    return DB_STS_FAIL;
  }
  CDatabase* pdatabase = m_pdbstampsimpl->pdatabase;
  if (!DbStampsSupported(pdatabase)) return DB_STS_FAIL;
  pdatabase->NotifyResetAll();
  char szPath[DB_STAMPS_PATHSIZE];
  TaskFile(a_szTask, szPath, sizeof szPath);
  struct stat st;
  if (szPath[0] && DbProfilePathStat(szPath, &st)) {
    if (!MayDelete(pdatabase, szPath)) {
      OSLOG(OS_LOG_ERROR, "Error - Cannot delete StampGraphic. Not a stamp graphic...%s", szPath);
      return DB_STS_FAIL;
    }
    char szInstalled[DB_STAMPS_PATHSIZE];
    DbStampsInstalledFolder(szInstalled, sizeof szInstalled);
    COsFile::PathAppend(szInstalled, sizeof szInstalled, FileNameOf(szPath));
    if (szInstalled[0] && DbProfilePathStat(szInstalled, &st)) {
      // An installed graphic stays; a marker hides it until a restore.
      char szMarker[DB_STAMPS_PATHSIZE];
      DbStampsMarkerPath(pdatabase, FileNameOf(szPath), szMarker, sizeof szMarker);
      if (szMarker[0]) DbProfileWriteShared(szMarker, "", 0);
    } else if (!DbProfileRemoveShared(szPath)) {
      OSLOG(OS_LOG_ERROR, "Error - StampGraphic not deleted...%s", szPath);
    }
  }
  AfterChange(pdatabase);
  return DB_STS_SUCCESS;
}

bool CDbStamps::StampGraphicRestore(bool a_blCheckOnly, bool a_blRegardless, bool a_blNoRebuild) {
  if (!m_pdbstampsimpl) {
    OSLOG(OS_LOG_ASSERT, "m_pdbstampsimpl is null");
    return false;
  }
  CDatabase* pdatabase = m_pdbstampsimpl->pdatabase;
  if (!a_blRegardless && !(pdatabase && pdatabase->ConfigExists("stamp", DB_CONFIGTARGET_COMMON))) return false;
  char szInstalled[DB_STAMPS_PATHSIZE], szUser[DB_STAMPS_PATHSIZE];
  DbStampsInstalledFolder(szInstalled, sizeof szInstalled);
  DbStampsUserFolder(pdatabase, szUser, sizeof szUser);
  if (!szInstalled[0]) return false;
  // The installed graphics themselves are never removed.
  if (!strcmp(szUser, szInstalled)) szUser[0] = 0;
  std::vector<OsFsEntry> vecEntry;
  if (!ListInstalled(szInstalled, &vecEntry)) return false;
  bool blFound = false;
  for (const OsFsEntry& ent : vecEntry) {
    if (S_ISDIR(ent.st.st_mode)) continue;
    // Exact names only: the marker and the user's file of the same name.
    char aszFound[2][DB_STAMPS_PATHSIZE];
    DbStampsMarkerPath(pdatabase, ent.strName.c_str(), aszFound[0], sizeof aszFound[0]);
    aszFound[1][0] = 0;
    if (szUser[0]) {
      COsFile::PathSet(aszFound[1], sizeof aszFound[1], szUser);
      COsFile::PathAppend(aszFound[1], sizeof aszFound[1], ent.strName.c_str());
    }
    for (const char* sz : aszFound) {
      struct stat st;
      if (!sz[0] || !DbProfilePathStat(sz, &st)) continue;
      blFound = true;
      if (a_blCheckOnly) break;
      DbProfileRemoveShared(sz);
    }
    if (blFound && a_blCheckOnly) break;
  }
  if (blFound && !a_blCheckOnly && !a_blNoRebuild) {
    CDbEnum* pdbenum = GraphicSetting();
    if (pdbenum) {
      pdbenum->FixDefault();
      pdatabase->NotifySet(DB_NOTIFY_PROFILES, pdbenum);
    }
  }
  return blFound;
}
