// drv_cdrvprocesscommands_setundo.cpp: the journal of what a set changes
// beyond plain values. The database remembers and restores values only; a
// set may also rebuild a current list or store a current range (and a
// setmany may load an override record), so those are noted here before they
// change and put back when the set or the setmany is refused.
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

void CDrvProcessCommands::UndoBegin() {
  DrvUndo& undo = m_pstate->undo;
  undo.u32Entries = 0;
  undo.blOverflow = false;
  const uint32_t* pu32 = m_pstate->m_pdatabase ? m_pstate->m_pdatabase->GetOverride() : nullptr;
  if (pu32) memcpy(undo.au32Override, pu32, sizeof(undo.au32Override));
}

void CDrvProcessCommands::UndoNote(CDbDatum* a_pdbdatum) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  DrvUndo& undo = m_pstate->undo;
  if (!a_pdbdatum || !pdatabase) return;
  for (uint32_t u = 0; u < undo.u32Entries; u++)
    if (undo.aentry[u].pdbdatum == a_pdbdatum) return;
  const uint32_t u32Max = sizeof(undo.aentry) / sizeof(undo.aentry[0]);
  if (undo.u32Entries >= u32Max) {
    if (!undo.blOverflow) OSLOG(OS_LOG_ERROR, "Too many settings to restore...%u", u32Max);
    undo.blOverflow = true;
    return;
  }
  DrvUndoEntry& entry = undo.aentry[undo.u32Entries++];
  entry.pdbdatum = a_pdbdatum;
  entry.iContainer = pdatabase->GetContainerType(a_pdbdatum);
  entry.iValue = pdatabase->GetCurrentLongNoCallback(a_pdbdatum);
  entry.u32Items = 0;
  if (entry.iContainer == DB_CONTAINERTYPE_ENUM) {
    const int iCount = pdatabase->EnumGetCurrentItemCount(a_pdbdatum);
    for (int i = 0; i < iCount && entry.u32Items < sizeof(entry.alItem) / sizeof(entry.alItem[0]); i++)
      entry.alItem[entry.u32Items++] = pdatabase->EnumGetCurrentItem(a_pdbdatum, i);
  } else if (entry.iContainer == DB_CONTAINERTYPE_RANGE) {
    entry.iMin = pdatabase->RangeGetCurrentMin(a_pdbdatum);
    entry.iMax = pdatabase->RangeGetCurrentMax(a_pdbdatum);
    entry.iStep = pdatabase->RangeGetCurrentStep(a_pdbdatum);
  }
}

void CDrvProcessCommands::UndoRestore() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  DrvUndo& undo = m_pstate->undo;
  if (!pdatabase) return;
  for (uint32_t u = undo.u32Entries; u-- > 0;) {
    const DrvUndoEntry& entry = undo.aentry[u];
    if (entry.iContainer == DB_CONTAINERTYPE_ENUM) {
      pdatabase->EnumDeleteAllItems(entry.pdbdatum);
      for (uint32_t i = 0; i < entry.u32Items; i++) pdatabase->EnumAddItem(entry.pdbdatum, entry.alItem[i]);
      if (pdatabase->GetCurrentLongNoCallback(entry.pdbdatum) != entry.iValue)
        pdatabase->ForceCurrentLong(entry.pdbdatum, entry.iValue);
    } else if (entry.iContainer == DB_CONTAINERTYPE_RANGE) {
      pdatabase->RangeSetCurrent(entry.pdbdatum, entry.iValue, entry.iMin, entry.iMax, entry.iStep);
    }
  }
  undo.u32Entries = 0;
  uint32_t* pu32 = pdatabase->GetOverride();
  if (pu32) memcpy(pu32, undo.au32Override, sizeof(undo.au32Override));
}

void CDrvProcessCommands::UndoSetmany() {
  if (m_pstate) UndoRestore();
}
