// dev_cdevimpl_ecdo.cpp: the colour-dropout lists that the scanner (or the
// image processing) reports, kept to those the flatbed knows too when there
// is one and stored in the database's two lists; and the brackets of a
// custom colour-dropout learning scan.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_deviceheaders.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_cdevtapir.h"
#include "dev_dbstates.h"
#include "dev_ecdo.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

// The work area of GetEcdo: the parse lists of the scanner (0) and the
// flatbed (1) and the lists that are kept. Every reader of a list stops at
// its first entry without a name.
struct DevEcdoWork {
  DevEcdoEntry aaStandard[2][DEV_ECDO_PARSEENTRIES];
  DevEcdoEntry aaCustom[2][DEV_ECDOCUSTOM_PARSEENTRIES];
  DevEcdoEntry aFinalStandard[DEV_ECDO_PARSEENTRIES];
  DevEcdoEntry aFinalCustom[DEV_ECDOCUSTOM_PARSEENTRIES];
};

namespace {

const char* const s_szNone = "(none)";
constexpr int kEcdoNoneValue = 2;

// The saved-learning record, in its fixed field order.
enum EcdoSaved : int {
  SAVED_FIRMWARE,
  SAVED_IMAGEFORMAT,
  SAVED_DOCUMENTTYPE,
  SAVED_MEDIATYPE,
  SAVED_XRESOLUTION,
  SAVED_HALFTONES,
  SAVED_WINDOWBIN,
  SAVED_CONTRAST,
  SAVED_THRESHOLD,
  SAVED_BRIGHTNESS,
  SAVED_FIELDS,
};

// The settings of the window bin saved and put back around a learning scan;
// the bitonal ones only in a bitonal bin, brightness only in a colour bin.
struct EcdoSavedSetting {
  EcdoSaved ecdosaved;
  int iId;
  int iKind;  // 0 any bin, 1 bitonal bins, 2 colour bins
};
const EcdoSavedSetting s_aecdosavedsetting[] = {
    {SAVED_IMAGEFORMAT, DB_ID_IMAGEFORMAT, 0}, {SAVED_DOCUMENTTYPE, DB_ID_DOCUMENTTYPE, 0},
    {SAVED_MEDIATYPE, DB_ID_MEDIATYPE, 0},     {SAVED_XRESOLUTION, DB_ID_XRESOLUTION, 0},
    {SAVED_CONTRAST, DB_ID_CONTRAST, 0},       {SAVED_HALFTONES, DB_ID_HALFTONES, 1},
    {SAVED_THRESHOLD, DB_ID_THRESHOLD, 1},     {SAVED_BRIGHTNESS, DB_ID_BRIGHTNESS, 2},
};

bool SavedSettingApplies(const EcdoSavedSetting& a_setting, int a_iBin) {
  bool blBitonal = a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_BITONAL_REAR;
  return a_setting.iKind == 0 || (a_setting.iKind == 1) == blBitonal;
}

int32_t* SavedRecord(CDatabase* a_pdatabase) { return (int32_t*)a_pdatabase->GetEcdoCustomSettings(); }

// Copies one element's content into a field: false (logged) when it does
// not fit, so that a cut name never reaches the lists.
bool ReadField(COsXml* a_posxml, const char* a_szName, char* a_szField, int a_iField) {
  EOSSTS eossts = a_posxml->NodeGetContent(a_szField, a_iField, false);
  if (eossts == OS_STS_SUCCESS) return true;
  OSLOG(OS_LOG_ERROR, "ParseEcdo: <%s> does not fit its %d bytes...%d", a_szName, a_iField, (int)eossts);
  return false;
}

bool NodeIs(COsXml* a_posxml, const char* a_szName) {
  char szName[32];
  return a_posxml->NodeGetName(szName, (int)sizeof(szName)) == OS_STS_SUCCESS && strcmp(szName, a_szName) == 0;
}

void StoreEntry(DevEcdoEntry* a_pentry, const char* a_szName, const char* a_szText, const char* a_szAlgorithm) {
  COsString::SStrCpy(a_pentry->szName, sizeof(a_pentry->szName), a_szName);
  COsString::SStrCpy(a_pentry->szName2, sizeof(a_pentry->szName2), a_szName);
  COsString::SStrCpy(a_pentry->szText, sizeof(a_pentry->szText), a_szText);
  COsString::SStrCpy(a_pentry->szAlgorithm, sizeof(a_pentry->szAlgorithm), a_szAlgorithm);
}

bool IsStandardAlgorithm(const char* a_szAlgorithm) {
  return !strcmp(a_szAlgorithm, "normal") || !strcmp(a_szAlgorithm, "normalformdata") ||
         !strcmp(a_szAlgorithm, "zmcdo");
}

// Walks the children of "reportecdo" in groups ecdo, text and optionally
// algorithm (the cursor stays where a move finds no further child): false
// when a field does not fit.
bool ParseEcdoGroups(COsXml* a_posxml, DevEcdoEntry* a_pList, DevEcdoEntry* a_pCustomList) {
  char szName[DEV_ECDO_NAMESIZE] = "", szText[DEV_ECDO_TEXTSIZE] = "", szAlgorithm[DEV_ECDO_ALGORITHMSIZE];
  int iStandard = 0, iCustom = 0;
  bool blMore = a_posxml->NodeChild() == OS_STS_SUCCESS;
  while (blMore && iStandard < DEV_ECDO_PARSEMAX && iCustom < DEV_ECDOCUSTOM_PARSEMAX) {
    if (NodeIs(a_posxml, "ecdo") && !ReadField(a_posxml, "ecdo", szName, sizeof(szName))) return false;
    blMore = a_posxml->NodeSibling() == OS_STS_SUCCESS;
    if (NodeIs(a_posxml, "text") && !ReadField(a_posxml, "text", szText, sizeof(szText))) return false;
    blMore = a_posxml->NodeSibling() == OS_STS_SUCCESS;
    if (!NodeIs(a_posxml, "algorithm")) {
      // This child begins the next group.
      StoreEntry(&a_pList[iStandard++], szName, szText, "normal");
      continue;
    }
    if (!ReadField(a_posxml, "algorithm", szAlgorithm, sizeof(szAlgorithm))) return false;
    if (IsStandardAlgorithm(szAlgorithm))
      StoreEntry(&a_pList[iStandard++], szName, szText, szAlgorithm);
    else
      StoreEntry(&a_pCustomList[iCustom++], szName, szText, szAlgorithm);
    blMore = a_posxml->NodeSibling() == OS_STS_SUCCESS;
  }
  return true;
}

// Checks the leading reportstatus and parses a following reportecdo: false
// for a failure status or a field that does not fit.
bool ParseEcdoDocument(COsXml* a_posxml, DevEcdoEntry* a_pList, DevEcdoEntry* a_pCustomList) {
  a_posxml->NodeRewind();
  if (NodeIs(a_posxml, "task") && a_posxml->NodeChild() != OS_STS_SUCCESS) return true;
  if (NodeIs(a_posxml, "reportstatus")) {
    char szStatus[64] = "";
    a_posxml->NodePush();
    if (a_posxml->NodeChild() != OS_STS_SUCCESS ||
        a_posxml->NodeGetContent(szStatus, (int)sizeof(szStatus), false) != OS_STS_SUCCESS)
      szStatus[0] = 0;
    a_posxml->NodePop();
    if (strcmp(szStatus, "success") != 0) {
      OSLOG(OS_LOG_ERROR, "<reportstatus> from <getecdo> failed...<%s>", szStatus);
      return false;
    }
  }
  if (a_posxml->NodeSibling() != OS_STS_SUCCESS || !NodeIs(a_posxml, "reportecdo")) return true;
  return ParseEcdoGroups(a_posxml, a_pList, a_pCustomList);
}

void LogEcdoList(const char* a_szFormat, const DevEcdoEntry* a_pList, int a_iEntries) {
  for (int i = 0; i < a_iEntries && a_pList[i].szName[0]; i++)
    OSLOG(OS_LOG_DEBUG, a_szFormat, i, a_pList[i].szName, a_pList[i].szText, a_pList[i].szAlgorithm);
}

// Entry 0 of a database list: "(none)" with the value 2 and the label of
// "(none)" in the user's language.
void WriteNoneEntry(CDatabase* a_pdatabase, DbEcdoHeader* a_pheader, const char* a_szAlgorithm) {
  a_pheader->i32Value = kEcdoNoneValue;
  COsString::SStrCpy(a_pheader->szEcdo, sizeof(a_pheader->szEcdo), s_szNone);
  COsString::SStrCpy(a_pheader->szFlatbed, sizeof(a_pheader->szFlatbed), s_szNone);
  const char* szLabel = a_pdatabase->LabelGet("enum_ecdo_(none)", "???", -1);
  COsString::SStrCpy(a_pheader->szText, sizeof(a_pheader->szText), szLabel ? szLabel : "???");
  COsString::SStrCpy(a_pheader->szAlgorithm, sizeof(a_pheader->szAlgorithm), a_szAlgorithm);
}

// Copies the kept entries from entry 1 on, every field whole (the
// database's fields are as wide as the parse list's). The number copied.
int CopyToDatabase(DbEcdoHeader* a_pheader, int a_iHeaders, const DevEcdoEntry* a_pList, int a_iEntries) {
  static_assert(sizeof(a_pheader->szEcdo) >= sizeof(a_pList->szName) &&
                    sizeof(a_pheader->szFlatbed) >= sizeof(a_pList->szName2) &&
                    sizeof(a_pheader->szText) >= sizeof(a_pList->szText) &&
                    sizeof(a_pheader->szAlgorithm) >= sizeof(a_pList->szAlgorithm),
                "a device entry fits the database's");
  int iOut = 1;
  for (int i = 0; i < a_iEntries && a_pList[i].szName[0] && iOut < a_iHeaders; i++) {
    DbEcdoHeader* pheader = &a_pheader[iOut++];
    pheader->i32Value = 0;
    COsString::SStrCpy(pheader->szEcdo, sizeof(pheader->szEcdo), a_pList[i].szName);
    COsString::SStrCpy(pheader->szFlatbed, sizeof(pheader->szFlatbed), a_pList[i].szName2);
    COsString::SStrCpy(pheader->szText, sizeof(pheader->szText), a_pList[i].szText);
    COsString::SStrCpy(pheader->szAlgorithm, sizeof(pheader->szAlgorithm), a_pList[i].szAlgorithm);
  }
  return iOut - 1;
}

}  // namespace

