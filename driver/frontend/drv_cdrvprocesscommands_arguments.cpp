// drv_cdrvprocesscommands_arguments.cpp: the Enter handlers that take a
// task's arguments into the argument block, and those of command elements,
// which clear the arguments of their command before its children are read.
// Texts are copied whole or refused (the field keeps what it had); numbers
// are read as atoi reads them; a flag is true only for the text "true".
#include <cstdlib>
#include <cstring>

#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

const char* Content(const OsXmlCallback* a_posxmlcallback) { return DrvContent(a_posxmlcallback); }

EOSSTS ArgText(const OsXmlCallback* a_posxmlcallback, char* a_szField, size_t a_sizetField) {
  DrvContentCopy(a_posxmlcallback, a_szField, a_sizetField);
  return OS_STS_SUCCESS;
}

int32_t ArgNumber(const OsXmlCallback* a_posxmlcallback) { return (int32_t)atoi(Content(a_posxmlcallback)); }

bool ArgFlag(const OsXmlCallback* a_posxmlcallback) { return DrvContentIs(a_posxmlcallback, "true"); }

// A heap copy of the content, replacing (and giving back) an earlier one.
EOSSTS ArgCopy(const OsXmlCallback* a_posxmlcallback, char** a_ppszCopy) {
  OSMEMFREE(*a_ppszCopy);
  *a_ppszCopy = nullptr;
  const char* sz = Content(a_posxmlcallback);
  size_t sizet = strlen(sz) + 1;
  char* psz = static_cast<char*>(OSMEMALLOC(sizet, "argument"));
  if (!psz) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  memcpy(psz, sz, sizet);
  *a_ppszCopy = psz;
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterGet(OsXmlCallback*) {
  ClearGetSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterGetId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->getset.m_szId, sizeof(m_pstate->getset.m_szId));
}

EOSSTS CDrvProcessCommands::EnterReset(OsXmlCallback*) {
  ClearGetSet();
  m_pstate->m_blOption = false;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterResetId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->getset.m_szId, sizeof(m_pstate->getset.m_szId));
}

EOSSTS CDrvProcessCommands::EnterResetSharedsettings(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blOption = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterCreate(OsXmlCallback*) {
  memset(&m_pstate->create, 0, sizeof(m_pstate->create));
  m_pstate->m_szFilename[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterCreateId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szCreateId, sizeof(m_pstate->create.m_szCreateId));
}

EOSSTS CDrvProcessCommands::EnterCreateWindowtag(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szWindowtag, sizeof(m_pstate->create.m_szWindowtag));
}

EOSSTS CDrvProcessCommands::EnterCreateCameratype(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szCreateCameratype, sizeof(m_pstate->create.m_szCreateCameratype));
}

EOSSTS CDrvProcessCommands::EnterCreateImageformat(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szImageformat, sizeof(m_pstate->create.m_szImageformat));
}

EOSSTS CDrvProcessCommands::EnterCreateLink(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szLink, sizeof(m_pstate->create.m_szLink));
}

EOSSTS CDrvProcessCommands::EnterCreateOverride(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szOverride, sizeof(m_pstate->create.m_szOverride));
}

EOSSTS CDrvProcessCommands::EnterCreateProfileitemText(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szProfileText, sizeof(m_pstate->create.m_szProfileText));
}

EOSSTS CDrvProcessCommands::EnterCreateProfileitemGraphicfilename(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szFilename, sizeof(m_pstate->m_szFilename));
}

EOSSTS CDrvProcessCommands::EnterDestroy(OsXmlCallback*) {
  memset(&m_pstate->create, 0, sizeof(m_pstate->create));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterDestroyId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szCreateId, sizeof(m_pstate->create.m_szCreateId));
}

EOSSTS CDrvProcessCommands::EnterDestroyWindowtag(OsXmlCallback* a_posxmlcallback) {
  // The first windowtag names the window, the second its new place.
  char* szField = m_pstate->create.m_szWindowtag[0] ? m_pstate->create.m_szWindowtag2 : m_pstate->create.m_szWindowtag;
  return ArgText(a_posxmlcallback, szField, sizeof(m_pstate->create.m_szWindowtag));
}

EOSSTS CDrvProcessCommands::EnterDestroyText(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->create.m_szProfileText, sizeof(m_pstate->create.m_szProfileText));
}

