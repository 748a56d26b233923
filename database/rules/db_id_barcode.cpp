// db_id_barcode.cpp: the rules of the barcode reader settings.
#include "db_id_barcode.h"

#include <cstring>

#include "db_rules.h"
#include "db_rules_barcode.h"
#include "db_rules_image.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// True when the enumeration a_szKey of the target lists a value other than
// "none"; with a_blAlsoFlatbed the flatbed's a_szKey must list it too.
bool ListsOtherThanNone(const char* a_szKey, EDBCONFIGTARGET a_edbconfigtarget, bool a_blAlsoFlatbed) {
  // Each value listed by the feeder is tried in turn until one counts, so a null database, an
  // empty list or a list holding just "none" gives false.
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return false;
  char szValue[128];
  for (const char* sz = pdatabase->ConfigEnumGetFirst(a_szKey, a_edbconfigtarget); sz;
       sz = pdatabase->ConfigEnumGetNext(a_szKey, szValue, a_edbconfigtarget)) {
    // The loop step hands this copy to ConfigEnumGetNext as its place in the list, so it must be
    // filled before the continue below.
    COsString::SStrCpy(szValue, sizeof szValue, sz);
    if (strcmp(szValue, "none") == 0) continue;
    // A value missing from the flatbed's list is passed over and the search goes on: with none, A
    // and B on the feeder and only B on the flatbed, A is skipped and B gives true.
    if (!a_blAlsoFlatbed || pdatabase->ConfigEnumExists(a_szKey, szValue, DB_CONFIGTARGET_FLATBED)) return true;
  }
  return false;
}

// Access of the type and mode lists: a_szKey names the scanner's list.
EOSSTS ListAccess(CDbDatum* a_p, const char* a_szKey) {
  // The switch is asked first, so a setting whose reading is off is disabled whichever list it
  // came from.
  if (!DbRuleBarcodeOn(a_p->GetWindow(), a_p->GetBin()))
    a_p->SetAccess(DB_ACCESS_DISABLED);
  else
    a_p->SetAccess(DbRuleFeederList(a_szKey) ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED);
  return DB_STS_SUCCESS;
}

// A list of the scanner's, else the image processing's (access 5); false
// when the setting goes (access 0).
bool ScannerOrComponentList(CDbEnum* a_p, const char* a_szKey, int a_iFirst, int a_iLast) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return false;
  if (DbRuleFeederList(a_szKey)) {
    // A nonzero a_iLast means the values run from a_iFirst to a_iLast, as 1 to 3 for the search
    // mode; BARCODETYPE passes 0 and 0 and takes the list filter instead.
    if (a_iLast) return DbRuleEnumDefault(a_p, a_iFirst, a_iLast, a_szKey, DB_CONFIGTARGET_ADF, false);
    DbRuleListFilter(a_p, DB_CONFIGTARGET_ADF, nullptr);
  } else {
    pdatabase->BuildDefaultEnumFromDbConfig(a_p, "tapir", true);
    // The access is lowered only when the image processing supplied items; an empty list falls
    // through to the removal below.
    if (a_p->GetDefaultItemCount() > 0) a_p->SetAccess(DB_ACCESS_READWRITEDISABLED);
  }
  if (a_p->GetDefaultItemCount() > 0) return true;
  a_p->SetAccess(DB_ACCESS_UNDEFINED);
  return false;
}

// Replaces a_p's current list (window 0) with a copy of a_pFrom's:
// DB_STS_FAIL, logged, when an item cannot be added.
EOSSTS CopyEnumList(CDbEnum* a_p, CDbEnum* a_pFrom) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // A copy onto itself must stop here, because the deletion below would empty the source before it
  // is read.
  if (!pdatabase || !a_pFrom || a_pFrom == a_p) return DB_STS_SUCCESS;
  // The old items go first so that none outlives the copy; when an add fails, the list keeps the
  // items copied up to then.
  pdatabase->EnumDeleteAllItems(a_p);
  for (int i = 0; i < a_pFrom->GetCurrentItemCount(); i++) {
    const int iValue = a_pFrom->GetCurrentItem(i);
    if (pdatabase->EnumAddItem(a_p, iValue) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "EnumAddItem failed...%d", iValue);
      return DB_STS_FAIL;
    }
  }
  return DB_STS_SUCCESS;
}

}  // namespace

