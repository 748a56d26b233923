// db_cdbprofilelist_standin.cpp: the profile list handle without an
// implementation. The profiles are not part of this library yet, so the
// handle never gets one and every operation answers as a handle whose
// implementation is missing; only the user's profile folder, which needs
// nothing but the configuration, is known.
#include "db_cdbprofilelist.h"

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosfile.h"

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
// QVM_PROFILESDIR when set, else RootModelDirectory/profiles; null (logged
// as the missing implementation) when neither is known, so that no folder
// is ever taken relative to the current one.
const char* CDbProfileList::GetUserProfileDirectory() {
  static char s_szUserFolder[512];
  char szOverride[512] = "";
  COsCfg::GetEnv("QVM_PROFILESDIR", nullptr, sizeof(szOverride), szOverride);
  const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORY) : nullptr;
  if (szOverride[0]) {
    COsFile::PathSet(s_szUserFolder, sizeof(s_szUserFolder), szOverride);
  } else if (szRoot && szRoot[0]) {
    COsFile::PathSet(s_szUserFolder, sizeof(s_szUserFolder), szRoot);
    COsFile::PathAppend(s_szUserFolder, sizeof(s_szUserFolder), "profiles");
  } else {
    s_szUserFolder[0] = 0;
  }
  if (!s_szUserFolder[0]) PROFILELIST_IMPL(nullptr);
  return s_szUserFolder;
}
const char* CDbProfileList::GetInstalledProfileGraphicsDirectory() { PROFILELIST_IMPL(nullptr); }
const char* CDbProfileList::GetCurrentProfileDirectory() { PROFILELIST_IMPL(nullptr); }
