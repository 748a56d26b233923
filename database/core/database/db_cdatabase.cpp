// db_cdatabase.cpp: construction and teardown of the database, loading,
// parked values and the forwarders to its tables.
#include "db_cdatabase.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdatabase_state.h"
#include "db_cdbconfig.h"
#include "db_cdbdatum.h"
#include "db_cdbframe.h"
#include "db_cdbia.h"
#include "db_cdblabel.h"
#include "db_cdblookup.h"
#include "db_cdbnotify.h"
#include "db_cdbprofilelist.h"
#include "db_cdbsnapshot.h"
#include "db_cdbsorter.h"
#include "db_cdbstamps.h"
#include "db_cdbversion.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

// Creates one end-mark object (ids 0 and DB_ID_LAST) in bin a_iBin.
template <class T>
static void NewEndMark(int a_iId, int a_iBin, const char* a_szClass) {
  // A failed allocation leaves p null and the slot unfilled, and construction goes on. The log
  // line below reads the object back through its slot, the same way DeleteEndMark finds it later.
  T* p = new (std::nothrow) T();
  if (p) {
    p->InitCDbDatum((EDBID)a_iId, (EDBBIN)a_iBin, p);
    // The + 1 drops the leading C of the class name, so "CLAST" is passed on as "LAST".
    p->SetIdentity((EDBID)a_iId, (EDBBIN)a_iBin, a_szClass + 1);
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)CDbDatum::Slot(0, a_iId, a_iBin), (int)sizeof(T),
        a_szClass);
}

static void DeleteEndMark(int a_iId, int a_iBin) {
  // The slot is the one record of the end mark, since NewEndMark keeps no pointer elsewhere. An
  // empty slot (its allocation failed) simply ends the call.
  CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
  if (!p) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)p);
  delete p;
  // Clearing the slot after the delete keeps the shared table from holding a dangling pointer
  // while the remaining settings are torn down.
  CDbDatum::SetSlot(0, a_iId, a_iBin, nullptr);
}

// calloc leaves every pointer null and every flag false. The destructor and the accessors rely on
// that when construction stops early, so a new member of the state block must be valid as zero
// bytes.
CDatabase::CDatabase() : m_p((CDatabaseState*)calloc(1, sizeof(CDatabaseState))) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  // Without a configuration object, or without the entry, the flag keeps its zero. The text is
  // read as a number: "1" turns it on, "0" or a word turns it off.
  if (g_poscfg) {
    const char* sz = g_poscfg->Get("dsIdentity", "ForceSetAlwaysSets");
    m_p->blForceSetAlwaysSets = sz && atoi(sz) != 0;
  }
  // A second database while one lives would share the process-wide table:
  // it is refused and stays empty.
  if (CDbDatum::CreateTable() != OS_STS_SUCCESS) return;
  // Set only once the table is this database's own. The destructor tests it before deleting
  // settings, so destroying a refused second database leaves the first one's table alone.
  m_p->blOwnsTable = true;
  m_p->posxmltask = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsXmlTask, nullptr, 0x60000u);
  CDbDatum::SetDatabase(this);
  // The lookup is made before the labels because they are handed its pointer. If it could not be
  // made, they are handed null.
  m_p->pdblookup = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbLookup);
  m_p->pdblabel = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbLabel);
  if (m_p->pdblabel) {
    m_p->pdblabel->SetLookup(m_p->pdblookup);
    // These three arrays lie inside the state block, so the pointers handed over are good only
    // until the destructor frees m_p.
    m_p->pdblabel->SetDeviceHeaders(m_p->adbcolortableheader, m_p->adbecdoheader, m_p->adbecdocustomheader);
  }
  m_p->pdbframe = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbFrame);
  // This object and the profile list, configuration and sorter receive a database still under
  // construction: no end mark or setting object exists yet, and the members assigned further down
  // are still null.
  m_p->pdbstamps = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbStamps, this);
  m_p->pdbprofilelist = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbProfileList, this, 64u);
  m_p->pdbconfig = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbConfig, this);
  m_p->pdbversion = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbVersion);
  m_p->pdbsorter = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbSorter, this);
  // The end marks go into bins 0 and 1 around the catalogue calls: undefined first, last at the
  // end. The destructor removes them in the same order.
  NewEndMark<CUNDEFINED>(DB_ID_UNDEFINED, 0, "CUNDEFINED");
  NewEndMark<CUNDEFINED>(DB_ID_UNDEFINED, 1, "CUNDEFINED");
  NewMachine();
  NewCamera();
  NewWindow();
  NewEndMark<CLAST>(DB_ID_LAST, 0, "CLAST");
  NewEndMark<CLAST>(DB_ID_LAST, 1, "CLAST");
  // A borrowed pointer: the notifier is obtained from CDbDatum, and the destructor here does not
  // delete it. Everything that forwards to it goes through this copy, which stays null in a
  // refused database.
  m_p->pdbnotify = CDbDatum::GetDbNotify();
  m_p->edbscansource = DB_SCANSOURCE_DEFAULT;
}

