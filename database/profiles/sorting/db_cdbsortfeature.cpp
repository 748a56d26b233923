// db_cdbsortfeature.cpp: the text keeping that every sorting feature does alike.
#include "db_cdbsortfeature.h"

#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_csortdispatch.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

// A feature's current, profile and backup texts are kept here, and its element is fed to its
// loader. SetText and GetText work on the slots of FeatureTexts; SaveBackup and RestoreBackup move
// the current state out and back in, the latter through the sort manager so that values and text
// change together. DiffersFromProfile compares the plain form with the profile copy or the
// default. For parsing, SetUpLoader has to succeed before LoadOwnElement may use the loader.
EOSSTS CDbSortFeature::SetText(FeatureTexts* a_p, EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  EOSSTS eossts = DB_STS_SUCCESS;
  switch (a_edt) {
    case DB_SORTER_DATATYPE_DEFAULT:
      OSLOG(OS_LOG_ERROR, "Can't set 'Default' value...%d", (int)a_edt);
      return DB_STS_FAIL;
    case DB_SORTER_DATATYPE_CURRENT:
      eossts = CDbSorter::SetCommon(a_szText, a_p->szBegin, a_p->szEnd, &a_p->szCurrent);
      break;
    case DB_SORTER_DATATYPE_PROFILE:
      // The profile copy is dropped before the new text is looked at, so a text without the
      // element leaves no copy and comparisons fall back to the default. The current text, by
      // contrast, survives such a call.
      OSMEMFREE(a_p->szProfile);
      a_p->szProfile = nullptr;
      if (a_szText) eossts = CDbSorter::SetCommon(a_szText, a_p->szBegin, a_p->szEnd, &a_p->szProfile);
      break;
    case DB_SORTER_DATATYPE_NODATA:
      return DB_STS_SUCCESS;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt);
      return DB_STS_FAIL;
  }
  // A text without this feature's element is an ordinary case, so that status is passed on without
  // a log entry.
  if (eossts != DB_STS_SUCCESS && eossts != DB_STS_NOTMODIFIABLE)
    OSLOG(OS_LOG_ERROR, "Sorter -> SetCommon() failed...%d", (int)eossts);
  return eossts;
}

const char* CDbSortFeature::GetText(const FeatureTexts* a_p, EDB_SORTER_DATATYPE a_edt) {
  switch (a_edt) {
    case DB_SORTER_DATATYPE_DEFAULT: return a_p->szDefault;
    case DB_SORTER_DATATYPE_CURRENT: return a_p->szCurrent;
    case DB_SORTER_DATATYPE_PROFILE: return a_p->szProfile;
    case DB_SORTER_DATATYPE_NODATA: return nullptr;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt);
      return nullptr;
  }
}

// The text belongs to the configuration and is only lent out; callers must not free it. A missing
// sort manager or database is logged just like a missing entry.
const char* CDbSortFeature::GetInquiry(CDbSorter* a_pdbsorter, const char* a_szEntry) {
  CDatabase* pdatabase = a_pdbsorter ? a_pdbsorter->GetDatabase() : nullptr;
  const char* sz = pdatabase ? pdatabase->ConfigGetString(a_szEntry, DB_CONFIGTARGET_COMMON) : nullptr;
  if (!sz) OSLOG(OS_LOG_ERROR, "Get() - couldn't find <%s> inquiry value...", a_szEntry);
  return sz;
}

// Ownership of a_szPlain passes in whatever the status: it becomes the backup or is freed here, so
// the caller must not touch it again.
EOSSTS CDbSortFeature::SaveBackup(FeatureTexts* a_p, EDB_SORTER_DATATYPE a_edt, char* a_szPlain) {
  switch (a_edt) {
    case DB_SORTER_DATATYPE_CURRENT:
      // A plain form that could not be built leaves an earlier backup untouched.
      if (!a_szPlain) return DB_STS_FAIL;
      OSMEMFREE(a_p->szBackup);
      a_p->szBackup = a_szPlain;
      return DB_STS_SUCCESS;
    case DB_SORTER_DATATYPE_INQUIRY: OSLOG(OS_LOG_ERROR, "Can't backup 'Inquiry' value...%d", 1); break;
    case DB_SORTER_DATATYPE_DEFAULT: OSLOG(OS_LOG_ERROR, "Can't backup 'Default' value...%d", 2); break;
    case DB_SORTER_DATATYPE_PROFILE:
    case DB_SORTER_DATATYPE_NODATA: OSMEMFREE(a_szPlain); return DB_STS_SUCCESS;
    default: OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt); break;
  }
  // The refused data types meet here, so their text is freed as well.
  OSMEMFREE(a_szPlain);
  return DB_STS_FAIL;
}