int CDevImpl::ParseEcdo(const char* a_szReply, DevEcdoEntry* a_pList, DevEcdoEntry* a_pCustomList) {
  if (!a_pList || !a_pCustomList) return 1;
  memset(a_pList, 0, sizeof(DevEcdoEntry) * DEV_ECDO_PARSEENTRIES);
  memset(a_pCustomList, 0, sizeof(DevEcdoEntry) * DEV_ECDOCUSTOM_PARSEENTRIES);
  COsXml* posxml = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsXml);
  if (!posxml) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return 1;
  }
  posxml->SetAtomIncrement(4096);
  EOSSTS eossts = a_szReply ? posxml->DocumentLoad(a_szReply) : OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to DocumentLoad...%d", (int)eossts);
    OSMEMDELETE(posxml);
    return 1;
  }
  bool blOk = ParseEcdoDocument(posxml, a_pList, a_pCustomList);
  OSMEMDELETE(posxml);
  if (blOk) return 0;
  // Nothing of a refused reply is kept.
  memset(a_pList, 0, sizeof(DevEcdoEntry) * DEV_ECDO_PARSEENTRIES);
  memset(a_pCustomList, 0, sizeof(DevEcdoEntry) * DEV_ECDOCUSTOM_PARSEENTRIES);
  return 1;
}

