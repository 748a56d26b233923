// db_id_snaptosize.cpp: the rules of SNAPTOSIZE and SNAPTOSIZEENABLED.
#include "db_id_snaptosize.h"

#include "db_cdblookup.h"
#include "db_container.h"
#include "db_rules.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

namespace {

constexpr const char* KEY = "snaptosize";

// The result can be null, so FixAccess tests it before reading the switch.
CDbDatum* Enabled() { return CDbDatum::Slot(0, DB_ID_SNAPTOSIZEENABLED, DB_BIN_MACHINE); }

// SNAPTOSIZE's entries take the labels of WINDOWSIZE's entries of the same
// value. The lookup records are read-only between loads: they are opened
// for writing here and closed again. False when a label is missing.
bool BorrowLabels(CSNAPTOSIZE* a_p, CDatabase* a_pdatabase) {
  DbLookup2* pSnap = a_p->GetLookup();
  CDbDatum* pWindowSize = CDbDatum::Slot(0, DB_ID_WINDOWSIZE, DB_BIN_BITONAL_FRONT);
  DbLookup2* pWindow = pWindowSize ? pWindowSize->GetLookup() : nullptr;
  if (!pWindow) {
    OSLOG(OS_LOG_ASSERT, "Failed to get DbLookup2 for 'windowsize' datum...");
    return false;
  }
  CDbLookup* pdblookup = a_pdatabase->GetDbLookup();
  // Without a lookup of its own there is nothing to label, which counts as success; only a missing
  // WINDOWSIZE label makes the result false.
  if (!pSnap || !pdblookup) return true;
  // The value labels live in the lookup's enum array, which stays
  // writable: the records' protection is not lifted.
  bool blOk = true;
  for (int i = 0; i < a_p->GetDefaultItemCount() && blOk; i++) {
    const int iValue = a_p->GetDefaultItem(i);
    DbLookup2Enum* pMine = pdblookup->FindDbEnum(pSnap, iValue);
    // A size without an enum record of its own is skipped and does not count as a missing label.
    if (!pMine) continue;
    DbLookup2Enum* pTheirs = pdblookup->FindDbEnum(pWindow, iValue);
    if (!pTheirs) {
      OSLOG(OS_LOG_ASSERT, "Failed to get the DB Enum for this 'windowsize' value...%d", iValue);
      // The first size unknown to WINDOWSIZE ends the loop. Labels assigned before it stay.
      blOk = false;
      break;
    }
    pMine->szLabel = pTheirs->szLabel;
  }
  return blOk;
}

void DebugList(CDbDatum* a_p, bool a_blCurrent) {
  CDbEnum* p = DbAsEnum(a_p);
  if (!p) return;
  const int iCount = a_blCurrent ? p->GetCurrentItemCount() : p->GetDefaultItemCount();
  OSLOG(OS_LOG_DEBUG, "%s %s list: %d items", p->GetName(), a_blCurrent ? "current" : "default", iCount);
  for (int i = 0; i < iCount; i++)
    OSLOG(OS_LOG_DEBUG, "  %d", a_blCurrent ? p->GetCurrentItem(i) : p->GetDefaultItem(i));
}

EOSSTS OnSnapToSize(CSNAPTOSIZE* a_p, const DbModified&) {
  // Refills the list only when it is empty, so a selection with at least one size is left as
  // chosen.
  if (a_p->GetCurrentItemCount() == 0) SetCurrentListToDefaultValues(a_p);
  return DB_STS_SUCCESS;
}

EOSSTS OnEnabled(CSNAPTOSIZE* a_p, const DbModified&) { return a_p->FixAccess(); }

constexpr DbReaction<CSNAPTOSIZE> s_adbreactionsnaptosize[] = {
    {DB_ID_SNAPTOSIZE, OnSnapToSize},
    {DB_ID_SNAPTOSIZEENABLED, OnEnabled},
};
static_assert(DbRuleReactsOn(s_adbreactionsnaptosize, CSNAPTOSIZE::Follows::kaiIds),
              "the Follows list of CSNAPTOSIZE is its reactions' ids");

}  // namespace

EOSSTS SetCurrentListToDefaultValues(CDbDatum* a_pdbdatum) {
  CDbEnum* p = DbAsEnum(a_pdbdatum);
  const int iMeasurement = g_poslocale ? g_poslocale->GetMeasurement() : 0;
  // This test must stand before the deletion below: without a locale the measurement is 0, and the
  // current list then stays untouched instead of being emptied.
  if (!p || (iMeasurement != 1 && iMeasurement != 2)) return DB_STS_SUCCESS;
  const int aiPair[2] = {iMeasurement == 1 ? DB_ID_SNAPTOSIZE_ENUM_A3 : DB_ID_SNAPTOSIZE_ENUM_USLEDGER,
                         iMeasurement == 1 ? DB_ID_SNAPTOSIZE_ENUM_A4 : DB_ID_SNAPTOSIZE_ENUM_USLETTER};
  // The list is rebuilt in the order of the pair. With metric measurement and a default list that
  // holds A4 but not A3, the result is A4 alone; with neither of them it is empty.
  p->DeleteAllCurrentItems();
  for (int iSize : aiPair)
    if (p->HasDefaultItem(iSize)) p->AddCurrentItem(iSize);
  return DB_STS_SUCCESS;
}

