// db_cdbenum.cpp: the enumerated-setting container.
#include "db_cdbenum.h"

#include <cstdint>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbchanges.h"
#include "db_cdbnotify.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

// Keeps the allowed values of an enumerated setting in a current and a default list, beside the
// long value of CDbDatum. Values are unique within a list; a list starts in its inline array and
// moves to the heap through Reserve, its count kept below its capacity. Adding to or deleting from
// the current list calls dbchanges::Note before the change and marks the constraint after it,
// while the same on the default list does neither. FixDefault applies configuration rules to the
// default list and copies it to the current one. ResetDefaultList needs a list saved earlier by
// SetSelectionList.
CDbEnum::CDbEnum(bool a_blSelection) : CDbDatum() {
  InitLists();
  m_blSelection = a_blSelection;
  CDbEnum::InitEnumLong(DB_ID_UNDEFINED, DB_BIN_SEARCH, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, 0, 0);
}

CDbEnum::CDbEnum(EDBID a_edbid, EDBBIN a_edbbin, bool a_blSelection) : CDbDatum(a_edbid, a_edbbin) {
  InitLists();
  m_blSelection = a_blSelection;
  CDbEnum::InitEnumLong(DB_ID_UNDEFINED, DB_BIN_SEARCH, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, 0, 0);
}

void CDbEnum::InitLists() {
  memset(&m_listCurrent, 0, sizeof m_listCurrent);
  memset(&m_listDefault, 0, sizeof m_listDefault);
  m_listCurrent.iCapacity = m_listDefault.iCapacity = DB_ENUM_INLINE;
  // pi points into this same object, so a List copied byte by byte would still use the storage of
  // its source.
  m_listCurrent.pi = m_listCurrent.aiInline;
  m_listDefault.pi = m_listDefault.aiInline;
  m_iSavedCount = 0;
  m_piSaved = nullptr;
  m_pdbenumProfile = nullptr;
  m_blSelection = false;
}

CDbEnum::~CDbEnum() {
  FreeStorage(m_listCurrent);
  FreeStorage(m_listDefault);
  OSMEMFREE(m_piSaved);
  OSMEMDELETE(m_pdbenumProfile);
}

void CDbEnum::FreeStorage(List& a_list) {
  if (a_list.pi != a_list.aiInline) OSMEMFREE(a_list.pi);
  a_list.pi = a_list.aiInline;
  a_list.iCapacity = DB_ENUM_INLINE;
}

int CDbEnum::Find(const List& a_list, int a_iValue) {
  for (int i = 0; i < a_list.iCount; i++)
    if (a_list.pi[i] == a_iValue) return i;
  return -1;
}

// Storage of at least the capacity given, the old values kept.
bool CDbEnum::Reserve(List& a_list, int a_iCapacity) {
  if (a_iCapacity <= a_list.iCapacity) return true;
  int* pi = (int*)OSMEMALLOC((size_t)a_iCapacity * sizeof(int), "CDbEnum");
  if (!pi) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  memcpy(pi, a_list.pi, (size_t)a_list.iCapacity * sizeof(int));
  if (a_list.pi != a_list.aiInline) OSMEMFREE(a_list.pi);
  a_list.pi = pi;
  a_list.iCapacity = a_iCapacity;
  return true;
}

EOSSTS CDbEnum::Add(List& a_list, int a_iValue) {
  if (Find(a_list, a_iValue) >= 0) return OS_STS_SUCCESS;
  // Grows while one entry is still free, which keeps the count below the capacity: with 16 inline
  // entries the sixteenth value moves the list to a block of 272. If that fails the list is
  // unchanged.
  if (a_list.iCount + 1 >= a_list.iCapacity && !Reserve(a_list, a_list.iCapacity + DB_ENUM_GROWTH)) return OS_STS_FAIL;
  a_list.pi[a_list.iCount++] = a_iValue;
  return OS_STS_SUCCESS;
}

