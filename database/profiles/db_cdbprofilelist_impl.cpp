// db_cdbprofilelist_impl.cpp: the profile list's implementation: its making
// and unmaking, the slots, and the small services (remembering the current
// name, filtering by type, the modified test, the range fix-up, the dump).
#include "db_cdbprofilelist_impl.h"

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

// FindFolders must run before FirstUseCopy, which works on the folder names it fills in. The XML
// task made here is shared by the items NewItem creates.
CDbProfileListImpl::CDbProfileListImpl(CDatabase* a_pdatabase) : m_pdatabase(a_pdatabase) {
  m_posxmltask = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsXmlTask, nullptr, DB_PROFILE_REPORTTASKSIZE);
  FindFolders();
  FirstUseCopy();
}

CDbProfileListImpl::~CDbProfileListImpl() {
  // Sync comes first, while the folders and the changed flag still describe this session. The
  // items go before the XML task because they were given a pointer to it.
  Sync(false);
  DeleteAll();
  while (m_pExportList) {
    // The link is read before its node is freed.
    DbProfileExportFile* pNext = m_pExportList->pNext;
    OSMEMDELETE(m_pExportList);
    m_pExportList = pNext;
  }
  OSMEMDELETE(m_posxmltask);
}

// ---- Slots ---------------------------------------------------------------------------

CDbProfileItem* CDbProfileListImpl::GetCurrentProfile() {
  // Null means either an index out of range or an empty slot, so callers have to test the result.
  return m_u32Current < DB_PROFILELIST_SLOTS ? m_apdbprofilelist[m_u32Current] : nullptr;
}
CDbProfileItem* CDbProfileListImpl::GetDatabaseResourceProfile() { return m_apdbprofilelist[0]; }

// Builds an item on the shared or the user folders, but does not place it in a slot; that is left
// to the caller. An item that reports itself invalid is deleted at once, and the return relies on
// OSMEMDELETE leaving p null.
CDbProfileItem* CDbProfileListImpl::NewItem(const char* a_szFilename, const char* a_szGraphicFilename,
                                            bool a_blShared) {
  const DbProfileFolders& f = m_folders;
  CDbProfileItem* p = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbProfileItem, a_szFilename, a_szGraphicFilename, f.szInstalled,
                                    f.szInstalledGraphics, a_blShared ? f.szShared : f.szUser,
                                    a_blShared ? f.szSharedGraphics : f.szUserGraphics, m_pdatabase, m_posxmltask);
  if (p && !p->IsValid()) OSMEMDELETE(p);
  return p;
}

unsigned CDbProfileListImpl::FreeSlot() const {
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++)
    if (!m_apdbprofilelist[u]) return u;
  // A full table is reported as DB_PROFILELIST_SLOTS, one past the last valid index, so the result
  // must be checked before use.
  return DB_PROFILELIST_SLOTS;
}

// Deletes the item and closes the gap, keeping the order of the rest. m_u32Current is not
// adjusted, so a caller has to set it again, and pointers to the removed item become invalid.
void CDbProfileListImpl::RemoveSlot(unsigned a_uSlot) {
  if (a_uSlot >= DB_PROFILELIST_SLOTS) return;
  OSMEMDELETE(m_apdbprofilelist[a_uSlot]);
  // The ranges overlap, hence memmove. For the last slot the count is 0 and only the clearing
  // below takes effect.
  memmove(&m_apdbprofilelist[a_uSlot], &m_apdbprofilelist[a_uSlot + 1],
          (DB_PROFILELIST_SLOTS - 1 - a_uSlot) * sizeof m_apdbprofilelist[0]);
  m_apdbprofilelist[DB_PROFILELIST_SLOTS - 1] = nullptr;
}

// A null name matches the first profile that is not hidden. Names are compared by locale text, not
// by GetName; DB_PROFILELIST_SLOTS means no match.
unsigned CDbProfileListImpl::FindVisible(const char* a_szName) const {
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    const CDbProfileItem* p = m_apdbprofilelist[u];
    if (!p || p->IsProfileHidden()) continue;
    if (!a_szName || !strcmp(p->GetLocaleText(nullptr), a_szName)) return u;
  }
  return DB_PROFILELIST_SLOTS;
}

void CDbProfileListImpl::DeleteAll() {
  // Iterating by reference lets OSMEMDELETE work on the slots themselves rather than on copies of
  // the pointers.
  for (CDbProfileItem*& p : m_apdbprofilelist) OSMEMDELETE(p);
}

