// db_rules_windows.cpp: finding objects per window and the window copy.
#include "db_rules.h"

// Finds objects by window, id and bin, and spreads a value to the other windows. The window count
// is held between 1 and DB_WINDOWS, which bounds the copy loop, and absent objects are passed over
// or replaced by the caller's number.
int DbRuleWindows() {
  const int i = CDbDatum::GetWindowCount();
  return i < 1 ? 1 : i > DB_WINDOWS ? DB_WINDOWS : i;
}

CDbDatum* DbRuleInWindow(int a_iWindow, int a_iId, int a_iBin) {
  if (!DbIsWindow(a_iWindow) || !DbIsId(a_iId) || !DbIsBin(a_iBin)) return nullptr;
  return CDbDatum::DbDatumFind(a_iWindow, a_iId, a_iBin);
}

int DbRuleValue(CDbDatum* a_p, int a_iMissing) { return a_p ? a_p->GetCurrentLong() : a_iMissing; }

bool DbRuleAccessible(const CDbDatum* a_p) { return a_p && a_p->GetAccess() != DB_ACCESS_UNDEFINED; }

CDbDatum* DbRulePresent(int a_iId, int a_iBin) {
  CDbDatum* p = DbIsId(a_iId) && DbIsBin(a_iBin) ? CDbDatum::Slot(0, a_iId, a_iBin) : nullptr;
  return DbRuleAccessible(p) ? p : nullptr;
}

void DbRuleWindowCopy(CDbDatum* a_p, int a_iValue) {
  if (!a_p) return;
  // Starts at 1, so window 0 is not written: with three windows, 1 and 2 are set; with one,
  // nothing is.
  for (int w = 1; w < DbRuleWindows(); w++) {
    CDbDatum* pCopy = CDbDatum::Slot(w, a_p->GetId(), a_p->GetBin());
    if (pCopy) pCopy->SetCurrentLong(a_iValue);
  }
}

void DbRuleWindowCopyCurrent(CDbDatum* a_p) {
  if (a_p) DbRuleWindowCopy(a_p, a_p->GetCurrentLong());
}
