// db_cdbconfig.cpp: the model configuration store: the sorted item table and
// its queries; the handle forwards each operation to its implementation.
#include "db_cdbconfig.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdbconfig_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// The target value is the index, so the order must follow EDBCONFIGTARGET. Name refuses anything
// outside 0 to 4, which keeps the closing null away from Join's strlen.
const char* const s_aszEdbconfigtarget[] = {"", "", "_adf", "_flatbed", "", nullptr};

// The parts joined into a_sz, as a "%s..." format would write them; false
// (a_sz then undefined) when they do not fit: the caller takes the
// formatted write, which cuts and logs such a name. Config names are built
// for every lookup, so they are not formatted when they fit.
bool Join(char* a_sz, size_t a_sizet, const char* const* a_apsz, size_t a_sizetParts) {
  if (!a_sz || !a_sizet) return false;
  size_t sizetAt = 0;
  for (size_t i = 0; i < a_sizetParts; i++) {
    const size_t sizet = strlen(a_apsz[i]);
    // The >= keeps one byte for the terminator: in a 256-byte buffer a joined length of 255 fits
    // and 256 does not. Earlier parts may already have been copied when this fails.
    if (sizetAt + sizet >= a_sizet) return false;
    memcpy(a_sz + sizetAt, a_apsz[i], sizet);
    sizetAt += sizet;
  }
  a_sz[sizetAt] = '\0';
  return true;
}

// Order is plain strcmp byte order. CompareKey and the hand-written searches in AddName and
// EnumGetFirst rely on the same order, so all of them must change together. A duplicate is logged,
// but both items stay in the table.
int CompareItems(const void* a_pv1, const void* a_pv2) {
  const DbConfigItem* p1 = (const DbConfigItem*)a_pv1;
  const DbConfigItem* p2 = (const DbConfigItem*)a_pv2;
  int i = strcmp(p1->szName, p2->szName);
  if (i == 0) OSLOG(OS_LOG_ASSERT, "cfg>>> Found a duplicate ID %s", p1->szName);
  return i;
}

// bsearch passes the key first and the table element second, so the first argument is a bare name
// and not a DbConfigItem.
int CompareKey(const void* a_pvKey, const void* a_pvItem) {
  return strcmp((const char*)a_pvKey, ((const DbConfigItem*)a_pvItem)->szName);
}

// The table's first capacity, which holds a sort manager's lists (some 70
// items for a scanner sorting by all four features); it doubles from there.
constexpr uint32_t kFirstItems = 128;

// True means "stop": callers put this first in an || chain, so the later checks can use the id
// without testing it again.
bool IdMissing(const char* a_szId) {
  if (a_szId && a_szId[0]) return false;
  OSLOG(OS_LOG_ASSERT, "cfg>>> a_szId is null or empty...");
  return true;
}

// a_szWhat is the parameter name for the log, as EnumGetNext checks a_szPrevEnum where the other
// callers check a_szEnum.
bool EnumMissing(const char* a_szEnum, const char* a_szWhat) {
  if (a_szEnum && a_szEnum[0]) return false;
  OSLOG(OS_LOG_ASSERT, "cfg>>> %s is null or empty...", a_szWhat);
  return true;
}

}  // namespace

// ---- The table ------------------------------------------------------------------

CDbConfigImpl::CDbConfigImpl(CDatabase* a_pdatabase) : m_p((DbConfigState*)calloc(1, sizeof(DbConfigState))) {
  // After a failed allocation the object exists with a null m_p. The methods here use m_p
  // untested, so the handle has to check it before forwarding, as CONFIG_IMPL_OR does.
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_p->pdatabase = a_pdatabase;
}

CDbConfigImpl::~CDbConfigImpl() {
  if (!m_p) return;
  // The texts are owned by the items, so they go before the table that holds their pointers.
  // Stopping at u32Count is enough because Remove clears the slot it vacates.
  for (uint32_t u = 0; u < m_p->u32Count; u++) OSMEMFREE(m_p->adbconfigitem[u].szText);
  free(m_p->adbconfigitem);
  OSMEMFREE(m_p->szModelDb);
  for (int i = 0; i < DB_PENDING_COUNT; i++) OSMEMFREE(m_p->aszPending[i]);
  OSMEMFREE(m_p->szDbConfig);
  OSMEMFREE(m_p->szNamePrefix);
  DeleteParser();
  free(m_p);
}

