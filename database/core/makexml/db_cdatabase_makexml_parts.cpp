// db_cdatabase_makexml_parts.cpp: the pieces of the device configuration
// that are also called on their own: the barcode and character-set
// sub-commands of createcamera, one argument of a window-0 setting, and
// whether a window's camera bin is sent.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// Argument names are lexicons, kept to this many characters.
constexpr size_t kNameSize = 63;

inline bool HasAccess(const CDbDatum* a_p) { return a_p && a_p->GetAccess() != 0; }

bool CameraOn(int a_iWindow, int a_iBin) {
  CDbDatum* p = CDbDatum::DbDatumFind(a_iWindow, DB_ID_CAMERAENABLE, a_iBin);
  return HasAccess(p) && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

// The colour bin of the camera's side when its camera is on, else the
// bitonal bin; 0 with a_blNeedOne when neither camera is on.
int CameraBin(const char* a_szCamera, bool a_blNeedOne) {
  const bool blRear = a_szCamera && strcmp(a_szCamera, "rear") == 0;
  const int iColour = blRear ? DB_BIN_COLOR_REAR : DB_BIN_COLOR_FRONT;
  const int iBitonal = blRear ? DB_BIN_BITONAL_REAR : DB_BIN_BITONAL_FRONT;
  if (CameraOn(0, iColour)) return iColour;
  if (!a_blNeedOne || CameraOn(0, iBitonal)) return iBitonal;
  return 0;
}

// The value lexicon of an enumerated setting's value; null, logged, when the
// setting has no lookup record or the value no entry.
const char* ValueLexicon(CDatabase* a_pdatabase, CDbDatum* a_p, int a_iValue) {
  const DbLookup2* pdblookup2 = a_p->GetLookup();
  if (!pdblookup2) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL (%d)", (int)a_p->GetId());
    return nullptr;
  }
  const DbLookup2Enum* pdblookup2enum = a_pdatabase->LookupDbEnum(pdblookup2, a_iValue);
  if (!pdblookup2enum || !pdblookup2enum->szLexicon) {
    OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL for the Id = %d; Value = %d", (int)a_p->GetId(), a_iValue);
    return nullptr;
  }
  return pdblookup2enum->szLexicon;
}

// One argument per entry of the current list, named a_szName or the lexicon: 0, or 1.
EOSSTS AddListArguments(CDatabase* a_pdatabase, COsXmlTask* a_posxmltask, CDbDatum* a_p, const char* a_szName) {
  CDbEnum* pdbenum = dynamic_cast<CDbEnum*>(a_p);
  if (!pdbenum) {
    OSLOG(OS_LOG_ERROR, "Unrecognized container type...%d", (int)a_p->GetId());
    return OS_STS_FAIL;
  }
  const DbLookup2* pdblookup2 = a_p->GetLookup();
  if (!pdblookup2 || !pdblookup2->szLexicon) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL (%d)", (int)a_p->GetId());
    return OS_STS_FAIL;
  }
  const int iCount = pdbenum->GetCurrentItemCount();
  for (int i = 0; i < iCount; i++) {
    const char* szValue = ValueLexicon(a_pdatabase, a_p, pdbenum->GetCurrentItem(i));
    if (!szValue) return OS_STS_FAIL;
    a_posxmltask->AddArgument(a_szName ? a_szName : pdblookup2->szLexicon, szValue, false);
  }
  return OS_STS_SUCCESS;
}

