// db_cdbconfig.cpp: the model configuration store.
#include "db_cdbconfig.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// Suffix for each target, indexed by its value: 2 gives "_adf", 3 gives "_flatbed", while 0, 1 and
// 4 add nothing and so reach the same item for the same id.
const char* const s_aszEdbconfigtarget[] = {"", "", "_adf", "_flatbed", "", nullptr};

// The first u32Count slots hold the items in strcmp order of szName, and the slots after them are
// zeroed. Lookup, counting and the enum walk depend on both rules. The state owns szModelDb and
// each item's szText; pdatabase is only stored here.
struct DbConfigState {
  uint32_t u32Count;
  DbConfigItem adbconfigitem[DB_CONFIG_ITEMS];
  char* szModelDb;
  CDatabase* pdatabase;
};

// Order for qsort. It must match CompareKey, or the binary search misses items. Add looks a name
// up before inserting it, so equal names are not expected here and are logged.
int CompareItems(const void* a_pv1, const void* a_pv2) {
  const DbConfigItem* p1 = (const DbConfigItem*)a_pv1;
  const DbConfigItem* p2 = (const DbConfigItem*)a_pv2;
  int i = strcmp(p1->szName, p2->szName);
  if (i == 0) OSLOG(OS_LOG_ASSERT, "cfg>>> Found a duplicate ID %s", p1->szName);
  return i;
}

// bsearch passes the key first, and here the key is the bare name, not a DbConfigItem.
int CompareKey(const void* a_pvKey, const void* a_pvItem) {
  return strcmp((const char*)a_pvKey, ((const DbConfigItem*)a_pvItem)->szName);
}

// True means the id cannot be used. Callers test this first in their conditions, so a null id does
// not reach the formatting in Name.
bool IdMissing(const char* a_szId) {
  if (a_szId && a_szId[0]) return false;
  OSLOG(OS_LOG_ASSERT, "cfg>>> a_szId is null or empty...");
  return true;
}

}  // namespace

// Keeps everything in one flat, sorted array of named items. Targets, range limits and enum values
// have no structure of their own: each is encoded in the item's full name, which Name builds and
// Find looks up.
class CDbConfigImpl {
 public:
  DbConfigState* m_p = nullptr;