void CDbEnum::Remove(List& a_list, int a_iIndex) {
  // The index must be below the count. Removing index 1 from {4, 7, 9} moves one int and clears
  // the last entry, leaving {4, 9}.
  memmove(&a_list.pi[a_iIndex], &a_list.pi[a_iIndex + 1], (size_t)(a_list.iCount - a_iIndex - 1) * sizeof(int));
  a_list.pi[--a_list.iCount] = 0;
}

int CDbEnum::Compare(long a_lCurrent, long a_lCandidate) {
  if (a_lCurrent == a_lCandidate) return 0;
  return Find(m_listCurrent, (int)a_lCandidate) >= 0 ? 1 : 0;
}

void CDbEnum::InitEnumLong(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                           int a_iCurrent, int a_iDefault) {
  m_iContainerType = DB_CONTAINERTYPE_ENUM;
  InitDatumLong(a_edbid, a_edbbin, a_edbaccess, a_edbdevicedata, a_iCurrent, a_iDefault);
  dbchanges::Note(this);
  // Only counts and values go; heap blocks from earlier growth stay in use, and the saved list and
  // profile container are not touched.
  m_listCurrent.iCount = m_listDefault.iCount = 0;
  memset(m_listCurrent.pi, 0, (size_t)m_listCurrent.iCapacity * sizeof(int));
  memset(m_listDefault.pi, 0, (size_t)m_listDefault.iCapacity * sizeof(int));
}

static void MarkConstraint(CDbDatum* a_p) {
  if (CDbDatum::GetDbNotify()) CDbDatum::GetDbNotify()->Set(DB_NOTIFY_CONSTRAINT, a_p);
}