// The name is put together as prefix, id, target suffix, marker. For example, id "resolution" with
// target 2 and marker "_rangemin" gives "resolution_adf_rangemin", and a name prefix "x" turns
// that into "x_resolution_adf_rangemin".
bool CDbConfigImpl::Name(char* a_szName, size_t a_sizetName, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget,
                         const char* a_szMarker, bool a_blPrefix) {
  if (a_edbconfigtarget < 0 || a_edbconfigtarget > 4) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> bad a_edbconfigtarget...%d", (int)a_edbconfigtarget);
    return false;
  }
  const bool blPrefix = a_blPrefix && m_p->szNamePrefix && m_p->szNamePrefix[0];
  const char* const apsz[] = {blPrefix ? m_p->szNamePrefix : "", blPrefix ? "_" : "", a_szId,
                              s_aszEdbconfigtarget[a_edbconfigtarget], a_szMarker ? a_szMarker : ""};
  if (a_szId && Join(a_szName, a_sizetName, apsz, sizeof apsz / sizeof apsz[0])) return true;
  return COsString::SStrPrintf(a_szName, a_sizetName, "%s%s%s%s%s", apsz[0], apsz[1], apsz[2], apsz[3], apsz[4]) >= 0;
}

// A binary search, so it depends on the table being sorted. The result points into the table: a
// later insertion, removal or growth can move the item or put another one in its place.
DbConfigItem* CDbConfigImpl::Find(const char* a_szName) {
  if (!a_szName || !a_szName[0]) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> a_szId is null or empty...");
    return nullptr;
  }
  // Before the first item is added there is no table to hand to bsearch.
  if (m_p->u32Count == 0) return nullptr;
  return (DbConfigItem*)bsearch(a_szName, m_p->adbconfigitem, m_p->u32Count, sizeof(DbConfigItem), CompareKey);
}

// Recounts the items from the contents and then sorts them. The first empty name ends the count,
// so the items must be packed from slot 0; anything behind a gap would drop out of the store.
void CDbConfigImpl::Sort() {
  uint32_t u = 0;
  while (u < m_p->u32Capacity && m_p->adbconfigitem[u].szName[0]) u++;
  m_p->u32Count = u;
  if (u >= 2) qsort(m_p->adbconfigitem, u, sizeof(DbConfigItem), CompareItems);
}

bool CDbConfigImpl::Grow() {
  // The capacity goes 128, 256, 512 and is capped there. AddName turns away an item beyond 512
  // before asking for more room.
  const uint32_t u32New = m_p->u32Capacity ? std::min<uint32_t>(2 * m_p->u32Capacity, DB_CONFIG_ITEMS) : kFirstItems;
  // The result is held in p first, so that on failure the old table and its capacity remain valid.
  // On success the table may have moved, which invalidates item pointers taken earlier.
  DbConfigItem* p = (DbConfigItem*)realloc(m_p->adbconfigitem, u32New * sizeof(DbConfigItem));
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...");
    return false;
  }
  // realloc leaves the added part uninitialised, while an empty name must mark a free slot, as
  // Sort relies on it to find the end.
  memset(p + m_p->u32Capacity, 0, (u32New - m_p->u32Capacity) * sizeof(DbConfigItem));
  m_p->adbconfigitem = p;
  m_p->u32Capacity = u32New;
  return true;
}

