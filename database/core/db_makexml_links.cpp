// db_makexml_links.cpp: the decisions the device-configuration builders take
// from the feed, frame, printer and sorter rules, in the few lines each that
// the builders need; the sorter is not part of this library yet, so no
// sorting feature exists.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_makexml.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// The current value of the machine setting, or a_iAbsent when it is not supported.
int MachineValue(int a_iId, int a_iAbsent) {
  CDbDatum* p = CDbDatum::DbDatumFind(0, a_iId, DB_BIN_MACHINE);
  return p && p->GetAccess() != 0 ? p->GetCurrentLong() : a_iAbsent;
}

bool CameraOn(int a_iBin) {
  CDbDatum* p = CDbDatum::DbDatumFind(0, DB_ID_CAMERAENABLE, a_iBin);
  return p && p->GetAccess() != 0 && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

}  // namespace

bool DbXmlScanGoesToFlatbed(CDatabase* a_pdatabase) {
  const int iForced = a_pdatabase->GetEdbidFirmwareForceDownload();
  if (iForced == 2) return true;
  if (iForced == 1) return false;
  if (!a_pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return false;
  return MachineValue(DB_ID_PAPERSOURCE, 0) == DB_ID_PAPERSOURCE_ENUM_FLATBED;
}

int DbXmlCroppingForPreview(CDatabase*, int a_iCroppingMode) {
  switch (a_iCroppingMode) {
    case 1: case 3: case 9: return 1;
    case 2: case 5: case 7: return 2;
    default: return a_iCroppingMode;
  }
}

bool DbXmlKeepStampingPreviewImageRear(CDatabase* a_pdatabase) {
  if (MachineValue(DB_ID_STAMPSIDE, 0) != DB_ID_STAMPSIDE_ENUM_REAR) return false;
  if (a_pdatabase->GetScanSource() == DB_SCANSOURCE_FLATBED) return false;
  if (MachineValue(DB_ID_STAMPTEXT, 0) != 2 && MachineValue(DB_ID_STAMPGRAPHIC, 0) != 2) return false;
  return CameraOn(DB_BIN_COLOR_REAR) || CameraOn(DB_BIN_BITONAL_REAR);
}

void DbXmlPatchToggleState(CDatabase*, int a_iBin, char* a_szText, size_t a_sizetText) {
  const char* sz = "off";
  const int iToggle = MachineValue(DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_NONE);
  if (iToggle != DB_ID_TOGGLEPATCH_ENUM_NONE && CameraOn(a_iBin))
    sz = CameraOn(CDatabase::GetBinSameSide(a_iBin)) ? "alwayson" : "on";
  COsString::SStrPrintf(a_szText, a_sizetText, "%s", sz);
}

bool DbXmlSorterFeatureExists(CDatabase*, int) { return false; }

char* DbXmlSorterReconstructXml(CDatabase*, int) { return nullptr; }

const char* DbXmlSorterFeatureName(CDatabase*, int a_iFeature) {
  static const char* const s_aszName[DB_SORTER_FEATURES] = {"barcode", "multifeed", "patch", "size"};
  return a_iFeature >= 1 && a_iFeature <= DB_SORTER_FEATURES ? s_aszName[a_iFeature - 1] : "";
}

EOSSTS DbXmlPassThroughTask(COsXmlTask* a_posxmltask, const char* a_szText, const char* a_szFeature) {
  a_posxmltask->StartTask(0, 0, nullptr);
  // A cut configuration would set the device up wrongly: the text goes whole or not at all.
  const size_t sizetText = strlen(a_szText);
  const size_t sizetClose = sizeof "</task>\n";
  if (a_posxmltask->Size() + sizetText + sizetClose > DB_MAKEXMLTASKSIZE) {
    OSLOG(OS_LOG_ERROR, "<%s> is too large for the device task...%zu", a_szFeature, sizetText);
    a_posxmltask->Clear();
    return DB_STS_REFUSED;
  }
  a_posxmltask->AddPassThrough(a_szText, 0, 0);
  a_posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}