EOSSTS CDrvProcessCommands::EnterDiagnosticrunDiagnostictype(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szDiagnostictype, sizeof(m_pstate->m_szDiagnostictype));
}

EOSSTS CDrvProcessCommands::EnterDiagnosticrunDiagnosticvalue(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szDiagnosticvalue, sizeof(m_pstate->m_szDiagnosticvalue));
}

EOSSTS CDrvProcessCommands::EnterDownloadbeginDatafileFilename(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x1;
  return ArgText(a_posxmlcallback, m_pstate->getset.m_uArguments.datafile.m_szDataFilename, sizeof(m_pstate->getset.m_uArguments.datafile.m_szDataFilename));
}

EOSSTS CDrvProcessCommands::EnterDownloadbeginDatafileDatasize(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x2;
  m_pstate->getset.m_uArguments.datafile.m_lDatasize = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterDownloadbeginDatafileDataoffset(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x4;
  m_pstate->getset.m_uArguments.datafile.m_lDataoffset = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterExport(OsXmlCallback*) {
  m_pstate->m_blOption = false;
  m_pstate->m_blSkipcreation = false;
  m_pstate->m_szAction[0] = 0;
  m_pstate->m_szFilename[0] = 0;
  m_pstate->m_szText[0] = 0;
  m_pstate->m_szItemId[0] = 0;
  m_pstate->m_szModeldir[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterExportId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szItemId, sizeof(m_pstate->m_szItemId));
}

EOSSTS CDrvProcessCommands::EnterExportAction(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szAction, sizeof(m_pstate->m_szAction));
}

EOSSTS CDrvProcessCommands::EnterExportFilename(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szFilename, sizeof(m_pstate->m_szFilename));
}

EOSSTS CDrvProcessCommands::EnterExportText(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szText, sizeof(m_pstate->m_szText));
}

EOSSTS CDrvProcessCommands::EnterExportSaveimages(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blOption = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterExportModeldir(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szModeldir, sizeof(m_pstate->m_szModeldir));
}

EOSSTS CDrvProcessCommands::EnterExportSkipcreation(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blSkipcreation = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterImport(OsXmlCallback*) {
  m_pstate->m_szFilename[0] = 0;
  m_pstate->m_szItemId[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterImportId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szItemId, sizeof(m_pstate->m_szItemId));
}

EOSSTS CDrvProcessCommands::EnterImportFilename(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szFilename, sizeof(m_pstate->m_szFilename));
}

