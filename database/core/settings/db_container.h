// db_container.h: calls into a setting object's container slots chosen by
// its container type (range, enum or string), so that the setting classes'
// overrides take effect. An object of another type gets DB_STS_WRONGCONTAINER.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

// The cast is made only for an enum object in window 0. Null, another container type or an object
// of an extra window (1-10) gives nullptr, so the DbFix and DbReset calls below answer
// DB_STS_WRONGCONTAINER for a window copy even when its type would fit.
inline CDbEnum* DbAsEnum(CDbDatum* a_p) {
  return a_p && a_p->GetContainerType() == DB_CONTAINERTYPE_ENUM && a_p->GetWindow() == 0 ? static_cast<CDbEnum*>(a_p)
                                                                                          : nullptr;
}
inline CDbRange* DbAsRange(CDbDatum* a_p) {
  return a_p && a_p->GetContainerType() == DB_CONTAINERTYPE_RANGE && a_p->GetWindow() == 0 ? static_cast<CDbRange*>(a_p)
                                                                                           : nullptr;
}
inline CDbString* DbAsString(CDbDatum* a_p) {
  return a_p && a_p->GetContainerType() == DB_CONTAINERTYPE_STRING && a_p->GetWindow() == 0
             ? static_cast<CDbString*>(a_p)
             : nullptr;
}

// The window-0 object that carries a datum's list, range or text.
inline CDbDatum* DbWindow0(CDbDatum* a_p) {
  // Takes a datum of any window to the object the DbAs casts accept, by looking up its id and bin
  // in window 0. The result can be null when that slot is empty, which the casts tolerate.
  return a_p ? CDbDatum::Slot(0, a_p->GetId(), a_p->GetBin()) : nullptr;
}

// a_p0 has to be the window-0 object, and the window the value is meant for travels separately in
// a_iWindow. A string setting is refused with DB_STS_WRONGCONTAINER, since its value is no int.
inline EOSSTS DbValidateLong(CDbDatum* a_p0, int a_iWindow, int a_iValue) {
  if (CDbEnum* p = DbAsEnum(a_p0)) return p->Validate((EDBID_WINDOW)a_iWindow, a_iValue);
  if (CDbRange* p = DbAsRange(a_p0)) return p->Validate((EDBID_WINDOW)a_iWindow, a_iValue);
  return DB_STS_WRONGCONTAINER;
}

// An object has one container type, so at most one cast succeeds and the order of the tests does
// not matter. The override's own status is passed back unchanged.
inline EOSSTS DbFixCurrent(CDbDatum* a_p) {
  if (CDbEnum* p = DbAsEnum(a_p)) return p->FixCurrent();
  if (CDbRange* p = DbAsRange(a_p)) return p->FixCurrent();
  if (CDbString* p = DbAsString(a_p)) return p->FixCurrent();
  return DB_STS_WRONGCONTAINER;
}

inline EOSSTS DbFixAccess(CDbDatum* a_p) {
  if (CDbEnum* p = DbAsEnum(a_p)) return p->FixAccess();
  if (CDbRange* p = DbAsRange(a_p)) return p->FixAccess();
  if (CDbString* p = DbAsString(a_p)) return p->FixAccess();
  return DB_STS_WRONGCONTAINER;
}

inline EOSSTS DbFixDefaultReset(CDbDatum* a_p) {
  if (CDbEnum* p = DbAsEnum(a_p)) return p->FixDefaultReset();
  if (CDbRange* p = DbAsRange(a_p)) return p->FixDefaultReset();
  if (CDbString* p = DbAsString(a_p)) return p->FixDefaultReset();
  return DB_STS_WRONGCONTAINER;
}

inline EOSSTS DbReset(CDbDatum* a_p) {
  if (CDbEnum* p = DbAsEnum(a_p)) return p->Reset();
  if (CDbRange* p = DbAsRange(a_p)) return p->Reset();
  if (CDbString* p = DbAsString(a_p)) return p->Reset();
  return DB_STS_WRONGCONTAINER;
}