// The barcode arguments of a bin whose barcode reading is on: 0, or 1.
EOSSTS AddBarcodeArguments(CDatabase* a_pdatabase, COsXmlTask* a_posxmltask, int a_iBin, bool* a_pblRegionOpen) {
  CDbDatum* pType = CDbDatum::DbDatumFind(0, DB_ID_BARCODETYPE, a_iBin);
  if (HasAccess(pType) && AddListArguments(a_pdatabase, a_posxmltask, pType, nullptr) != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  if (a_pdatabase->MakeXmlAddArgument(a_posxmltask, DB_ID_BARCODESEARCHMODE, a_iBin, nullptr) != OS_STS_SUCCESS ||
      a_pdatabase->MakeXmlAddArgument(a_posxmltask, DB_ID_BARCODECOUNT, a_iBin, nullptr) != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  CDbDatum* pArea = CDbDatum::DbDatumFind(0, DB_ID_BARCODESEARCHAREA, a_iBin);
  if (!HasAccess(pArea)) return OS_STS_SUCCESS;
  if (a_pdatabase->MakeXmlAddArgument(a_posxmltask, DB_ID_BARCODESEARCHAREA, a_iBin, nullptr) != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  if (pArea->GetCurrentLong() != DB_ID_BARCODESEARCHAREA_ENUM_PARTIALDOCUMENT) return OS_STS_SUCCESS;
  static const struct {
    EDBID edbid;
    const char* szName;
  } s_aregion[] = {{DB_ID_BARCODESEARCHREGIONOFFSETX, "imageoffsetx"},
                   {DB_ID_BARCODESEARCHREGIONOFFSETY, "imageoffsety"},
                   {DB_ID_BARCODESEARCHREGIONWIDTH, "imagewidth"},
                   {DB_ID_BARCODESEARCHREGIONHEIGHT, "imageheight"}};
  a_posxmltask->StartCommand("region", 3);
  *a_pblRegionOpen = true;
  for (const auto& r : s_aregion)
    if (a_pdatabase->MakeXmlAddArgument(a_posxmltask, r.edbid, a_iBin, r.szName) != OS_STS_SUCCESS) return OS_STS_FAIL;
  a_posxmltask->FinalizeCommand("region");
  *a_pblRegionOpen = false;
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS CDatabase::MakeXmlBarCodeSubCommand(COsXmlTask* a_posxmltask, const char* a_szCamera) {
  if (!a_posxmltask) return OS_STS_FAIL;
  const char* szOff = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_BARCODESUBCOMMANDOFF) : nullptr;
  if (szOff && strtol(szOff, nullptr, 0) != 0) {
    OSLOG(OS_LOG_DEBUG, "Skipping <barcode> subcommand...");
    return OS_STS_SUCCESS;
  }
  const int iBin = CameraBin(a_szCamera, false);
  CDbDatum* pEnable = CDbDatum::DbDatumFind(0, DB_ID_BARCODEENABLE, iBin);
  if (!HasAccess(pEnable) || pEnable->GetCurrentLong() != 2) return OS_STS_SUCCESS;
  a_posxmltask->StartCommand("barcode", 2);
  bool blRegionOpen = false;
  const EOSSTS eossts = AddBarcodeArguments(this, a_posxmltask, iBin, &blRegionOpen);
  if (blRegionOpen) a_posxmltask->FinalizeCommand("region");
  a_posxmltask->FinalizeCommand("barcode");
  return eossts;
}

EOSSTS CDatabase::MakeXmlImageRotateOrthogonalCharSetSubCommand(COsXmlTask* a_posxmltask, const char* a_szCamera) {
  if (!a_posxmltask) return OS_STS_FAIL;
  const int iBin = CameraBin(a_szCamera, true);
  if (iBin == 0) {
    OSLOG(OS_LOG_DEBUG, "No cameras enabled for this side...");
    return OS_STS_SUCCESS;
  }
  CDbDatum* p = CDbDatum::DbDatumFind(0, DB_ID_IMAGEROTATEORTHOGONALCHARSET, iBin);
  if (!HasAccess(p)) return OS_STS_SUCCESS;
  a_posxmltask->StartCommand("imagerotateorthogonalcharsetlist", 2);
  const EOSSTS eossts = AddListArguments(this, a_posxmltask, p, "imagerotateorthogonalcharset");
  a_posxmltask->FinalizeCommand("imagerotateorthogonalcharsetlist");
  return eossts;
}

EOSSTS CDatabase::MakeXmlAddArgument(COsXmlTask* a_posxmltask, int a_iId, int a_iBin, const char* a_szName) {
  if (!a_posxmltask || !DbIsSettingId(a_iId) || !DbIsBin(a_iBin)) {
    OSLOG(OS_LOG_ERROR, "Bad argument...%d %d", a_iId, a_iBin);
    return OS_STS_FAIL;
  }
  CDbDatum* p = CDbDatum::DbDatumFind(0, a_iId, a_iBin);
  if (!HasAccess(p)) return OS_STS_SUCCESS;
  const DbLookup2* pdblookup2 = p->GetLookup();
  if (!a_szName && (!pdblookup2 || !pdblookup2->szLexicon)) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL (%d)", a_iId);
    return OS_STS_FAIL;
  }
  char szName[kNameSize];
  COsString::SStrCpy(szName, sizeof szName, a_szName ? a_szName : pdblookup2->szLexicon);
  const int iValue = p->GetCurrentLong();
  if (p->GetContainerType() == DB_CONTAINERTYPE_RANGE) {
    a_posxmltask->AddArgument(szName, iValue, false);
    return OS_STS_SUCCESS;
  }
  if (p->GetContainerType() != DB_CONTAINERTYPE_ENUM) {
    OSLOG(OS_LOG_ERROR, "Unrecognized container type...%d", a_iId);
    return OS_STS_FAIL;
  }
  const char* szValue = ValueLexicon(this, p, iValue);
  if (!szValue) return OS_STS_FAIL;
  a_posxmltask->AddArgument(szName, szValue, false);
  return OS_STS_SUCCESS;
}

int CDatabase::GetNeedSendWindowAdd(int a_iBin, int a_iWindow, EDBDEVICEDATA, char*, size_t) {
  if (a_iBin < DB_BIN_BITONAL_FRONT || a_iBin > DB_BIN_COLOR_REAR) {
    OSLOG(OS_LOG_ERROR, "Unrecognized bin %d...", a_iBin);
    return 0;
  }
  if (!DbIsWindow(a_iWindow)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbidwindow...%d", a_iWindow);
    return 0;
  }
  if (a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR) {
    if (NeedScanFromFlatbed(false)) return 0;
    CDbDatum* pSource = CDbDatum::DbDatumFind(0, DB_ID_PAPERSOURCE, DB_BIN_MACHINE);
    if (HasAccess(pSource) && pSource->GetCurrentLong() == DB_ID_PAPERSOURCE_ENUM_FLATBED) return 0;
  }
  if (CameraOn(a_iWindow, a_iBin)) return 1;
  if (!CameraOn(a_iWindow, GetBinSameSide(a_iBin))) return 0;
  CDbDatum* pAuto = FindInBin(a_iBin, DB_ID_AUTOCOLORCONTENT);
  if (pAuto && pAuto->GetCurrentLong() != DB_ID_AUTOCOLORCONTENT_ENUM_NONE) return 1;
  CDbDatum* pToggle = CDbDatum::DbDatumFind(0, DB_ID_TOGGLEPATCH, DB_BIN_MACHINE);
  const int iToggle = HasAccess(pToggle) ? pToggle->GetCurrentLong() : DB_ID_TOGGLEPATCH_ENUM_NONE;
  return iToggle != DB_ID_TOGGLEPATCH_ENUM_NONE && iToggle != DB_ID_TOGGLEPATCH_ENUM_DETECTONLY ? 1 : 0;
}
