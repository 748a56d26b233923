// db_cdbprofileitem_report.cpp: one profile reported to the caller, and the
// data files of a profile written for a group.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profilechecks.h"
#include "db_profileini.h"
#include "os_coscfg.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// Writes a_sizet bytes of a_szText as a new file of the log folder named
// a_szPrefix + six letters or digits nobody can foresee, made through the
// held log folder; its path into a_szName. False (nothing left behind) when
// it cannot be made or written whole, or its path does not fit.
bool WriteLogTemp(const char* a_szPrefix, const char* a_szText, size_t a_sizet, char* a_szName, size_t a_sizetName) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "";
  if (!szLog || !szLog[0] || !a_sizet) return false;
  const int iLog = OsLogFolderOpenDir(szLog, 0, 0);
  if (iLog < 0) return false;
  char szMade[64];
  const int iFd = OsFsOpenFreshAt(iLog, a_szPrefix, O_WRONLY, 0600, szMade, sizeof(szMade));
  bool blOk = iFd >= 0 && OsFileWriteFully(iFd, a_szText, a_sizet);
  if (iFd >= 0 && close(iFd) != 0) blOk = false;
  if (blOk) blOk = snprintf(a_szName, a_sizetName, "%s/%s", szLog, szMade) < (int)a_sizetName;
  if (!blOk && iFd >= 0) OsFsRemoveAt(iLog, szMade);
  close(iLog);
  return blOk;
}

}  // namespace

const char* CDbProfileItem::ProfileItem(bool a_blCurrent, int a_iLevel, bool a_blRoot) {
  COsXmlTask* ptask = m_p ? m_p->posxmltask : nullptr;
  if (!ptask || a_iLevel < 0) return nullptr;
  // The picture by its file name only: the user's graphics first, then the
  // installed ones; a name found in neither is dropped.
  if (m_p->m_szGraphicFilename[0]) {
    const char* szLeaf = DbProfileNameOf(m_p->m_szGraphicFilename);
    char szPath[DB_PROFILE_PATHSIZE] = "";
    for (const char* szFolder : {GetUserGraphicsFolder(), GetInstalledGraphicsFolder()}) {
      char szTry[DB_PROFILE_PATHSIZE];
      int n = snprintf(szTry, sizeof(szTry), "%s/%s", szFolder, szLeaf);
      if (szLeaf[0] && szFolder[0] && n > 0 && (size_t)n < sizeof(szTry) && ProfilePathIsFile(szTry)) {
        memcpy(szPath, szTry, sizeof(szPath));
        break;
      }
    }
    if (!szPath[0])
      OSLOG(OS_LOG_DEBUG, "We had problems finding this graphic file, so we're clearing it...<%s>",
            m_p->m_szGraphicFilename);
    memcpy(m_p->m_szGraphicFilename, szPath, sizeof(szPath));
  }
  if (a_blRoot) ptask->StartNonTask("profileitem", (unsigned)a_iLevel);
  else ptask->StartCommand("profileitem", (unsigned)a_iLevel);
  ptask->AddArgumentSafe("value", m_p->m_szName);
  ptask->AddArgumentSafe("text", GetLocaleText(nullptr));
  ptask->AddArgument("profilestate", !a_blCurrent ? "normal" : IsProfileModified() ? "modified" : "current", false);
  ptask->AddArgument("readonly", m_p->m_blIsProfileReadonly ? "true" : "false", false);
  ptask->AddArgument("default", m_p->m_blIsProfileDefault ? "true" : "false", false);
  ptask->AddArgumentSafe("profileid", m_p->m_szId);
  ptask->AddArgumentSafe("graphicfilename", m_p->m_szGraphicFilename);
  if (a_blRoot) ptask->FinalizeNonTask("profileitem");
  else ptask->FinalizeCommand("profileitem");
  return ptask->GetTaskBuffer();
}

const char* CDbProfileItem::ReportProfileItem(int a_iLevel) {
  COsXmlTask* ptask = m_p ? m_p->posxmltask : nullptr;
  if (!ptask || a_iLevel < 0) return nullptr;
  ptask->Clear();
  ptask->StartNonTask("reportprofileitem", (unsigned)a_iLevel);
  if (!m_p->m_blIsProfileHidden) ProfileItem(true, a_iLevel + 1, false);
  ptask->FinalizeNonTask("reportprofileitem");
  return ptask->IsError(true) ? nullptr : ptask->GetTaskBuffer();
}

const char* CDbProfileItem::ReportDataFile(const char* a_szGroup) {
  COsXmlTask* ptask = m_p ? m_p->posxmltask : nullptr;
  if (!ptask || !a_szGroup) return nullptr;
  if (Generate(a_szGroup, ptask) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Generate failed...");
    return nullptr;
  }
  char szName[DB_PROFILE_PATHSIZE];
  const size_t sizet = strlen(ptask->GetTaskBuffer());
  if (!WriteLogTemp("rdf", ptask->GetTaskBuffer(), sizet, szName, sizeof(szName))) {
    OSLOG(OS_LOG_ASSERT, "Write failed...");
    return nullptr;
  }
  ptask->Clear();
  ptask->StartNonTask("reportdatafile", 1);
  ptask->AddArgumentSafe("id", a_szGroup);
  ptask->AddArgumentSafe("filename", szName);
  ptask->AddArgument("datasize", (unsigned long)sizet, false);
  ptask->FinalizeNonTask("reportdatafile");
  return ptask->IsError(true) ? nullptr : ptask->GetTaskBuffer();
}

EOSSTS CDbProfileItem::Save(const char* a_szGroup, char* a_szFileName, unsigned a_uFileNameSize,
                            unsigned* a_puLength) {
  if (!a_szGroup || !a_szGroup[0]) {
    OSLOG(OS_LOG_ASSERT, "a_szGroup is null or empty...");
    return DB_STS_FAIL;
  }
  if (!a_szFileName || !a_szFileName[0]) {
    OSLOG(OS_LOG_ASSERT, "a_szFilename is null or empty...");
    return DB_STS_FAIL;
  }
  if (a_uFileNameSize <= 15) {
    OSLOG(OS_LOG_ASSERT, "a_u32FilenameSize is too small...");
    return DB_STS_FAIL;
  }
  if (!m_p) return DB_STS_FAIL;
  // A name the caller's buffer cannot hold fails (cut, it names another
  // file): the file is made only where its name fits.
  char szName[DB_PROFILE_PATHSIZE];
  const size_t sizetName = a_uFileNameSize < sizeof(szName) ? a_uFileNameSize : sizeof(szName);
  COsXmlTask* ptask = OSMEMNEWLEVEL(OS_LOG_ERROR, COsXmlTask, nullptr, DB_PROFILE_SAVETASKSIZE);
  if (!ptask) return DB_STS_FAIL;
  EOSSTS eossts = Generate(a_szGroup, ptask);
  size_t sizet = 0;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Generate failed...");
  } else if (sizet = strlen(ptask->GetTaskBuffer()),
             !WriteLogTemp("gdf", ptask->GetTaskBuffer(), sizet, szName, sizetName)) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", m_p->m_szFilename);
    eossts = DB_STS_FAIL;
  }
  OSMEMDELETE(ptask);
  if (eossts != DB_STS_SUCCESS) return eossts;
  snprintf(a_szFileName, a_uFileNameSize, "%s", szName);
  if (a_puLength) *a_puLength = (unsigned)sizet;
  return DB_STS_SUCCESS;
}
