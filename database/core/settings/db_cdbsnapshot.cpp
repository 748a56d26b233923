// db_cdbsnapshot.cpp: the copy of the setting table's changeable state. The
// objects are found once per copy through the table; each keeps its values,
// access, strings, and its current list or range. A copy that follows the
// table's stores puts back only the objects stored since.
#include "db_cdbsnapshot.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "db_cdbchanges.h"
#include "db_cdbdatum.h"
#include "db_cdbdatum_state.h"
#include "db_cdbenum.h"
#include "db_container.h"
#include "db_cdbnotify.h"
#include "db_cdbrange.h"
#include "os_coslog.h"

// Named outside the anonymous namespace: CDbSnapshotImpl holds it.
struct DatumCopy {
  CDbDatum* p;
  int iWindow, iId, iBin;
  int iCurrent, iPrevious, iRestore, iProfile, iAccess;
  // Offsets into the string and item stores (strings: current, previous,
  // restore, profile); iItems the list's length, or -1 for none.
  size_t sizetString, sizetItems;
  int iItems;
  int iMin, iMax, iStep;
};

// An object the copy leaves out, and the current value it had.
struct LeftOutValue {
  CDbDatum* p;
  int iWindow, iId, iBin;
  int iCurrent;
  size_t sizetString;  // offset of its current string in vecLeftOutString
};

class CDbSnapshotImpl {
 public:
  std::vector<DatumCopy> vecdatum;
  // The table place of each copy, in the same (the table's) order.
  std::vector<int> vecSlot;
  std::vector<LeftOutValue> vecleftout;
  std::vector<char> vecLeftOutString;
  std::vector<char> vecString;
  std::vector<int> vecItem;
  std::vector<unsigned char> vecNotify;
  bool blTaken = false;
  bool blFollows = false;
  // TakeOnStore: objects are copied at their first store; the left-out
  // objects' stores on other threads counted then.
  bool blOnStore = false;
  unsigned long long u64LeftOutStores = 0;
};

// The table's objects are friends' business: the copy reads and writes
// their members directly, so that nothing reacts.
class CDbSnapshotAccess {
 public:
  static void Save(CDbSnapshotImpl* a_p, CDbDatum* a_pdbdatum);
  static void Load(const CDbSnapshotImpl* a_p, const DatumCopy& a_copy);
  static void SaveLeftOut(CDbSnapshotImpl* a_p, CDbDatum* a_pdbdatum);
  static bool LeftOutMatches(const CDbSnapshotImpl* a_p, const LeftOutValue& a_value);
  // The copy of TakeOnStore: an object about to be stored.
  static void SaveOnStore(const void* a_pvOwner, CDbDatum* a_pdbdatum);
};

namespace {

void AppendString(std::vector<char>& a_vec, const char* a_sz) {
  const char* sz = a_sz ? a_sz : "";
  a_vec.insert(a_vec.end(), sz, sz + strlen(sz) + 1);
}

// Copies a kept string back into an object's buffer (none: left alone).
const char* LoadString(char* a_szTo, const char* a_szFrom) {
  const size_t sizet = strlen(a_szFrom) + 1;
  if (a_szTo) memcpy(a_szTo, a_szFrom, sizet);
  return a_szFrom + sizet;
}

}  // namespace

void CDbSnapshotAccess::Save(CDbSnapshotImpl* a_p, CDbDatum* a_pdbdatum) {
  DatumCopy copy{};
  copy.p = a_pdbdatum;
  copy.iWindow = a_pdbdatum->m_iWindow;
  copy.iId = a_pdbdatum->m_iId;
  copy.iBin = a_pdbdatum->m_iBin;
  copy.iCurrent = a_pdbdatum->m_iCurrent;
  copy.iPrevious = a_pdbdatum->m_iPrevious;
  copy.iRestore = a_pdbdatum->m_iRestore;
  copy.iProfile = a_pdbdatum->m_iProfile;
  copy.iAccess = a_pdbdatum->m_iAccess;
  copy.sizetString = a_p->vecString.size();
  copy.sizetItems = a_p->vecItem.size();
  copy.iItems = -1;
  if (a_pdbdatum->m_iDataType == DB_DATATYPE_STRING) {
    AppendString(a_p->vecString, a_pdbdatum->m_szCurrent);
    AppendString(a_p->vecString, a_pdbdatum->m_szPrevious);
    AppendString(a_p->vecString, a_pdbdatum->m_szRestore);
    AppendString(a_p->vecString, a_pdbdatum->m_szProfile);
  }
  if (CDbEnum* pdbenum = DbAsEnum(a_pdbdatum)) {
    const CDbEnum::List& list = pdbenum->m_listCurrent;
    copy.iItems = list.iCount;
    a_p->vecItem.insert(a_p->vecItem.end(), list.pi, list.pi + list.iCount);
  } else if (CDbRange* pdbrange = DbAsRange(a_pdbdatum)) {
    copy.iMin = pdbrange->m_iMin;
    copy.iMax = pdbrange->m_iMax;
    copy.iStep = pdbrange->m_iStep;
  }
  a_p->vecdatum.push_back(copy);
  a_p->vecSlot.push_back(DbTableSlotIndex(copy.iWindow, copy.iId, copy.iBin));
}

