// db_cdatabase_lists.cpp: enumeration lists built or narrowed from the
// model configuration, for the setting rules.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_container.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

constexpr int DB_LIST_INLINE = 16;
// Also limits how many default items FixDefaultEnumFromDbConfig examines, so the noted values
// cannot outgrow the heap block.
constexpr int DB_LIST_MAX = 2048;
constexpr size_t DB_CONFIGNAMESIZE = 256;

// The lookup record of a setting, logged as missing when there is none.
const DbLookup2* CheckedLookup(const CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ASSERT, "a_hdbdatum is NULL");
    return nullptr;
  }
  const DbLookup2* p = a_p->GetLookup();
  if (!p) OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL (%d)", (int)a_p->GetId());
  return p;
}

// The configured enumeration of a setting: its TWAIN lexicon (or lexicon),
// "backgroundrear" for the rear background when asked, with "prefix_".
void ConfigName(char* a_szName, const CDbDatum* a_p, const DbLookup2* a_pdblookup2, const char* a_szPrefix,
                bool a_blBackgroundRule) {
  // An empty TWAIN lexicon counts as missing, and the plain lexicon is used instead.
  const char* sz = a_pdblookup2->szTwainLexicon && a_pdblookup2->szTwainLexicon[0] ? a_pdblookup2->szTwainLexicon
                                                                                  : a_pdblookup2->szLexicon;
  // The name is replaced before the prefix is put on, so a prefix "x" gives "x_backgroundrear".
  if (a_blBackgroundRule && a_p->GetId() == DB_ID_BACKGROUND &&
      (a_p->GetBin() == DB_BIN_BITONAL_REAR || a_p->GetBin() == DB_BIN_COLOR_REAR))
    sz = "backgroundrear";
  if (!sz) sz = "";
  if (a_szPrefix)
    COsString::SStrPrintf(a_szName, DB_CONFIGNAMESIZE, "%s_%s", a_szPrefix, sz);
  else
    COsString::SStrPrintf(a_szName, DB_CONFIGNAMESIZE, "%s", sz);
}

// Values noted for removal: 16 in place, then a heap block of 2048.
struct NotedValues {
  int aiInline[DB_LIST_INLINE];
  // Points into the object itself until the values move to the heap. A plain copy of the struct
  // would still point into the original, so it must stay where it was made.
  int* pi = aiInline;
  int iCount = 0;
  ~NotedValues() {
    if (pi != aiInline) OSMEMFREE(pi);
  }
  bool Add(int a_iValue) {
    // The 17th value triggers the move, once. If no memory can be had, the 16 noted values stay
    // valid and false tells the caller to give up.
    if (iCount == DB_LIST_INLINE && pi == aiInline) {
      int* piHeap = (int*)OSMEMALLOC(DB_LIST_MAX * sizeof(int), "CDatabase");
      if (!piHeap) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return false;
      }
      memcpy(piHeap, aiInline, sizeof aiInline);
      pi = piHeap;
    }
    if (iCount < DB_LIST_MAX) pi[iCount++] = a_iValue;
    return true;
  }
};

}  // namespace

// Narrows the default list to the configured values in two passes: unlisted values are first
// noted, then deleted. Deleting during the first pass would shift the items still to be read by
// index. With defaults 1, 2, 3 and only the names of 1 and 3 configured, 2 is noted and then
// removed.
void CDatabase::FixDefaultEnumFromDbConfig(CDbDatum* a_p, EDBCONFIGTARGET a_edbconfigtarget, const char* a_szPrefix) {
  const DbLookup2* pdblookup2 = CheckedLookup(a_p);
  if (!pdblookup2) return;
  char szName[DB_CONFIGNAMESIZE];
  ConfigName(szName, a_p, pdblookup2, a_szPrefix, true);
  const int iCount = EnumGetDefaultItemCount(a_p);
  if (iCount <= 0) {
    FixDefaultReset(a_p);
    return;
  }
  NotedValues noted;
  for (int i = 0; i < iCount && i < DB_LIST_MAX; i++) {
    const int iValue = EnumGetDefaultItem(a_p, i);
    const DbLookup2Enum* pitem = LookupDbEnum(pdblookup2, iValue);
    // Leaving here, as on a failed Add below, happens before the first deletion, so the default
    // list is either narrowed completely or left as it was.
    if (!pitem) {
      OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL for the Id = %d; Value = %d", (int)a_p->GetId(), iValue);
      return;
    }
    if (!ConfigEnumExists(szName, pitem->szLexicon, a_edbconfigtarget) && !noted.Add(iValue)) return;
  }
  for (int i = 0; i < noted.iCount; i++) EnumDeleteDefaultItem(a_p, noted.pi[i]);
  FixDefaultReset(a_p);
}