// ---- Small services ---------------------------------------------------------------------

void CDbProfileListImpl::Remember() {
  CDbProfileItem* p = GetCurrentProfile();
  // With no current profile an empty name is stored, and IsRemembered uses the same substitute, so
  // the two agree as long as there is still none.
  COsString::SStrCpy(m_szRemembered, sizeof m_szRemembered, p ? p->GetName() : "");
}

EOSSTS CDbProfileListImpl::Restore() { return SetCurrent(m_szRemembered); }

bool CDbProfileListImpl::IsRemembered() {
  CDbProfileItem* p = GetCurrentProfile();
  return !strcmp(m_szRemembered, p ? p->GetName() : "");
}

void CDbProfileListImpl::Free() {
  // Only the XML task's content is dropped; the profiles and their slots stay.
  if (m_posxmltask) m_posxmltask->Clear();
}

void CDbProfileListImpl::FilterProfilesByType(const char* a_szType) {
  if (!a_szType || !a_szType[0]) {
    OSLOG(OS_LOG_ERROR, "FilterProfilesByType(): a_szProfileType cannot be empty!");
    return;
  }
  for (CDbProfileItem* p : m_apdbprofilelist) {
    if (!p || strcmp(p->GetProfileType(), a_szType)) continue;
    OSLOG(OS_LOG_DEBUG, "FilterProfilesByType(): Removing <%s>", p->GetName());
    // Both flags are needed: hidden keeps the profile out of FindVisible, and filtered stops
    // RestoreInstalledProfiles from showing it again.
    p->SetProfileHidden(true);
    p->SetProfileFiltered(true);
  }
}

bool CDbProfileListImpl::IsProfileModified() {
  CDbProfileItem* p = GetCurrentProfile();
  return p && p->IsProfileModified();
}

// Lowers the value to its current maximum in each bin that allows it: with a maximum of 100, 120
// becomes 100 while 80 stays. Values below the minimum are not handled.
void CDbProfileListImpl::FixCurrentValueRange(EDBID a_edbid) {
  if (!m_pdatabase) return;
  const int iWindow = m_pdatabase->GetWindow();
  // Window and id select the datum in Slot, so values outside 0 to 10 or 0 to DB_ID_MAX are turned
  // away first.
  if (iWindow < 0 || iWindow > 10 || a_edbid < 0 || a_edbid > DB_ID_MAX) return;
  for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
    CDbDatum* p = CDbDatum::Slot(iWindow, a_edbid, iBin);
    if (!p) continue;
    // A datum that is not a range ends the whole pass, whereas a missing or read-only one merely
    // skips its bin.
    if (p->GetContainerType() != DB_CONTAINERTYPE_RANGE) return;
    const EDBACCESS e = p->GetAccess();
    if (e == DB_ACCESS_UNDEFINED || e == DB_ACCESS_READONLY || e == DB_ACCESS_READONLYHIDDEN) continue;
    const int iMax = m_pdatabase->RangeGetCurrentMax(p);
    if (p->GetCurrentLongNoCallback() > iMax) m_pdatabase->SetCurrentLong(p, iMax, false);
  }
}

void CDbProfileListImpl::Dump() {
  OSLOG(OS_LOG_ERROR, "dmp>>>");
  OSLOG(OS_LOG_ERROR, "dmp>>> *** BEGIN PROFILELIST ***");
  OSLOG(OS_LOG_ERROR, "dmp>>>");
  OSLOG(OS_LOG_ERROR, "dmp>>> current:  %d", (int)m_u32Current);
  OSLOG(OS_LOG_ERROR, "dmp>>> modified: %s", IsProfileModified() ? "true" : "false");
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    // Empty slots are left out, but the number printed is the real slot index, comparable with the
    // current index above.
    if (!m_apdbprofilelist[u]) continue;
    OSLOG(OS_LOG_ERROR, "dmp>>>");
    OSLOG(OS_LOG_ERROR, "dmp>>> #%u", u);
    m_apdbprofilelist[u]->Dump();
  }
  OSLOG(OS_LOG_ERROR, "dmp>>>");
  OSLOG(OS_LOG_ERROR, "dmp>>> *** END PROFILELIST ***");
  OSLOG(OS_LOG_ERROR, "dmp>>>");
}