void DebugCurrentList(CDbDatum* a_pdbdatum) { DebugList(a_pdbdatum, true); }
void DebugDefaultList(CDbDatum* a_pdbdatum) { DebugList(a_pdbdatum, false); }

EOSSTS CSNAPTOSIZE::Reset() {
  if (GetDefaultItemCount() == 0) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  // A list that is not accessible is left entirely as it is: neither the base reset nor the
  // locale's pair is applied.
  if (!DbRuleAccessible(this)) {
    OSLOG(OS_LOG_DEBUG, "Snap To Size List is not enabled. No XML will be generated...");
    return DB_STS_SUCCESS;
  }
  // The base reset runs first, so that the locale's pair is the selection that remains afterwards.
  CDbEnum::Reset();
  return SetCurrentListToDefaultValues(this);
}

EOSSTS CSNAPTOSIZE::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !pdatabase->ConfigExists(KEY, DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  CDbDatum* pEnabled = Enabled();
  // The switch must be writable as well as true: a disabled switch that still holds TRUE leaves
  // the list disabled.
  const bool blOn = pEnabled && pEnabled->GetAccess() == DB_ACCESS_READWRITE &&
                    pEnabled->GetCurrentLong() == DB_ID_SNAPTOSIZEENABLED_ENUM_TRUE;
  SetAccess(blOn ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CSNAPTOSIZE::FixCurrent() {
  // While loading, neither reaction runs, so a stored selection that is empty is not refilled at
  // that point.
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionsnaptosize);
}

EOSSTS CSNAPTOSIZE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !DbRuleFeatureGate(this, KEY)) return DB_STS_SUCCESS;
  SetSelectionList(true);
  if (GetDefaultItemCount() == 0) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  // A missing label ends the setup here: the list is not constrained, no pair is selected and the
  // base rules do not run.
  if (!BorrowLabels(this, pdatabase)) return DB_STS_SUCCESS;
  // The default list is constrained before the pair is selected, because the selection takes only
  // sizes that list still holds. If A3 drops out here, a metric locale selects just A4.
  pdatabase->EnumSizeConstrainDefaultList(this);
  // The reset comes before the selection, so that it cannot replace the locale's pair.
  FixDefaultReset();
  SetCurrentListToDefaultValues(this);
  return CDbEnum::FixDefault();
}

EOSSTS CSNAPTOSIZE::MakeXml(long, EDBDEVICEDATA) {
  CDbDatum* pEnabled = Enabled();
  if (!DbRuleAccessible(pEnabled)) {
    OSLOG(OS_LOG_DEBUG, "Snap To Size is not defined. No XML sub-command will be generated...");
    return DB_STS_SUCCESS;
  }
  if (!DbRuleAccessible(this)) {
    OSLOG(OS_LOG_DEBUG, "Snap To Size List is not enabled. No XML will be generated...");
    return DB_STS_SUCCESS;
  }
  CDbMakeXml* pdbmakexml = GetDbMakeXml();
  COsXmlTask* posxmltask = pdbmakexml ? pdbmakexml->GetTask() : nullptr;
  CDatabase* pdatabase = GetDatabase();
  if (!posxmltask || !pdatabase) return DB_STS_SUCCESS;
  // From here on every path reaches FinalizeCommand: the error cases below only log or leave the
  // loop, so the command that was started is also closed.
  posxmltask->StartCommand("snaptosizelist", 2);
  DbLookup2* pdblookup2 = GetLookup();
  if (!pdblookup2) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL (%d)", (int)GetId());
  } else if (pEnabled->GetCurrentLong() == DB_ID_SNAPTOSIZEENABLED_ENUM_TRUE) {
    for (int i = 0; i < GetCurrentItemCount(); i++) {
      const int iValue = GetCurrentItem(i);
      // Each chosen value is translated to its lexicon word for the device. A value without a
      // record stops the loop, and the sizes already added stay in the command.
      DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(pdblookup2, iValue);
      if (!pdblookup2enum) {
        OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL for the Id = %d; Value = %d", (int)GetId(), iValue);
        break;
      }
      posxmltask->AddArgument("snaptosize", pdblookup2enum->szLexicon, false);
    }
  }
  posxmltask->FinalizeCommand("snaptosizelist");
  return DB_STS_SUCCESS;
}

EOSSTS CSNAPTOSIZEENABLED::FixDefault() {
  // The gate's answer is not needed, because nothing more is set up for the switch when the key
  // exists.
  DbRuleFeatureGate(this, KEY);
  return DB_STS_SUCCESS;
}
