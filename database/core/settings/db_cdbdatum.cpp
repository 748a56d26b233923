// db_cdbdatum.cpp: one setting object: identity, access, values, callbacks.
#include "db_cdbdatum.h"

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbchanges.h"
#include "db_cdbdatum_state.h"
#include "db_cdbjournal.h"
#include "db_cdbnotify.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

// The members have no initialisers of their own, so each constructor calls this before anything
// else. A constructor that then refuses its arguments still leaves an object with null buffers,
// null callbacks and access 0, which the methods below test for.
void CDbDatum::Zero() {
  m_iWindow = m_iId = m_iBin = 0;
  m_szName = nullptr;
  m_iDataType = m_iContainerType = m_iDeviceData = m_iAccess = 0;
  m_pdblookup2 = nullptr;
  m_iCurrent = m_iDefault = m_iRestore = m_iPrevious = m_iProfile = 0;
  m_sizetMax = 0;
  m_szCurrent = m_szDefault = m_szRestore = m_szPrevious = m_szProfile = nullptr;
  for (int i = 0; i < DB_CALLBACKS; i++) {
    m_apfn[i] = nullptr;
    m_apvContext[i] = nullptr;
  }
}

// Takes no place in the table; the object stays at window, id and bin 0 until it is given an
// identity and a slot.
CDbDatum::CDbDatum() {
  Zero();
  InitStatic(false);
}

CDbDatum::CDbDatum(EDBID a_edbid, EDBBIN a_edbbin) {
  Zero();
  InitCDbDatum(a_edbid, a_edbbin, nullptr);
}

// With a_pdbdatumRegistered the table gets that object and not the one being built; with null it
// gets this one.
CDbDatum::CDbDatum(EDBID a_edbid, EDBBIN a_edbbin, CDbDatum* a_pdbdatumRegistered) {
  Zero();
  InitCDbDatum(a_edbid, a_edbbin, a_pdbdatumRegistered);
}

// Access is not copied from window 0. It stays 0, which GetAccess reads as "use the window-0
// object's access". With a bad index the object remains zeroed and has no slot.
CDbDatum::CDbDatum(EDBID_WINDOW a_edbidwindow, EDBID a_edbid, EDBBIN a_edbbin) {
  Zero();
  InitStatic(false);
  if (!DbIsWindow(a_edbidwindow) || !DbIsId(a_edbid) || !DbIsBin(a_edbbin)) {
    OSLOG(OS_LOG_ERROR, "Bad window copy...%d %d %d", (int)a_edbidwindow, (int)a_edbid, (int)a_edbbin);
    return;
  }
  m_iWindow = a_edbidwindow;
  m_iId = a_edbid;
  m_iBin = a_edbbin;
  SetSlot(a_edbidwindow, a_edbid, a_edbbin, this);
  const CDbDatum* p0 = Slot(0, a_edbid, a_edbbin);
  if (p0) {
    m_szName = p0->m_szName;
    m_iDataType = p0->m_iDataType;
    m_iContainerType = p0->m_iContainerType;
    m_iDeviceData = p0->m_iDeviceData;
  }
}

CDbDatum::~CDbDatum() {}

int CDbDatum::Compare(long, long) {
  OSLOG(OS_LOG_ERROR, "Should never called this virtual function in dbdatum...");
  return 0;
}

// Fills the slot but does not set m_iId or m_iBin; InitDatumLong, InitDatumString or SetIdentity
// must do that. Until then dbchanges::Note, which looks an object up by its own indexes, does not
// find it at its real place.
void CDbDatum::InitCDbDatum(EDBID a_edbid, EDBBIN a_edbbin, CDbDatum* a_pdbdatum) {
  InitStatic(false);
  if (!DbIsId(a_edbid) || !DbIsBin(a_edbbin)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid or a_edbbin...%d %d", (int)a_edbid, (int)a_edbbin);
    return;
  }
  SetSlot(0, a_edbid, a_edbbin, a_pdbdatum ? a_pdbdatum : this);
}

void CDbDatum::SetIdentity(EDBID a_edbid, EDBBIN a_edbbin, const char* a_szName) {
  // The change list identifies an object by its window, id and bin, so a change of identity cannot
  // be listed as a store. NotePlace marks a running follow as incomplete instead. The two init
  // methods call it for the same reason.
  dbchanges::NotePlace();
  m_iId = a_edbid;
  m_iBin = a_edbbin;
  m_szName = a_szName;
}