// Whether an entry of exactly that name stands before the list's end.
static bool ItemExists(const char* a_szName, const DevEcdoEntry* a_pList, int a_iEntries) {
  if (!a_szName || !a_pList) return false;
  for (int i = 0; i < a_iEntries && a_pList[i].szName[0]; i++)
    if (strcmp(a_pList[i].szName, a_szName) == 0) return true;
  return false;
}

bool CDevImpl::ItemExistsInEcdoList(const char* a_szName, const DevEcdoEntry* a_pList) {
  return ItemExists(a_szName, a_pList, DEV_ECDO_PARSEENTRIES);
}

bool CDevImpl::ItemExistsInEcdoCustomList(const char* a_szName, const DevEcdoEntry* a_pCustomList) {
  return ItemExists(a_szName, a_pCustomList, DEV_ECDOCUSTOM_PARSEENTRIES);
}

// One side's entries, from its device library when the model configuration
// says it has them, else from its image processing: false when neither
// answers or the reply is refused.
bool CDevImpl::FetchEcdo(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask, DevEcdoEntry* a_pList,
                         DevEcdoEntry* a_pCustomList) {
  bool blFlatbed = a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED;
  EDBCONFIGTARGET edbconfigtarget = blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
  if (m_p->pdatabase->ConfigExists("ecdo", edbconfigtarget)) {
    m_p->pdevdevice->ResourceLock();
    const char* szReply = m_p->pdevdevice->ScannerEntry(a_edbidfirmware, a_posxmltask);
    int iStatus = ParseEcdo(szReply, a_pList, a_pCustomList);
    m_p->pdevdevice->ResourceUnlock();
    return iStatus == 0;
  }
  if (blFlatbed ? m_p->pdevtapir->HaveFlatbed() : m_p->pdevtapir->HaveAdf())
    return ParseEcdo(m_p->pdevtapir->TapEntry(a_edbidfirmware, a_posxmltask), a_pList, a_pCustomList) == 0;
  return false;
}

