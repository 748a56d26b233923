// db_cdbprofilelist_standin.cpp: the profile list with its Default profile
// only. The Default profile (the library's built-in database) is loaded with
// the list and applied by selecting it, by re-applying the current profile
// and by a reset; profile files, folders, export and import are not part of
// this library yet, so those operations answer "not available"; only the
// user's profile folder, which needs nothing but the configuration, is known.
#include "db_cdbprofilelist.h"

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbprofileitem.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosfile.h"
#include "os_cosmem.h"

struct CDbProfileListImpl {
  CDatabase* pdatabase;
  CDbProfileItem* pdbprofileitemDefault;
  bool blLoaded;
  // Loaded and not yet applied: the database holds the Default values already.
  bool blLoadedButNotSet;
};

// Logs an operation this library does not have and answers ret.
#define PROFILELIST_NOTAVAILABLE(ret)                                         \
  do {                                                                        \
    OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__);  \
    return ret;                                                               \
  } while (0)
// Logs the missing implementation and answers ret.
#define PROFILELIST_IMPL(ret)                                                      \
  do {                                                                           \
    OSSTATEMISSING(m_pdbprofilelistimpl, OS_LOG_ASSERT, "m_pdbprofilelistimpl is null"); \
    return ret;                                                                  \
  } while (0)

// Applies the Default profile: back to the built-in defaults (a_blAll: the
// protected settings too), then the window bin and image kinds follow.
static EOSSTS ApplyDefault(CDbProfileListImpl* a_p, bool a_blAll) {
  if (!a_p->blLoaded) {
    OSLOG(OS_LOG_ERROR, "Default profile not loaded...");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = a_p->pdbprofileitemDefault->ResetToDatabaseResource(a_blAll);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "ResetToDatabaseResource failed...");
    return eossts;
  }
  a_p->pdatabase->NotifyResetProfiles();
  return OS_STS_SUCCESS;
}

CDbProfileList::CDbProfileList(CDatabase* a_pdatabase, unsigned) : m_pdbprofilelistimpl(nullptr) {
  if (!a_pdatabase) return;
  CDbProfileItem* pdbprofileitem = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbProfileItem, a_pdatabase);
  if (!pdbprofileitem) return;
  m_pdbprofilelistimpl = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbProfileListImpl);
  if (!m_pdbprofilelistimpl) {
    OSMEMDELETE(pdbprofileitem);
    return;
  }
  *m_pdbprofilelistimpl = CDbProfileListImpl{a_pdatabase, pdbprofileitem, false, false};
}
CDbProfileList::~CDbProfileList() {
  if (!m_pdbprofilelistimpl) return;
  OSMEMDELETE(m_pdbprofilelistimpl->pdbprofileitemDefault);
  OSMEMDELETE(m_pdbprofilelistimpl);
}

EOSSTS CDbProfileList::Load() {
  if (!m_pdbprofilelistimpl) PROFILELIST_IMPL(OS_STS_FAIL);
  EOSSTS eossts = m_pdbprofilelistimpl->pdbprofileitemDefault->LoadDatabaseResource(false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return eossts;
  }
  m_pdbprofilelistimpl->blLoaded = m_pdbprofilelistimpl->blLoadedButNotSet = true;
  return OS_STS_SUCCESS;
}
// Only the Default profile exists: it is always the current one. The first
// call after loading settles the list: without a name the loaded values
// stand, with a name it is refused once.
EOSSTS CDbProfileList::SetCurrent(const char* a_szName) {
  if (!m_pdbprofilelistimpl) PROFILELIST_IMPL(OS_STS_FAIL);
  const bool blNamed = a_szName && a_szName[0];
  const bool blFirst = m_pdbprofilelistimpl->blLoadedButNotSet;
  m_pdbprofilelistimpl->blLoadedButNotSet = false;
  if (blFirst && blNamed) {
    OSLOG(OS_LOG_ASSERT, "m_blLoadedButNotSet error...");
    return OS_STS_FAIL;
  }
  if (blNamed && strcmp(a_szName, "Default")) {
    OSLOG(OS_LOG_ERROR, "name not found...<%s>", a_szName);
    return OS_STS_FAIL;
  }
  if (!blFirst) {
    EOSSTS eossts = ApplyDefault(m_pdbprofilelistimpl, false);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "SetCurrent failed...");
      return eossts;
    }
  }
  m_pdbprofilelistimpl->pdatabase->SetCurrentWindowBin();
  m_pdbprofilelistimpl->pdatabase->FixImagesDifferent(true);
  return OS_STS_SUCCESS;
}
EOSSTS CDbProfileList::SetCurrent(const char*, const char*, unsigned) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::RestoreInstalledProfiles(bool) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::UpdateShare(EDBID) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::Reset(bool a_blAll) {
  if (!m_pdbprofilelistimpl) PROFILELIST_IMPL(OS_STS_FAIL);
  if (!a_blAll) return SetCurrent(nullptr);
  return ApplyDefault(m_pdbprofilelistimpl, true);
}
const char* CDbProfileList::ReportProfileList() { PROFILELIST_NOTAVAILABLE(nullptr); }
const char* CDbProfileList::ProfileItem(int) { PROFILELIST_NOTAVAILABLE(nullptr); }
const char* CDbProfileList::ReportProfileItem(int) { PROFILELIST_NOTAVAILABLE(nullptr); }
const char* CDbProfileList::ReportDataFile(const char*) { PROFILELIST_NOTAVAILABLE(nullptr); }
EOSSTS CDbProfileList::Create(const char*, const char*) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::Save() { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::Rename(const char*, const char*) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::Delete(const char*) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::Export(const char*, const char*) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
EOSSTS CDbProfileList::Import(const char*, bool, const char*) { PROFILELIST_NOTAVAILABLE(OS_STS_FAIL); }
// The list holds the Default profile only, which has no type: nothing of
// any type is there to hide.
void CDbProfileList::FilterProfilesByType(const char* a_szType) {
  if (!a_szType || !a_szType[0]) OSLOG(OS_LOG_ERROR, "FilterProfilesByType(): a_szProfileType cannot be empty!");
}
void CDbProfileList::Free() { PROFILELIST_NOTAVAILABLE(); }
const char* CDbProfileList::GetUserProfileGraphicsDirectory() { PROFILELIST_NOTAVAILABLE(nullptr); }
// QVM_PROFILESDIR when set, else RootModelDirectory/profiles; null (logged
// as not available) when neither is known, so that no folder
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
  if (!s_szUserFolder[0]) PROFILELIST_NOTAVAILABLE(nullptr);
  return s_szUserFolder;
}
const char* CDbProfileList::GetInstalledProfileGraphicsDirectory() { PROFILELIST_NOTAVAILABLE(nullptr); }
const char* CDbProfileList::GetCurrentProfileDirectory() { PROFILELIST_NOTAVAILABLE(nullptr); }
