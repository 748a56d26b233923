// db_cdbprofilelist.cpp: the profile list's handle: every public method
// forwards to the implementation, or logs its absence and answers failure.
#include "db_cdbprofilelist.h"

#include "db_cdbprofilelist_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"

// Logs the missing implementation and answers ret.
#define PROFILELIST_IMPL(ret)                                                               \
  do {                                                                                      \
    if (!m_pdbprofilelistimpl) {                                                            \
      OSSTATEMISSING(m_pdbprofilelistimpl, OS_LOG_ASSERT, "m_pdbprofilelistimpl is null"); \
      return ret;                                                                           \
    }                                                                                       \
  } while (0)

CDbProfileList::CDbProfileList(CDatabase* a_pdatabase, unsigned a_uCount) : m_pdbprofilelistimpl(nullptr) {
  // The count is checked but sizes nothing: 2047 passes silently, 2048 is logged, and construction
  // goes on either way.
  if (a_uCount > DB_PROFILELIST_SLOTS - 1) OSLOG(OS_LOG_ASSERT, "Increase the size of m_apdbprofilelist...");
  // If the allocation fails the pointer stays null, and PROFILELIST_IMPL turns each later call
  // into a logged failure instead of a crash.
  m_pdbprofilelistimpl = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbProfileListImpl, a_pdatabase);
}
CDbProfileList::~CDbProfileList() { OSMEMDELETE(m_pdbprofilelistimpl); }

EOSSTS CDbProfileList::Load() {
  PROFILELIST_IMPL(DB_STS_FAIL);
  // Callers cannot choose the implementation's flag; through this handle it is false.
  return m_pdbprofilelistimpl->Load(false);
}
EOSSTS CDbProfileList::SetCurrent(const char* a_szName) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->SetCurrent(a_szName);
}
EOSSTS CDbProfileList::SetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->SetCurrent(a_szGroup, a_szFile, a_uSize);
}
EOSSTS CDbProfileList::Restore() {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->Restore();
}
void CDbProfileList::Remember() {
  // The empty argument makes the macro expand to a plain return, which is what a void method
  // needs.
  PROFILELIST_IMPL();
  m_pdbprofilelistimpl->Remember();
}
EOSSTS CDbProfileList::Reset(bool a_blAll) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->Reset(a_blAll);
}
bool CDbProfileList::IsRemembered() {
  // A missing implementation also reads as "not remembered"; the log is the one place where the
  // two cases differ.
  PROFILELIST_IMPL(false);
  return m_pdbprofilelistimpl->IsRemembered();
}
bool CDbProfileList::IsProfileModified() {
  // Without an implementation the answer is "not modified", so a caller that asks before
  // discarding changes gets no warning from the result itself.
  PROFILELIST_IMPL(false);
  return m_pdbprofilelistimpl->IsProfileModified();
}
EOSSTS CDbProfileList::Delete(const char* a_szNext) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->Delete(a_szNext);
}
EOSSTS CDbProfileList::RestoreInstalledProfiles(bool a_blShare) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->RestoreInstalledProfiles(a_blShare);
}
EOSSTS CDbProfileList::Create(const char* a_szName, const char* a_szGraphicFile) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  // The trailing arguments mean: no source item, translations are copied, the shortcuts for an
  // unchanged profile stay active, and the caller's name wins over that of a copied profile. Save
  // and Rename of the implementation call the same method with other choices.
  return m_pdbprofilelistimpl->Create(a_szName, a_szGraphicFile, nullptr, false, false, true);
}
EOSSTS CDbProfileList::Save() {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->Save();
}
EOSSTS CDbProfileList::Rename(const char* a_szName, const char* a_szGraphicFile) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->Rename(a_szName, a_szGraphicFile);
}
EOSSTS CDbProfileList::UpdateShare(EDBID a_edbid) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  // The status is passed on unchanged after logging, so the caller still has to check it.
  EOSSTS eossts = m_pdbprofilelistimpl->UpdateShare(a_edbid);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "UpdateShare failed...");
  return eossts;
}
EOSSTS CDbProfileList::ResetAllProfileNotifications() {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->ResetAllProfileNotifications();
}
EOSSTS CDbProfileList::Export(const char* a_szPackageFile, const char* a_szUser) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  // The null and 0 in the middle are parameters of the implementation that this public form does
  // not offer.
  return m_pdbprofilelistimpl->Export(a_szPackageFile, nullptr, 0, a_szUser);
}
EOSSTS CDbProfileList::Import(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser) {
  PROFILELIST_IMPL(DB_STS_FAIL);
  return m_pdbprofilelistimpl->Import(a_szPackageFile, a_blKeep, a_szUser);
}
const char* CDbProfileList::ReportProfileList() {
  PROFILELIST_IMPL(nullptr);
  return m_pdbprofilelistimpl->ReportProfileList();
}
const char* CDbProfileList::ProfileItem(int a_iLevel) {
  PROFILELIST_IMPL(nullptr);
  return m_pdbprofilelistimpl->ProfileItem(a_iLevel);
}
const char* CDbProfileList::ReportProfileItem(int a_iLevel) {
  PROFILELIST_IMPL(nullptr);
  // The null is logged here and still returned, so callers must test the text before using it.
  const char* sz = m_pdbprofilelistimpl->ReportProfileItem(a_iLevel);
  if (!sz) OSLOG(OS_LOG_ERROR, "ReportProfileItem failed...");
  return sz;
}
const char* CDbProfileList::ReportDataFile(const char* a_szGroup) {
  PROFILELIST_IMPL(nullptr);
  // Checked here because the implementation is then spared a null group; the caller sees the same
  // null as for a report that failed.
  if (!a_szGroup) {
    OSLOG(OS_LOG_ASSERT, "a_szGroup is null...");
    return nullptr;
  }
  const char* sz = m_pdbprofilelistimpl->ReportDataFile(a_szGroup);
  if (!sz) OSLOG(OS_LOG_ERROR, "ReportDataFile failed...");
  return sz;
}
void CDbProfileList::Free() {
  PROFILELIST_IMPL();
  m_pdbprofilelistimpl->Free();
}
void CDbProfileList::FilterProfilesByType(const char* a_szType) {
  PROFILELIST_IMPL();
  // Nothing is returned, so a caller cannot tell from the call whether any profile was affected.
  m_pdbprofilelistimpl->FilterProfilesByType(a_szType);
}
// A folder text, or null while it is unknown: never a folder relative to the current one.
static const char* Folder(const char* a_sz) { return a_sz[0] ? a_sz : nullptr; }