// Current, previous and profile all start from a_iCurrent, so a new setting does not differ from
// its profile. The restore value is left as it was, 0 in a new object, until Remember fills it.
void CDbDatum::InitDatumLong(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                             int a_iCurrent, int a_iDefault) {
  dbchanges::NotePlace();
  m_iId = a_edbid;
  m_iBin = a_edbbin;
  m_iDataType = DB_DATATYPE_LONG;
  m_iAccess = a_edbaccess;
  m_iDeviceData = a_edbdevicedata;
  m_iCurrent = a_iCurrent;
  m_iDefault = a_iDefault;
  m_iPrevious = a_iCurrent;
  m_iProfile = a_iCurrent;
}

// Characters of a UTF-8 text, or -1 when it is not valid UTF-8.
static long Utf8Length(const char* a_sz) {
  long l = 0;
  const unsigned char* p = (const unsigned char*)a_sz;
  while (*p) {
    // The lead byte tells how many bytes follow. For example, 0xC3 0xA9 gives 0xC3 & 0xe0 = 0xc0,
    // so one more byte is expected and the pair counts as one character. A stray continuation byte
    // such as 0xA9 matches no case and gives -1.
    int iMore = *p < 0x80 ? 0 : (*p & 0xe0) == 0xc0 ? 1 : (*p & 0xf0) == 0xe0 ? 2 : (*p & 0xf8) == 0xf0 ? 3 : -1;
    // 0xC0 and 0xC1 could only encode plain ASCII in two bytes, which UTF-8 forbids.
    if (iMore < 0 || (iMore == 1 && *p < 0xc2)) return -1;
    p++;
    // A sequence cut short by the end of the text stops here: the terminating zero is not a
    // continuation byte, so the function returns before p can pass it.
    for (int i = 0; i < iMore; i++, p++)
      if ((*p & 0xc0) != 0x80) return -1;
    l++;
  }
  return l;
}

// The five buffers are adopted, not copied, so they must outlive this object. Later stores write
// to them with a size of DB_STRINGSIZE, so each needs that much room. The checks come before the
// first assignment, so a refused call changes nothing.
EOSSTS CDbDatum::InitDatumString(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess,
                                 EDBDEVICEDATA a_edbdevicedata, size_t a_sizetMax, char* a_szCurrent,
                                 char* a_szDefault, char* a_szRestore, char* a_szPrevious, char* a_szProfile) {
  static const char* const s_aszNull[] = {"a_szCurrent is NULL...%d", "a_szDefault is NULL...%d",
                                          "a_szRestore is NULL...%d", "a_szPrevious is NULL...%d",
                                          "a_szProfile is NULL...%d"};
  if (a_sizetMax == 0) {
    OSLOG(OS_LOG_ERROR, "a_sizetMaxString too small...%d", (int)a_edbid);
    return DB_STS_BADARG;
  }
  char* const apsz[] = {a_szCurrent, a_szDefault, a_szRestore, a_szPrevious, a_szProfile};
  for (int i = 0; i < 5; i++) {
    if (!apsz[i]) {
      OSLOG(OS_LOG_ERROR, s_aszNull[i], (int)a_edbid);
      return DB_STS_BADARG;
    }
  }
  // The restore and previous buffers are checked for null but not measured. The length must stay
  // below the maximum: with a_sizetMax 32, a text of 31 characters passes and one of 32 is
  // refused. Invalid UTF-8 gives -1 and is refused with the same log line.
  for (const char* sz : {a_szCurrent, a_szDefault, a_szProfile}) {
    long l = Utf8Length(sz);
    if (l < 0 || (size_t)l >= a_sizetMax) {
      OSLOG(OS_LOG_ERROR, "a_lMaxString too small...%d", (int)a_edbid);
      return DB_STS_BADARG;
    }
  }
  dbchanges::NotePlace();
  m_iId = a_edbid;
  m_iBin = a_edbbin;
  m_iDataType = DB_DATATYPE_STRING;
  m_iAccess = a_edbaccess;
  m_iDeviceData = a_edbdevicedata;
  m_sizetMax = a_sizetMax;
  m_szCurrent = a_szCurrent;
  m_szDefault = a_szDefault;
  m_szRestore = a_szRestore;
  m_szPrevious = a_szPrevious;
  m_szProfile = a_szProfile;
  return OS_STS_SUCCESS;
}