// Returns the item of that name, creating it if needed. An existing item comes back with its text
// and number untouched; a new one has a null text and number 0. Null means it could not be added.
DbConfigItem* CDbConfigImpl::AddName(const char* a_szName) {
  OSLOG(OS_LOG_DEBUG, "cfg>>> add    %s", a_szName);
  DbConfigItem* p = Find(a_szName);
  if (p) return p;
  // (a missing name is refused, with the lookup's assertion once more)
  if (!a_szName || !a_szName[0]) return Find(a_szName);
  if (m_p->u32Count >= DB_CONFIG_ITEMS) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> ran out of room...<%s>", a_szName);
    return nullptr;
  }
  // The longest name is 63 characters plus the terminator. A longer one is refused rather than
  // cut, because a cut name would not be found again under its full form.
  if (strlen(a_szName) >= DB_CONFIG_NAMESIZE) return nullptr;
  // Growth has to come before the table pointer is taken below, since it may move the table.
  if (m_p->u32Count == m_p->u32Capacity && !Grow()) return nullptr;
  // Inserted at its place, so the table stays sorted without sorting it
  // again at every item.
  DbConfigItem* const a = m_p->adbconfigitem;
  // Finds the first slot whose name is not below the new one. Adding "d" to "a", "c", "e": the
  // middle is 1 and "c" is lower, so uLow becomes 2; then "e" is not lower, so uHigh becomes 2 and
  // the place is 2.
  uint32_t uLow = 0, uHigh = m_p->u32Count;
  while (uLow < uHigh) {
    const uint32_t uMid = uLow + (uHigh - uLow) / 2;
    if (strcmp(a[uMid].szName, a_szName) < 0) uLow = uMid + 1;
    else uHigh = uMid;
  }
  // Moves the items from the insertion point up by one; the ranges overlap, hence memmove. The
  // capacity check above guarantees the extra slot, and an insertion at the end moves nothing.
  memmove(&a[uLow + 1], &a[uLow], (m_p->u32Count - uLow) * sizeof(DbConfigItem));
  // The slot still holds the bytes of the item just moved up, including its szText. Without
  // clearing it, two items would own the same text.
  memset(&a[uLow], 0, sizeof(DbConfigItem));
  COsString::SStrCpy(a[uLow].szName, DB_CONFIG_NAMESIZE, a_szName);
  m_p->u32Count++;
  return &a[uLow];
}

// a_p must point to a used item of this table, since the index is computed from its address. Later
// items move down by one, so pointers to them no longer refer to the same item.
void CDbConfigImpl::Remove(DbConfigItem* a_p) {
  OSMEMFREE(a_p->szText);
  size_t sizetIndex = (size_t)(a_p - m_p->adbconfigitem);
  memmove(a_p, a_p + 1, (m_p->u32Count - sizetIndex - 1) * sizeof(DbConfigItem));
  // After the move the last item exists twice. Clearing the old copy drops its duplicate text
  // pointer and marks the slot as free.
  memset(&m_p->adbconfigitem[m_p->u32Count - 1], 0, sizeof(DbConfigItem));
  m_p->u32Count--;
}

// Queries call this ahead of the lookup, so asking an empty store is logged as an assertion of its
// own and not as a missing item.
bool CDbConfigImpl::Empty(const char* a_szId, const char* a_szEnum) {
  if (m_p->u32Count) return false;
  if (a_szEnum) OSLOG(OS_LOG_ASSERT, "cfg>>> attempting to get information from an empty list...%s %s", a_szId, a_szEnum);
  else OSLOG(OS_LOG_ASSERT, "cfg>>> attempting to get information from an empty list...%s", a_szId);
  return true;
}

// ---- Operations -------------------------------------------------------------------

void CDbConfigImpl::Add(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  char szName[256];
  if (IdMissing(a_szId) || !Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr)) return;
  // An item added this way has neither text nor number; its presence alone is the information, and
  // Exists tests for it.
  AddName(szName);
}

void CDbConfigImpl::Delete(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  char szName[256];
  if (IdMissing(a_szId) || !Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr)) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> del    %s", szName);
  DbConfigItem* p = Find(szName);
  // Deleting a name that is not in the table has no effect and is not reported as an error.
  if (p) Remove(p);
}

bool CDbConfigImpl::Exists(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  char szName[256];
  // The id is checked first because Empty prints it. An unusable id, an empty store and a refused
  // target all read as "does not exist".
  if (IdMissing(a_szId) || Empty(a_szId, nullptr) || !Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr))
    return false;
  bool bl = Find(szName) != nullptr;
  OSLOG(OS_LOG_DEBUG, "cfg>>> tst    %-64s %s", szName, bl ? "(found)" : "(not found)");
  return bl;
}

// Null can mean that the item is missing or that it was stored with a null text. Only the missing
// item logs an assertion, so Exists is the way to tell them apart.
const char* CDbConfigImpl::GetString(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  char szName[256];
  if (IdMissing(a_szId) || Empty(a_szId, nullptr) || !Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr))
    return nullptr;
  DbConfigItem* p = Find(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> getstr %s", szName);
    return nullptr;
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> getstr %-64s %12d %s", szName, (int)p->u64Number, p->szText ? p->szText : "(null)");
  return p->szText;
}