CDatabase::~CDatabase() {
  if (!m_p) return;
  // The image-address rules read the settings: they go before them.
  OSMEMDELETE(m_p->pdbia);
  // The stamp list's run-time table hangs off a lookup record: it goes first.
  OSMEMDELETE(m_p->pdbstamps);
  // The labels were given both the lookup and arrays of the state block, so they go before either
  // is released.
  OSMEMDELETE(m_p->pdblabel);
  OSMEMDELETE(m_p->pdbframe);
  OSMEMDELETE(m_p->pdblookup);
  OSMEMDELETE(m_p->posxmltask);
  OSMEMDELETE(m_p->pdbprofilelist);
  OSMEMDELETE(m_p->pdbsnapshot);
  OSMEMDELETE(m_p->pdbconfig);
  OSMEMDELETE(m_p->pdbversion);
  OSMEMDELETE(m_p->pdbsorter);
  // The two text buffers of SetData come from OSMEMALLOC and go back through OSMEMFREE. The state
  // block comes from calloc and goes back through free, which runs no destructors, so whatever it
  // owns must be released by hand before that.
  for (int i = 0; i < 2; i++) OSMEMFREE(m_p->aszData[i]);
  if (m_p->blOwnsTable) {
    DeleteEndMark(DB_ID_UNDEFINED, 0);
    DeleteEndMark(DB_ID_UNDEFINED, 1);
    DeleteMachine();
    DeleteCamera();
    DeleteWindow();
    DeleteEndMark(DB_ID_LAST, 0);
    DeleteEndMark(DB_ID_LAST, 1);
    // Shutdown comes after the deletions because DeleteEndMark still reads and clears slots of the
    // table.
    CDbDatum::Shutdown();
  }
  free(m_p);
  m_p = nullptr;
}

// The ownership flag is what tells a refused database apart: CDbDatum's notifier belongs to the
// process-wide side and may exist because of another database.
bool CDatabase::IsValid() const { return m_p && m_p->blOwnsTable && CDbDatum::GetDbNotify(); }

EOSSTS CDatabase::Load(EDBAPI a_edbapi, EDBLOADMETHOD a_edbloadmethod, const char* a_szModule, bool) {
  if (a_edbapi != DB_API_NATIVE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized api...%d", (int)a_edbapi);
    return DB_STS_BADARG;
  }
  OSLOG(OS_LOG_INFO, ">>> CDatabase::Load(%d,%s)", (int)a_edbloadmethod, a_szModule ? a_szModule : "(null)");
  // A failed lookup load is the caller's to know: nothing can be named
  // without it. The profiles report their own failures.
  EOSSTS eossts = LoadLookup(a_edbapi, a_edbloadmethod, a_szModule);
  // The profiles are loaded even when the lookup load failed, and their result does not change the
  // returned status. A refused database skips them.
  if (m_p && m_p->pdbprofilelist && m_p->blOwnsTable) m_p->pdbprofilelist->Load();
  return eossts;
}

EOSSTS CDatabase::LoadLookup(EDBAPI a_edbapi, EDBLOADMETHOD a_edbloadmethod, const char* a_szModule) {
  // Tested again because LoadLookup is public and can be called without going through Load.
  if (a_edbapi != DB_API_NATIVE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized API...%d %d", (int)a_edbapi, (int)a_edbloadmethod);
    return DB_STS_BADARG;
  }
  if (!m_p || !m_p->pdblookup || !m_p->blOwnsTable) return OS_STS_FAIL;
  return m_p->pdblookup->Open2(DB_API_NATIVE, a_szModule, nullptr, 0, true);
}

// ---- State word -------------------------------------------------------------------