const char* CDbDatum::GetName() const {
  if (!m_pdblookup2 || !m_pdblookup2->szName) {
    OSLOG(OS_LOG_ASSERT, "Add edbid %d to lookup.dbc...", m_iId);
    return "???";
  }
  // Drops the six characters of the prefix, so "DB_ID_WINDOW" becomes "WINDOW". A name of six
  // characters or fewer is returned whole. The result points into the lookup record.
  return strlen(m_pdblookup2->szName) > 6 ? m_pdblookup2->szName + 6 : m_pdblookup2->szName;
}

// The 0 given without a lookup record matches no group mask, so the store methods then leave the
// PROFILES mark alone.
uint32_t CDbDatum::GetTwainGroup() const { return m_pdblookup2 ? m_pdblookup2->u32TwainGroup : 0; }

// Because 0 means "inherit" in a window copy, storing 0 there does not switch the copy off while
// its window-0 object is accessible. The window-0 member is read directly, so there is no
// recursion.
EDBACCESS CDbDatum::GetAccess() const {
  if (m_iWindow > 0 && m_iAccess == 0) {
    const CDbDatum* p0 = Slot(0, m_iId, m_iBin);
    if (p0 && p0 != this) return (EDBACCESS)p0->m_iAccess;
  }
  return (EDBACCESS)m_iAccess;
}

// The window-0 object decides even when this copy holds a value of its own; the copy's own value
// counts when the window-0 slot is empty.
EDBDEVICEDATA CDbDatum::GetDeviceData() const {
  const CDbDatum* p0 = Slot(0, m_iId, m_iBin);
  return (EDBDEVICEDATA)(p0 ? p0->m_iDeviceData : m_iDeviceData);
}

bool CDbDatum::IsModifiable() const {
  switch (GetAccess()) {
    case 4: case 5: case 6: case 8: return true;
    case 1: case 3: case 7: return TestDbState(DB_STATE_LOADING);
    default: return false;
  }
}

// Kinds count from 1 and the arrays from 0. A kind without a callback is passed over silently. The
// callback's result is dropped, so it cannot veto a store that has already been made.
void CDbDatum::CallCallback(int a_iKind) {
  if (a_iKind < 1 || a_iKind > DB_CALLBACKS || !m_apfn[a_iKind - 1]) return;
  DbCallbackInfo dbcallbackinfo = {this, GetDatabase(), m_apvContext[a_iKind - 1]};
  (void)m_apfn[a_iKind - 1](&dbcallbackinfo);
}

// A wrong type is logged but the number is still returned, unlike the text readers, which answer
// null.
int CDbDatum::GetCurrentLong() {
  if (m_iDataType != DB_DATATYPE_LONG) OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_LONG...", m_iId);
  // The state is read only for a setting with a get callback (few have one;
  // the rules read values thousands of times a pass).
  if (m_apfn[DB_CALLBACK_GETLONG - 1] && !TestDbState(DB_STATE_FIXING)) CallCallback(DB_CALLBACK_GETLONG);
  // Read after the callback, so a value that the callback has just stored in this object is the
  // one returned.
  return m_iCurrent;
}

void CDbDatum::SetDefaultLong(int a_i) {
  if (m_iDataType != DB_DATATYPE_LONG) {
    OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_LONG...", m_iId);
    return;
  }
  m_iDefault = a_i;
}

