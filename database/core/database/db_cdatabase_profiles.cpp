// db_cdatabase_profiles.cpp: the database's forwarders to its profile list,
// sort manager and stamp graphics.
#include "db_cdatabase.h"
#include "db_cdatabase_state.h"
#include "db_cdbprofilelist.h"
#include "db_cdbsorter.h"
#include "db_cdbstamps.h"
#include "os_coslog.h"

// The neighbour object, or a log line and ret when the database lacks it.
#define NEIGHBOUR_OR(field, what, ret)                      \
  if (!m_p || !m_p->field) {                                \
    OSLOG(OS_LOG_ERROR, "%s not available...", what);       \
    return ret;                                             \
  }
// Returns from the calling method when the list is missing, so it must stand before the first use
// of the pointer. The three guards differ only in the object they test and the word they log.
#define PROFILES_OR(ret) NEIGHBOUR_OR(pdbprofilelist, "profiles", ret)
#define SORTER_OR(ret) NEIGHBOUR_OR(pdbsorter, "sorter", ret)
#define STAMPS_OR(ret) NEIGHBOUR_OR(pdbstamps, "stamps", ret)

// ---- Profiles ----------------------------------------------------------------------

EOSSTS CDatabase::ProfileSetCurrent(const char* a_szName) {
  PROFILES_OR(OS_STS_FAIL);
  // The list's own status goes back unchanged. OS_STS_FAIL can therefore also mean that there is
  // no list, and then only the log line tells the difference.
  return m_p->pdbprofilelist->SetCurrent(a_szName);
}
EOSSTS CDatabase::ProfileSetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->SetCurrent(a_szGroup, a_szFile, a_uSize);
}
EOSSTS CDatabase::ProfileRestoreInstalledProfiles(bool a_blShare) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->RestoreInstalledProfiles(a_blShare);
}
EOSSTS CDatabase::ProfileUpdateShare(EDBID a_edbid) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->UpdateShare(a_edbid);
}
EOSSTS CDatabase::ProfileReset(bool a_blAll) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->Reset(a_blAll);
}
const char* CDatabase::ProfileReportProfileList() {
  // For the methods that return text, null is the answer when the list is missing, so callers must
  // test for it before using the text.
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->ReportProfileList();
}
const char* CDatabase::ProfileItem(int a_iLevel) {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->ProfileItem(a_iLevel);
}
const char* CDatabase::ProfileReportProfileItem(int a_iLevel) {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->ReportProfileItem(a_iLevel);
}
const char* CDatabase::ProfileReportDataFile(const char* a_szGroup) {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->ReportDataFile(a_szGroup);
}
// One entry point for two actions: a non-empty name creates a profile, while a null or empty name
// saves through the list's Save. In the second case a_szGraphicFile is not used.
EOSSTS CDatabase::ProfileCreate(const char* a_szName, const char* a_szGraphicFile) {
  PROFILES_OR(OS_STS_FAIL);
  if (a_szName && a_szName[0]) return m_p->pdbprofilelist->Create(a_szName, a_szGraphicFile);
  return m_p->pdbprofilelist->Save();
}
EOSSTS CDatabase::ProfileRename(const char* a_szName, const char* a_szGraphicFile) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->Rename(a_szName, a_szGraphicFile);
}
EOSSTS CDatabase::ProfileDelete(const char* a_szNext) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->Delete(a_szNext);
}
EOSSTS CDatabase::ProfileExport(const char* a_szPackageFile, const char* a_szUser) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->Export(a_szPackageFile, a_szUser);
}
EOSSTS CDatabase::ProfileImport(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser) {
  PROFILES_OR(OS_STS_FAIL);
  return m_p->pdbprofilelist->Import(a_szPackageFile, a_blKeep, a_szUser);
}
void CDatabase::ProfileFree() {
  // The empty argument turns the guard's return into a plain one, as a void method needs.
  PROFILES_OR();
  m_p->pdbprofilelist->Free();
}
void CDatabase::FilterProfilesByType(const char* a_szType) {
  PROFILES_OR();
  m_p->pdbprofilelist->FilterProfilesByType(a_szType);
}
const char* CDatabase::ProfileGetUserProfileGraphicsDirectory() {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->GetUserProfileGraphicsDirectory();
}
const char* CDatabase::ProfileGetUserProfileDirectory() {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->GetUserProfileDirectory();
}
const char* CDatabase::ProfileGetInstalledProfileGraphicsDirectory() {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->GetInstalledProfileGraphicsDirectory();
}
const char* CDatabase::ProfileGetCurrentProfileDirectory() {
  PROFILES_OR(nullptr);
  return m_p->pdbprofilelist->GetCurrentProfileDirectory();
}