// The scanner's own list is enough by itself and the flatbed is not asked about it. For the image
// processing, a model with a flatbed directory needs one and the same type in both lists.
bool DbRuleBarcodeReader() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return false;
  if (ListsOtherThanNone("barcodetype", DB_CONFIGTARGET_ADF, false)) return true;
  return ListsOtherThanNone("tapir_barcodetype", DB_CONFIGTARGET_ADF,
                            pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON));
}

// ---- BARCODEENABLE ------------------------------------------------------------------------------------------------

EOSSTS CBARCODEENABLE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // The base default runs first because the access it leaves decides whether the setting exists at
  // all; an undefined access ends the pass here.
  CDbDatum::FixDefault();
  if (!pdatabase || GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  const bool blRear = GetBin() == DB_BIN_BITONAL_REAR || GetBin() == DB_BIN_COLOR_REAR;
  // Front bins need only a reader, while rear bins need "duplex" as well.
  if (!DbRuleBarcodeReader() || (blRear && !pdatabase->ConfigExists("duplex", DB_CONFIGTARGET_COMMON))) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  SetDefaultLong(DB_ID_BARCODEENABLE_ENUM_FALSE);
  FixDefaultReset();
  DbRuleWindowCopy(this, DB_ID_BARCODEENABLE_ENUM_FALSE);
  return CDbEnum::FixDefault();
}

// There is no access step here, as this setting is itself the switch that the others take their
// access from.
EOSSTS CBARCODEENABLE::FixCurrent() { return DbRuleBarcodeTakeOver(this); }

// ---- BARCODETYPE --------------------------------------------------------------------------------------------------

EOSSTS CBARCODETYPE::FixDefault() {
  CDbDatum::FixDefault();
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // The type holds a list of values, not a single one, which is why FixCurrent copies whole item
  // lists where the other settings use DbRuleBarcodeTakeOver.
  SetSelectionList(true);
  if (!ScannerOrComponentList(this, "barcodetype", 0, 0)) return DB_STS_SUCCESS;
  FixDefaultReset();
  return CDbEnum::FixDefault();
}

EOSSTS CBARCODETYPE::FixAccess() { return ListAccess(this, "barcodetype"); }

// Nothing happens while loading or for the object's own change. The first matching cause wins: the
// switch, then the partner bin's list, then a job turning two-sided.
EOSSTS CBARCODETYPE::FixCurrent() {
  DbModified m;
  if (DbRuleLoading() || !DbRuleModified(&m) || m.pdbdatum == this) return DB_STS_SUCCESS;
  // A switch change in any bin leads here, which does no harm because ListAccess reads the switch
  // of this object's own window and bin.
  if (m.iId == DB_ID_BARCODEENABLE) return FixAccess();
  if (m.iId == DB_ID_BARCODETYPE && m.iWindow == 0 && m.iBin == CDatabase::GetBinSameSide(GetBin()))
    return CopyEnumList(this, static_cast<CDbEnum*>(m.pdbdatum));
  // Only the change to two-sided with SIDESDIFFERENT at false copies the front's list; the bitonal
  // front itself is then its own source, and CopyEnumList leaves it alone.
  if (m.iId == DB_ID_INPUTDOCUMENT && m.iValue == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED &&
      DbRuleValue(DbRulePresent(DB_ID_SIDESDIFFERENT, DB_BIN_MACHINE), 0) == DB_ID_SIDESDIFFERENT_ENUM_FALSE)
    return CopyEnumList(this, static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_BARCODETYPE, DB_BIN_BITONAL_FRONT)));
  return DB_STS_SUCCESS;
}

// ---- BARCODECOUNT -------------------------------------------------------------------------------------------------