EOSSTS CDrvProcessCommands::EnterNotifydevicestatus(OsXmlCallback*) {
  m_pstate->m_blDeviceonline = false;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterNotifydevicestatusDeviceonline(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blDeviceonline = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterRename(OsXmlCallback*) {
  m_pstate->m_szText[0] = 0;
  m_pstate->m_szItemId[0] = 0;
  m_pstate->m_szFilename[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterRenameId(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szItemId, sizeof(m_pstate->m_szItemId));
}

EOSSTS CDrvProcessCommands::EnterRenameProfileitemText(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szText, sizeof(m_pstate->m_szText));
}

EOSSTS CDrvProcessCommands::EnterRenameProfileitemGraphicfilename(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->m_szFilename, sizeof(m_pstate->m_szFilename));
}

EOSSTS CDrvProcessCommands::EnterSet(OsXmlCallback*) {
  ClearGetSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetId(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_edriverregionrange = DRIVER_REGIONRANGE_NONE;
  m_pstate->getset.m_u64Set |= 0x1;
  return ArgText(a_posxmlcallback, m_pstate->getset.m_szId, sizeof(m_pstate->getset.m_szId));
}

EOSSTS CDrvProcessCommands::EnterSetCameratype(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->getset.m_szCameratype, sizeof(m_pstate->getset.m_szCameratype));
}

EOSSTS CDrvProcessCommands::EnterSetWindowtype(OsXmlCallback* a_posxmlcallback) {
  return ArgText(a_posxmlcallback, m_pstate->getset.m_szWindowtype, sizeof(m_pstate->getset.m_szWindowtype));
}

EOSSTS CDrvProcessCommands::EnterSetValuecurrent(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Set |= 0x2;
  return ArgCopy(a_posxmlcallback, &m_pstate->getset.m_pszValue);
}

EOSSTS CDrvProcessCommands::EnterSetRangemin(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x2;
  m_pstate->getset.m_uArguments.range.m_lRangemin = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetRangemax(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x4;
  m_pstate->getset.m_uArguments.range.m_lRangemax = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetRangestep(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x8;
  m_pstate->getset.m_uArguments.range.m_lRangestep = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetFilename(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x1;
  return ArgText(a_posxmlcallback, m_pstate->getset.m_uArguments.datafile.m_szDataFilename, sizeof(m_pstate->getset.m_uArguments.datafile.m_szDataFilename));
}

EOSSTS CDrvProcessCommands::EnterSetDatasize(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x2;
  m_pstate->getset.m_uArguments.datafile.m_lDatasize = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetDataoffset(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x4;
  m_pstate->getset.m_uArguments.datafile.m_lDataoffset = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetImageoffsetx(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x1;
  m_pstate->getset.m_uArguments.region.m_lImageoffsetx = ArgNumber(a_posxmlcallback);
  m_pstate->m_edriverregionrange = (EDRIVERREGIONRANGE)1;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetImageoffsety(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x2;
  m_pstate->getset.m_uArguments.region.m_lImageoffsety = ArgNumber(a_posxmlcallback);
  m_pstate->m_edriverregionrange = (EDRIVERREGIONRANGE)2;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetImagewidth(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x4;
  m_pstate->getset.m_uArguments.region.m_lImagewidth = ArgNumber(a_posxmlcallback);
  m_pstate->m_edriverregionrange = (EDRIVERREGIONRANGE)3;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetImageheight(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x8;
  m_pstate->getset.m_uArguments.region.m_lImageheight = ArgNumber(a_posxmlcallback);
  m_pstate->m_edriverregionrange = (EDRIVERREGIONRANGE)4;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetImageskewangle(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Arguments |= 0x10;
  m_pstate->getset.m_uArguments.region.m_lImageskewangle = ArgNumber(a_posxmlcallback);
  m_pstate->m_edriverregionrange = (EDRIVERREGIONRANGE)5;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetList(OsXmlCallback*) {
  m_pstate->getset.m_uArguments.list.m_u32ListCount = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetListValue(OsXmlCallback* a_posxmlcallback) {
  DrvArgList& list = m_pstate->getset.m_uArguments.list;
  // A list longer than its table is refused, never written past it.
  if (list.m_u32ListCount >= sizeof(list.m_aszList) / sizeof(list.m_aszList[0])) {
    OSLOG(OS_LOG_ERROR, "too many list values...<%u>", list.m_u32ListCount);
    return OS_STS_FAIL;
  }
  m_pstate->getset.m_u64Arguments |= 0x1;
  list.m_aszList[list.m_u32ListCount][0] = 0;
  EOSSTS eossts = ArgText(a_posxmlcallback, list.m_aszList[list.m_u32ListCount], sizeof(list.m_aszList[0]));
  list.m_u32ListCount++;
  if (list.m_u32ListCount > m_pstate->getset.m_u32ListRows) m_pstate->getset.m_u32ListRows = list.m_u32ListCount;
  return eossts;
}

EOSSTS CDrvProcessCommands::EnterSetProfileitemValue(OsXmlCallback* a_posxmlcallback) {
  m_pstate->getset.m_u64Set |= 0x1;
  return ArgCopy(a_posxmlcallback, &m_pstate->getset.m_pszValue);
}

EOSSTS CDrvProcessCommands::EnterSetmany(OsXmlCallback*) {
  m_pstate->m_u64Setmany = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetmanySet(OsXmlCallback*) {
  ClearGetSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetupbeginSetupscan(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blOption = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetupendCancel(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blOption = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterTwaindirect(OsXmlCallback*) {
  // The copy of an earlier task is given back, not dropped.
  OSMEMFREE(m_pstate->m_pszTwaindirectTask);
  m_pstate->m_pszTwaindirectTask = nullptr;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterTwaindirectTask(OsXmlCallback* a_posxmlcallback) {
  return ArgCopy(a_posxmlcallback, &m_pstate->m_pszTwaindirectTask);
}

EOSSTS CDrvProcessCommands::EnterUibeginModal(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_blModal = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}