void CDbSnapshotAccess::Load(const CDbSnapshotImpl* a_p, const DatumCopy& a_copy) {
  // An object no longer in its slot is gone: nothing of it is touched.
  if (CDbDatum::Slot(a_copy.iWindow, a_copy.iId, a_copy.iBin) != a_copy.p) return;
  CDbDatum* p = a_copy.p;
  p->m_iCurrent = a_copy.iCurrent;
  p->m_iPrevious = a_copy.iPrevious;
  p->m_iRestore = a_copy.iRestore;
  p->m_iProfile = a_copy.iProfile;
  p->m_iAccess = a_copy.iAccess;
  if (p->m_iDataType == DB_DATATYPE_STRING) {
    const char* sz = a_p->vecString.data() + a_copy.sizetString;
    sz = LoadString(p->m_szCurrent, sz);
    sz = LoadString(p->m_szPrevious, sz);
    sz = LoadString(p->m_szRestore, sz);
    LoadString(p->m_szProfile, sz);
  }
  if (a_copy.iItems >= 0) {
    CDbEnum::List& list = static_cast<CDbEnum*>(p)->m_listCurrent;
    // The list keeps a zero past its last item.
    const int iOld = list.iCount;
    list.iCount = 0;
    if (!CDbEnum::Reserve(list, a_copy.iItems + 1)) return;
    if (a_copy.iItems) memcpy(list.pi, a_p->vecItem.data() + a_copy.sizetItems, (size_t)a_copy.iItems * sizeof(int));
    list.iCount = a_copy.iItems;
    for (int i = a_copy.iItems; i <= iOld && i < list.iCapacity; i++) list.pi[i] = 0;
  } else if (CDbRange* pdbrange = DbAsRange(p)) {
    pdbrange->m_iMin = a_copy.iMin;
    pdbrange->m_iMax = a_copy.iMax;
    pdbrange->m_iStep = a_copy.iStep;
  }
}

void CDbSnapshotAccess::SaveLeftOut(CDbSnapshotImpl* a_p, CDbDatum* a_pdbdatum) {
  a_p->vecleftout.push_back(LeftOutValue{a_pdbdatum, a_pdbdatum->m_iWindow, a_pdbdatum->m_iId, a_pdbdatum->m_iBin,
                                         a_pdbdatum->m_iCurrent, a_p->vecLeftOutString.size()});
  AppendString(a_p->vecLeftOutString, a_pdbdatum->m_iDataType == DB_DATATYPE_STRING ? a_pdbdatum->m_szCurrent : "");
}

bool CDbSnapshotAccess::LeftOutMatches(const CDbSnapshotImpl* a_p, const LeftOutValue& a_value) {
  const CDbDatum* p = a_value.p;
  if (CDbDatum::Slot(a_value.iWindow, a_value.iId, a_value.iBin) != p || p->m_iCurrent != a_value.iCurrent)
    return false;
  const char* szKept = a_p->vecLeftOutString.data() + a_value.sizetString;
  const char* szNow = p->m_iDataType == DB_DATATYPE_STRING && p->m_szCurrent ? p->m_szCurrent : "";
  return strcmp(szKept, szNow) == 0;
}

void CDbSnapshotAccess::SaveOnStore(const void* a_pvOwner, CDbDatum* a_pdbdatum) {
  CDbSnapshotImpl* p = static_cast<CDbSnapshotImpl*>(const_cast<void*>(a_pvOwner));
  if (!p || !p->blOnStore || a_pdbdatum->GetId() == 0) return;
  const uint32_t u32Group = a_pdbdatum->GetTwainGroup();
  if (u32Group == DB_GROUPMASK_METERS || u32Group == DB_GROUPMASK_DEVICESTATE)
    SaveLeftOut(p, a_pdbdatum);
  else
    Save(p, a_pdbdatum);
}

CDbSnapshot::CDbSnapshot() : m_pdbsnapshotimpl(new (std::nothrow) CDbSnapshotImpl()) {
  if (!m_pdbsnapshotimpl) OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
}

CDbSnapshot::~CDbSnapshot() {
  dbchanges::Stop(m_pdbsnapshotimpl);
  delete m_pdbsnapshotimpl;
}

