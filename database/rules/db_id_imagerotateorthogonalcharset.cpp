// db_id_imagerotateorthogonalcharset.cpp: the rules of
// IMAGEROTATEORTHOGONALCHARSET.
#include "db_id_imagerotateorthogonalcharset.h"

#include "db_rules.h"
#include "os_coslog.h"

namespace {

// Kept in the default list but taken out of the current selection after a reset, so it can be
// chosen but is not chosen from the start.
constexpr int ARABIC = DB_ID_IMAGEROTATEORTHOGONALCHARSET_ENUM_ARABIC;

// Only the automatic choices count; any other rotation leaves the character sets without use and
// the setting disabled.
bool IsAutomatic(int a_iRotate) {
  return a_iRotate == DB_ID_ORTHOGONALROTATE_ENUM_AUTO || a_iRotate == DB_ID_ORTHOGONALROTATE_ENUM_AUTO_90_DEGREES ||
         a_iRotate == DB_ID_ORTHOGONALROTATE_ENUM_AUTO_180_DEGREES ||
         a_iRotate == DB_ID_ORTHOGONALROTATE_ENUM_AUTO_270_DEGREES;
}

// This selection becomes a copy of another bin's (read through the
// database, the other object being any datum).
void CopyCharsetList(CIMAGEROTATEORTHOGONALCHARSET* a_p, CDbDatum* a_pFrom) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // A copy onto itself must stop here, since the deletion below would empty the source before it
  // is read.
  if (!pdatabase || !a_pFrom || a_pFrom == a_p) return;
  const int iCount = pdatabase->EnumGetCurrentItemCount(a_pFrom);
  pdatabase->EnumDeleteAllItems(a_p);
  for (int i = 0; i < iCount; i++) {
    const int iValue = pdatabase->EnumGetCurrentItem(a_pFrom, i);
    // A failed add ends the copy with what is already in: if the second of three items fails, only
    // the first remains.
    if (pdatabase->EnumAddItem(a_p, iValue) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "EnumAddItem failed...%d", iValue);
      return;
    }
  }
}

// The notice carries the changed object, which serves as the source. Only the bin that
// GetBinSameSide pairs with this one is followed, so a change on the other side does not reach
// this list here.
EOSSTS CharsetOnItself(CIMAGEROTATEORTHOGONALCHARSET* a_p, const DbModified& a_m) {
  if (a_m.iBin == CDatabase::GetBinSameSide(a_p->GetBin())) CopyCharsetList(a_p, a_m.pdbdatum);
  return DB_STS_SUCCESS;
}

// A two-sided job whose sides are not different uses the front bitonal
// selection everywhere.
EOSSTS OnSides(CIMAGEROTATEORTHOGONALCHARSET* a_p, const DbModified&) {
  // Both settings are read afresh, so the outcome does not depend on which of the two changed. The
  // front bitonal bin is the source and is skipped.
  const int iInput = DbRuleValue(DbRulePresent(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE), 0);
  const int iSides = DbRuleValue(DbRulePresent(DB_ID_SIDESDIFFERENT, DB_BIN_MACHINE), 0);
  if (iInput == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED && iSides == DB_ID_SIDESDIFFERENT_ENUM_FALSE &&
      a_p->GetBin() != DB_BIN_BITONAL_FRONT)
    CopyCharsetList(a_p, DbRulePresent(DB_ID_IMAGEROTATEORTHOGONALCHARSET, DB_BIN_BITONAL_FRONT));
  return DB_STS_SUCCESS;
}

EOSSTS OnRotate(CIMAGEROTATEORTHOGONALCHARSET* a_p, const DbModified&) { return a_p->FixAccess(); }

constexpr DbReaction<CIMAGEROTATEORTHOGONALCHARSET> s_adbreactionimagerotateorthogonalcharset[] = {
    {DB_ID_IMAGEROTATEORTHOGONALCHARSET, CharsetOnItself},
    {DB_ID_INPUTDOCUMENT, OnSides},
    {DB_ID_SIDESDIFFERENT, OnSides},
    {DB_ID_ORTHOGONALROTATE, OnRotate},
};
static_assert(DbRuleReactsOn(s_adbreactionimagerotateorthogonalcharset, CIMAGEROTATEORTHOGONALCHARSET::Follows::kaiIds),
              "the Follows list of CIMAGEROTATEORTHOGONALCHARSET is its reactions' ids");

}  // namespace

EOSSTS CIMAGEROTATEORTHOGONALCHARSET::Reset() {
  // With no default items there is nothing to reset to, so the setting becomes undefined and the
  // base reset is not run.
  if (GetDefaultItemCount() == 0) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  const EOSSTS eossts = CDbEnum::Reset();
  // Must follow the base reset, which would otherwise bring the item back into the selection. The
  // status returned is that of the base reset.
  DeleteCurrentItem(ARABIC);
  return eossts;
}

EOSSTS CIMAGEROTATEORTHOGONALCHARSET::FixAccess() {
  // The rotation of the same bin decides; 0 is the fallback when that setting is not present.
  CDbDatum* pRotate = DbRulePresent(DB_ID_ORTHOGONALROTATE, GetBin());
  SetAccess(IsAutomatic(DbRuleValue(pRotate, 0)) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGEROTATEORTHOGONALCHARSET::FixCurrent() {
  // While a profile loads, copying between bins could overwrite a list the profile has just
  // brought, so no reaction runs, the access one included.
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionimagerotateorthogonalcharset);
}

EOSSTS CIMAGEROTATEORTHOGONALCHARSET::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // Calls the root class first, not CDbEnum, whose own rules must wait until the list has been
  // filtered. An access left undefined ends the work here.
  CDbDatum::FixDefault();
  if (!pdatabase || GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  SetSelectionList(true);
  if (pdatabase->ConfigEnumGetFirst("imagerotateorthogonalcharset", DB_CONFIGTARGET_ADF)) {
    // Narrows the built-in list by the model's entries for the ADF. If nothing is left, control
    // falls through to the undefined access below, the same end as for a model without such a
    // list.
    DbRuleListFilter(this, DB_CONFIGTARGET_ADF, nullptr);
    if (GetDefaultItemCount() > 0) {
      // Same order as in Reset: first the selection is reset to the filtered defaults, then the
      // one item is removed from it, and only then do the base enum rules run.
      FixDefaultReset();
      DeleteCurrentItem(ARABIC);
      return CDbEnum::FixDefault();
    }
  }
  SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