  // Builds [prefix_]id + suffix + marker; false for a target out of 0-4 or
  // a name that does not fit.
  bool Name(char* a_szName, size_t a_sizetName, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget,
            const char* a_szMarker) {
    // Guards the table index below and keeps the closing null entry out of the format call. As an
    // example, id "mode" with target 3 and marker "_rangemin" becomes "mode_flatbed_rangemin".
    if (a_edbconfigtarget < 0 || a_edbconfigtarget > 4) {
      OSLOG(OS_LOG_ASSERT, "cfg>>> bad a_edbconfigtarget...%d", (int)a_edbconfigtarget);
      return false;
    }
    return COsString::SStrPrintf(a_szName, a_sizetName, "%s%s%s", a_szId, s_aszEdbconfigtarget[a_edbconfigtarget],
                                 a_szMarker ? a_szMarker : "") >= 0;
  }
  // Binary search over the sorted part of the array. The pointer is good only until the next
  // insertion or removal, since both move items between slots.
  DbConfigItem* Find(const char* a_szName) {
    if (!a_szName || !a_szName[0]) {
      OSLOG(OS_LOG_ASSERT, "cfg>>> a_szId is null or empty...");
      return nullptr;
    }
    if (m_p->u32Count == 0) return nullptr;
    return (DbConfigItem*)bsearch(a_szName, m_p->adbconfigitem, m_p->u32Count, sizeof(DbConfigItem), CompareKey);
  }
  // Recounts before sorting: the count is the index of the first empty name, so used slots must
  // have no gap between them. With 3 items and a new name written in slot 3, the count becomes 4.
  void Sort() {
    uint32_t u = 0;
    while (u < DB_CONFIG_ITEMS && m_p->adbconfigitem[u].szName[0]) u++;
    m_p->u32Count = u;
    if (u >= 2) qsort(m_p->adbconfigitem, u, sizeof(DbConfigItem), CompareItems);
  }
  // The item of the full name, added when missing; null when there is no room.
  DbConfigItem* Add(const char* a_szName) {
    OSLOG(OS_LOG_DEBUG, "cfg>>> add    %s", a_szName);
    DbConfigItem* p = Find(a_szName);
    if (p) return p;
    if (m_p->u32Count >= DB_CONFIG_ITEMS) {
      OSLOG(OS_LOG_ASSERT, "cfg>>> ran out of room...<%s>", a_szName);
      return nullptr;
    }
    // A name that would not fit with its NUL is refused, as a shortened one could not be found
    // again under its full name.
    if (strlen(a_szName) >= DB_CONFIG_NAMESIZE) return nullptr;
    // The first free slot is already zeroed, so the new item starts with number 0 and no text.
    COsString::SStrCpy(m_p->adbconfigitem[m_p->u32Count].szName, DB_CONFIG_NAMESIZE, a_szName);
    Sort();
    // Sorting may have moved the new item away from the slot it was written to, so it is looked up
    // again.
    return Find(a_szName);
  }
  // Frees the text, then closes the gap by moving the later slots down one. The order is kept, so
  // no new sort is needed. Other item pointers may then refer to a different item.
  void Remove(DbConfigItem* a_p) {
    OSMEMFREE(a_p->szText);
    size_t sizetIndex = (size_t)(a_p - m_p->adbconfigitem);
    memmove(a_p, a_p + 1, (DB_CONFIG_ITEMS - sizetIndex - 1) * sizeof(DbConfigItem));
    // The move leaves the last slot as it was. Clearing it prevents a second owner of the same
    // text and keeps an empty name after the last item for Sort to stop at.
    memset(&m_p->adbconfigitem[DB_CONFIG_ITEMS - 1], 0, sizeof(DbConfigItem));
    m_p->u32Count--;
  }
  // Looking at slot 0 is enough because used slots come first. Only the reading methods call this;
  // adding to an empty store is normal.
  bool Empty(const char* a_szId, const char* a_szEnum) {
    if (m_p->adbconfigitem[0].szName[0]) return false;
    if (a_szEnum) OSLOG(OS_LOG_ASSERT, "cfg>>> attempting to get information from an empty list...%s %s", a_szId, a_szEnum);
    else OSLOG(OS_LOG_ASSERT, "cfg>>> attempting to get information from an empty list...%s", a_szId);
    return true;
  }
};

// Makes the public methods return early when either allocation in the constructor failed. Void
// methods pass no argument, which leaves a plain return.
#define CONFIG_IMPL_OR(ret)                                  \
  do {                                                       \
    if (!m_pdbconfig || !m_pdbconfig->m_p) {                 \
      OSLOG(OS_LOG_ASSERT, "cfg>>> m_pdbconfig is null..."); \
      return ret;                                            \
    }                                                        \
  } while (0)

CDbConfig::CDbConfig(CDatabase* a_pdatabase) : m_pdbconfig(new (std::nothrow) CDbConfigImpl()) {
  if (!m_pdbconfig) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pdbconfig, (int)sizeof(CDbConfigImpl),
        "CDbConfigImpl");
  // The zero fill matters: empty names mark free slots, and null texts let the destructor walk the
  // whole array.
  m_pdbconfig->m_p = (DbConfigState*)calloc(1, sizeof(DbConfigState));
  if (!m_pdbconfig->m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_pdbconfig->m_p->pdatabase = a_pdatabase;
  // The DBCONFIG loading joins here.
}

CDbConfig::~CDbConfig() {
  if (!m_pdbconfig) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdbconfig);
  if (m_pdbconfig->m_p) {
    // Covers all slots, not just those counted; the unused ones hold null. The texts must go
    // before the block that holds their pointers.
    for (int i = 0; i < DB_CONFIG_ITEMS; i++) OSMEMFREE(m_pdbconfig->m_p->adbconfigitem[i].szText);
    OSMEMFREE(m_pdbconfig->m_p->szModelDb);
    free(m_pdbconfig->m_p);
  }
  delete m_pdbconfig;
}