bool CDbSnapshot::Take() {
  CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "m_pdbsnapshotimpl is null...");
    return false;
  }
  Clear();
  CDbNotify* pdbnotify = CDbDatum::GetDbNotify();
  if (!CDbDatum::TableExists() || !pdbnotify) return false;
  CDbDatum::ForEachObject(
      [](CDbDatum* a_pdbdatum, void* a_pv) {
        const uint32_t u32Group = a_pdbdatum->GetTwainGroup();
        if (a_pdbdatum->GetId() == 0) return;
        if (u32Group == DB_GROUPMASK_METERS || u32Group == DB_GROUPMASK_DEVICESTATE)
          CDbSnapshotAccess::SaveLeftOut(static_cast<CDbSnapshotImpl*>(a_pv), a_pdbdatum);
        else
          CDbSnapshotAccess::Save(static_cast<CDbSnapshotImpl*>(a_pv), a_pdbdatum);
      },
      p);
  if (!pdbnotify->SaveState(p->vecNotify)) {
    Clear();
    return false;
  }
  p->blTaken = true;
  return true;
}

bool CDbSnapshot::TakeOnStore() {
  CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "m_pdbsnapshotimpl is null...");
    return false;
  }
  Clear();
  CDbNotify* pdbnotify = CDbDatum::GetDbNotify();
  if (!CDbDatum::TableExists() || !pdbnotify || !pdbnotify->SaveState(p->vecNotify)) {
    Clear();
    return false;
  }
  p->blTaken = p->blFollows = p->blOnStore = true;
  p->u64LeftOutStores = dbchanges::LeftOutStores();
  dbchanges::FollowSaving(p, CDbSnapshotAccess::SaveOnStore);
  return true;
}

bool CDbSnapshot::IsTaken() const { return m_pdbsnapshotimpl && m_pdbsnapshotimpl->blTaken; }

void CDbSnapshot::Restore() {
  RestoreKeeping();
  Clear();
}

void CDbSnapshot::FollowChanges() {
  CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  if (!p || !p->blTaken) return;
  p->blFollows = true;
  dbchanges::Follow(p);
}

void CDbSnapshot::RestoreKeeping() {
  CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  if (!p || !p->blTaken) return;
  if (p->blOnStore) {
    // Every object stored since holds its copy; the others never changed.
    // Without every store followed there is nothing to trust.
    if (!dbchanges::Complete(p)) return;
    for (const DatumCopy& copy : p->vecdatum) CDbSnapshotAccess::Load(p, copy);
    dbchanges::Empty();
  } else if (p->blFollows && dbchanges::Complete(p)) {
    // Every other object still holds what the copy holds.
    size_t sizetStored = 0;
    const dbchanges::Stored* pstored = dbchanges::List(&sizetStored);
    for (size_t i = 0; i < sizetStored; i++) {
      const auto it = std::lower_bound(p->vecSlot.begin(), p->vecSlot.end(), pstored[i].iSlot);
      if (it == p->vecSlot.end() || *it != pstored[i].iSlot) continue;
      const DatumCopy& copy = p->vecdatum[(size_t)(it - p->vecSlot.begin())];
      if (copy.p == pstored[i].p) CDbSnapshotAccess::Load(p, copy);
    }
    dbchanges::Empty();
  } else {
    for (const DatumCopy& copy : p->vecdatum) CDbSnapshotAccess::Load(p, copy);
    if (p->blFollows) dbchanges::Follow(p);
  }
  if (CDbNotify* pdbnotify = CDbDatum::GetDbNotify()) pdbnotify->LoadState(p->vecNotify);
}

bool CDbSnapshot::LeftOutUnchanged() const {
  const CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  if (!p || !p->blTaken) return false;
  // Stored on another thread: its value then is not known.
  if (p->blOnStore && dbchanges::LeftOutStores() != p->u64LeftOutStores) return false;
  for (const LeftOutValue& value : p->vecleftout)
    if (!CDbSnapshotAccess::LeftOutMatches(p, value)) return false;
  return true;
}

bool CDbSnapshot::Restorable() const {
  const CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  return LeftOutUnchanged() && (!p->blOnStore || dbchanges::Complete(p));
}

void CDbSnapshot::Clear() {
  CDbSnapshotImpl* p = m_pdbsnapshotimpl;
  if (!p) return;
  dbchanges::Stop(p);
  p->blFollows = p->blOnStore = false;
  p->vecdatum.clear();
  p->vecSlot.clear();
  p->vecleftout.clear();
  p->vecLeftOutString.clear();
  p->vecString.clear();
  p->vecItem.clear();
  p->blTaken = false;
}