// Number of an item: a_szMarker null for the plain number, else the range
// marker (range names carry the name prefix).
static uint64_t Number(CDbConfigImpl* a_pimpl, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget,
                       const char* a_szMarker, const char* a_szWhat, uint64_t a_u64Missing) {
  char szName[256];
  if (IdMissing(a_szId) || a_pimpl->Empty(a_szId, nullptr) ||
      !a_pimpl->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, a_szMarker, a_szMarker != nullptr))
    return a_u64Missing;
  DbConfigItem* p = a_pimpl->Find(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> %s %s", a_szWhat, szName);
    return a_u64Missing;
  }
  // The cast to int narrows only the logged value; the full 64 bits are returned.
  OSLOG(OS_LOG_DEBUG, "cfg>>> %s %-64s %12d %s", a_szWhat, szName, (int)p->u64Number, p->szText ? p->szText : "(null)");
  return p->u64Number;
}

uint64_t CDbConfigImpl::GetNumber(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  // A stored number with all bits set cannot be told from a missing item.
  return Number(this, a_szId, a_edbconfigtarget, nullptr, "getnum", ~0ull);
}

uint64_t CDbConfigImpl::RangeGetMin(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  OSLOG(OS_LOG_DEBUG, "cfg>>> getmin %s", a_szId ? a_szId : "(null)");
  // Each bound is an item of its own, separate from the plain number under the same id. As 0 also
  // stands for "missing", a stored minimum of 0 looks the same as none.
  return Number(this, a_szId, a_edbconfigtarget, "_rangemin", "getmin", 0);
}

uint64_t CDbConfigImpl::RangeGetMax(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  return Number(this, a_szId, a_edbconfigtarget, "_rangemax", "getmax", 0);
}

void CDbConfigImpl::SetString(const char* a_szId, const char* a_szText, EDBCONFIGTARGET a_edbconfigtarget) {
  char szName[256];
  if (IdMissing(a_szId) || !Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr)) return;
  char* szCopy = nullptr;
  if (a_szText) {
    // The copy is made before the table is touched. A failure then leaves the old item as it was,
    // and a_szText may be this item's own text or a name inside the table, both of which the steps
    // below can free or move.
    szCopy = COsString::StrDuplicate(a_szText, __FILE__, __LINE__);
    if (!szCopy) {
      OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...<%s>", szName);
      return;
    }
  }
  DbConfigItem* p = AddName(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> unable to add item...<%s>", szName);
    // No item has taken the copy yet, so it must be released here.
    OSMEMFREE(szCopy);
    return;
  }
  OSMEMFREE(p->szText);
  p->szText = szCopy;
  // The number always follows the new text: "300dpi" gives 300, while "-5", "auto" or a null text
  // gives 0. Base 10 reads "010" as 10 and stops at the x in "0x10", giving 0. Digits beyond the
  // signed 64-bit range are capped at its maximum.
  p->u64Number = 0;
  if (szCopy && szCopy[0] >= '0' && szCopy[0] <= '9') p->u64Number = (uint64_t)strtoll(szCopy, nullptr, 10);
}

static void SetNumberItem(CDbConfigImpl* a_pimpl, const char* a_szId, uint64_t a_u64Number,
                          EDBCONFIGTARGET a_edbconfigtarget, const char* a_szMarker) {
  char szName[256];
  if (IdMissing(a_szId) ||
      !a_pimpl->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, a_szMarker, a_szMarker != nullptr))
    return;
  DbConfigItem* p = a_pimpl->AddName(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> unable to add item...<%s>", szName);
    return;
  }
  // Only the number changes, so a text stored earlier under this name stays and may then disagree
  // with it; SetString, by contrast, replaces both.
  p->u64Number = a_u64Number;
}

void CDbConfigImpl::SetNumber(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget) {
  SetNumberItem(this, a_szId, a_u64Number, a_edbconfigtarget, nullptr);
}
void CDbConfigImpl::RangeSetMin(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget) {
  // The bounds are stored independently: nothing here compares the minimum with the maximum, so
  // either may be set first.
  SetNumberItem(this, a_szId, a_u64Number, a_edbconfigtarget, "_rangemin");
}
void CDbConfigImpl::RangeSetMax(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget) {
  SetNumberItem(this, a_szId, a_u64Number, a_edbconfigtarget, "_rangemax");
}