void CDatabase::SetDbState(EDBSTATE a_e) { CDbDatum::SetDbState(a_e); }
// The state word sits behind static calls of CDbDatum, not in the state block. Every CDatabase
// object therefore reads and changes the same word, even one that was refused.
void CDatabase::ClearDbState(EDBSTATE a_e) { CDbDatum::ClearDbState(a_e); }
bool CDatabase::TestDbState(EDBSTATE a_e) { return CDbDatum::TestDbState(a_e); }

// ---- Parked values ----------------------------------------------------------------

void CDatabase::SetTaskId(int a_i) { if (m_p) m_p->iTaskId = a_i; }
int CDatabase::GetTaskId() { return m_p ? m_p->iTaskId : 0; }
void CDatabase::SetReplyId(unsigned long a_u64) { if (m_p) m_p->u64ReplyId = a_u64; }
unsigned long CDatabase::GetReplyId() { return m_p ? m_p->u64ReplyId : 0; }
void CDatabase::SetScanSource(EDBSCANSOURCE a_e) { if (m_p) m_p->edbscansource = a_e; }
EDBSCANSOURCE CDatabase::GetScanSource() { return m_p ? m_p->edbscansource : DB_SCANSOURCE_DEFAULT; }
void CDatabase::SetCopyImages(int a_i) { if (m_p) m_p->iCopyImages = a_i; }
int CDatabase::GetCopyImages() { return m_p ? m_p->iCopyImages : 0; }
void CDatabase::SetEdbidFirmwareForceDownload(int a_i) { if (m_p) m_p->iFirmwareForce = a_i; }
int CDatabase::GetEdbidFirmwareForceDownload() { return m_p ? m_p->iFirmwareForce : 0; }
bool CDatabase::GetForceSetAlwaysSets() { return m_p && m_p->blForceSetAlwaysSets; }

// One bounded copy of the whole text into a 32-byte slot.
static EOSSTS SetSlotText(char (*a_asz)[DB_SLOTTEXTSIZE], int a_iFirmware, const char* a_szText, const char* a_szWhat) {
  // The index is checked before the text because it selects the row written below. A negative or
  // too large one would address memory outside the table.
  if (a_iFirmware < 0 || a_iFirmware >= DB_FIRMWARES) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbidfirmware...%d", a_iFirmware);
    return DB_STS_BADARG;
  }
  // The comparison is >= because the terminator needs a byte too: with 32-byte slots, 31
  // characters fit and 32 are refused. The log prints at most 64 characters of the rejected text.
  if (!a_szText || strlen(a_szText) >= DB_SLOTTEXTSIZE) {
    OSLOG(OS_LOG_ERROR, "%s does not fit...<%.64s>", a_szWhat, a_szText ? a_szText : "(null)");
    return DB_STS_REFUSED;
  }
  COsString::SStrCpy(a_asz[a_iFirmware], DB_SLOTTEXTSIZE, a_szText);
  return OS_STS_SUCCESS;
}

EOSSTS CDatabase::SetModelName(int a_iFirmware, const char* a_szText) {
  return m_p ? SetSlotText(m_p->aszModelName, a_iFirmware, a_szText, "model name") : OS_STS_FAIL;
}
EOSSTS CDatabase::SetWire(int a_iFirmware, const char* a_szText) {
  return m_p ? SetSlotText(m_p->aszWire, a_iFirmware, a_szText, "wire") : OS_STS_FAIL;
}
const char* CDatabase::GetModelName(int a_iFirmware) {
  // A bad index or a missing state gives "" and not null, so the result can be used as a string
  // directly. Otherwise it points into the state block and shows later changes.
  return m_p && a_iFirmware >= 0 && a_iFirmware < DB_FIRMWARES ? m_p->aszModelName[a_iFirmware] : "";
}
const char* CDatabase::GetWire(int a_iFirmware) {
  return m_p && a_iFirmware >= 0 && a_iFirmware < DB_FIRMWARES ? m_p->aszWire[a_iFirmware] : "";
}

void CDatabase::SetEncryptionProfile(const char* a_szText) {
  // A null text keeps the present value. Unlike the model name, a long text is not refused here:
  // the copy is merely given the size of the field.
  if (m_p && a_szText) COsString::SStrCpy(m_p->szEncryptionProfile, sizeof m_p->szEncryptionProfile, a_szText);
}
const char* CDatabase::GetEncryptionProfile() { return m_p ? m_p->szEncryptionProfile : ""; }

