// db_cdbsorter_shared.cpp: the checks and text functions the sorting
// features share.
#include <cstring>

#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

// These helpers check single values and cut feature elements out of command texts. The validators
// accept or refuse a value, and ValidateRange can also correct it. SetCommon stores an element in
// a text slot, GetFeatureBlock builds one as a new text, and CheckForCommandOption only compares
// an inner value. ValidateEnum depends on m_pdbconfig and refuses everything while that is null.
EOSSTS CDbSorter::ValidateTrueFalse(const char* a_szName, const char* a_szValue) {
  if (a_szValue && (!strcmp(a_szValue, "true") || !strcmp(a_szValue, "false"))) return DB_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "Validation failed: '%s' is neither 'true' nor 'false'...", a_szName ? a_szName : "");
  return DB_STS_FAIL;
}

bool CDbSorter::ValidateRange(CDbSortRange* a_pRange, bool a_blFix) {
  if (!a_pRange) return false;
  const int i = a_pRange->GetCurrent();
  if (i >= a_pRange->GetMin() && i <= a_pRange->GetMax()) return true;
  if (!a_blFix) return false;
  // An outside value moves to the nearer limit: with limits 1 and 9, 12 becomes 9 and 0 becomes 1.
  a_pRange->SetCurrent(i < a_pRange->GetMin() ? a_pRange->GetMin() : a_pRange->GetMax(), false);
  return true;
}

bool CDbSorter::ValidateEnum(const char* a_szName, const char* a_szValue) {
  return m_pdbconfig && a_szName && a_szValue && m_pdbconfig->EnumExists(a_szName, a_szValue, DB_CONFIGTARGET_COMMON);
}

// The slot must hold null or a text that OSMEMFREE can release. A null text empties it; a text
// without the begin or end tag leaves the old content in place.
EOSSTS CDbSorter::SetCommon(const char* a_szText, const char* a_szBegin, const char* a_szEnd, char** a_pszSlot) {
  if (!a_szText) {
    OSMEMFREE(*a_pszSlot);
    *a_pszSlot = nullptr;
    return DB_STS_SUCCESS;
  }
  const char* szBegin = strstr(a_szText, a_szBegin);
  if (!szBegin) {
    OSLOG(OS_LOG_ERROR, "Sub-string not found (%s)...%s", a_szBegin, a_szText);
    // A missing begin tag has its own status, which lets SetText tell a text without this feature
    // from a broken element.
    return DB_STS_NOTMODIFIABLE;
  }
  const char* szEnd = strstr(szBegin + strlen(a_szBegin), a_szEnd);
  if (!szEnd) {
    OSLOG(OS_LOG_ERROR, "Sub-string not found (%s)...%s", a_szEnd, a_szText);
    return DB_STS_FAIL;
  }
  // The old text is released before the copy is made, so a_szText must not point into it. If the
  // copy fails, the slot is left null.
  OSMEMFREE(*a_pszSlot);
  *a_pszSlot = SortCopy(szBegin, (size_t)(szEnd - szBegin) + strlen(a_szEnd));
  if (!*a_pszSlot) {
    OSLOG(OS_LOG_ASSERT, "DbSorter>>> SetCommon() - OsMemAlloc failed...");
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSorter::SetSortString(CDbSortString* a_pHolder, const char* a_szValue, const char* a_szId) {
  // A null holder is reported as the caller's failed allocation.
  if (!a_pHolder) {
    OSLOG(OS_LOG_ASSERT, "SetSortString() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  const EOSSTS eossts = a_pHolder->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortString() - SetCurrentString() failed...ID=%s; Value=%s; Error Code=%d",
          a_szId ? a_szId : "", a_szValue ? a_szValue : "", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

char* CDbSorter::GetFeatureBlock(const char* a_szText, const char* a_szBegin, const char* a_szEnd) {
  const char* szContent = nullptr;
  size_t sizet = 0;
  // Empty content counts as no block, so the caller never gets a bare pair of tags.
  if (!SortFindContentCdata(a_szText, a_szBegin, a_szEnd, &szContent, &sizet) || !sizet) return nullptr;
  SortText text;
  text.Expect(strlen(a_szBegin) + sizet + strlen(a_szEnd));
  text.Append(a_szBegin);
  text.Append(szContent, sizet);
  text.Append(a_szEnd);
  return text.Take();
}

bool CDbSorter::CheckForCommandOption(const char* a_szText, const char* a_szOuterBegin, const char* a_szOuterEnd,
                                      const char* a_szInnerBegin, const char* a_szInnerEnd,
                                      const char* a_szExpected) {
  const char* szOuter = nullptr;
  size_t sizetOuter = 0;
  if (!SortFindContent(a_szText, a_szOuterBegin, a_szOuterEnd, &szOuter, &sizetOuter)) return false;
  // The inner search runs on a copy of the outer content alone, so it cannot match a tag that
  // follows the outer element.
  char* szCopy = SortCopy(szOuter, sizetOuter);
  if (!szCopy) return false;
  const char* szInner = nullptr;
  size_t sizetInner = 0;
  // The lengths must agree as well, since strncmp alone would accept "trueish" for "true". szInner
  // points into the copy, which is why the copy is freed only afterwards.
  const bool bl = SortFindContent(szCopy, a_szInnerBegin, a_szInnerEnd, &szInner, &sizetInner) && sizetInner &&
                  a_szExpected && strlen(a_szExpected) == sizetInner && !strncmp(szInner, a_szExpected, sizetInner);
  OSMEMFREE(szCopy);
  return bl;
}
