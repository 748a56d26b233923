// drv_cdrvprocesscommands_setvalue.cpp: a setting's value from its words: the
// setting named by its driver lexicon, the value word read by the setting's
// container, optionally with a new current list or range; then the value is
// spread to the bins the caller named, or to the linked side and image kind.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

bool IsRearSideBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR; }

// The driver key that lets a change of the sides switch copy the sides.
bool ForceCopySidesDifferent() {
  const char* sz = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEENABLECOPYSIDESDIFFERENT) : "";
  return sz && strtol(sz, nullptr, 0) != 0;
}

}  // namespace

EOSSTS CDrvProcessCommands::SetCurrentLexicon() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  DrvArgGetSet& getset = m_pstate->getset;
  // That name can only be read.
  if (!strcmp(getset.m_szId, "outputimagecount")) return DB_STS_FAIL;
  DbLookup2* pdblookup2 = pdatabase->LookupDriverLexicon(getset.m_szId);
  if (!pdblookup2) return DB_STS_FAIL;
  const int iId = (int)pdblookup2->u32Id;

  int aiBin[5] = {0};
  GetDriverSetBin(aiBin);
  CDbDatum* pdbdatum = nullptr;
  for (int i = 0; aiBin[i] && !pdbdatum; i++) pdbdatum = pdatabase->FindInBin(aiBin[i], iId);
  const bool blFromList = pdbdatum != nullptr;
  if (!pdbdatum) pdbdatum = pdatabase->Find(iId);
  if (!pdbdatum) return DB_STS_FAIL;

  // While the sides are linked the front is the one set, the rear follows.
  CDbDatum* pdbdatumLinked = pdatabase->GetLinkedSide(pdbdatum);
  const bool blSidesAlike = pdatabase->GetCurrentLongFromId(DB_ID_SIDESDIFFERENT) == 1;
  if (blSidesAlike && pdbdatumLinked && IsRearSideBin(pdatabase->GetBin(pdbdatum))) {
    CDbDatum* p = pdbdatum;
    pdbdatum = pdbdatumLinked;
    pdbdatumLinked = p;
  }

  const int iAccess = pdatabase->GetAccess(pdbdatum);
  // Any other access (none included, as the linked side may have) is left
  // to the setting's own checks.
  switch (iAccess) {
    case DB_ACCESS_DISABLED:
      if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Access disabled %d", iAccess);
      return DB_STS_NOTMODIFIABLE;
    case DB_ACCESS_HIDDEN:
    case DB_ACCESS_READONLY:
    case DB_ACCESS_READONLYHIDDEN:
      if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Invalid Access %d", iAccess);
      return DRV_EDBSTS_READONLY;
    default:
      break;
  }

  const uint64_t u64Kind = getset.m_u64Set;
  // A new list or range is carried to the other bins, sides and image kinds
  // with the value: each of them is noted before anything changes.
  if (u64Kind != SETKIND_VALUE) {
    UndoNote(pdbdatum);
    UndoNote(pdbdatumLinked);
    UndoNote(pdatabase->GetLinkedImage(pdbdatum));
    if (pdbdatumLinked) UndoNote(pdatabase->GetLinkedImage(pdbdatumLinked));
    for (int i = 0; aiBin[i]; i++) UndoNote(pdatabase->FindInBin(aiBin[i], iId));
  }
  const char* szValue = getset.m_pszValue ? getset.m_pszValue : "";
  const int iContainer = pdatabase->GetContainerType(pdbdatum);
  // A number past what a setting holds would be stored as another one.
  long long llNumber = 0;
  if (iContainer == DB_CONTAINERTYPE_RANGE && !COsString::StrToNumInRange(szValue, INT_MIN, INT_MAX, &llNumber)) {
    OSLOG(OS_LOG_ERROR, "Number out of range...<%.64s>", szValue);
    return DB_STS_REFUSED;
  }
  EOSSTS eossts;
  if (iContainer == DB_CONTAINERTYPE_ENUM) {
    eossts = SetCurrentLexiconEnum(pdbdatum, (int)u64Kind);
  } else if (iContainer == DB_CONTAINERTYPE_STRING) {
    eossts = pdatabase->SetCurrentString(pdbdatum, szValue);
  } else if (iContainer == DB_CONTAINERTYPE_RANGE && u64Kind == SETKIND_VALUE) {
    eossts = pdatabase->SetCurrentLong(pdbdatum, (int)llNumber, false);
  } else if (iContainer == DB_CONTAINERTYPE_RANGE && u64Kind == SETKIND_RANGE) {
    const DrvRange& range = getset.m_uArguments.range;
    UndoNote(pdbdatum);
    eossts = pdatabase->RangeSetCurrent(pdbdatum, (int)llNumber, range.m_lRangemin, range.m_lRangemax,
                                        range.m_lRangestep);
  } else if (iContainer == DB_CONTAINERTYPE_RANGE) {
    OSLOG(OS_LOG_ERROR, "Wrong container...%d", iContainer);
    return DB_STS_FAIL;
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized container...%d", iContainer);
    return DB_STS_FAIL;
  }
  if (eossts != DB_STS_SUCCESS) return eossts;

  if (iId == DB_ID_SIDESDIFFERENT && ForceCopySidesDifferent()) {
    pdatabase->CopySidesDifferent();
    return DB_STS_SUCCESS;
  }
  if (blFromList) {
    for (int i = 0; aiBin[i]; i++) CopyDataContainer(pdatabase->FindInBin(aiBin[i], iId), pdbdatum);
    return DB_STS_SUCCESS;
  }
  if (pdbdatumLinked && pdatabase->GetCurrentLongFromId(DB_ID_SIDESDIFFERENT) == 1)
    pdatabase->CopySideToSide(pdbdatumLinked, pdbdatum);
  if (pdatabase->GetCurrentLongFromId(DB_ID_IMAGESDIFFERENT) == 1) {
    pdatabase->CopyImageToImage(pdatabase->GetLinkedImage(pdbdatum), pdbdatum);
    if (pdbdatumLinked) pdatabase->CopyImageToImage(pdatabase->GetLinkedImage(pdbdatumLinked), pdbdatumLinked);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::SetCurrentLexiconEnum(CDbDatum* a_pdbdatum, int a_iKind) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  DrvArgGetSet& getset = m_pstate->getset;
  if (a_iKind != (int)SETKIND_VALUE && a_iKind != (int)SETKIND_ENUM) {
    OSLOG(OS_LOG_ERROR, "Wrong container...%d", pdatabase->GetContainerType(a_pdbdatum));
    return DB_STS_FAIL;
  }
  if (a_iKind == (int)SETKIND_ENUM) {
    // The whole new list is checked against the default list before
    // anything changes.
    const DrvArgEnum& enumeration = getset.m_uArguments.enumeration;
    const int iDefaults = pdatabase->EnumGetDefaultItemCount(a_pdbdatum);
    for (uint32_t u = 0; u < enumeration.m_u32EnumCount; u++) {
      bool blFound = false;
      for (int j = 0; j < iDefaults && !blFound; j++)
        blFound = pdatabase->EnumGetDefaultItem(a_pdbdatum, j) == enumeration.m_alEnum[u];
      if (!blFound) {
        OSLOG(OS_LOG_ERROR, "App asked to add unsupported enum...%d", enumeration.m_alEnum[u]);
        return DB_STS_REFUSED;
      }
    }
    UndoNote(a_pdbdatum);
    pdatabase->EnumDeleteAllItems(a_pdbdatum);
    for (uint32_t u = 0; u < enumeration.m_u32EnumCount; u++) {
      EOSSTS eossts = pdatabase->EnumAddItem(a_pdbdatum, enumeration.m_alEnum[u]);
      if (eossts != DB_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "EnumAddItem failed...%d", enumeration.m_alEnum[u]);
        return eossts;
      }
    }
  }
  const DbLookup2Enum* pdblookup2enum =
      pdatabase->LookupLexiconEnum(pdatabase->LookupGet(a_pdbdatum), getset.m_pszValue ? getset.m_pszValue : "");
  if (!pdblookup2enum || !pdatabase->EnumHasCurrentItem(a_pdbdatum, (int)pdblookup2enum->u32Value))
    return DB_STS_REFUSED;
  const int iRemembered = pdatabase->GetCurrentLong(a_pdbdatum);
  EOSSTS eossts = pdatabase->SetCurrentLong(a_pdbdatum, (int)pdblookup2enum->u32Value, false);
  if (eossts == DB_STS_SUCCESS || a_iKind != (int)SETKIND_ENUM) return eossts;
  pdatabase->ResetCurrent(a_pdbdatum);
  return pdatabase->SetCurrentLong(a_pdbdatum, iRemembered, false);
}

void CDrvProcessCommands::CopyDataContainer(CDbDatum* a_pdbdatumTarget, CDbDatum* a_pdbdatumSource) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!a_pdbdatumTarget || !a_pdbdatumSource) return;
  const int iTarget = pdatabase->GetBin(a_pdbdatumTarget);
  const int iSource = pdatabase->GetBin(a_pdbdatumSource);
  if (iSource == iTarget) return;
  if (iSource == CDatabase::GetBinOtherSide(iTarget)) {
    pdatabase->CopySideToSide(a_pdbdatumTarget, a_pdbdatumSource);
  } else if (iSource == CDatabase::GetBinSameSide(iTarget)) {
    pdatabase->CopyImageToImage(a_pdbdatumTarget, a_pdbdatumSource);
  } else if (iSource == CDatabase::GetBinOppositeImageSide(iTarget)) {
    // Through the source's other side, which holds the value by now.
    CDbDatum* pdbdatumOther = pdatabase->GetDatumOtherSide(a_pdbdatumSource);
    if (pdbdatumOther) pdatabase->CopyImageToImage(a_pdbdatumTarget, pdbdatumOther);
  }
}