// The full name of an enum value; false when it cannot be built.
static bool EnumName(CDbConfigImpl* a_pimpl, char* a_szName, size_t a_sizetName, const char* a_szId,
                     const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  // The value is joined to "_enum_" first, and Name then puts the id and the target suffix in
  // front of it.
  char szMarker[256];
  const char* const apsz[] = {"_enum_", a_szEnum ? a_szEnum : ""};
  if (!a_szEnum || !Join(szMarker, sizeof szMarker, apsz, 2)) {
    if (COsString::SStrPrintf(szMarker, sizeof szMarker, "_enum_%s", a_szEnum) < 0) return false;
  }
  // With id "pixeltype", value "gray" and target 3 the name is "pixeltype_flatbed_enum_gray". The
  // suffix stands before the marker, so the prefix "pixeltype_enum_" does not match the flatbed
  // values and each side can be listed separately.
  return a_pimpl->Name(a_szName, a_sizetName, a_szId, a_edbconfigtarget, szMarker);
}

void CDbConfigImpl::EnumAdd(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  if (IdMissing(a_szId) || EnumMissing(a_szEnum, "a_szEnum")) return;
  char szName[256];
  // The value lives only in the item's name. Adding it again finds the existing item, so a list
  // holds no duplicates.
  if (EnumName(this, szName, sizeof szName, a_szId, a_szEnum, a_edbconfigtarget)) AddName(szName);
}

void CDbConfigImpl::EnumDelete(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  if (IdMissing(a_szId) || EnumMissing(a_szEnum, "a_szEnum")) return;
  // The full name is built in a local buffer, so a_szEnum may itself point into the table, as the
  // results of EnumGetFirst and EnumGetNext do, without being affected by the removal.
  char szName[256];
  if (!EnumName(this, szName, sizeof szName, a_szId, a_szEnum, a_edbconfigtarget)) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> del    %s", szName);
  DbConfigItem* p = Find(szName);
  if (p) Remove(p);
}

bool CDbConfigImpl::EnumExists(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  // Empty comes last because it prints both the id and the value.
  if (IdMissing(a_szId) || EnumMissing(a_szEnum, "a_szEnum") || Empty(a_szId, a_szEnum)) return false;
  char szName[256];
  if (!EnumName(this, szName, sizeof szName, a_szId, a_szEnum, a_edbconfigtarget)) return false;
  bool bl = Find(szName) != nullptr;
  OSLOG(OS_LOG_DEBUG, "cfg>>> tst    %-64s %s", szName, bl ? "(found)" : "(not found)");
  return bl;
}