EOSSTS CDbSortFeature::RestoreBackup(FeatureTexts* a_p, EDB_SORTER_DATATYPE a_edt, CDbSorter* a_pdbsorter,
                                     EDB_SORTER_FEATURE a_e, const char* a_szTitle) {
  switch (a_edt) {
    case DB_SORTER_DATATYPE_CURRENT: {
      // With no backup there is nothing to undo, which counts as success.
      if (!a_p->szBackup) return DB_STS_SUCCESS;
      // The values are loaded before the text is replaced. If loading fails, the return comes
      // before SetText and the backup is still there for another try.
      const EOSSTS eossts = a_pdbsorter->LoadPlainForm(a_e, a_p->szBackup);
      if (eossts != DB_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Error parsing/validating 'backup' Sort by %s XML string...%d", a_szTitle, (int)eossts);
        return eossts;
      }
      const EOSSTS eosstsSet = SetText(a_p, DB_SORTER_DATATYPE_CURRENT, a_p->szBackup);
      // SetText has stored its own copy in szCurrent, so the backup can go. With the slot null, a
      // second restore does nothing.
      OSMEMFREE(a_p->szBackup);
      a_p->szBackup = nullptr;
      return eosstsSet;
    }
    case DB_SORTER_DATATYPE_INQUIRY: OSLOG(OS_LOG_ERROR, "Can't restore 'Inquiry' value...%d", 1); return DB_STS_FAIL;
    case DB_SORTER_DATATYPE_DEFAULT: OSLOG(OS_LOG_ERROR, "Can't restore 'Default' value...%d", 2); return DB_STS_FAIL;
    case DB_SORTER_DATATYPE_PROFILE:
    case DB_SORTER_DATATYPE_NODATA: return DB_STS_SUCCESS;
    default: OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt); return DB_STS_FAIL;
  }
}

bool CDbSortFeature::DiffersFromProfile(const FeatureTexts* a_p, char* a_szPlain, const char* a_szWhat) {
  if (!a_szPlain) {
    OSLOG(OS_LOG_ASSERT, "Could not find 'current' sort by %s data...", a_szWhat);
    return true;
  }
  char* szA = SortCompact(a_szPlain);
  // Without a profile copy the built-in default stands in, so an untouched configuration does not
  // count as modified.
  char* szB = SortCompact(a_p->szProfile ? a_p->szProfile : a_p->szDefault);
  // A comparison that cannot be made counts as a change: the profile is
  // then offered for saving rather than silently kept.
  const bool bl = !szA || !szB || strcmp(szA, szB) != 0;
  OSMEMFREE(a_szPlain);
  OSMEMFREE(szA);
  OSMEMFREE(szB);
  return bl;
}

// The out pointer is null unless the status is success, so only then is there something to free.
// Unlike SetCommon, a missing end tag gives the same status as a missing begin tag.
EOSSTS CDbSortFeature::OwnElement(const FeatureTexts* a_p, const char* a_szText, char** a_pszElement) {
  *a_pszElement = nullptr;
  const char* szBegin = a_szText ? strstr(a_szText, a_p->szBegin) : nullptr;
  const char* szEnd = szBegin ? strstr(szBegin, a_p->szEnd) : nullptr;
  if (!szEnd) return DB_STS_NOTMODIFIABLE;
  *a_pszElement = SortCopy(szBegin, (size_t)(szEnd - szBegin) + strlen(a_p->szEnd));
  return *a_pszElement ? DB_STS_SUCCESS : DB_STS_NOMEMORY;
}

int CDbSortFeature::InquiryRangeMax(CDbSorter* a_pdbsorter, const char* a_szEntry, const char* a_szId) {
  // No model offers more rules or groups than this; a larger maximum is taken as this.
  constexpr long kLimit = 256;
  CDatabase* pdatabase = a_pdbsorter ? a_pdbsorter->GetDatabase() : nullptr;
  const char* szInquiry = pdatabase ? pdatabase->ConfigGetString(a_szEntry, DB_CONFIGTARGET_COMMON) : nullptr;
  // The id is expected with its angle brackets, as in ">sortpatchrulecount<", so that it cannot
  // match inside a longer id.
  const char* szId = szInquiry ? strstr(szInquiry, a_szId) : nullptr;
  const char* szRangeEnd = szId ? strstr(szId, "</range>") : nullptr;
  const char* szMax = szId ? strstr(szId, "<rangemax>") : nullptr;
  // Both searches run on to the end of the inquiry, so a rangemax found behind the range's end
  // belongs to a later range and must not be used.
  if (!szRangeEnd || !szMax || szMax > szRangeEnd) return 0;
  // sizeof counts the terminator, so 1 is taken off to step over exactly the 10 characters of the
  // tag. strtol stops at the next tag and gives 0 when no digits follow.
  const long l = strtol(szMax + sizeof "<rangemax>" - 1, nullptr, 10);
  // The result stays within 0 to 256: 300 becomes 256, -5 becomes 0 and 40 stays 40.
  return l < 0 ? 0 : l > kLimit ? (int)kLimit : (int)l;
}

EOSSTS CDbSortFeature::SetUpLoader(CSortDispatch* a_ploader, const char* a_szTitle) {
  // The loader is null here when its allocation in ParseOwnElement failed. On any status but
  // success that function deletes the loader and returns the status, so no half-prepared loader is
  // used.
  if (!a_ploader) {
    OSLOG(OS_LOG_ERROR, "Dispatcher not created in %s::ParseCurrent()", a_szTitle);
    return DB_STS_FAIL;
  }
  const EOSSTS eossts = a_ploader->SetupDispatchTemplate();
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Failure returned from SetupDispatchTemplate()");
  return eossts;
}

EOSSTS CDbSortFeature::LoadOwnElement(CSortDispatch* a_ploader, const FeatureTexts* a_ptexts, const char* a_szText) {
  // Only the feature's own element: a command may carry other features' too.
  char* sz = nullptr;
  const EOSSTS eosstsElement = OwnElement(a_ptexts, a_szText, &sz);
  // No loader runs when the element is missing, so the feature's values stay as they are.
  if (eosstsElement != DB_STS_SUCCESS) return eosstsElement;
  const EOSSTS eossts = a_ploader->Process(sz);
  // The copy is needed only during Process and is freed before the status is looked at, so a
  // failed load does not leak it.
  OSMEMFREE(sz);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Failure returned from Dispatcher's Process(xml)");
  return eossts;
}
