// db_cdbprofilelist_standin.cpp: the profile list handle without an
// implementation. The profiles are not part of this library yet, so the
// handle never gets one and every operation answers as a handle whose
// implementation is missing.
#include "db_cdbprofilelist.h"

#include "os_coslog.h"

// Logs the missing implementation and answers ret.
#define PROFILELIST_IMPL(ret)                                                      \
  do {                                                                           \
    OSSTATEMISSING(m_pdbprofilelistimpl, OS_LOG_ASSERT, "m_pdbprofilelistimpl is null"); \
    return ret;                                                                  \
  } while (0)

CDbProfileList::CDbProfileList(CDatabase*, unsigned) : m_pdbprofilelistimpl(nullptr) {}
CDbProfileList::~CDbProfileList() = default;

EOSSTS CDbProfileList::Load() { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::SetCurrent(const char*) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::SetCurrent(const char*, const char*, unsigned) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::RestoreInstalledProfiles(bool) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::UpdateShare(EDBID) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::Reset(bool) { PROFILELIST_IMPL(OS_STS_FAIL); }
const char* CDbProfileList::ReportProfileList() { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::ProfileItem(int) { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::ReportProfileItem(int) { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::ReportDataFile(const char*) { PROFILELIST_IMPL(nullptr); }
EOSSTS CDbProfileList::Create(const char*, const char*) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::Save() { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::Rename(const char*, const char*) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::Delete(const char*) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::Export(const char*, const char*) { PROFILELIST_IMPL(OS_STS_FAIL); }
EOSSTS CDbProfileList::Import(const char*, bool, const char*) { PROFILELIST_IMPL(OS_STS_FAIL); }
void CDbProfileList::FilterProfilesByType(const char*) { PROFILELIST_IMPL(); }
void CDbProfileList::Free() { PROFILELIST_IMPL(); }
const char* CDbProfileList::GetUserProfileGraphicsDirectory() { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::GetUserProfileDirectory() { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::GetInstalledProfileGraphicsDirectory() { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::GetCurrentProfileDirectory() { PROFILELIST_IMPL(nullptr); }
