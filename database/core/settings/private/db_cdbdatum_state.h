// db_cdbdatum_state.h: the header record of the process-wide setting table,
// shared by the database's own sources only. Every rule of every fix pass
// asks for the modified object and the state word: these reads are inline
// here, so that a pass makes no call for each.
#pragma once

#include <cstdint>

#include "db_cdbdatum.h"

class CDatabase;
class CDbNotify;
class CDbMakeXml;

struct DbDatumCommon {
  CDbDatum* apdbdatum[DB_WINDOWS * DB_IDS * DB_BINS];
  CDatabase* pdatabase;
  CDbNotify* pdbnotify;
  CDbDatum* pdbdatumFallback;
  uint32_t u32State;
  CDbMakeXml* pdbmakexml;
  CDbDatum* pdbdatumModified;
  int iWindowCount;
  bool blHeaderMade;
};

// The table's record; null before CDbDatum::CreateTable and after Shutdown.
extern DbDatumCommon* g_pdbdatumcommon;

// CDbDatum::GetModified: the modified object of the running pass, null
// outside one or without a table.
inline CDbDatum* DbTableModified() { return g_pdbdatumcommon ? g_pdbdatumcommon->pdbdatumModified : nullptr; }

// CDbDatum::TestDbState: whether the state bit a_edbstate (0-31) is set;
// false without a table. Other threads set and clear bits: read atomically.
inline bool DbTableTestState(EDBSTATE a_edbstate) {
  if (a_edbstate < 0 || a_edbstate > 31) return false;
  return g_pdbdatumcommon && (__atomic_load_n(&g_pdbdatumcommon->u32State, __ATOMIC_ACQUIRE) & (1u << a_edbstate));
}

// CDbDatum::GetDatabase: the table's database, null without a table.
inline CDatabase* DbTableDatabase() { return g_pdbdatumcommon ? g_pdbdatumcommon->pdatabase : nullptr; }

// The place of (window, id, bin) in the table's slots.
inline int DbTableSlotIndex(int a_iWindow, int a_iId, int a_iBin) {
  return a_iWindow * (DB_IDS * DB_BINS) + a_iId * DB_BINS + a_iBin;
}

// CDbDatum::Slot: the slot itself (null when empty or without a table).
// Indexes are not checked: callers check what arrives from outside.
inline CDbDatum* DbTableSlot(int a_iWindow, int a_iId, int a_iBin) {
  return g_pdbdatumcommon ? g_pdbdatumcommon->apdbdatum[DbTableSlotIndex(a_iWindow, a_iId, a_iBin)] : nullptr;
}

// CDbDatum::DbDatumFind: the window's object, else the window-0 object.
inline CDbDatum* DbTableFind(int a_iWindow, int a_iId, int a_iBin) {
  if (!g_pdbdatumcommon) return nullptr;
  CDbDatum* p = DbTableSlot(a_iWindow, a_iId, a_iBin);
  return p ? p : DbTableSlot(0, a_iId, a_iBin);
}

// CDbDatum::GetAccess without a call where the answer is the object's own
// (a window-0 object, or a copy with its own access).
inline EDBACCESS DbTableAccess(const CDbDatum* a_p) {
  return a_p->GetWindow() > 0 && a_p->GetOwnAccess() == 0 ? a_p->GetAccess() : a_p->GetOwnAccess();
}

// CDbDatum::GetCurrentLong without a call for a long setting without a get
// callback (its stored value is then all the read answers).
inline int DbTableCurrentLong(CDbDatum* a_p) {
  return a_p->GetDataType() == DB_DATATYPE_LONG && !a_p->HasGetCallback() ? a_p->GetCurrentLongNoCallback()
                                                                          : a_p->GetCurrentLong();
}