EOSSTS CDatabase::SetData(const char* a_szText, bool a_blIndex) {
  if (!m_p) return OS_STS_FAIL;
  const int i = a_blIndex ? 1 : 0;
  if (!a_szText) {
    // A null text wipes the buffer but keeps it and its recorded size for reuse. GetData then
    // answers "", while a slot that has had no buffer yet answers null.
    if (m_p->aszData[i]) memset(m_p->aszData[i], 0, m_p->au32Data[i]);
    return OS_STS_SUCCESS;
  }
  size_t sizetLen = strlen(a_szText);
  // The <= leaves room for the terminator. A first text of 5,000 characters gets 9,096 bytes; a
  // later one of 9,095 reuses them, one of 9,096 reallocates. Reallocation invalidates pointers
  // GetData gave out earlier.
  if (!m_p->aszData[i] || m_p->au32Data[i] <= sizetLen) {
    OSMEMFREE(m_p->aszData[i]);
    m_p->aszData[i] = (char*)OSMEMALLOC(sizetLen + 4096, "CDatabase");
    if (!m_p->aszData[i]) {
      // The size must fall to 0 together with the lost buffer. The old text is already gone at
      // this point.
      m_p->au32Data[i] = 0;
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    m_p->au32Data[i] = (uint32_t)(sizetLen + 4096);
  }
  // Clearing the whole buffer removes the tail of a longer earlier text and supplies the
  // terminator that memcpy does not copy. It also means a_szText must not point into this same
  // buffer.
  memset(m_p->aszData[i], 0, m_p->au32Data[i]);
  memcpy(m_p->aszData[i], a_szText, sizetLen);
  return OS_STS_SUCCESS;
}

const char* CDatabase::GetData(bool a_blIndex) { return m_p ? m_p->aszData[a_blIndex ? 1 : 0] : nullptr; }
// This and the next four accessors hand out writable memory inside the state block, without a
// copy. The pointers end with the database.
uint32_t* CDatabase::GetOverride() { return m_p ? m_p->au32Override : nullptr; }
void* CDatabase::GetEcdoCustomSettings() { return m_p ? m_p->auchEcdoCustomSettings : nullptr; }
void* CDatabase::DeviceGetColorTableHeader() { return m_p ? m_p->adbcolortableheader : nullptr; }
void* CDatabase::DeviceGetEcdoHeader() { return m_p ? m_p->adbecdoheader : nullptr; }
void* CDatabase::DeviceGetEcdoCustomHeader() { return m_p ? m_p->adbecdocustomheader : nullptr; }

// ---- Sub-objects ------------------------------------------------------------------

CDbConfig* CDatabase::GetDbConfig() { return m_p ? m_p->pdbconfig : nullptr; }
CDbNotify* CDatabase::GetDbNotify() { return m_p ? m_p->pdbnotify : nullptr; }
CDbLookup* CDatabase::GetDbLookup() { return m_p ? m_p->pdblookup : nullptr; }
CDbLabel* CDatabase::GetDbLabel() { return m_p ? m_p->pdblabel : nullptr; }
COsXmlTask* CDatabase::GetXmlTask() { return m_p ? m_p->posxmltask : nullptr; }
// Asked from CDbDatum on each call, so unlike its neighbours it does not depend on m_p.
CDbMakeXml* CDatabase::GetDbMakeXml() { return CDbDatum::GetDbMakeXml(); }

// ---- Lookup and labels ------------------------------------------------------------

#define LOOKUP_OR(ret) if (!m_p || !m_p->pdblookup) return ret

// LOOKUP_OR returns from the enclosing function without a log line, so a null result can mean
// either no match or no lookup table.
DbLookup2* CDatabase::LookupEdbid(int a_iId) { LOOKUP_OR(nullptr); return m_p->pdblookup->FindEdbid(a_iId); }
DbLookup2* CDatabase::LookupLexicon(const char* a_sz) { LOOKUP_OR(nullptr); return m_p->pdblookup->FindLexicon(a_sz); }
DbLookup2* CDatabase::LookupDriverLexicon(const char* a_sz) {
  LOOKUP_OR(nullptr);
  return m_p->pdblookup->FindDriverLexicon(a_sz);
}
DbLookup2Enum* CDatabase::LookupDbEnum(const DbLookup2* a_p, int a_i) {
  LOOKUP_OR(nullptr);
  return m_p->pdblookup->FindDbEnum(a_p, a_i);
}
DbLookup2Enum* CDatabase::LookupDbEnumIndex(const DbLookup2* a_p, int a_i) {
  LOOKUP_OR(nullptr);
  return m_p->pdblookup->FindDbEnumIndex(a_p, a_i);
}
DbLookup2Enum* CDatabase::LookupLexiconEnum(const DbLookup2* a_p, const char* a_sz) {
  LOOKUP_OR(nullptr);
  return m_p->pdblookup->FindLexiconEnum(a_p, a_sz);
}
int CDatabase::LookupLexiconEnumValue(const char* a_szLexicon, const char* a_szValue) {
  const DbLookup2Enum* p = LookupLexiconEnum(LookupLexicon(a_szLexicon), a_szValue);
  // -1 stands for no match. Since the value is cast from unsigned, an entry of 0xFFFFFFFF would
  // give the same answer.
  return p ? (int)p->u32Value : -1;
}
void CDatabase::LookupDump(const char* a_szName) {
  LOOKUP_OR();
  m_p->pdblookup->Dump(a_szName);
}
DbLookup2* CDatabase::LookupGet(CDbDatum* a_pdbdatum) {
  // The record comes from the datum itself, so this works without the database's own lookup
  // object.
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL...");
    return nullptr;
  }
  return a_pdbdatum->GetLookup();
}