// The text readers share one type check.
#define DB_TEXT_OR_NULL()                                                  \
  do {                                                                     \
    if (m_iDataType != DB_DATATYPE_STRING) {                               \
      OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_STRING...", m_iId);     \
      return nullptr;                                                      \
    }                                                                      \
  } while (0)

// Returns the object's own buffer, not a copy: a later store changes the text the caller is
// holding.
const char* CDbDatum::GetCurrentString() {
  DB_TEXT_OR_NULL();
  if (m_apfn[DB_CALLBACK_GETSTRING - 1] && !TestDbState(DB_STATE_FIXING)) CallCallback(DB_CALLBACK_GETSTRING);
  return m_szCurrent;
}
const char* CDbDatum::GetCurrentStringNoCallback() const { DB_TEXT_OR_NULL(); return m_szCurrent; }
const char* CDbDatum::GetDefaultString() const { DB_TEXT_OR_NULL(); return m_szDefault; }
const char* CDbDatum::GetPreviousString() const { DB_TEXT_OR_NULL(); return m_szPrevious; }
const char* CDbDatum::GetProfilesString() const { DB_TEXT_OR_NULL(); return m_szProfile; }
const char* CDbDatum::GetRestoreString() const { DB_TEXT_OR_NULL(); return m_szRestore; }

// Answers 1 for different and 0 for equal by plain comparison, without the virtual Compare. A text
// setting that lacks either buffer counts as equal.
int CDbDatum::CompareCurrentWithRestoreValue() const {
  if (m_iDataType == DB_DATATYPE_LONG) return m_iCurrent != m_iRestore;
  if (m_iDataType == DB_DATATYPE_STRING) return m_szCurrent && m_szRestore && strcmp(m_szCurrent, m_szRestore) != 0;
  OSLOG(OS_LOG_ERROR, "Unrecognized datatype");
  return 0;
}

// An unchanged value leaves the previous value, the marks and the callback alone. The two force
// states let an equal value through so that the marks and the set callback run again.
EOSSTS CDbDatum::SetCurrentLong(int a_iValue) {
  if (a_iValue == m_iCurrent && !TestDbState(DB_STATE_FORCEDRIVER) && !TestDbState(DB_STATE_FORCEUI))
    return OS_STS_SUCCESS;
  return ForceCurrentLong(a_iValue);
}

EOSSTS CDbDatum::ForceCurrentLong(int a_iValue) {
  if (m_iDataType != DB_DATATYPE_LONG) {
    OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_LONG...", m_iId);
    return DB_STS_BADARG;
  }
  CDbJournal::Note(this);
  CDbNotify* pdbnotify = GetDbNotify();
  if (pdbnotify) {
    pdbnotify->Set(DB_NOTIFY_VALUE, this);
    // The mark follows the distance from the profile, not the fact of a change. With m_iProfile 3,
    // storing 5 sets it and storing 3 again clears it.
    if ((GetTwainGroup() & DB_GROUPMASK_PROFILES) && m_iId != DB_ID_WINDOWBIN) {
      if (a_iValue == m_iProfile) pdbnotify->Reset(DB_NOTIFY_PROFILES, this);
      else pdbnotify->Set(DB_NOTIFY_PROFILES, this);
    }
  }
  // Must stay ahead of the assignments below: when a saver is registered, Note hands it this
  // object on the first store, and it has to find the old values still in place.
  dbchanges::Note(this);
  // Current 2 and new value 5 leave previous 2 and current 5. A forced store of an equal value
  // makes the two the same.
  m_iPrevious = m_iCurrent;
  m_iCurrent = a_iValue;
  // Runs after the store, so the callback reads the new value from the object.
  CallCallback(DB_CALLBACK_SETLONG);
  // Bins 0 and 1 are skipped, as in FixDefault. The comparison reads the current value, so it must
  // follow the store and the callback, which may itself have changed it.
  if (m_iBin >= 2) MarkSidesAndImages(false);
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_DEBUG, "=== %s(%d,%d):%d was:%d", GetName(), m_iWindow, m_iBin, m_iCurrent, m_iPrevious);
  return OS_STS_SUCCESS;
}

void CDbDatum::MarkSidesAndImages(bool a_blString) {
  MarkPartner(DB_NOTIFY_SIDES, GetBinOtherSide((EDBBIN)m_iBin), a_blString);
  MarkPartner(DB_NOTIFY_IMAGES, GetBinSameSide((EDBBIN)m_iBin), a_blString);
}

// Raises the flag while any accessible copy of the partner bin (or of this
// bin in another window) holds another value; clears it otherwise.
void CDbDatum::MarkPartner(int a_iFlag, int a_iPartnerBin, bool a_blString) {
  CDbNotify* pdbnotify = GetDbNotify();
  if (!pdbnotify || !DbIsBin(a_iPartnerBin)) return;
  const int iCount = GetWindowCount();
  const long lMine = a_blString ? (long)(intptr_t)m_szCurrent : (long)m_iCurrent;
  // Stays false when the loop finds nothing to compare, and also when this object's window lies
  // beyond the window count. In both cases the mark is cleared.
  bool blDiffers = false;
  // (the table's slots and accesses read in line: every store of a side's
  // setting asks for both partners in every window)
  for (int w = 0; w < iCount && m_iWindow < iCount && !blDiffers; w++) {
    const int aiBins[2] = {m_iBin, a_iPartnerBin};
    // In its own window the object skips its own bin so that it is not compared with itself. For
    // window 1 of 3, bin 2 and partner bin 3, the places read are (0,2), (0,3), (1,3), (2,2) and
    // (2,3), stopping at the first difference.
    for (int k = (w == m_iWindow) ? 1 : 0; k < 2 && !blDiffers; k++) {
      CDbDatum* p = DbTableSlot(w, m_iId, aiBins[k]);
      if (!p || DbTableAccess(p) == 0) continue;
      CDbDatum* p0 = DbTableSlot(0, m_iId, aiBins[k]);
      if (!p0) continue;
      const long lOther = a_blString ? (long)(intptr_t)p->m_szCurrent : (long)p->m_iCurrent;
      if (a_blString && !p->m_szCurrent) continue;
      // The window-0 object is asked because Compare is virtual and its derived class knows when
      // two values differ. A copy built as a plain CDbDatum would reach the base version, which
      // logs an error and answers 0.
      blDiffers = p0->Compare(lOther, lMine) != 0;
    }
  }
  if (blDiffers) pdbnotify->Set(a_iFlag, this);
  else pdbnotify->Reset(a_iFlag, this);
}

EOSSTS CDbDatum::CheckCurrentString(const char* a_szCurrent) const {
  if (m_iDataType != DB_DATATYPE_STRING || !m_szCurrent) {
    OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_STRING...", m_iId);
    return DB_STS_BADARG;
  }
  if (!a_szCurrent) {
    OSLOG(OS_LOG_ERROR, "a_szCurrent is NULL...%d", m_iId);
    return DB_STS_BADARG;
  }
  // The limit counts characters; the buffer bounds the bytes; text that is
  // not UTF-8 is refused like an over-long one.
  long l = Utf8Length(a_szCurrent);
  // Both limits are needed. With m_sizetMax 600, a text of 600 two-byte characters passes the
  // count but takes 1200 bytes, and is refused because the buffers hold 1023 bytes and the
  // terminator. A text of exactly m_sizetMax characters passes.
  if (l < 0 || (size_t)l > m_sizetMax || strlen(a_szCurrent) >= DB_STRINGSIZE) {
    OSLOG(OS_LOG_ERROR, "a_szCurrent is too large...%d <%.64s>", m_iId, a_szCurrent);
    return DB_STS_REFUSED;
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDbDatum::SetCurrentString(const char* a_szCurrent) {
  if (TestDbState(DB_STATE_FORCEDRIVER) || TestDbState(DB_STATE_FORCEUI)) return ForceCurrentString(a_szCurrent);
  // Has to precede the strcmp, which would otherwise be given a null argument or a missing buffer.
  // The forced path above needs no check here because ForceCurrentString makes its own.
  EOSSTS eossts = CheckCurrentString(a_szCurrent);
  if (eossts != OS_STS_SUCCESS) return eossts;
  if (strcmp(a_szCurrent, m_szCurrent) == 0) return OS_STS_SUCCESS;
  return ForceCurrentString(a_szCurrent);
}

EOSSTS CDbDatum::ForceCurrentString(const char* a_szCurrent) {
  // Checked before the journal and the marks, so a refused text leaves no trace of a change.
  EOSSTS eossts = CheckCurrentString(a_szCurrent);
  if (eossts != OS_STS_SUCCESS) return eossts;
  CDbJournal::Note(this);
  CDbNotify* pdbnotify = GetDbNotify();
  if (pdbnotify) {
    pdbnotify->Set(DB_NOTIFY_VALUE, this);
    if (GetTwainGroup() & DB_GROUPMASK_PROFILES) {
      if (m_szProfile && strcmp(a_szCurrent, m_szProfile) == 0) pdbnotify->Reset(DB_NOTIFY_PROFILES, this);
      else pdbnotify->Set(DB_NOTIFY_PROFILES, this);
    }
  }
  // The text may be this object's own buffer: copy through a scratch first.
  char szNew[DB_STRINGSIZE];
  // The argument may also be m_szPrevious. With current "B" and previous "A", moving current to
  // previous first would overwrite the "A" about to be stored, and both would end as "B".
  COsString::SStrCpy(szNew, sizeof szNew, a_szCurrent);
  dbchanges::Note(this);
  COsString::SStrCpy(m_szPrevious, DB_STRINGSIZE, m_szCurrent);
  COsString::SStrCpy(m_szCurrent, DB_STRINGSIZE, szNew);
  CallCallback(DB_CALLBACK_SETSTRING);
  if (m_iBin >= 2) MarkSidesAndImages(true);
  return OS_STS_SUCCESS;
}

// Changes the current text alone and tells the change list. The previous text, journal, marks and
// callback are not touched, so nobody is notified; SetCurrentLongSimple does the same for numbers.
void CDbDatum::SetCurrentStringSimple(const char* a_szCurrent) {
  if (!m_szCurrent || !a_szCurrent) return;
  dbchanges::Note(this);
  COsString::SStrCpy(m_szCurrent, DB_STRINGSIZE, a_szCurrent);
}

void CDbDatum::SetCurrentLongSimple(int a_iValue) {
  dbchanges::Note(this);
  m_iCurrent = a_iValue;
}

void CDbDatum::SetProfileLong(int a_i) {
  dbchanges::Note(this);
  m_iProfile = a_i;
}

void CDbDatum::SetAccessQuiet(EDBACCESS a_edbaccess) {
  dbchanges::Note(this);
  m_iAccess = a_edbaccess;
}

// Between the simple and the forced store: it keeps the previous value and notes the journal, but
// raises no marks and runs no callback. The old value is returned to the caller.
int CDbDatum::CopyCurrentLong(int a_iValue) {
  CDbJournal::Note(this);
  dbchanges::Note(this);
  int iOld = m_iCurrent;
  m_iPrevious = m_iCurrent;
  m_iCurrent = a_iValue;
  return iOld;
}

void CDbDatum::CopyCurrentString(const char* a_szCurrent) {
  // A setting without text buffers, such as a long one, is left alone without a log line.
  if (!m_szCurrent || !m_szPrevious || !a_szCurrent) return;
  CDbJournal::Note(this);
  dbchanges::Note(this);
  char szNew[DB_STRINGSIZE];
  COsString::SStrCpy(szNew, sizeof szNew, a_szCurrent);
  COsString::SStrCpy(m_szPrevious, DB_STRINGSIZE, m_szCurrent);
  COsString::SStrCpy(m_szCurrent, DB_STRINGSIZE, szNew);
}

// Runs the set callback without raising any notifier mark, so a value reset while defaults are
// fixed is not marked as changed.
void CDbDatum::FixDefaultResetLong(int a_iValue) {
  dbchanges::Note(this);
  m_iPrevious = m_iCurrent;
  m_iCurrent = a_iValue;
  CallCallback(DB_CALLBACK_SETLONG);
}

void CDbDatum::FixDefaultResetString(const char* a_szCurrent) {
  CopyCurrentString(a_szCurrent);
  CallCallback(DB_CALLBACK_SETSTRING);
}

EOSSTS CDbDatum::SetDefaultString(const char* a_szDefault) {
  if (m_iDataType != DB_DATATYPE_STRING || !m_szDefault) {
    OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_STRING...", m_iId);
    return DB_STS_BADARG;
  }
  if (!a_szDefault) {
    OSLOG(OS_LOG_ERROR, "a_szDefault is NULL...%d", m_iId);
    return DB_STS_BADARG;
  }
  // Bytes are measured here, not characters: with m_sizetMax 4, three two-byte characters take 6
  // bytes and are refused.
  if (strlen(a_szDefault) > m_sizetMax || strlen(a_szDefault) >= DB_STRINGSIZE) {
    OSLOG(OS_LOG_ERROR, "a_szDefault is too large...%d <%.64s>", m_iId, a_szDefault);
    return DB_STS_REFUSED;
  }
  COsString::SStrCpy(m_szDefault, DB_STRINGSIZE, a_szDefault);
  return OS_STS_SUCCESS;
}

// Makes the current text the new reference for the PROFILES mark. The mark itself is worked out
// again at the next ForceCurrentString.
void CDbDatum::UpdateProfilesString() {
  if (!m_szProfile || !m_szCurrent) return;
  dbchanges::Note(this);
  COsString::SStrCpy(m_szProfile, DB_STRINGSIZE, m_szCurrent);
}

// Takes the value that Restore later puts back and CompareCurrentWithRestoreValue measures
// against.
void CDbDatum::Remember() {
  dbchanges::Note(this);
  if (m_iDataType == DB_DATATYPE_LONG) m_iRestore = m_iCurrent;
  else if (m_iDataType == DB_DATATYPE_STRING && m_szRestore && m_szCurrent)
    COsString::SStrCpy(m_szRestore, DB_STRINGSIZE, m_szCurrent);
  else OSLOG(OS_LOG_ERROR, "Unrecognized datatype");
}

// Goes through the ordinary setters, so a value that differs brings its marks and set callback
// with it.
void CDbDatum::Restore() {
  if (m_iDataType == DB_DATATYPE_LONG) SetCurrentLong(m_iRestore);
  else if (m_iDataType == DB_DATATYPE_STRING && m_szRestore) SetCurrentString(m_szRestore);
  else {
    OSLOG(OS_LOG_ERROR, "Unrecognized datatype");
    return;
  }
  // ClearModified takes no object, so it acts for the whole table and not just for this setting.
  ClearModified();
}

EDBACCESS CDbDatum::SetAccess(EDBACCESS a_edbaccess) {
  // This is the object's own level, not the one GetAccess may inherit from window 0.
  EDBACCESS edbaccessOld = (EDBACCESS)m_iAccess;
  if (a_edbaccess != m_iAccess) {
    CDbNotify* pdbnotify = GetDbNotify();
    dbchanges::Note(this);
    // The new level is stored first so that the ACCESS mark is taken.
    m_iAccess = a_edbaccess;
    if (pdbnotify) {
      if (a_edbaccess == 0) pdbnotify->Reset(DB_NOTIFY_ALL, this);
      else pdbnotify->Set(DB_NOTIFY_ACCESS, this);
    }
  }
  m_iAccess = a_edbaccess;
  return edbaccessOld;
}

// Tells whether the last modified object is the one that stands for this id and bin in the
// currently selected window. Called on a window-0 object with window 2 selected, it looks for the
// object DbDatumFind gives for window 2.
bool CDbDatum::WasModifiedWindow() const {
  CDbDatum* pdbdatumWindow = Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE);
  CDbDatum* pdbdatumModified = GetModified();
  if (!pdbdatumWindow || !pdbdatumModified) return false;
  int iWindow = pdbdatumWindow->m_iCurrent;
  // DbDatumFind does not check its indexes, so the stored window number is checked first.
  if (!DbIsWindow(iWindow)) return false;
  return pdbdatumModified == DbDatumFind(iWindow, m_iId, m_iBin);
}

EOSSTS CDbDatum::RegisterCallback(EDBCALLBACK a_edbcallback, PFNDBCALLBACK a_pfn, void* a_pvContext) {
  if (a_edbcallback < 1 || a_edbcallback > DB_CALLBACKS) {
    OSLOG(OS_LOG_ERROR, "bad a_edbcallback...%d", (int)a_edbcallback);
    return DB_STS_BADARG;
  }
  // There is one callback per kind, so a new one replaces the old. A null function unregisters the
  // kind and drops its context too.
  m_apfn[a_edbcallback - 1] = a_pfn;
  m_apvContext[a_edbcallback - 1] = a_pfn ? a_pvContext : nullptr;
  return OS_STS_SUCCESS;
}

void CDbDatum::Load() { CallCallback(DB_CALLBACK_LOAD); }

// Runs the set callback again for the value already held, without storing or marking anything.
// Settings without access and the paper source are passed over.
void CDbDatum::DeviceUpdate() {
  if (GetAccess() == 0 || m_iId == DB_ID_PAPERSOURCE) return;
  if (m_iDataType == DB_DATATYPE_LONG) CallCallback(DB_CALLBACK_SETLONG);
  else if (m_iDataType == DB_DATATYPE_STRING) CallCallback(DB_CALLBACK_SETSTRING);
  else OSLOG(OS_LOG_ERROR, "Unrecognized datatype");
}

EOSSTS CDbDatum::FixDefault() {
  if (m_iBin < 2) return OS_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return OS_STS_SUCCESS;
  // Bins 4 and 5 are colour, bins 3 and 5 are rear. Bin 5 therefore needs both "rgb_24" and
  // "duplex", while bin 2 needs just "bw".
  const bool blColor = m_iBin >= 4;
  const bool blRear = m_iBin == 3 || m_iBin == 5;
  bool blMet = pdatabase->ConfigEnumExists("imageformat", blColor ? "rgb_24" : "bw", DB_CONFIGTARGET_COMMON);
  if (blMet && blRear) blMet = pdatabase->ConfigExists("duplex", DB_CONFIGTARGET_COMMON);
  // The rule can only take access away; when the configuration has what the bin needs, the level
  // stays as it is.
  if (!blMet) {
    dbchanges::Note(this);
    m_iAccess = 0;
    if (GetDbNotify()) GetDbNotify()->Reset(DB_NOTIFY_ALL, this);
  }
  return OS_STS_SUCCESS;
}

// Empties the lookup record itself, so every object that points to the same record loses the enum
// values.
void CDbDatum::FreeDynamicLookup2EnumTable() {
  if (!m_pdblookup2 || !m_pdblookup2->u8Dynamic) return;
  // The lookup record of slot (0,0,0) is taken as the start of the lookup array, the address
  // SetAccess is given. The array is kept read-only, so the writes below must stay between the two
  // SetAccess calls.
  CDbDatum* pdbdatumFirst = DbDatumFindQuick(0, 0, 0);
  DbLookup2* pdblookup2Array = pdbdatumFirst ? pdbdatumFirst->m_pdblookup2 : nullptr;
  if (g_posmem && pdblookup2Array) g_posmem->SetAccess(pdblookup2Array, OS_MEMACCESS_READWRITE);
  for (int i = 0; i < m_pdblookup2->i32EnumCount && m_pdblookup2->pdblookup2enum; i++) {
    OSMEMFREE(m_pdblookup2->pdblookup2enum[i].szLexicon);
    m_pdblookup2->pdblookup2enum[i].szLexicon = nullptr;
  }
  OSMEMFREE(m_pdblookup2->pdblookup2enum);
  m_pdblookup2->pdblookup2enum = nullptr;
  m_pdblookup2->i32EnumCount = 0;
  // A second call now returns at the first test, so nothing is freed twice.
  m_pdblookup2->u8Dynamic = 0;
  if (g_posmem && pdblookup2Array) g_posmem->SetAccess(pdblookup2Array, OS_MEMACCESS_READONLY);
}

// The two masks need not share a bit; each must have one in the same group. 0x08 and 0x10 meet
// through 0x78, and 0x01 and 0x04 through 0x55. 0x08 and 0x01 do not meet, as no group holds both.
bool CDbDatum::DeviceDataMeets(int a_iMine, int a_iRequest) {
  return ((a_iMine & 0x78) && (a_iRequest & 0x78)) || ((a_iMine & 0x55) && (a_iRequest & 0x55));
}

// True when the first "ptr" (or "hex") of the lexicon is its last three characters.
static bool EndsWithMarker(const char* a_szLexicon, const char* a_szMarker) {
  const char* sz = strstr(a_szLexicon, a_szMarker);
  // "xptr" qualifies and "ptrlist" does not. "ptrptr" does not either, because the first match
  // leaves six characters.
  return sz && strlen(sz) == 3;
}

// Each path answers success, so a caller cannot tell from the result whether an argument was
// written.
EOSSTS CDbDatum::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata, const char* a_szName) {
  if (!DeviceDataMeets(GetDeviceData(), a_edbdevicedata)) return OS_STS_SUCCESS;
  CDbMakeXml* pdbmakexml = GetDbMakeXml();
  COsXmlTask* posxmltask = pdbmakexml ? pdbmakexml->GetTask() : nullptr;
  if (!posxmltask) return OS_STS_SUCCESS;
  // With a name given, a_lValue must be the address of a text, whatever the data type of the
  // setting.
  if (a_szName) {
    posxmltask->AddArgument(a_szName, (const char*)(intptr_t)a_lValue, false);
    return OS_STS_SUCCESS;
  }
  if (!m_pdblookup2 || !m_pdblookup2->szLexicon) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL...");
    return OS_STS_SUCCESS;
  }
  const char* szLexicon = m_pdblookup2->szLexicon;
  // Tested before the container type, so an enum setting whose lexicon ends in a marker is written
  // as a hex number and not by its enum text.
  const bool blHex = EndsWithMarker(szLexicon, "ptr") || EndsWithMarker(szLexicon, "hex");
  char szNumber[24];
  if (m_iDataType == DB_DATATYPE_LONG) {
    if (blHex) {
      posxmltask->AddArgument(szLexicon, COsString::SStrFromNum((int)a_lValue, szNumber, sizeof szNumber, 16), false);
    } else if (m_iContainerType == DB_CONTAINERTYPE_ENUM) {
      for (int i = 0; i < m_pdblookup2->i32EnumCount; i++) {
        if ((long)m_pdblookup2->pdblookup2enum[i].u32Value == a_lValue) {
          posxmltask->AddArgument(szLexicon, m_pdblookup2->pdblookup2enum[i].szLexicon, false);
          return OS_STS_SUCCESS;
        }
      }
      // A value outside the enum table is logged and its argument is left out.
      OSLOG(OS_LOG_ERROR, "Can't find %ld in %s", a_lValue, szLexicon);
    } else {
      posxmltask->AddArgument(szLexicon, COsString::SStrFromNum((int)a_lValue, szNumber, sizeof szNumber, 10), false);
    }
  } else if (m_iDataType == DB_DATATYPE_STRING) {
    if (EndsWithMarker(szLexicon, "ptr"))
      posxmltask->AddArgument(szLexicon, COsString::SStrFromNum((int)(uint32_t)a_lValue, szNumber, sizeof szNumber, 16),
                              false);
    else posxmltask->AddArgument(szLexicon, (const char*)(intptr_t)a_lValue, false);
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized datatype...%d", m_iDataType);
  }
  return OS_STS_SUCCESS;
}

#undef DB_TEXT_OR_NULL