void CDbConfig::Add(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  char szName[256];
  if (IdMissing(a_szId) || !m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr)) return;
  m_pdbconfig->Add(szName);
}

// Removes only the item with exactly this name. Range limits and enum values of the same id are
// separate items and stay. A name not found is no error.
void CDbConfig::Delete(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  char szName[256];
  if (IdMissing(a_szId) || !m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr)) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> del    %s", szName);
  DbConfigItem* p = m_pdbconfig->Find(szName);
  if (p) m_pdbconfig->Remove(p);
}

// Tests for the plain item only: an id that has just range or enum items gives false.
bool CDbConfig::Exists(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(false);
  char szName[256];
  if (IdMissing(a_szId) || m_pdbconfig->Empty(a_szId, nullptr) ||
      !m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr))
    return false;
  bool bl = m_pdbconfig->Find(szName) != nullptr;
  OSLOG(OS_LOG_DEBUG, "cfg>>> tst    %-64s %s", szName, bl ? "(found)" : "(not found)");
  return bl;
}

// The text returned still belongs to the store and lasts until the item is set again or deleted,
// or the store is destroyed. Null can mean a missing item or one without text, such as one created
// by SetNumber.
const char* CDbConfig::GetString(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(nullptr);
  char szName[256];
  if (IdMissing(a_szId) || m_pdbconfig->Empty(a_szId, nullptr) ||
      !m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr))
    return nullptr;
  DbConfigItem* p = m_pdbconfig->Find(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> getstr %s", szName);
    return nullptr;
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> getstr %-64s %12d %s", szName, (int)p->u64Number, p->szText ? p->szText : "(null)");
  return p->szText;
}

// Number of an item: a_szMarker null for the plain number, else the range marker.
static uint64_t Number(CDbConfigImpl* a_pimpl, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget,
                       const char* a_szMarker, const char* a_szWhat, uint64_t a_u64Missing) {
  char szName[256];
  if (IdMissing(a_szId) || a_pimpl->Empty(a_szId, nullptr) ||
      !a_pimpl->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, a_szMarker))
    return a_u64Missing;
  DbConfigItem* p = a_pimpl->Find(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> %s %s", a_szWhat, szName);
    return a_u64Missing;
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> %s %-64s %12d %s", a_szWhat, szName, (int)p->u64Number, p->szText ? p->szText : "(null)");
  return p->u64Number;
}

// All bits set stands for "no such item", so a stored number of that value cannot be told apart
// from it. An item whose text does not start with a digit gives 0.
uint64_t CDbConfig::GetNumber(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(~0ull);
  return Number(m_pdbconfig, a_szId, a_edbconfigtarget, nullptr, "getnum", ~0ull);
}

uint64_t CDbConfig::RangeGetMin(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(~0ull);
  // The id is logged before Number has checked it, hence the substitute for null.
  OSLOG(OS_LOG_DEBUG, "cfg>>> getmin %s", a_szId ? a_szId : "(null)");
  return Number(m_pdbconfig, a_szId, a_edbconfigtarget, "_rangemin", "getmin", 0);
}

uint64_t CDbConfig::RangeGetMax(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(0);
  return Number(m_pdbconfig, a_szId, a_edbconfigtarget, "_rangemax", "getmax", 0);
}

void CDbConfig::SetString(const char* a_szId, const char* a_szText, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  char szName[256];
  if (IdMissing(a_szId) || !m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, nullptr)) return;
  // The copy is made before the store is touched, so a failed allocation changes nothing, and
  // a_szText may even be the item's own current text.
  char* szCopy = nullptr;
  if (a_szText) {
    szCopy = COsString::StrDuplicate(a_szText, __FILE__, __LINE__);
    if (!szCopy) {
      OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...<%s>", szName);
      return;
    }
  }
  DbConfigItem* p = m_pdbconfig->Add(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> unable to add item...<%s>", szName);
    // No item took the copy over, so it is still owned here.
    OSMEMFREE(szCopy);
    return;
  }
  OSMEMFREE(p->szText);
  p->szText = szCopy;
  p->u64Number = 0;
  // Only text starting with a digit gives a number, read up to the first non-digit: "300dpi" gives
  // 300, while "-5" and " 7" leave 0.
  if (szCopy && szCopy[0] >= '0' && szCopy[0] <= '9') p->u64Number = (uint64_t)strtoll(szCopy, nullptr, 10);
}