// Keeps the scanner's entries (those the flatbed knows too, with a_blFlatbed)
// in the final lists, standard ones ordered by algorithm.
static void KeepEcdoEntries(DevEcdoWork* a_pwork, bool a_blFlatbed) {
  static const char* const s_aszPass[] = {"zmcdo", "normalformdata", nullptr};
  int iOut = 0;
  for (const char* szPass : s_aszPass) {
    for (int i = 0; i < DEV_ECDO_PARSEENTRIES && a_pwork->aaStandard[0][i].szName[0]; i++) {
      const DevEcdoEntry& entry = a_pwork->aaStandard[0][i];
      bool blInPass = szPass
                          ? strcmp(entry.szAlgorithm, szPass) == 0
                          : strcmp(entry.szAlgorithm, "zmcdo") != 0 && strcmp(entry.szAlgorithm, "normalformdata") != 0;
      if (!blInPass) continue;
      if (a_blFlatbed && !CDevImpl::ItemExistsInEcdoList(entry.szName, a_pwork->aaStandard[1]))
        continue;
      a_pwork->aFinalStandard[iOut++] = entry;
    }
  }
  // The parse stops short of the lists' ends: an end mark always fits.
  a_pwork->aFinalStandard[iOut].szName[0] = '\0';
  iOut = 0;
  for (int i = 0; i < DEV_ECDOCUSTOM_PARSEENTRIES && a_pwork->aaCustom[0][i].szName[0]; i++) {
    const DevEcdoEntry& entry = a_pwork->aaCustom[0][i];
    if (a_blFlatbed && !CDevImpl::ItemExistsInEcdoCustomList(entry.szName, a_pwork->aaCustom[1]))
      continue;
    a_pwork->aFinalCustom[iOut++] = entry;
  }
  a_pwork->aFinalCustom[iOut].szName[0] = '\0';
}

