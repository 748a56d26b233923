// drv_cstamp.cpp: remembering and putting back the stamp text settings.
#include "drv_cstamp.h"

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"

namespace {

// The fourteen settings in the order they are compared and put back; a text
// setting's slot among the texts, a number's among the values.
const struct StampSetting {
  int iId;
  bool blText;
  int iSlot;
} s_astampsetting[] = {
    {DB_ID_STAMPTEXTDATE, true, 0},          {DB_ID_STAMPTEXTDATEDELIMITER, false, 0},
    {DB_ID_STAMPTEXTDATEFORMAT, false, 1},   {DB_ID_STAMPTEXTTIME, true, 1},
    {DB_ID_STAMPTEXTTIMEFORMAT, false, 2},   {DB_ID_STAMPTEXTINDEXDIGITS, false, 4},
    {DB_ID_STAMPTEXTINDEXFORMAT, false, 3},  {DB_ID_STAMPTEXTTEMPLATE, true, 2},
    {DB_ID_STAMPTEXTMESSAGE1, true, 3},      {DB_ID_STAMPTEXTMESSAGE2, true, 4},
    {DB_ID_STAMPTEXTMESSAGE3, true, 5},      {DB_ID_STAMPTEXTMESSAGE4, true, 6},
    {DB_ID_STAMPTEXTMESSAGE5, true, 7},      {DB_ID_STAMPTEXTMESSAGE6, true, 8},
};

// Every stamp memory's teardown runs under this lock.
volatile OsSpinLockWord s_lDestroy = 0;

// Looks a setting up at machine level only; callers test the result for null before they use it.
CDbDatum* MachineDatum(int a_iId) { return CDbDatum::DbDatumFind(0, a_iId, DB_BIN_MACHINE); }

// The current value of a numeric setting's machine-wide object.
int CurrentValue(int a_iId) {
  CDbDatum* p = MachineDatum(a_iId);
  return p ? p->GetCurrentLong() : 0;
}

// A missing text reads as "", so callers can compare and measure it without a null test, and
// missing and empty count as the same.
const char* CurrentText(CDatabase* a_pdatabase, int a_iId) {
  const char* sz = a_pdatabase->GetCurrentStringFromId(a_iId);
  return sz ? sz : "";
}

}  // namespace

CStamp::CStamp(CDatabase* a_pdatabase) : m_pdatabase(a_pdatabase), m_aszText{}, m_ai32Value{}, m_blDestroyed(false) {}

// The flag is tested and set under the lock shared by all stamp memories, so the texts are
// released once.
CStamp::~CStamp() {
  COsSync::SpinLock(&s_lDestroy);
  if (!m_blDestroyed) {
    m_blDestroyed = true;
    Cleanup();
  }
  COsSync::SpinUnlock(&s_lDestroy);
}

// Nulling each slot lets this run again, as RememberText does before each new memory, without a
// second free. The numbers stay; RememberText overwrites those of supported settings.
void CStamp::Cleanup() {
  for (char*& sz : m_aszText) {
    OSMEMFREE(sz);
    sz = nullptr;
  }
}

int CStamp::RememberText() {
  Cleanup();
  if (!m_pdatabase) return 0;
  for (const StampSetting& s : s_astampsetting) {
    if (!m_pdatabase->IsIdSupported(s.iId)) continue;
    if (!s.blText) {
      m_ai32Value[s.iSlot] = CurrentValue(s.iId);
      continue;
    }
    const char* sz = CurrentText(m_pdatabase, s.iId);
    // An empty text gets no copy: its null slot already stands for empty in CheckIfValuesChanged
    // and RestoreText.
    if (!sz[0]) continue;
    size_t sizet = strlen(sz);
    char* szCopy = static_cast<char*>(OSMEMALLOC(sizet + 1, "CStamp"));
    if (!szCopy) continue;
    memcpy(szCopy, sz, sizet + 1);
    m_aszText[s.iSlot] = szCopy;
  }
  return 0;
}

bool CStamp::CheckIfValuesChanged() {
  if (!m_pdatabase) return false;
  for (const StampSetting& s : s_astampsetting) {
    if (!m_pdatabase->IsIdSupported(s.iId)) continue;
    if (s.blText) {
      const char* szNow = CurrentText(m_pdatabase, s.iId);
      const char* szKept = m_aszText[s.iSlot];
      // With a kept text the two are compared; with a null slot, any text now present counts as a
      // change.
      if (szKept ? strcmp(szKept, szNow) != 0 : szNow[0] != 0) return true;
    } else if (CurrentValue(s.iId) != m_ai32Value[s.iSlot]) {
      return true;
    }
  }
  return false;
}

// RememberText must have run before, because a fresh memory holds empty texts and zeros, and those
// would be put back.
int CStamp::RestoreText() {
  // This also covers a null database, for which the check answers false, so m_pdatabase can be
  // used below untested.
  if (!CheckIfValuesChanged()) return 0;
  for (const StampSetting& s : s_astampsetting) {
    CDbDatum* p = MachineDatum(s.iId);
    if (!p) continue;
    if (s.blText) {
      const char* sz = m_aszText[s.iSlot];
      // FixCurrentAll follows only a text that was accepted; a refused one is passed over and the
      // loop goes on with the next setting.
      if (p->ForceCurrentString(sz ? sz : "") == DB_STS_SUCCESS) m_pdatabase->FixCurrentAll(p);
    } else if (m_pdatabase->IsIdSupported(s.iId)) {
      p->SetCurrentLong(m_ai32Value[s.iSlot]);
    }
  }
  return 0;
}