EOSSTS CBARCODECOUNT::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // The presence of the feeder's maximum decides whether the count is offered; the limits
  // themselves are read under "barcodecount".
  if (!pdatabase || !pdatabase->ConfigExists("barcodecount_adf_rangemax", DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  const int iMin = (int)(int64_t)pdatabase->ConfigRangeGetMin("barcodecount", DB_CONFIGTARGET_ADF);
  const int iMax = (int)(int64_t)pdatabase->ConfigRangeGetMax("barcodecount", DB_CONFIGTARGET_ADF);
  int iDefault = GetDefaultLong();
  // The default is pulled into the model's range before it is stored: with limits 5 to 10, a
  // default of 3 becomes 5 and one of 12 becomes 10.
  if (iDefault < iMin) iDefault = iMin;
  if (iDefault > iMax) iDefault = iMax;
  SetDefault(iDefault, iMin, iMax, GetDefaultStep());
  FixDefaultReset();
  return DB_STS_SUCCESS;
}

EOSSTS CBARCODECOUNT::FixAccess() {
  return DbRuleDependentAccess(this, DB_ID_BARCODEENABLE, GetBin(), DB_ID_BARCODEENABLE_ENUM_TRUE, DB_ACCESS_DISABLED,
                               DB_ACCESS_DISABLED);
}

EOSSTS CBARCODECOUNT::FixCurrent() {
  DbModified m;
  if (DbRuleLoading() || !DbRuleModified(&m) || m.pdbdatum == this) return DB_STS_SUCCESS;
  const int iPartner = CDatabase::GetBinSameSide(GetBin());
  // The access comes from the new value in the change, not from this bin's own switch, so a change
  // in the partner bin counts at once. Control then goes on to the take-over, unlike in the search
  // area and search mode.
  if (m.iId == DB_ID_BARCODEENABLE && (m.iBin == GetBin() || m.iBin == iPartner))
    SetAccess(m.iValue == DB_ID_BARCODEENABLE_ENUM_TRUE ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DbRuleBarcodeTakeOver(this);
}

// ---- BARCODEENHANCEMENT -------------------------------------------------------------------------------------------

EOSSTS CBARCODEENHANCEMENT::FixDefault() {
  // Only the presence of the key matters, and a null database counts as not offered.
  CDatabase* pdatabase = GetDatabase();
  const bool blOffered = pdatabase && pdatabase->ConfigExists("barcodeenhancement", DB_CONFIGTARGET_COMMON);
  SetAccess(blOffered ? DB_ACCESS_READWRITE : DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

// ---- BARCODESEARCHAREA --------------------------------------------------------------------------------------------

EOSSTS CBARCODESEARCHAREA::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  CDbDatum::FixDefault();
  if (!pdatabase || GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // The feeder's list is checked first, so the default list is built only when there is one; if
  // either step fails, the setting is withdrawn here.
  if (!DbRuleFeederList("barcodesearcharea") ||
      !DbRuleEnumDefault(this, 1, 2, "barcodesearcharea", DB_CONFIGTARGET_ADF, false)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  FixDefaultReset();
  return CDbEnum::FixDefault();
}

EOSSTS CBARCODESEARCHAREA::FixAccess() {
  return DbRuleDependentAccess(this, DB_ID_BARCODEENABLE, GetBin(), DB_ID_BARCODEENABLE_ENUM_TRUE, DB_ACCESS_DISABLED,
                               DB_ACCESS_DISABLED);
}

EOSSTS CBARCODESEARCHAREA::FixCurrent() {
  DbModified m;
  if (DbRuleLoading() || !DbRuleModified(&m) || m.pdbdatum == this) return DB_STS_SUCCESS;
  // A switch change only renews the access and returns; any other change is left to the take-over.
  if (m.iId == DB_ID_BARCODEENABLE) return FixAccess();
  return DbRuleBarcodeTakeOver(this);
}

// ---- BARCODESEARCHMODE --------------------------------------------------------------------------------------------

EOSSTS CBARCODESEARCHMODE::FixDefault() {
  CDbDatum::FixDefault();
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // The nonzero last value sends the scanner's modes through DbRuleEnumDefault; on false, the
  // reset and the base default are skipped.
  if (!ScannerOrComponentList(this, "barcodesearchmode", 1, 3)) return DB_STS_SUCCESS;
  FixDefaultReset();
  return CDbEnum::FixDefault();
}

EOSSTS CBARCODESEARCHMODE::FixAccess() { return ListAccess(this, "barcodesearchmode"); }

// The switch is handled before the take-over, so its change never reaches DbRuleBarcodeTakeOver
// from here.
EOSSTS CBARCODESEARCHMODE::FixCurrent() {
  DbModified m;
  if (DbRuleLoading() || !DbRuleModified(&m) || m.pdbdatum == this) return DB_STS_SUCCESS;
  if (m.iId == DB_ID_BARCODEENABLE) return FixAccess();
  return DbRuleBarcodeTakeOver(this);
}