static void LogEcdoWork(const DevEcdoWork* a_pwork) {
  if (!OSLOGDEBUG()) return;
  static const char* const s_aszSide[] = {"(ADF)", "(Flatbed)", "(final)"};
  char szFormat[128];
  for (int iCustom = 0; iCustom < 2; iCustom++) {
    for (int iSide = 0; iSide < 3; iSide++) {
      COsString::SStrPrintf(szFormat, sizeof(szFormat),
                            "GetEcdo(): %sEcdo %s Item#=<%%d>; szEcdo=<%%s>; szText=<%%s>; szAlgorithm=<%%s>",
                            iCustom ? "Custom " : "", s_aszSide[iSide]);
      if (iCustom)
        LogEcdoList(szFormat, iSide < 2 ? a_pwork->aaCustom[iSide] : a_pwork->aFinalCustom,
                    DEV_ECDOCUSTOM_PARSEENTRIES);
      else
        LogEcdoList(szFormat, iSide < 2 ? a_pwork->aaStandard[iSide] : a_pwork->aFinalStandard, DEV_ECDO_PARSEENTRIES);
    }
  }
}

EDEVSTS CDevImpl::GetEcdo() {
  CDatabase* pdatabase = m_p->pdatabase;
  DbEcdoHeader* pheader = (DbEcdoHeader*)pdatabase->DeviceGetEcdoHeader();
  DbEcdoHeader* pheaderCustom = (DbEcdoHeader*)pdatabase->DeviceGetEcdoCustomHeader();
  if (!pheader || !pheaderCustom || !m_p->pdevdevice || !m_p->pdevtapir) return DEV_STS_FAIL;
  pdatabase->ConfigSetNumber("gotecdovalues", 0, DB_CONFIGTARGET_COMMON);
  memset(pheader, 0, sizeof(DbEcdoHeader) * DB_ECDO_HEADERS);
  memset(pheaderCustom, 0, sizeof(DbEcdoHeader) * DB_ECDOCUSTOM_HEADERS);
  WriteNoneEntry(pdatabase, pheader, "normal");
  WriteNoneEntry(pdatabase, pheaderCustom, "discovery");
  COsXmlTask* posxmltask = OSMEMNEW(COsXmlTask, nullptr, DEV_TASKSIZE);
  // The work area (360 KB) is kept: every change of language fetches the
  // lists again, and a fresh zeroed block each time cost more than the rest
  // of the change. A list not filled below is ended at its start.
  if (!m_p->pdevecdowork) m_p->pdevecdowork = (DevEcdoWork*)calloc(1, sizeof(DevEcdoWork));
  DevEcdoWork* pwork = m_p->pdevecdowork;
  if (!posxmltask || !pwork) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    OSMEMDELETE(posxmltask);
    return DEV_STS_FAIL;
  }
  pwork->aaStandard[1][0].szName[0] = '\0';
  pwork->aaCustom[1][0].szName[0] = '\0';
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->StartCommand("getecdo", 1);
  posxmltask->AddArgument("language",
                          pdatabase->ConfigUseLanguage(pdatabase->ConfigExists("ecdo", DB_CONFIGTARGET_ADF), 1), false);
  posxmltask->AddArgument("ecdotype", pdatabase->ConfigExists("ecdocustom", DB_CONFIGTARGET_COMMON) ? "all" : "default",
                          false);
  posxmltask->FinalizeCommand("getecdo");
  posxmltask->FinalizeTask(false);
  if (!FetchEcdo(DB_ID_FIRMWARE_ENUM_ADF, posxmltask, pwork->aaStandard[0], pwork->aaCustom[0]) ||
      !pwork->aaStandard[0][0].szName[0]) {
    OSLOG(OS_LOG_DEBUG, "GetEcdo() - ADF does not support it");
    OSMEMDELETE(posxmltask);
    return DEV_STS_SUCCESS;
  }
  bool blFlatbed = pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  // A flatbed that reports nothing leaves its lists empty: only "(none)" is kept.
  if (blFlatbed) FetchEcdo(DB_ID_FIRMWARE_ENUM_FLATBED, posxmltask, pwork->aaStandard[1], pwork->aaCustom[1]);
  KeepEcdoEntries(pwork, blFlatbed);
  int iCopied = CopyToDatabase(pheader, DB_ECDO_HEADERS, pwork->aFinalStandard, DEV_ECDO_PARSEENTRIES);
  iCopied += CopyToDatabase(pheaderCustom, DB_ECDOCUSTOM_HEADERS, pwork->aFinalCustom, DEV_ECDOCUSTOM_PARSEENTRIES);
  if (iCopied > 0) pdatabase->ConfigSetNumber("gotecdovalues", 1, DB_CONFIGTARGET_COMMON);
  LogEcdoWork(pwork);
  OSMEMDELETE(posxmltask);
  return DEV_STS_SUCCESS;
}

