// drv_cdrvprocesscommands_arguments.cpp: the Enter handlers that take a
// task's arguments into the argument block, and those of command elements,
// which clear the arguments of their command before its children are read.
// Texts are copied whole or refused (the field keeps what it had); numbers
// are read as atoi reads them; a flag is true only for the text "true".
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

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

// The mask an argument element records itself in.
enum EDRVARGMASK { ARGMASK_NONE, ARGMASK_ARGUMENTS, ARGMASK_SET };

void MarkArgument(DrvProcessCommandsState* a_pstate, EDRVARGMASK a_emask, uint64_t a_u64Bit, int a_iRegion) {
  if (a_emask == ARGMASK_ARGUMENTS) a_pstate->getset.m_u64Arguments |= a_u64Bit;
  if (a_emask == ARGMASK_SET) a_pstate->getset.m_u64Set |= a_u64Bit;
  if (a_iRegion) a_pstate->m_edriverregionrange = (EDRIVERREGIONRANGE)a_iRegion;
}

// One argument into its field, by the field's kind.
template <size_t N>
EOSSTS TakeArgument(const OsXmlCallback* a_posxmlcallback, char (*a_pszField)[N]) {
  return ArgText(a_posxmlcallback, *a_pszField, N);
}
EOSSTS TakeArgument(const OsXmlCallback* a_posxmlcallback, int32_t* a_plField) {
  *a_plField = ArgNumber(a_posxmlcallback);
  return OS_STS_SUCCESS;
}
EOSSTS TakeArgument(const OsXmlCallback* a_posxmlcallback, bool* a_pblField) {
  *a_pblField = ArgFlag(a_posxmlcallback);
  return OS_STS_SUCCESS;
}
EOSSTS TakeArgument(const OsXmlCallback* a_posxmlcallback, char** a_ppszField) {
  return ArgCopy(a_posxmlcallback, a_ppszField);
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterGet(OsXmlCallback*) {
  ClearGetSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterReset(OsXmlCallback*) {
  ClearGetSet();
  m_pstate->m_blOption = false;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterCreate(OsXmlCallback*) {
  memset(&m_pstate->create, 0, sizeof(m_pstate->create));
  m_pstate->m_szFilename[0] = 0;
  return OS_STS_SUCCESS;
}

// A name too long for the field is remembered: the create must not take
// the empty field for "save the current profile".
EOSSTS CDrvProcessCommands::EnterCreateProfileitemText(OsXmlCallback* a_posxmlcallback) {
  if (!DrvContentCopy(a_posxmlcallback, m_pstate->create.m_szProfileText, sizeof(m_pstate->create.m_szProfileText))) {
    OSLOG(OS_LOG_ERROR, "Profile name too long...%u", (unsigned)strlen(Content(a_posxmlcallback)));
    m_pstate->create.m_blProfileTextRefused = true;
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterDestroy(OsXmlCallback*) {
  memset(&m_pstate->create, 0, sizeof(m_pstate->create));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterDestroyWindowtag(OsXmlCallback* a_posxmlcallback) {
  // The first windowtag names the window, the second its new place; a
  // third is dropped.
  if (m_pstate->create.m_szWindowtag2[0]) {
    OSLOG(OS_LOG_ERROR, "ignoring extra windowtag...<%s>", Content(a_posxmlcallback));
    return OS_STS_SUCCESS;
  }
  char* szField = m_pstate->create.m_szWindowtag[0] ? m_pstate->create.m_szWindowtag2 : m_pstate->create.m_szWindowtag;
  return ArgText(a_posxmlcallback, szField, sizeof(m_pstate->create.m_szWindowtag));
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

EOSSTS CDrvProcessCommands::EnterImport(OsXmlCallback*) {
  m_pstate->m_szFilename[0] = 0;
  m_pstate->m_szItemId[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterNotifydevicestatus(OsXmlCallback*) {
  m_pstate->m_blDeviceonline = false;
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetString("devicefilename", "", DB_CONFIGTARGET_COMMON);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterRename(OsXmlCallback*) {
  m_pstate->m_szText[0] = 0;
  m_pstate->m_szItemId[0] = 0;
  m_pstate->m_szFilename[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSet(OsXmlCallback*) {
  ClearGetSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetId(OsXmlCallback* a_posxmlcallback) {
  m_pstate->m_edriverregionrange = DRIVER_REGIONRANGE_NONE;
  m_pstate->getset.m_u64Set |= 0x1;
  // The name callers have long used for the edge fill of all sides.
  if (DrvContentIs(a_posxmlcallback, "edgefillallsize")) {
    COsString::SStrCpy(m_pstate->getset.m_szId, sizeof(m_pstate->getset.m_szId), "edgefillallsides");
    return OS_STS_SUCCESS;
  }
  return ArgText(a_posxmlcallback, m_pstate->getset.m_szId, sizeof(m_pstate->getset.m_szId));
}

EOSSTS CDrvProcessCommands::EnterSetList(OsXmlCallback*) {
  m_pstate->getset.m_uArguments.list.m_u32ListCount = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetListValue(OsXmlCallback* a_posxmlcallback) {
  DrvArgList& list = m_pstate->getset.m_uArguments.list;
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  // Only window tags; refusals answer for themselves.
  if (!pdatabase || !pdatabase->LookupLexiconEnum(pdatabase->LookupEdbid(DB_ID_WINDOWBIN), Content(a_posxmlcallback))) {
    OSLOG(OS_LOG_ERROR, "pdblookupenum is null for %s", Content(a_posxmlcallback));
    if (pdatabase) pdatabase->CreateTaskReportStatus("badvalue", nullptr, true);
    return OS_STS_FAIL;
  }
  // A list longer than its table is refused, never written past it.
  if (list.m_u32ListCount >= sizeof(list.m_aszList) / sizeof(list.m_aszList[0])) {
    OSLOG(OS_LOG_ERROR, "too many list values...<%u>", list.m_u32ListCount);
    pdatabase->CreateTaskReportStatus("badvalue", nullptr, true);
    return OS_STS_FAIL;
  }
  m_pstate->getset.m_u64Arguments |= 0x1;
  list.m_aszList[list.m_u32ListCount][0] = 0;
  EOSSTS eossts = ArgText(a_posxmlcallback, list.m_aszList[list.m_u32ListCount], sizeof(list.m_aszList[0]));
  list.m_u32ListCount++;
  if (list.m_u32ListCount > m_pstate->getset.m_u32ListRows) m_pstate->getset.m_u32ListRows = list.m_u32ListCount;
  return eossts;
}

EOSSTS CDrvProcessCommands::EnterSetmanySet(OsXmlCallback*) {
  ClearGetSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterTwaindirect(OsXmlCallback*) {
  m_pstate->m_pcTwaindirectTask = nullptr;
  m_pstate->m_sizetTwaindirectTask = 0;
  return OS_STS_SUCCESS;
}

// The task is read where it lies in the command's document, which stays
// while the command is dispatched (its exit reads it); the document's copy
// ends at the first NUL, so the content holds none.
EOSSTS CDrvProcessCommands::EnterTwaindirectTask(OsXmlCallback* a_posxmlcallback) {
  const char* sz = Content(a_posxmlcallback);
  m_pstate->m_pcTwaindirectTask = sz;
  m_pstate->m_sizetTwaindirectTask = strlen(sz);
  return OS_STS_SUCCESS;
}

// One row per argument element: its handler, the field it fills (read as
// the field's kind: a text array is copied whole or refused, a number read
// as atoi reads it, a flag true only for "true", a text pointer a heap copy),
// the mask that records the element (NONE, ARGUMENTS or SET) with its bit,
// and the region field it names (0: none).
#define DRV_ARGUMENT_ROWS(X) \
  X(EnterGetId, getset.m_szId, NONE, 0, 0) \
  X(EnterResetId, getset.m_szId, NONE, 0, 0) \
  X(EnterResetSharedsettings, m_blOption, NONE, 0, 0) \
  X(EnterCreateId, create.m_szCreateId, NONE, 0, 0) \
  X(EnterCreateWindowtag, create.m_szWindowtag, NONE, 0, 0) \
  X(EnterCreateCameratype, create.m_szCreateCameratype, NONE, 0, 0) \
  X(EnterCreateImageformat, create.m_szImageformat, NONE, 0, 0) \
  X(EnterCreateLink, create.m_szLink, NONE, 0, 0) \
  X(EnterCreateOverride, create.m_szOverride, NONE, 0, 0) \
  X(EnterCreateProfileitemGraphicfilename, m_szFilename, NONE, 0, 0) \
  X(EnterDestroyId, create.m_szCreateId, NONE, 0, 0) \
  X(EnterDestroyText, create.m_szProfileText, NONE, 0, 0) \
  X(EnterDiagnosticrunDiagnostictype, m_szDiagnostictype, NONE, 0, 0) \
  X(EnterDiagnosticrunDiagnosticvalue, m_szDiagnosticvalue, NONE, 0, 0) \
  X(EnterDownloadbeginDatafileFilename, getset.m_uArguments.datafile.m_szDataFilename, ARGUMENTS, 0x1, 0) \
  X(EnterDownloadbeginDatafileDatasize, getset.m_uArguments.datafile.m_lDatasize, ARGUMENTS, 0x2, 0) \
  X(EnterDownloadbeginDatafileDataoffset, getset.m_uArguments.datafile.m_lDataoffset, ARGUMENTS, 0x4, 0) \
  X(EnterExportId, m_szItemId, NONE, 0, 0) \
  X(EnterExportAction, m_szAction, NONE, 0, 0) \
  X(EnterExportFilename, m_szFilename, NONE, 0, 0) \
  X(EnterExportText, m_szText, NONE, 0, 0) \
  X(EnterExportSaveimages, m_blOption, NONE, 0, 0) \
  X(EnterExportModeldir, m_szModeldir, NONE, 0, 0) \
  X(EnterExportSkipcreation, m_blSkipcreation, NONE, 0, 0) \
  X(EnterImportId, m_szItemId, NONE, 0, 0) \
  X(EnterImportFilename, m_szFilename, NONE, 0, 0) \
  X(EnterNotifydevicestatusDeviceonline, m_blDeviceonline, NONE, 0, 0) \
  X(EnterRenameId, m_szItemId, NONE, 0, 0) \
  X(EnterRenameProfileitemText, m_szText, NONE, 0, 0) \
  X(EnterRenameProfileitemGraphicfilename, m_szFilename, NONE, 0, 0) \
  X(EnterSetCameratype, getset.m_szCameratype, NONE, 0, 0) \
  X(EnterSetWindowtype, getset.m_szWindowtype, NONE, 0, 0) \
  X(EnterSetValuecurrent, getset.m_pszValue, SET, 0x2, 0) \
  X(EnterSetRangemin, getset.m_uArguments.range.m_lRangemin, ARGUMENTS, 0x2, 0) \
  X(EnterSetRangemax, getset.m_uArguments.range.m_lRangemax, ARGUMENTS, 0x4, 0) \
  X(EnterSetRangestep, getset.m_uArguments.range.m_lRangestep, ARGUMENTS, 0x8, 0) \
  X(EnterSetFilename, getset.m_uArguments.datafile.m_szDataFilename, ARGUMENTS, 0x1, 0) \
  X(EnterSetDatasize, getset.m_uArguments.datafile.m_lDatasize, ARGUMENTS, 0x2, 0) \
  X(EnterSetDataoffset, getset.m_uArguments.datafile.m_lDataoffset, ARGUMENTS, 0x4, 0) \
  X(EnterSetImageoffsetx, getset.m_uArguments.region.m_lImageoffsetx, ARGUMENTS, 0x1, 1) \
  X(EnterSetImageoffsety, getset.m_uArguments.region.m_lImageoffsety, ARGUMENTS, 0x2, 2) \
  X(EnterSetImagewidth, getset.m_uArguments.region.m_lImagewidth, ARGUMENTS, 0x4, 3) \
  X(EnterSetImageheight, getset.m_uArguments.region.m_lImageheight, ARGUMENTS, 0x8, 4) \
  X(EnterSetImageskewangle, getset.m_uArguments.region.m_lImageskewangle, ARGUMENTS, 0x10, 5) \
  X(EnterSetProfileitemValue, getset.m_pszValue, SET, 0x1, 0) \
  X(EnterSetupbeginSetupscan, m_blOption, NONE, 0, 0) \
  X(EnterSetupendCancel, m_blOption, NONE, 0, 0) \
  X(EnterUibeginModal, m_blModal, NONE, 0, 0)

#define DRV_DEFINE_ARGUMENT(handler, field, mask, bit, region)          \
  EOSSTS CDrvProcessCommands::handler(OsXmlCallback* a_posxmlcallback) { \
    MarkArgument(m_pstate, ARGMASK_##mask, bit, region);                 \
    return TakeArgument(a_posxmlcallback, &m_pstate->field);             \
  }
DRV_ARGUMENT_ROWS(DRV_DEFINE_ARGUMENT)
#undef DRV_DEFINE_ARGUMENT
#undef DRV_ARGUMENT_ROWS