const char* CDbConfigImpl::EnumGetFirst(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  char szPrefix[256];
  if (IdMissing(a_szId) || Empty(a_szId, nullptr) || !Name(szPrefix, sizeof szPrefix, a_szId, a_edbconfigtarget, "_enum_"))
    return nullptr;
  // This length is also the offset of the value within a matching name.
  size_t sizet = strlen(szPrefix);
  // The table is sorted: the names that start with the prefix follow one
  // another from the place where the prefix itself would stand.
  uint32_t uLow = 0, uHigh = m_p->u32Count;
  while (uLow < uHigh) {
    const uint32_t uMid = uLow + (uHigh - uLow) / 2;
    if (strcmp(m_p->adbconfigitem[uMid].szName, szPrefix) < 0) uLow = uMid + 1;
    else uHigh = uMid;
  }
  // uLow equals the count when all names sort below the prefix, so the bound is tested before the
  // slot is read. The slot may also belong to another id, hence the comparison. For
  // "pixeltype_enum_bw" the result points at "bw" inside the stored name.
  if (uLow < m_p->u32Count && !strncmp(m_p->adbconfigitem[uLow].szName, szPrefix, sizet)) {
    const char* szName = m_p->adbconfigitem[uLow].szName;
    OSLOG(OS_LOG_DEBUG, "cfg>>> get1st %s", szName);
    return szName + sizet;
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> get1st %-64s (not found)", szPrefix);
  return nullptr;
}

const char* CDbConfigImpl::EnumGetNext(const char* a_szId, const char* a_szPrevEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  if (IdMissing(a_szId) || EnumMissing(a_szPrevEnum, "a_szPrevEnum") || Empty(a_szId, a_szPrevEnum)) return nullptr;
  OSLOG(OS_LOG_DEBUG, "cfg>>> getnxt %s(%s)", a_szId, a_szPrevEnum);
  // szName is larger because it takes the prefix, up to 255 characters, and the previous value
  // behind it.
  char szPrefix[256], szName[512];
  if (!Name(szPrefix, sizeof szPrefix, a_szId, a_edbconfigtarget, "_enum_")) return nullptr;
  if (COsString::SStrPrintf(szName, sizeof szName, "%s%s", szPrefix, a_szPrevEnum) < 0) return nullptr;
  size_t sizet = strlen(szPrefix);
  // The walk keeps no position: the previous value is looked up again by name on each call. If
  // that value has been deleted in the meantime, the walk ends here, so fetch the next value
  // before deleting the current one.
  DbConfigItem* p = Find(szName);
  // The bound is checked before p[1] is read, since in a full table the slot after the last item
  // lies outside the allocation. A neighbour with another prefix means the list has ended.
  if (p && p + 1 < m_p->adbconfigitem + m_p->u32Count && !strncmp(p[1].szName, szPrefix, sizet)) {
    OSLOG(OS_LOG_DEBUG, "cfg>>> getnxt %s", p[1].szName);
    return p[1].szName + sizet;
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> getnxt %-64s (not found)", szName);
  return nullptr;
}

void CDbConfigImpl::Dump() {
  // Leaves before the loop when debug logging is off, so the table is not walked for nothing.
  if (!OSLOGDEBUG()) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> Dumping CDbConfig...");
  for (int i = 0; i < (int)m_p->u32Count; i++) {
    const DbConfigItem* p = &m_p->adbconfigitem[i];
    if (!p->szName[0]) continue;
    // Unlike the log lines of the getters, this prints the number in full 64-bit width.
    OSLOG(OS_LOG_DEBUG, "cfg>>> %03d %-64s %20" PRIu64 " %s", i, p->szName, p->u64Number, p->szText ? p->szText : "(null)");
  }
}

// ---- The handle -------------------------------------------------------------------

#define CONFIG_IMPL_OR(ret)                                  \
  do {                                                       \
    if (!m_pdbconfig || !m_pdbconfig->m_p) {                 \
      OSLOG(OS_LOG_ASSERT, "cfg>>> m_pdbconfig is null..."); \
      return ret;                                            \
    }                                                        \
  } while (0)

CDbConfig::CDbConfig(CDatabase* a_pdatabase) : CDbConfig(a_pdatabase, true) {}

CDbConfig::CDbConfig(CDatabase* a_pdatabase, bool a_blLoadDbConfig)
    : m_pdbconfig(new (std::nothrow) CDbConfigImpl(a_pdatabase)) {
  // A failed allocation does not throw; it leaves a handle whose forwarders log and return their
  // fallback values.
  if (!m_pdbconfig) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pdbconfig, (int)sizeof(CDbConfigImpl),
        "CDbConfigImpl");
  // The implementation can exist without its state when its own allocation failed, so m_p is
  // tested before loading.
  if (m_pdbconfig->m_p && a_blLoadDbConfig) m_pdbconfig->LoadDbConfig();
}

CDbConfig::~CDbConfig() {
  if (!m_pdbconfig) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdbconfig);
  delete m_pdbconfig;
}

