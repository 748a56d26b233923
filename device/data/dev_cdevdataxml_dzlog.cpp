// dev_cdevdataxml_dzlog.cpp: the DataEntry exports and import of packages:
// the profile package both ways and the diagnostic-log package, whole or
// step by step, for a caller that has not opened the scanner. The database
// and device they need are made on demand and kept until interfaceclose.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "dev_cdevdataxml.h"
#include "dev_cdevdataxml_fields.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// A true-switch: set by exactly "true".
bool IsExactlyTrue(const OsXmlCallback* a_posxmlcallback) { return !strcmp(DevDataXmlContent(a_posxmlcallback), "true"); }

}  // namespace

long CDevDataXml::EnterTaskExportAction(OsXmlCallback* a_posxmlcallback) {
  COsString::SStrCpy(m_export.szAction, sizeof(m_export.szAction), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskExportText(OsXmlCallback* a_posxmlcallback) {
  COsString::SStrCpy(m_export.szText, sizeof(m_export.szText), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskExportSaveimages(OsXmlCallback* a_posxmlcallback) {
  m_export.blSaveimages = IsExactlyTrue(a_posxmlcallback);
  return 0;
}

long CDevDataXml::EnterTaskExportModeldir(OsXmlCallback* a_posxmlcallback) {
  COsString::SStrCpy(m_export.szModeldir, sizeof(m_export.szModeldir), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskExportSkipcreation(OsXmlCallback* a_posxmlcallback) {
  m_export.blSkipcreation = IsExactlyTrue(a_posxmlcallback);
  return 0;
}

// An import reads the export's record, element for element.
long CDevDataXml::EnterTaskImport(OsXmlCallback* a_posxmlcallback) { return EnterTaskExport(a_posxmlcallback); }

long CDevDataXml::EnterTaskImportId(OsXmlCallback* a_posxmlcallback) { return EnterTaskExportId(a_posxmlcallback); }

long CDevDataXml::EnterTaskImportFilename(OsXmlCallback* a_posxmlcallback) {
  return EnterTaskExportFilename(a_posxmlcallback);
}

long CDevDataXml::ExitTaskImport(OsXmlCallback*) {
  if (strcmp(m_export.szId, "profilelist") != 0) {
    OSLOG(OS_LOG_ASSERT, "Unsupported id for import %s...", m_export.szId);
    ReplyStatus("fail");
    return 0;
  }
  if (!m_export.szFilename[0]) {
    OSLOG(OS_LOG_ERROR, "Must specify a filename for <profilelist>...");
    ReplyStatus("fail");
    return 0;
  }
  const char* szUser = m_export.szUsername[0] ? m_export.szUsername : nullptr;
  ReplyStatus(DatabaseCreate() && m_pdatabase->ProfileImport(m_export.szFilename, true, szUser) == OS_STS_SUCCESS
                  ? "success"
                  : "fail");
  return 0;
}

bool CDevDataXml::ExportPackage() {
  const bool blProfiles = !strcmp(m_export.szId, "profilelist");
  const bool blProgress = !strcmp(m_export.szId, "dzlogprogress");
  if (!blProfiles && !blProgress && strcmp(m_export.szId, "dzlog") != 0) return false;
  if (blProfiles) {
    if (!m_export.szFilename[0]) {
      OSLOG(OS_LOG_ERROR, "Must specify a filename for <profilelist>...");
      ReplyStatus("fail");
      return true;
    }
    const char* szUser = m_export.szUsername[0] ? m_export.szUsername : nullptr;
    ReplyStatus(DatabaseCreate() && m_pdatabase->ProfileExport(m_export.szFilename, szUser) == OS_STS_SUCCESS
                    ? "success"
                    : "fail");
    return true;
  }
  if (!DatabaseCreate() || !DevCreate()) {
    if (blProgress) {
      m_posxmltask->StartTask(m_iTaskCounter, m_u64ReplyId, "");
      m_posxmltask->AddStatus("fail");
      m_posxmltask->FinalizeTask(false);
    } else {
      ReplyStatus("fail");
    }
    return true;
  }
  // Without a file name, a new one in the log folder's tmp (only a begin
  // writes a package).
  const bool blDefault = !m_export.szFilename[0] && (!blProgress || !strcmp(m_export.szAction, "begin"));
  if (blDefault && !DevDataDefaultOutput(m_export.szFilename, sizeof(m_export.szFilename)))
    OSLOG(OS_LOG_ERROR, "no temporary file for the export...");
  if (blProgress) {
    m_posxmltask->StartTask(m_iTaskCounter, m_u64ReplyId, "");
    m_pdev->SaveLogProgress(m_export.szAction, m_posxmltask, m_export.szFilename, m_export.szText,
                            m_export.blSaveimages, false, m_export.szModeldir, m_export.blSkipcreation, false);
    m_posxmltask->FinalizeTask(false);
    return true;
  }
  const EDEVSTS edevsts = m_pdev->SaveLog(m_export.szFilename, m_export.szText, m_export.blSaveimages, false,
                                          m_export.szModeldir, m_export.blSkipcreation, false);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to save dzlog %d <%s>...", (int)edevsts, m_export.szFilename);
    // The empty file reserved for the package goes with the failure.
    OsFsCallerDir cd;
    if (blDefault && m_export.szFilename[0] && OsFsOpenCallerDir(m_export.szFilename, 0, &cd) == 0) {
      OsFsRemoveAt(cd.iDir, cd.szName, OS_FSREMOVE_OWN);
      close(cd.iDir);
    }
    ReplyStatus("fail");
    return true;
  }
  // The package's size as its folder, held by the chain of trust, shows it.
  OsFsCallerDir cd;
  struct stat st;
  uint64_t u64Size = 0;
  if (OsFsOpenCallerDir(m_export.szFilename, 0, &cd) == 0) {
    if (OsFsStatAt(cd.iDir, cd.szName, &st) == 0 && S_ISREG(st.st_mode)) u64Size = (uint64_t)st.st_size;
    close(cd.iDir);
  }
  m_posxmltask->StartTask(m_iTaskCounter, m_u64ReplyId, "success");
  m_posxmltask->StartCommand("reportdatafile", 1);
  m_posxmltask->AddArgument("id", m_export.szId, false);
  m_posxmltask->AddArgumentSafe("filename", m_export.szFilename);
  m_posxmltask->AddArgument("size", (unsigned long)u64Size, false);
  m_posxmltask->FinalizeCommand("reportdatafile");
  m_posxmltask->FinalizeTask(false);
  return true;
}

bool CDevDataXml::DatabaseCreate() {
  if (m_pdatabase) return true;
  m_pdatabase = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDatabase);
  if (!m_pdatabase) return false;
  m_blDatabaseOwned = true;
  m_pdatabase->ConfigSetString("callername", m_szCallerName, DB_CONFIGTARGET_COMMON);
  return m_pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, "OsResourceGetLocal", false) == OS_STS_SUCCESS;
}

bool CDevDataXml::DevCreate() {
  if (m_pdev) return true;
  m_pdev = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDev, m_pdatabase, nullptr, nullptr, m_pdevdata, nullptr);
  if (!m_pdev) return false;
  m_blDevOwned = true;
  return true;
}

void CDevDataXml::ReleaseOwned() {
  // The device first: its package thread may still use the database.
  if (m_blDevOwned) OSMEMDELETE(m_pdev);
  m_blDevOwned = false;
  if (m_blDatabaseOwned) OSMEMDELETE(m_pdatabase);
  m_blDatabaseOwned = false;
}
