// drv_cdrvguiimpl_logs.cpp: the UI program's log and version commands: where
// the logs are, clearing a device log, every version the driver knows, and
// the UI program's own version.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbversion.h"
#include "dev_cdev.h"
#include "dev_devicelog.h"
#include "drv_cdriver.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "private/drv_cdrvguiimpl_cmds.h"
#include "private/drv_guireplytext.h"

namespace {

// Field size for paths, log types, addresses and versions here; longer content is cut to 511
// characters by DrvGuiContentCut.
constexpr int DRV_LOG_TEXTSIZE = 512;
constexpr int DRV_LOGTYPE_ABOUT = 12;

// Turns a null string into an empty one for calls that are to get a real string.
const char* Text(const char* a_sz) { return a_sz ? a_sz : ""; }

}  // namespace

// The path is worked out in a local buffer first, so the reply lock covers just the building and
// sending of the reply.
int CDrvGuiImpl::DispatcherGetLogDirectory(COsXml*, long long a_llId) {
  char szPath[DRV_LOG_TEXTSIZE] = "";
  COsFile::PathSet(szPath, sizeof(szPath), DrvGuiCfg(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORY));
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  DrvGuiCat(m_p, "\t<reportlogdirectory>\n");
  DrvGuiCatElement(m_p, "\t\t<directory>", szPath, "</directory>\n");
  DrvGuiCat(m_p, "\t</reportlogdirectory>\n");
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Expects the log's name in the command's first child, which must be <logtype>. NodeChild moves
// the caller's XML position to that child, and it isn't moved back.
int CDrvGuiImpl::DispatcherClearLog(COsXml* a_posxml, long long a_llId) {
  char szName[64] = "";
  char szLogType[DRV_LOG_TEXTSIZE] = "";
  bool blLogType = false;
  if (a_posxml && a_posxml->NodeChild() == OS_STS_SUCCESS) {
    a_posxml->NodeGetName(szName, sizeof(szName));
    // The name is compared first, so the content of some other element is not read. An empty
    // <logtype> that reads without error is accepted and passed on to the device.
    blLogType = strcmp(szName, "logtype") == 0 && DrvGuiContentCut(a_posxml, szLogType, sizeof(szLogType));
  }
  if (!blLogType) {
    // The name logged is empty when the command has no child at all.
    OSLOG(OS_LOG_ERROR, "Unknown argument for <clearlog> %s", szName);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // A missing device counts as a failure, the same as a device that refuses.
  const bool blDone = m_p->pdev && m_p->pdev->ClearLog(szLogType) == DEV_STS_SUCCESS;
  return CreateUiTaskReportStatus(a_llId, blDone ? DRV_STS_SUCCESS : DRV_STS_FAIL);
}

// Collects versions from two places: the database's version object and the driver's device log,
// which the device fills in on request. Both must exist or the command fails. A missing device
// object doesn't stop it; the reply then carries what the log already holds.
int CDrvGuiImpl::DispatcherGetAllVersions(COsXml*, long long a_llId) {
  // During a stop the command is answered with success and no versions, which spares the device
  // query below.
  if (m_p->blGuiStopping) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_INFO, "gui>>> m_blGuiStopping detected, aborting DispatcherGetAllVersions...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  }
  CDatabase* pdatabase = m_p->pdatabase;
  CDbVersion* pdbversion = pdatabase ? pdatabase->GetDbVersion() : nullptr;
  DeviceLog* pdevicelog = m_p->pdriver ? m_p->pdriver->GetDeviceLog() : nullptr;
  if (!pdbversion || !pdevicelog) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // The two fields say what is wanted and must be set before GetVersionInfo gets the log.
  pdevicelog->edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF;
  pdevicelog->iLogType = DRV_LOGTYPE_ABOUT;
  if (m_p->pdev) m_p->pdev->GetVersionInfo(pdevicelog, false);
  char szUrl[DRV_LOG_TEXTSIZE] = "";
  // The configured format's one "%s" is the model; any other '%' stays.
  DrvGuiSubstituteOne(szUrl, sizeof(szUrl), DrvGuiCfg(OS_CFGSECTION_BRAND, OS_CFGTAG_URLSUPPORTMODEL), 's',
                      Text(pdatabase->ConfigGetString("model", DB_CONFIGTARGET_ADF)));
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  DrvGuiCat(m_p, "\t<reportallversions>\n");
  DrvGuiCatElement(m_p, "\t\t<driver>", pdbversion->GetVersionDriver(), "</driver>\n");
  DrvGuiCatElement(m_p, "\t\t<firmwareadf>", pdbversion->GetVersionFirmwareAdf(), "</firmwareadf>\n");
  DrvGuiCatElement(m_p, "\t\t<firmwareflatbed>", pdbversion->GetVersionFirmwareFlatbed(), "</firmwareflatbed>\n");
  DrvGuiCatElement(m_p, "\t\t<tapiradf>", pdbversion->GetVersionTapirAdf(), "</tapiradf>\n");
  DrvGuiCatElement(m_p, "\t\t<tapirflatbed>", pdbversion->GetVersionTapirFlatbed(), "</tapirflatbed>\n");
  DrvGuiCatElement(m_p, "\t\t<cdtitle>", pdevicelog->szCdName, "</cdtitle>\n");
  DrvGuiCatElement(m_p, "\t\t<cdversion>", pdevicelog->szCdVersion, "</cdversion>\n");
  // With no address configured the element is left out instead of being sent empty.
  if (szUrl[0]) {
    DrvGuiCat(m_p, "\t\t<urlsupportmodel>");
    // Uses the CDATA form directly, even for an address without markup.
    DrvGuiCatCdata(m_p, szUrl);
    DrvGuiCat(m_p, "</urlsupportmodel>\n");
  }
  DrvGuiCatElement(m_p, "\t\t<allversions>", Text(pdevicelog->szBuffer), "</allversions>\n");
  DrvGuiCatElement(m_p, "\t\t<guidepost>", pdbversion->GetVersionGuidePost(), "</guidepost>\n");
  DrvGuiCatElement(m_p, "\t\t<driverrimexe>", pdbversion->GetVersionDriverRimexe(), "</driverrimexe>\n");
  DrvGuiCat(m_p, "\t</reportallversions>\n");
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Stores the UI program's version in the database. The reply is success in every case, so the UI
// program can't tell from it whether a version was stored.
int CDrvGuiImpl::DispatcherReportVersionUser(COsXml* a_posxml, long long a_llId) {
  char szVersion[DRV_LOG_TEXTSIZE] = "";
  CDbVersion* pdbversion = m_p->pdatabase ? m_p->pdatabase->GetDbVersion() : nullptr;
  // The version is the command's text, or the text of its one child.
  if (a_posxml && pdbversion) {
    a_posxml->NodeChild();  // without a child the node stays on the command
    // An empty or unreadable text leaves the stored version as it was.
    if (DrvGuiContentCut(a_posxml, szVersion, sizeof(szVersion)) && szVersion[0]) pdbversion->SetVersionUi(szVersion);
  }
  return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
}