// ---- Sort manager ------------------------------------------------------------------

int CDatabase::SorterResetXml(int a_iKind) {
  // The sorter's XML methods answer 1 for success and 0 for failure, not an EOSSTS, so their
  // result must not be compared with OS_STS_SUCCESS. A missing sorter counts as failure.
  SORTER_OR(0);
  EOSSTS eossts = m_p->pdbsorter->Clear(a_iKind);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error Resetting Current Sorter data from Defaults...%d", (int)eossts);
    return 0;
  }
  return 1;
}

// Stores the text as the current data of one kind and, with a_blBoth, as the profile data too.
// Null text is a request to clear that kind through the same Clear as SorterResetXml, and a_blBoth
// then plays no part.
int CDatabase::SorterSetXml(int a_iKind, const char* a_szXml, bool a_blBoth) {
  SORTER_OR(0);
  if (!a_szXml) {
    EOSSTS eossts = m_p->pdbsorter->Clear(a_iKind);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error clearing Sorter data...%d", (int)eossts);
      return 0;
    }
    return 1;
  }
  EOSSTS eossts = m_p->pdbsorter->Set(a_iKind, DB_SORTER_DATATYPE_CURRENT, a_szXml);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error setting Sorter data from Profile...%d", (int)eossts);
    return 0;
  }
  // Reached only once the current data was accepted, so refused text never gets into the profile
  // data. The result 1 speaks for the current data alone.
  if (a_blBoth) m_p->pdbsorter->Set(a_iKind, DB_SORTER_DATATYPE_PROFILE, a_szXml);
  return 1;
}

// Reads the current data, never the profile data. The barcode selector narrows the answer to the
// barcode feature; each other value of a_iKind gets all features together.
char* CDatabase::SorterGetXml(int a_iKind, bool a_bl) {
  SORTER_OR(nullptr);
  if (a_iKind == DB_SORTER_SELECT_BARCODE)
    return m_p->pdbsorter->Get(DB_SORTER_FEATURE_BARCODE, DB_SORTER_DATATYPE_CURRENT, a_bl);
  return m_p->pdbsorter->GetAll(DB_SORTER_DATATYPE_CURRENT, a_bl);
}

EOSSTS CDatabase::SorterSaveProfile() {
  SORTER_OR(OS_STS_FAIL);
  return m_p->pdbsorter->SaveProfile();
}

bool CDatabase::SorterIsProfileModified() {
  // False can mean an unmodified profile or a missing sorter; the log line marks the second case.
  SORTER_OR(false);
  return m_p->pdbsorter->IsProfileModified();
}

// A fixed size of 0x60000, which is 384 * 1024 = 393216. It does not depend on the sorter, so it
// can be asked before one exists.
int CDatabase::SorterGetMaxBufferSize() { return 0x60000; }

// ---- Stamp graphics ----------------------------------------------------------------

int CDatabase::IsStampGraphicSizeValid(const char* a_szPath) {
  // A missing stamps object gives 0 whatever the path is.
  STAMPS_OR(0);
  return m_p->pdbstamps->IsStampGraphicSizeValid(a_szPath);
}
EOSSTS CDatabase::StampGraphicAdd(const char* a_szTask) {
  STAMPS_OR(OS_STS_FAIL);
  return m_p->pdbstamps->StampGraphicAdd(a_szTask);
}
EOSSTS CDatabase::StampGraphicDelete(const char* a_szTask) {
  STAMPS_OR(OS_STS_FAIL);
  return m_p->pdbstamps->StampGraphicDelete(a_szTask);
}

// ---- Accessors ---------------------------------------------------------------------

CDbSorter* CDatabase::GetDbSorter() { return m_p ? m_p->pdbsorter : nullptr; }
// Like GetDbSorter, answers null without a log line when the object is missing, so callers can use
// it to test for presence.
CDbStamps* CDatabase::GetDbStamps() { return m_p ? m_p->pdbstamps : nullptr; }

#undef NEIGHBOUR_OR
#undef PROFILES_OR
#undef SORTER_OR
#undef STAMPS_OR
