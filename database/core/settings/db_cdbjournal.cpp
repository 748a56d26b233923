// db_cdbjournal.cpp: the per-thread notes of a transaction's meter and
// device-state stores, and their lists and ranges as they stood.
#include "db_cdbjournal.h"

#include <algorithm>
#include <vector>

#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_container.h"
#include "db_types.h"

namespace {

struct Noted {
  CDbDatum* p;
  int iWindow, iId, iBin;
};

// A list or range as it stood at the start (rules change them without a
// store, as the indicator kinds follow the indicator switches).
struct Constraint {
  CDbDatum* p;
  int iId, iBin;
  int iValue;
  std::vector<int> veciItems;  // an enumeration's current list
  int iMin, iMax, iStep;       // a range's current range
};

bool IsJournalled(const CDbDatum* a_p) {
  const uint32_t u32Group = a_p->GetTwainGroup();
  return u32Group == DB_GROUPMASK_METERS || u32Group == DB_GROUPMASK_DEVICESTATE;
}

// The open journal of this thread (none: not noting).
thread_local bool t_blOpen;
thread_local std::vector<Noted> t_vecnoted;
thread_local std::vector<Constraint> t_vecconstraint;

void SaveConstraints() {
  t_vecconstraint.clear();
  for (int iId = 1; iId < DB_ID_LAST; iId++)
    for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      CDbDatum* p = CDbDatum::Slot(0, iId, iBin);
      if (!p || !IsJournalled(p)) continue;
      Constraint c{p, iId, iBin, p->GetCurrentLongNoCallback(), {}, 0, 0, 0};
      if (CDbEnum* pdbenum = DbAsEnum(p)) {
        for (int i = 0; i < pdbenum->GetCurrentItemCount(); i++) c.veciItems.push_back(pdbenum->GetCurrentItem(i));
      } else if (CDbRange* pdbrange = DbAsRange(p)) {
        c.iMin = pdbrange->GetMin();
        c.iMax = pdbrange->GetMax();
        c.iStep = pdbrange->GetStep();
      } else {
        continue;
      }
      t_vecconstraint.push_back(std::move(c));
    }
}

// Puts back each list and range that changed (the value it held with it).
void RestoreConstraints() {
  std::vector<Constraint> vecconstraint;
  vecconstraint.swap(t_vecconstraint);
  for (Constraint& c : vecconstraint) {
    if (CDbDatum::Slot(0, c.iId, c.iBin) != c.p) continue;
    if (CDbEnum* pdbenum = DbAsEnum(c.p)) {
      std::vector<int> vecNow;
      for (int i = 0; i < pdbenum->GetCurrentItemCount(); i++) vecNow.push_back(pdbenum->GetCurrentItem(i));
      if (vecNow == c.veciItems) continue;
      pdbenum->SetCurrentItems(c.veciItems.data(), (int)c.veciItems.size());
      if (c.p->GetCurrentLongNoCallback() != c.iValue) c.p->ForceCurrentLong(c.iValue);
    } else if (CDbRange* pdbrange = DbAsRange(c.p)) {
      if (pdbrange->GetMin() != c.iMin || pdbrange->GetMax() != c.iMax ||
          pdbrange->GetStep() != c.iStep)
        pdbrange->SetCurrent(pdbrange->GetCurrentLongNoCallback(), c.iMin, c.iMax, c.iStep);
    }
  }
}

}  // namespace

void CDbJournal::Begin() {
  t_vecnoted.clear();
  SaveConstraints();
  t_blOpen = true;
}

void CDbJournal::Note(CDbDatum* a_p) {
  // Only window 0 has remembered values (RememberAll's walk).
  if (!t_blOpen || !a_p || a_p->GetWindow() != 0 || !IsJournalled(a_p)) return;
  if (std::any_of(t_vecnoted.begin(), t_vecnoted.end(), [a_p](const Noted& n) { return n.p == a_p; })) return;
  t_vecnoted.push_back({a_p, a_p->GetWindow(), a_p->GetId(), a_p->GetBin()});
}

void CDbJournal::Undo() {
  t_blOpen = false;
  RestoreConstraints();
  std::vector<Noted> vecnoted;
  vecnoted.swap(t_vecnoted);
  // Latest first, so an object noted after another it follows ends last as remembered.
  for (auto it = vecnoted.rbegin(); it != vecnoted.rend(); ++it)
    if (CDbDatum::Slot(it->iWindow, it->iId, it->iBin) == it->p) it->p->Restore();
}

void CDbJournal::End() {
  t_blOpen = false;
  t_vecnoted.clear();
  t_vecconstraint.clear();
}
