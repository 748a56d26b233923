// db_cdbnotify.h: the change-notification lists (CDbNotify): value, access,
// constraint, profiles, sides and images marks of the setting objects.
// One per setting table. No lock (callers serialise).
#pragma once

#include <vector>

#include "db_types.h"

class CDbNotifyImpl;

class CDbNotify {
 public:
  // Allocates the zeroed mark lists ("Nope nope nope..." when that fails;
  // every operation then logs "m_pdbnotifyimpl is null..." and does nothing).
  CDbNotify();
  ~CDbNotify();
  CDbNotify(const CDbNotify&) = delete;
  CDbNotify& operator=(const CDbNotify&) = delete;

  // Marks the object in every list of the mask; refused (logged) for a null
  // object, an object of undefined access or one outside the table.
  void Set(int a_iMask, CDbDatum* a_pdbdatum);
  // Clears the object's slot in every list of the mask.
  void Reset(int a_iMask, CDbDatum* a_pdbdatum);
  // Marks every accessible object of the table walk.
  void SetAll(int a_iMask);
  // Empties every list of the mask.
  void ResetAll(int a_iMask);
  // The object in that slot of the list of the mask's lowest bit, or null
  // (also for a slot outside the lists).
  CDbDatum* Get(int a_iMask, int a_iWindow, int a_iBin, int a_iId);
  CDbDatum* GetFirst(int a_iMask);
  CDbDatum* GetNext(int a_iMask, CDbDatum* a_pdbdatum);
  int GetSidesCount();
  int GetImagesCount();
  // A copy of every mark, and the marks put back from such a copy (a
  // snapshot): false without lists or for a copy of another size.
  bool SaveState(std::vector<unsigned char>& a_vec) const;
  bool LoadState(const std::vector<unsigned char>& a_vec);

 private:
  CDbNotifyImpl* m_pdbnotifyimpl;
};