// Creates the item when missing and changes only its number. Text set earlier stays, so GetString
// can return text that no longer matches the number.
static void SetNumberItem(CDbConfigImpl* a_pimpl, const char* a_szId, uint64_t a_u64Number,
                          EDBCONFIGTARGET a_edbconfigtarget, const char* a_szMarker) {
  char szName[256];
  if (IdMissing(a_szId) || !a_pimpl->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, a_szMarker)) return;
  DbConfigItem* p = a_pimpl->Add(szName);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> unable to add item...<%s>", szName);
    return;
  }
  p->u64Number = a_u64Number;
}

void CDbConfig::SetNumber(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  SetNumberItem(m_pdbconfig, a_szId, a_u64Number, a_edbconfigtarget, nullptr);
}
void CDbConfig::RangeSetMin(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  SetNumberItem(m_pdbconfig, a_szId, a_u64Number, a_edbconfigtarget, "_rangemin");
}
void CDbConfig::RangeSetMax(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  SetNumberItem(m_pdbconfig, a_szId, a_u64Number, a_edbconfigtarget, "_rangemax");
}

static bool EnumMissing(const char* a_szEnum, const char* a_szWhat) {
  if (a_szEnum && a_szEnum[0]) return false;
  OSLOG(OS_LOG_ASSERT, "cfg>>> %s is null or empty...", a_szWhat);
  return true;
}

// Stores the enum value as an item of its own: id "mode", value "gray" and target 2 give
// "mode_adf_enum_gray". Adding it again finds the existing item. Each value takes one of the
// DB_CONFIG_ITEMS slots.
void CDbConfig::EnumAdd(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  if (IdMissing(a_szId) || EnumMissing(a_szEnum, "a_szEnum")) return;
  char szMarker[256], szName[256];
  COsString::SStrPrintf(szMarker, sizeof szMarker, "_enum_%s", a_szEnum);
  if (m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, szMarker)) m_pdbconfig->Add(szName);
}

void CDbConfig::EnumDelete(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR();
  if (IdMissing(a_szId) || EnumMissing(a_szEnum, "a_szEnum")) return;
  char szMarker[256], szName[256];
  COsString::SStrPrintf(szMarker, sizeof szMarker, "_enum_%s", a_szEnum);
  if (!m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, szMarker)) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> del    %s", szName);
  DbConfigItem* p = m_pdbconfig->Find(szName);
  if (p) m_pdbconfig->Remove(p);
}

bool CDbConfig::EnumExists(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(false);
  if (IdMissing(a_szId) || EnumMissing(a_szEnum, "a_szEnum") || m_pdbconfig->Empty(a_szId, a_szEnum)) return false;
  char szMarker[256], szName[256];
  COsString::SStrPrintf(szMarker, sizeof szMarker, "_enum_%s", a_szEnum);
  if (!m_pdbconfig->Name(szName, sizeof szName, a_szId, a_edbconfigtarget, szMarker)) return false;
  bool bl = m_pdbconfig->Find(szName) != nullptr;
  OSLOG(OS_LOG_DEBUG, "cfg>>> tst    %-64s %s", szName, bl ? "(found)" : "(not found)");
  return bl;
}