const char* CDatabase::LabelGet(const char* a_szKey, const char* a_szFallback, int a_iIndex) {
  const char* sz = (m_p && m_p->pdblabel) ? m_p->pdblabel->Get(a_szKey, a_iIndex) : nullptr;
  // The fallback is returned as the caller's own pointer, so a null fallback can come back as
  // null.
  return sz ? sz : a_szFallback;
}

EOSSTS CDatabase::UpdateLabels() { return (m_p && m_p->pdblabel) ? m_p->pdblabel->Open() : OS_STS_FAIL; }

// ---- Model configuration -------------------------------------------------------------

#define CONFIG_OR(ret)                                        \
  if (!m_p || !m_p->pdbconfig) {                              \
    OSLOG(OS_LOG_ASSERT, "cfg>>> m_pdbconfig is null...");    \
    return ret;                                               \
  }

// CONFIG_OR logs at assert level on every call made without a store, unlike the silent lookup and
// notifier guards. With an empty argument it becomes a plain return for void methods.
void CDatabase::ConfigAdd(const char* a_sz, EDBCONFIGTARGET a_e) { CONFIG_OR(); m_p->pdbconfig->Add(a_sz, a_e); }
void CDatabase::ConfigDelete(const char* a_sz, EDBCONFIGTARGET a_e) { CONFIG_OR(); m_p->pdbconfig->Delete(a_sz, a_e); }
bool CDatabase::ConfigExists(const char* a_sz, EDBCONFIGTARGET a_e) {
  CONFIG_OR(false);
  return m_p->pdbconfig->Exists(a_sz, a_e);
}
const char* CDatabase::ConfigGetString(const char* a_sz, EDBCONFIGTARGET a_e) {
  CONFIG_OR(nullptr);
  return m_p->pdbconfig->GetString(a_sz, a_e);
}
uint64_t CDatabase::ConfigGetNumber(const char* a_sz, EDBCONFIGTARGET a_e) {
  CONFIG_OR(~0ull);
  return m_p->pdbconfig->GetNumber(a_sz, a_e);
}
void CDatabase::ConfigSetString(const char* a_sz, const char* a_szText, EDBCONFIGTARGET a_e) {
  CONFIG_OR();
  m_p->pdbconfig->SetString(a_sz, a_szText, a_e);
}
void CDatabase::ConfigSetNumber(const char* a_sz, uint64_t a_u64, EDBCONFIGTARGET a_e) {
  CONFIG_OR();
  m_p->pdbconfig->SetNumber(a_sz, a_u64, a_e);
}
uint64_t CDatabase::ConfigRangeGetMin(const char* a_sz, EDBCONFIGTARGET a_e) {
  // Without a store the minimum is the largest 64-bit number and the maximum below is 0. This
  // makes an empty range, so a min-to-max check accepts no value.
  CONFIG_OR(~0ull);
  return m_p->pdbconfig->RangeGetMin(a_sz, a_e);
}
uint64_t CDatabase::ConfigRangeGetMax(const char* a_sz, EDBCONFIGTARGET a_e) {
  CONFIG_OR(0);
  return m_p->pdbconfig->RangeGetMax(a_sz, a_e);
}
void CDatabase::ConfigRangeSetMin(const char* a_sz, uint64_t a_u64, EDBCONFIGTARGET a_e) {
  CONFIG_OR();
  m_p->pdbconfig->RangeSetMin(a_sz, a_u64, a_e);
}
void CDatabase::ConfigRangeSetMax(const char* a_sz, uint64_t a_u64, EDBCONFIGTARGET a_e) {
  CONFIG_OR();
  m_p->pdbconfig->RangeSetMax(a_sz, a_u64, a_e);
}
void CDatabase::ConfigEnumAdd(const char* a_sz, const char* a_szEnum, EDBCONFIGTARGET a_e) {
  CONFIG_OR();
  m_p->pdbconfig->EnumAdd(a_sz, a_szEnum, a_e);
}
void CDatabase::ConfigEnumDelete(const char* a_sz, const char* a_szEnum, EDBCONFIGTARGET a_e) {
  CONFIG_OR();
  m_p->pdbconfig->EnumDelete(a_sz, a_szEnum, a_e);
}
bool CDatabase::ConfigEnumExists(const char* a_sz, const char* a_szEnum, EDBCONFIGTARGET a_e) {
  CONFIG_OR(false);
  return m_p->pdbconfig->EnumExists(a_sz, a_szEnum, a_e);
}
const char* CDatabase::ConfigEnumGetFirst(const char* a_sz, EDBCONFIGTARGET a_e) {
  // Null without a store, so a loop that runs until null ends before its first step.
  CONFIG_OR(nullptr);
  return m_p->pdbconfig->EnumGetFirst(a_sz, a_e);
}
const char* CDatabase::ConfigEnumGetNext(const char* a_sz, const char* a_szPrev, EDBCONFIGTARGET a_e) {
  CONFIG_OR(nullptr);
  return m_p->pdbconfig->EnumGetNext(a_sz, a_szPrev, a_e);
}
void CDatabase::ConfigDump() { CONFIG_OR(); m_p->pdbconfig->Dump(); }