// The empty macro argument expands to a plain return, which is what the void forwarders need; the
// others pass the value to answer when there is no implementation.
void CDbConfig::Add(const char* a_szId, EDBCONFIGTARGET a_e) { CONFIG_IMPL_OR(); m_pdbconfig->Add(a_szId, a_e); }
void CDbConfig::Delete(const char* a_szId, EDBCONFIGTARGET a_e) { CONFIG_IMPL_OR(); m_pdbconfig->Delete(a_szId, a_e); }
bool CDbConfig::Exists(const char* a_szId, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(false);
  return m_pdbconfig->Exists(a_szId, a_e);
}
const char* CDbConfig::GetString(const char* a_szId, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(nullptr);
  return m_pdbconfig->GetString(a_szId, a_e);
}
uint64_t CDbConfig::GetNumber(const char* a_szId, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(~0ull);
  return m_pdbconfig->GetNumber(a_szId, a_e);
}
void CDbConfig::SetString(const char* a_szId, const char* a_szText, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR();
  m_pdbconfig->SetString(a_szId, a_szText, a_e);
}
void CDbConfig::SetNumber(const char* a_szId, uint64_t a_u64, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR();
  m_pdbconfig->SetNumber(a_szId, a_u64, a_e);
}
uint64_t CDbConfig::RangeGetMin(const char* a_szId, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(~0ull);
  return m_pdbconfig->RangeGetMin(a_szId, a_e);
}
uint64_t CDbConfig::RangeGetMax(const char* a_szId, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(0);
  return m_pdbconfig->RangeGetMax(a_szId, a_e);
}
void CDbConfig::RangeSetMin(const char* a_szId, uint64_t a_u64, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR();
  m_pdbconfig->RangeSetMin(a_szId, a_u64, a_e);
}
void CDbConfig::RangeSetMax(const char* a_szId, uint64_t a_u64, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR();
  m_pdbconfig->RangeSetMax(a_szId, a_u64, a_e);
}
void CDbConfig::EnumAdd(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR();
  m_pdbconfig->EnumAdd(a_szId, a_szEnum, a_e);
}
void CDbConfig::EnumDelete(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR();
  m_pdbconfig->EnumDelete(a_szId, a_szEnum, a_e);
}
bool CDbConfig::EnumExists(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(false);
  return m_pdbconfig->EnumExists(a_szId, a_szEnum, a_e);
}
const char* CDbConfig::EnumGetFirst(const char* a_szId, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(nullptr);
  return m_pdbconfig->EnumGetFirst(a_szId, a_e);
}
const char* CDbConfig::EnumGetNext(const char* a_szId, const char* a_szPrevEnum, EDBCONFIGTARGET a_e) {
  CONFIG_IMPL_OR(nullptr);
  return m_pdbconfig->EnumGetNext(a_szId, a_szPrevEnum, a_e);
}
void CDbConfig::Dump() { CONFIG_IMPL_OR(); m_pdbconfig->Dump(); }

const char* CDbConfig::GetModelDb() {
  CONFIG_IMPL_OR(nullptr);
  // This is the store's own buffer, not a copy: SetModelDb or the destructor releases it, so
  // callers must not free it or keep it beyond that.
  return m_pdbconfig->m_p->szModelDb;
}

EOSSTS CDbConfig::SetModelDb(const char* a_szText) {
  CONFIG_IMPL_OR(OS_STS_FAIL);
  char* sz = nullptr;
  if (a_szText) {
    const size_t sizet = strlen(a_szText) + 1;
    sz = (char*)OSMEMALLOC(sizet, "CDbConfig");
    if (!sz) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    memcpy(sz, a_szText, sizet);
  }
  // The old text is released only once the new copy exists, so a_szText may even be the pointer
  // that GetModelDb returned.
  OSMEMFREE(m_pdbconfig->m_p->szModelDb);
  m_pdbconfig->m_p->szModelDb = sz;
  return OS_STS_SUCCESS;
}

int CDbConfig::GetCount() {
  CONFIG_IMPL_OR(0);
  // The cast cannot overflow, as AddName holds the count at 512 or below.
  return (int)m_pdbconfig->m_p->u32Count;
}

bool CDbConfig::LoadReportInquiry(const char* a_szText, uint32_t a_u32Length, bool a_blInterfaceOpen,
                                  bool a_blImageComponent, int a_iFirmware) {
  // Without an implementation the inquiry is not kept, and the caller sees the same false as for a
  // refused text.
  CONFIG_IMPL_OR(false);
  return m_pdbconfig->LoadReportInquiry(a_szText, a_u32Length, a_blInterfaceOpen, a_blImageComponent, a_iFirmware);
}

bool CDbConfig::ProcessReportInquiry(const char* a_szModel, CDev* a_pdev) {
  CONFIG_IMPL_OR(false);
  return m_pdbconfig->ProcessReportInquiry(a_szModel, a_pdev);
}

bool CDbConfig::IsReportInquiryProcessed() {
  CONFIG_IMPL_OR(false);
  return m_pdbconfig->IsReportInquiryProcessed();
}

const char* CDbConfig::UseLanguage(bool a_blDevice, int a_iFirmware) {
  // Callers get a language name even when the implementation is absent, so they need no null check
  // for that case.
  CONFIG_IMPL_OR("en_usa");
  return m_pdbconfig->UseLanguage(a_blDevice, a_iFirmware);
}

#undef CONFIG_IMPL_OR