// Builds the list from the configuration instead of narrowing an existing one: the feeder's values
// are walked, and a model that also has "modeldirectoryflatbed" keeps just those the flatbed lists
// too. The order is that of the configuration walk, not of the numeric values.
void CDatabase::BuildDefaultEnumFromDbConfig(CDbDatum* a_p, const char* a_szPrefix, bool a_blSkipNone) {
  const DbLookup2* pdblookup2 = CheckedLookup(a_p);
  if (!pdblookup2) return;
  EnumDeleteAllDefaultItems(a_p);
  char szName[DB_CONFIGNAMESIZE], szValue[DB_CONFIGNAMESIZE];
  ConfigName(szName, a_p, pdblookup2, a_szPrefix, false);
  const bool blFlatbedToo = ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  for (const char* sz = ConfigEnumGetFirst(szName, DB_CONFIGTARGET_ADF); sz;
       sz = ConfigEnumGetNext(szName, szValue, DB_CONFIGTARGET_ADF)) {
    // The copy is the key from which the next step of the walk continues, so it must be made
    // before the tests that skip a value.
    COsString::SStrCpy(szValue, sizeof szValue, sz);
    if (a_blSkipNone && strcmp(szValue, "none") == 0) continue;
    if (blFlatbedToo && !ConfigEnumExists(szName, szValue, DB_CONFIGTARGET_FLATBED)) continue;
    if (const DbLookup2Enum* pitem = LookupLexiconEnum(pdblookup2, szValue)) EnumAddDefaultItem(a_p, (int)pitem->u32Value);
  }
  // No usable value was found, so the setting is withdrawn and its current value is not touched.
  if (EnumGetDefaultItemCount(a_p) <= 0) {
    SetAccess(a_p, DB_ACCESS_UNDEFINED);
    return;
  }
  FixDefaultReset(a_p);
  SetAccess(a_p, DB_ACCESS_READWRITE);
  const int iFirst = EnumGetCurrentItem(a_p, 0);
  if (!EnumHasCurrentItem(a_p, a_p->GetDefaultLong())) SetCurrentLong(a_p, iFirst, false);
  // A default outside the rebuilt list gives way to the first current item, for example 4 becomes
  // 3 when the list is 3, 5.
  if (!EnumHasDefaultItem(a_p, a_p->GetDefaultLong())) a_p->SetDefaultLong(iFirst);
}

// Walks the numbers from a_iFirst to a_iLast, so the list comes out in ascending value order
// whatever order the configuration has. For the range 1 to 4 with the names of 4 and 2 configured,
// it adds 2, then 4.
EOSSTS CDatabase::BuildOrderedListFromDbConfig(CDbDatum* a_p, int a_iFirst, int a_iLast, const char* a_szName,
                                               EDBCONFIGTARGET a_edbconfigtarget) {
  const DbLookup2* pdblookup2 = CheckedLookup(a_p);
  if (!pdblookup2) return OS_STS_FAIL;
  // Read before the list is emptied and reset, so that the earlier choice can be restored if it
  // survives.
  const int iBefore = a_p->GetCurrentLong();
  EnumDeleteAllDefaultItems(a_p);
  // The wider counter lets the loop end even when a_iLast is the largest int, where an int counter
  // would overflow.
  for (long long ll = a_iFirst; ll <= a_iLast; ll++) {
    const DbLookup2Enum* pitem = LookupDbEnum(pdblookup2, (int)ll);
    if (pitem && ConfigEnumExists(a_szName, pitem->szLexicon, a_edbconfigtarget)) EnumAddDefaultItem(a_p, (int)ll);
  }
  FixDefaultReset(a_p);
  if (EnumHasCurrentItem(a_p, iBefore))
    SetCurrentLong(a_p, iBefore, false);
  else if (EnumGetCurrentItemCount(a_p) > 0)
    SetCurrentLong(a_p, EnumGetCurrentItem(a_p, 0), false);
  return OS_STS_SUCCESS;
}

// Removes the sizes that exceed the configured sheet in either direction; a size exactly equal to
// the maximum stays. No reset follows here, unlike in the other list builders.
EOSSTS CDatabase::EnumSizeConstrainDefaultList(CDbDatum* a_p) {
  if (!a_p) return OS_STS_SUCCESS;
  const uint64_t u64MaxWidth = ConfigRangeGetMax("sheetwidth", DB_CONFIGTARGET_COMMON);
  const uint64_t u64MaxHeight = ConfigRangeGetMax("sheetheight", DB_CONFIGTARGET_COMMON);
  // Walk from the end, so a removal never moves an entry not yet looked at.
  for (int i = EnumGetDefaultItemCount(a_p) - 1; i >= 0; i--) {
    const int iSize = EnumGetDefaultItem(a_p, i);
    if (iSize == DB_ID_SUPPORTEDSIZES_ENUM_NONE) continue;
    const int iWidth = Convert1200FromSupportedSizes(iSize, false, 0, 0, DB_ID_FRAMEWIDTH);
    const int iHeight = Convert1200FromSupportedSizes(iSize, false, 0, 0, DB_ID_FRAMEHEIGHT);
    // Conversions below 1 are sorted out before the casts, since a negative number would turn into
    // a huge unsigned one. With a maximum of 0, each size except NONE is removed.
    if (iWidth < 1 || iHeight < 1 || (uint64_t)iWidth > u64MaxWidth || (uint64_t)iHeight > u64MaxHeight)
      EnumDeleteDefaultItem(a_p, iSize);
  }
  return OS_STS_SUCCESS;
}