EDEVSTS CDevImpl::EcdoCustomBegin() {
  CDatabase* pdatabase = m_p->pdatabase;
  int32_t* pi32Saved = SavedRecord(pdatabase);
  if (!pi32Saved) return DEV_STS_FAIL;
  pdatabase->SetDbState(DEV_DBSTATE_ECDOLEARN);
  pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
  pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DB_ID_PREVIEWMODE_ENUM_FALSE, false);
  pi32Saved[SAVED_FIRMWARE] = pdatabase->GetFirmware();
  pi32Saved[SAVED_WINDOWBIN] = pdatabase->GetWindowBin();
  int iBin = CDatabase::GetBinFromWindowBin(pi32Saved[SAVED_WINDOWBIN]);
  for (const EcdoSavedSetting& setting : s_aecdosavedsetting)
    if (SavedSettingApplies(setting, iBin))
      pi32Saved[setting.ecdosaved] = pdatabase->GetCurrentLongFromIdBin(setting.iId, iBin);
  bool blBitonalFront = pdatabase->GetCameraEnable(DB_BIN_BITONAL_FRONT);
  bool blBitonalRear = pdatabase->GetCameraEnable(DB_BIN_BITONAL_REAR);
  bool blColorFront = pdatabase->GetCameraEnable(DB_BIN_COLOR_FRONT);
  bool blColorRear = pdatabase->GetCameraEnable(DB_BIN_COLOR_REAR);
  pdatabase->ProfileReset(true);
  pdatabase->SetCurrentLongFromId(DB_ID_COMPRESSION, DB_ID_COMPRESSION_ENUM_GROUP4, false);
  pdatabase->SetCurrentLongFromId(DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, false);
  // Learning scans the front in colour.
  if (!blBitonalFront && (blColorFront || (!blBitonalRear && blColorRear))) {
    pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, 2);
    pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT, 1);
  }
  pdatabase->SetCurrentWindowBin();
  pdatabase->FixImagesDifferent(true);
  pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_ADF, false);
  iBin = CDatabase::GetBinFromWindowBin(pdatabase->GetWindowBin());
  for (const EcdoSavedSetting& setting : s_aecdosavedsetting)
    if (SavedSettingApplies(setting, iBin))
      pdatabase->SetCurrentLongFromIdBin(setting.iId, iBin, pi32Saved[setting.ecdosaved]);
  return DEV_STS_SUCCESS;
}

EDEVSTS CDevImpl::EcdoCustomEnd() {
  CDatabase* pdatabase = m_p->pdatabase;
  int32_t* pi32Saved = SavedRecord(pdatabase);
  if (!pi32Saved) return DEV_STS_FAIL;
  pdatabase->ReloadEcdo();
  pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, pi32Saved[SAVED_FIRMWARE], false);
  pdatabase->ProfileReset(false);
  pdatabase->SetCurrentLongFromId(DB_ID_WINDOWBIN, pi32Saved[SAVED_WINDOWBIN], false);
  pdatabase->ClearDbState(DEV_DBSTATE_ECDOLEARN);
  pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, DB_ID_PREVIEWMODE_ENUM_FALSE, false);
  return DEV_STS_SUCCESS;
}