// Starts the walk that EnumGetNext continues. Values come in strcmp order, not in the order they
// were added.
const char* CDbConfig::EnumGetFirst(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(nullptr);
  char szPrefix[256];
  if (IdMissing(a_szId) || m_pdbconfig->Empty(a_szId, nullptr) ||
      !m_pdbconfig->Name(szPrefix, sizeof szPrefix, a_szId, a_edbconfigtarget, "_enum_"))
    return nullptr;
  size_t sizet = strlen(szPrefix);
  for (uint32_t u = 0; u < m_pdbconfig->m_p->u32Count; u++) {
    const char* szName = m_pdbconfig->m_p->adbconfigitem[u].szName;
    if (!strncmp(szName, szPrefix, sizet)) {
      OSLOG(OS_LOG_DEBUG, "cfg>>> get1st %s", szName);
      // Points into the item's own name, past the prefix: "mode_enum_" has 10 characters, so
      // "mode_enum_gray" yields "gray". Adding or deleting items can change what is there, so copy
      // it first if the store will be modified.
      return szName + sizet;
    }
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> get1st %-64s (not found)", szPrefix);
  return nullptr;
}

// Keeps no cursor: the previous value is looked up by name each time. It must therefore still
// exist, and deleting it during a walk ends the walk with null.
const char* CDbConfig::EnumGetNext(const char* a_szId, const char* a_szPrevEnum, EDBCONFIGTARGET a_edbconfigtarget) {
  CONFIG_IMPL_OR(nullptr);
  if (IdMissing(a_szId) || EnumMissing(a_szPrevEnum, "a_szPrevEnum") || m_pdbconfig->Empty(a_szId, a_szPrevEnum))
    return nullptr;
  OSLOG(OS_LOG_DEBUG, "cfg>>> getnxt %s(%s)", a_szId, a_szPrevEnum);
  char szPrefix[256], szName[512];
  if (!m_pdbconfig->Name(szPrefix, sizeof szPrefix, a_szId, a_edbconfigtarget, "_enum_")) return nullptr;
  COsString::SStrPrintf(szName, sizeof szName, "%s%s", szPrefix, a_szPrevEnum);
  size_t sizet = strlen(szPrefix);
  DbConfigItem* p = m_pdbconfig->Find(szName);
  // Names sharing a prefix are neighbours in sorted order, so only the next slot needs checking.
  // The bound comes first, to stay within the used items and the array.
  if (p && p + 1 < m_pdbconfig->m_p->adbconfigitem + m_pdbconfig->m_p->u32Count && !strncmp(p[1].szName, szPrefix, sizet)) {
    OSLOG(OS_LOG_DEBUG, "cfg>>> getnxt %s", p[1].szName);
    return p[1].szName + sizet;
  }
  OSLOG(OS_LOG_DEBUG, "cfg>>> getnxt %-64s (not found)", szName);
  return nullptr;
}

void CDbConfig::Dump() {
  CONFIG_IMPL_OR();
  // Spares the walk over all slots when debug logging is off.
  if (!OSLOGDEBUG()) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> Dumping CDbConfig...");
  for (int i = 0; i < DB_CONFIG_ITEMS; i++) {
    const DbConfigItem* p = &m_pdbconfig->m_p->adbconfigitem[i];
    if (!p->szName[0]) continue;
    OSLOG(OS_LOG_DEBUG, "cfg>>> %03d %-64s %20" PRIu64 " %s", i, p->szName, p->u64Number, p->szText ? p->szText : "(null)");
  }
}

// Returns the store's own text, or null when none is set; the next successful SetModelDb frees it.
const char* CDbConfig::GetModelDb() {
  CONFIG_IMPL_OR(nullptr);
  return m_pdbconfig->m_p->szModelDb;
}

// Replaces the text with a copy, or clears it for null. The old text is freed only once the new
// copy exists, so a failed allocation keeps it.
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
  OSMEMFREE(m_pdbconfig->m_p->szModelDb);
  m_pdbconfig->m_p->szModelDb = sz;
  return OS_STS_SUCCESS;
}

// Counts every stored item, so an id with a plain number, two range limits and three enum values
// adds 6.
int CDbConfig::GetCount() {
  CONFIG_IMPL_OR(0);
  return (int)m_pdbconfig->m_p->u32Count;
}