EOSSTS CDbEnum::AddCurrentItem(int a_iValue) {
  // Testing first keeps a value already present from being noted and marked as a change.
  if (Find(m_listCurrent, a_iValue) >= 0) return OS_STS_SUCCESS;
  dbchanges::Note(this);
  if (Add(m_listCurrent, a_iValue) != OS_STS_SUCCESS) return OS_STS_FAIL;
  MarkConstraint(this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbEnum::DeleteCurrentItem(int a_iValue) {
  int i = Find(m_listCurrent, a_iValue);
  if (i < 0) return OS_STS_SUCCESS;
  dbchanges::Note(this);
  Remove(m_listCurrent, i);
  // The long value must not keep naming a removed item: with {4, 7, 9} and current 4, deleting 4
  // makes 7 current; deleting the last item makes it 0.
  if (GetCurrentLong() == a_iValue) CDbDatum::SetCurrentLong(m_listCurrent.iCount ? m_listCurrent.pi[0] : 0);
  MarkConstraint(this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbEnum::DeleteAllCurrentItems() {
  dbchanges::Note(this);
  m_listCurrent.iCount = 0;
  memset(m_listCurrent.pi, 0, (size_t)m_listCurrent.iCapacity * sizeof(int));
  MarkConstraint(this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbEnum::SetCurrentItems(const int* a_pi, int a_iCount) {
  // This zeroes the current storage, so a_pi must not point into this list, as the pointer from
  // GetItems(false) would.
  DeleteAllCurrentItems();
  // A setting without access has each refused mark logged: one per value.
  if (GetAccess() == 0 || !Reserve(m_listCurrent, a_iCount + 1)) {
    EOSSTS eossts = OS_STS_SUCCESS;
    for (int i = 0; i < a_iCount; i++)
      if (AddCurrentItem(a_pi[i]) != OS_STS_SUCCESS) eossts = OS_STS_FAIL;
    return eossts;
  }
  // Repeats are found by a bit per value for the usual small values.
  constexpr int kBits = 1024;
  uint64_t au64Seen[kBits / 64] = {};
  for (int i = 0; i < a_iCount; i++) {
    const int iValue = a_pi[i];
    if (iValue >= 0 && iValue < kBits) {
      uint64_t& u64 = au64Seen[iValue / 64];
      // Value 70 is bit 6 of word 1. Negative values and those from 1024 up are searched for in
      // the list instead.
      const uint64_t u64Bit = (uint64_t)1 << (iValue % 64);
      if (u64 & u64Bit) continue;
      u64 |= u64Bit;
    } else if (Find(m_listCurrent, iValue) >= 0) {
      continue;
    }
    m_listCurrent.pi[m_listCurrent.iCount++] = iValue;
  }
  return OS_STS_SUCCESS;
}

const int* CDbEnum::GetItems(bool a_blDefault, int* a_piCount) const {
  const List& list = a_blDefault ? m_listDefault : m_listCurrent;
  *a_piCount = list.iCount;
  return list.pi;
}

int CDbEnum::GetCurrentItemCount() { return m_listCurrent.iCount; }

int CDbEnum::GetCurrentItem(int a_iIndex) {
  if (a_iIndex < 0 || a_iIndex >= m_listCurrent.iCount) return DB_ENUM_NOITEM;
  return m_listCurrent.pi[a_iIndex];
}

EOSSTS CDbEnum::AddDefaultItem(int a_iValue) { return Add(m_listDefault, a_iValue); }

EOSSTS CDbEnum::DeleteDefaultItem(int a_iValue) {
  int i = Find(m_listDefault, a_iValue);
  if (i < 0) return OS_STS_SUCCESS;
  Remove(m_listDefault, i);
  if (m_iDefault == a_iValue) m_iDefault = m_listDefault.iCount ? m_listDefault.pi[0] : 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDbEnum::DeleteAllDefaultItems() {
  m_listDefault.iCount = 0;
  memset(m_listDefault.pi, 0, (size_t)m_listDefault.iCapacity * sizeof(int));
  return OS_STS_SUCCESS;
}

int CDbEnum::GetDefaultItemCount() { return m_listDefault.iCount; }

int CDbEnum::GetDefaultItem(int a_iIndex) {
  if (a_iIndex < 0 || a_iIndex >= m_listDefault.iCount) return DB_ENUM_NOITEM;
  return m_listDefault.pi[a_iIndex];
}

int CDbEnum::HasCurrentItem(int a_iValue) { return Find(m_listCurrent, a_iValue) >= 0; }
int CDbEnum::HasDefaultItem(int a_iValue) { return Find(m_listDefault, a_iValue) >= 0; }

// The current list becomes a copy of the default list (room made first).
void CDbEnum::CopyDefaultToCurrent() {
  dbchanges::Note(this);
  m_listCurrent.iCount = m_listDefault.iCount;
  // Zeroing the whole capacity removes old values past the new count. The caller must have
  // reserved room for the default list, as the copy checks nothing.
  memset(m_listCurrent.pi, 0, (size_t)m_listCurrent.iCapacity * sizeof(int));
  memcpy(m_listCurrent.pi, m_listDefault.pi, (size_t)m_listDefault.iCount * sizeof(int));
}

EOSSTS CDbEnum::Reset() {
  CDbDatum::SetCurrentLong(m_iDefault);
  // One more entry than the count keeps the "count below capacity" rule.
  if (!Reserve(m_listCurrent, m_listDefault.iCount + 1)) return OS_STS_FAIL;
  CopyDefaultToCurrent();
  MarkConstraint(this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbEnum::ResetDefaultList() {
  // Without a saved list there is nothing to restore, which counts as success. Otherwise only the
  // list comes back; m_iDefault stays.
  if (!m_blSelection || !m_piSaved) return OS_STS_SUCCESS;
  if (!Reserve(m_listDefault, m_iSavedCount + 1)) return OS_STS_FAIL;
  memset(m_listDefault.pi, 0, (size_t)m_listDefault.iCapacity * sizeof(int));
  memcpy(m_listDefault.pi, m_piSaved, (size_t)m_iSavedCount * sizeof(int));
  m_listDefault.iCount = m_iSavedCount;
  return OS_STS_SUCCESS;
}

int CDbEnum::Copy(long a_lValue) { return CopyCurrentLong((int)a_lValue); }

EOSSTS CDbEnum::FixDefaultReset() {
  // Room is made first, so a failure returns before a value has changed.
  if (!Reserve(m_listCurrent, m_listDefault.iCount + 1)) return OS_STS_FAIL;
  FixDefaultResetLong(m_iDefault);
  CopyDefaultToCurrent();
  // The profile container keeps its own values but never more than it holds.
  if (m_pdbenumProfile && m_pdbenumProfile->m_listCurrent.iCount > m_listDefault.iCount)
    m_pdbenumProfile->m_listCurrent.iCount = m_listDefault.iCount;
  return OS_STS_SUCCESS;
}

EOSSTS CDbEnum::Validate(EDBID_WINDOW, int a_iValue) {
  // Tested first, so a setting that cannot be modified refuses even a listed value.
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  for (int i = 0; i < GetCurrentItemCount(); i++)
    if (GetCurrentItem(i) == a_iValue) return OS_STS_SUCCESS;
  return DB_STS_REFUSED;
}

EOSSTS CDbEnum::FixAccess() { return OS_STS_SUCCESS; }
EOSSTS CDbEnum::FixCurrent() { return OS_STS_SUCCESS; }

EOSSTS CDbEnum::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  const char* szTwain = m_pdblookup2 ? m_pdblookup2->szTwainLexicon : nullptr;
  if (!pdatabase || !szTwain || !szTwain[0]) return CDbDatum::FixDefault();
  char szAction[256], szList[256];
  COsString::SStrPrintf(szAction, sizeof szAction, "app_%s_action", szTwain);
  COsString::SStrPrintf(szList, sizeof szList, "app_%s", szTwain);
  // A lexicon name xyz reads app_xyz_action for the rule and app_xyz for its values. Constrain
  // wins when both are there; with neither, only the base class runs.
  const bool blConstrain = pdatabase->ConfigEnumExists(szAction, "constrain", DB_CONFIGTARGET_COMMON);
  const bool blRemove = !blConstrain && pdatabase->ConfigEnumExists(szAction, "remove", DB_CONFIGTARGET_COMMON);
  if (!blConstrain && !blRemove) return CDbDatum::FixDefault();
  // Constrain builds the default list anew from the configured values that the current list holds;
  // remove takes values out of it. With current {1, 2, 3} and configured 2 and 5, constrain leaves
  // default {2}.
  if (blConstrain) DeleteAllDefaultItems();
  char szValue[256];
  for (const char* sz = pdatabase->ConfigEnumGetFirst(szList, DB_CONFIGTARGET_COMMON); sz;
       sz = pdatabase->ConfigEnumGetNext(szList, szValue, DB_CONFIGTARGET_COMMON)) {
    // ConfigEnumGetNext is given the previous value to go on from, so szValue is filled before an
    // unknown value is skipped.
    COsString::SStrCpy(szValue, sizeof szValue, sz);
    const DbLookup2Enum* pitem = pdatabase->LookupLexiconEnum(m_pdblookup2, szValue);
    if (!pitem) continue;
    if (blConstrain && HasCurrentItem((int)pitem->u32Value)) AddDefaultItem((int)pitem->u32Value);
    if (blRemove) DeleteDefaultItem((int)pitem->u32Value);
  }
  // When no configured value fits, the current list is taken as the default in place of an empty
  // one.
  if (blConstrain && GetDefaultItemCount() == 0) {
    if (Reserve(m_listDefault, m_listCurrent.iCount + 1)) {
      memcpy(m_listDefault.pi, m_listCurrent.pi, (size_t)m_listCurrent.iCount * sizeof(int));
      m_listDefault.iCount = m_listCurrent.iCount;
    }
  }
  // The default value must be in the list, or the first item replaces it. This has to precede
  // FixDefaultReset, which passes m_iDefault on and copies the list to the current one.
  if (!HasDefaultItem(m_iDefault) && GetDefaultItemCount() > 0) m_iDefault = GetDefaultItem(0);
  FixDefaultReset();
  return CDbDatum::FixDefault();
}

EOSSTS CDbEnum::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (!m_pdblookup2) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL...");
    return OS_STS_SUCCESS;
  }
  const DbLookup2Enum* pitem = nullptr;
  for (int i = 0; i < m_pdblookup2->i32EnumCount && m_pdblookup2->pdblookup2enum; i++)
    if ((long)m_pdblookup2->pdblookup2enum[i].u32Value == a_lValue) pitem = &m_pdblookup2->pdblookup2enum[i];
  if (!pitem) {
    OSLOG(OS_LOG_ERROR, "Can't find %ld in %s", a_lValue, m_pdblookup2->szLexicon ? m_pdblookup2->szLexicon : "");
    return OS_STS_SUCCESS;
  }
  if (!DeviceDataMeets(GetDeviceData(), a_edbdevicedata)) return OS_STS_SUCCESS;
  CDbMakeXml* pdbmakexml = GetDbMakeXml();
  if (pdbmakexml && pdbmakexml->GetTask())
    pdbmakexml->GetTask()->AddArgument(m_pdblookup2->szLexicon, pitem->szLexicon, false);
  return OS_STS_SUCCESS;
}

void CDbEnum::SetSelectionList(bool a_blSelection) {
  m_blSelection = a_blSelection;
  // The default list is saved just once and later calls keep that copy, so the list must be filled
  // beforehand.
  if (!a_blSelection || m_piSaved) return;
  // One extra entry gives an empty list a block too, so a non-null m_piSaved can mean that a list
  // was saved.
  m_piSaved = (int*)OSMEMALLOC((size_t)(m_listDefault.iCount + 1) * sizeof(int), "CDbEnum");
  if (!m_piSaved) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return;
  }
  memcpy(m_piSaved, m_listDefault.pi, (size_t)m_listDefault.iCount * sizeof(int));
  m_iSavedCount = m_listDefault.iCount;
}

CDbEnum* CDbEnum::NewProfileContainer() {
  // Made at the first call and then kept; the destructor deletes it. A failed allocation returns
  // null and is tried again next time.
  if (!m_pdbenumProfile) m_pdbenumProfile = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbEnum, false);
  return m_pdbenumProfile;
}

// Answers 1 when the accessible enum settings of this id in bins 2 to 5 hold the same values,
// whatever their order; missing or empty ones are skipped.
int CDbEnum::MatchAcrossBins() {
  if (m_iBin == DB_BIN_MACHINE) return 1;
  CDbEnum* apdbenum[4];
  int iBins = 0;
  CDatabase* pdatabase = GetDatabase();
  for (int b = 2; b <= 5; b++) {
    CDbDatum* p = DbDatumFind(0, m_iId, b);
    if (!p || p->GetAccess() == 0 || p->GetContainerType() != DB_CONTAINERTYPE_ENUM) continue;
    if (pdatabase && pdatabase->NotifyGet(DB_NOTIFY_CONSTRAINT, 0, b, m_iId)) return 0;
    CDbEnum* pdbenum = static_cast<CDbEnum*>(p);
    if (pdbenum->GetCurrentItemCount() == 0) continue;
    apdbenum[iBins++] = pdbenum;
  }
  if (iBins == 0) return 1;
  const int iCount = apdbenum[0]->GetCurrentItemCount();
  if (iCount != apdbenum[0]->GetDefaultItemCount()) return 0;
  for (int k = 1; k < iBins; k++)
    if (apdbenum[k]->GetCurrentItemCount() != iCount) return 0;
  // At each position the first bin with a non-zero value supplies the reference, and later bins
  // must hold it at some index. {1, 2, 3} and {3, 1, 2} match; against {1, 2, 4} the 3 is missing
  // and the answer is 0.
  for (int i = 0; i < iCount; i++) {
    int k = 0;
    while (k < iBins && apdbenum[k]->GetCurrentItem(i) == 0) k++;
    if (k >= iBins) continue;
    const int iReference = apdbenum[k]->GetCurrentItem(i);
    for (int j = k + 1; j < iBins; j++)
      if (!apdbenum[j]->HasCurrentItem(iReference)) return 0;
  }
  return 1;
}