void CDbProfileList::Dump() {
  PROFILELIST_IMPL();
  m_pdbprofilelistimpl->Dump();
}
const char* CDbProfileList::GetUserProfileGraphicsDirectory() {
  PROFILELIST_IMPL(nullptr);
  // The folders are read straight from the implementation and not copied: the returned text
  // belongs to it and must not be used once this list is destroyed.
  return Folder(m_pdbprofilelistimpl->m_folders.szUserGraphics);
}
const char* CDbProfileList::GetUserProfileDirectory() {
  PROFILELIST_IMPL(nullptr);
  return Folder(m_pdbprofilelistimpl->m_folders.szUser);
}
const char* CDbProfileList::GetInstalledProfileGraphicsDirectory() {
  PROFILELIST_IMPL(nullptr);
  return Folder(m_pdbprofilelistimpl->m_folders.szInstalledGraphics);
}
const char* CDbProfileList::GetCurrentProfileDirectory() {
  PROFILELIST_IMPL(nullptr);
  // With no current profile p is null, and the choice falls to the installed folder, the same as
  // for a supplied profile. Folder then turns an unknown folder into null.
  CDbProfileItem* p = m_pdbprofilelistimpl->GetCurrentProfile();
  return Folder(p && p->IsProfileUser() ? m_pdbprofilelistimpl->m_folders.szUser
                                        : m_pdbprofilelistimpl->m_folders.szInstalled);
}

#undef PROFILELIST_IMPL