// ---- Notification -----------------------------------------------------------------

#define NOTIFY_OR(ret) if (!m_p || !m_p->pdbnotify) return ret

void CDatabase::NotifySet(int a_iMask, CDbDatum* a_p) {
  NOTIFY_OR();
  // The debug level is tested first so that the name is not fetched when nothing will be logged. A
  // null datum skips the log line but is still passed to the notifier.
  if (a_p && OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "db>>> NotifySet <%s>", a_p->GetName());
  m_p->pdbnotify->Set(a_iMask, a_p);
}
void CDatabase::NotifyReset(int a_iMask, CDbDatum* a_p) { NOTIFY_OR(); m_p->pdbnotify->Reset(a_iMask, a_p); }
CDbDatum* CDatabase::NotifyGet(int a_iMask, int a_iWindow, int a_iBin, int a_iId) {
  NOTIFY_OR(nullptr);
  return m_p->pdbnotify->Get(a_iMask, a_iWindow, a_iBin, a_iId);
}
CDbDatum* CDatabase::NotifyGetFirst(int a_iMask) { NOTIFY_OR(nullptr); return m_p->pdbnotify->GetFirst(a_iMask); }
CDbDatum* CDatabase::NotifyGetNext(int a_iMask, CDbDatum* a_p) {
  NOTIFY_OR(nullptr);
  return m_p->pdbnotify->GetNext(a_iMask, a_p);
}
int CDatabase::NotifyGetSidesCount() { NOTIFY_OR(0); return m_p->pdbnotify->GetSidesCount(); }
int CDatabase::NotifyGetImagesCount() { NOTIFY_OR(0); return m_p->pdbnotify->GetImagesCount(); }
void CDatabase::NotifyResetAll() {
  NOTIFY_OR();
  // The profile marks are left out of this mask on purpose of the split: they stay set until
  // NotifyResetProfiles clears them.
  m_p->pdbnotify->ResetAll(DB_NOTIFY_VALUE | DB_NOTIFY_ACCESS | DB_NOTIFY_CONSTRAINT);
}
void CDatabase::NotifyResetProfiles() { NOTIFY_OR(); m_p->pdbnotify->ResetAll(DB_NOTIFY_PROFILES); }

#undef LOOKUP_OR
#undef CONFIG_OR
#undef NOTIFY_OR
