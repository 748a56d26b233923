// db_cdbversion.cpp: the version texts: one zeroed buffer of slots, filled
// by whoever learns a version; three slots read a sibling program's version
// on first use.
#include "db_cdbversion.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosresource.h"
#include "os_cosstring.h"

namespace {

enum EDBVERSIONSLOT : int {
#define DB_VERSION_ENUM(name, file, exe) DB_VERSIONSLOT_##name,
  DB_VERSION_SLOTS(DB_VERSION_ENUM)
#undef DB_VERSION_ENUM
  DB_VERSIONSLOT_COUNT
};
static_assert(DB_VERSIONSLOT_COUNT == 23, "23 version slots");

}  // namespace

class CDbVersionImpl {
 public:
  char (*m_aszSlot)[DB_VERSION_SLOTSIZE] = nullptr;

  void Set(int a_iSlot, const char* a_szText) {
    if (!a_szText) {
      OSLOG(OS_LOG_ASSERT, "a_szText is null...");
      return;
    }
    COsString::SStrCpy(m_aszSlot[a_iSlot], DB_VERSION_SLOTSIZE, a_szText);
  }

  // The slot; an empty slot of a sibling program is first read from that
  // program's file, and tried again at the next call while it stays empty.
  const char* Get(int a_iSlot, const char* a_szFile, bool a_blExe) {
    if (a_szFile && !m_aszSlot[a_iSlot][0]) ReadSibling(a_iSlot, a_szFile, a_blExe);
    return m_aszSlot[a_iSlot];
  }

 private:
  void ReadSibling(int a_iSlot, const char* a_szFile, bool a_blExe) {
    const char* szHome = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY) : nullptr;
    if (!szHome || !szHome[0]) return;
    char szPath[1024];
    COsFile::PathSet(szPath, sizeof szPath, szHome);
    COsFile::PathAppend(szPath, sizeof szPath, a_szFile);
    if (a_blExe) COsFile::PathAppendExe(szPath, sizeof szPath);
    // GetVersion answers a missing file quietly.
    if (!szPath[0]) return;
    char szVersion[32] = "";
    if (COsResource::GetVersion(szPath, szVersion, sizeof szVersion, "VERSION", false) == OS_STS_SUCCESS &&
        szVersion[0])
      Set(a_iSlot, szVersion);
  }
};

CDbVersion::CDbVersion() : m_pdbversionimpl(new (std::nothrow) CDbVersionImpl()) {
  if (!m_pdbversionimpl) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pdbversionimpl, (int)sizeof(CDbVersionImpl),
        "CDbVersionImpl");
  m_pdbversionimpl->m_aszSlot = (char(*)[DB_VERSION_SLOTSIZE])calloc(DB_VERSIONSLOT_COUNT, DB_VERSION_SLOTSIZE);
  if (m_pdbversionimpl->m_aszSlot) return;
  // Every method needs the slots: without them the object has no holder.
  OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
  delete m_pdbversionimpl;
  m_pdbversionimpl = nullptr;
}

CDbVersion::~CDbVersion() {
  if (!m_pdbversionimpl) return;
  free(m_pdbversionimpl->m_aszSlot);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdbversionimpl);
  delete m_pdbversionimpl;
}

#define DB_VERSION_DEFINE(name, file, exe)                                 \
  void CDbVersion::SetVersion##name(const char* a_szText) {               \
    if (!m_pdbversionimpl) {                                               \
      OSLOG(OS_LOG_ASSERT, "m_pdbversionimpl is null...");                 \
      return;                                                              \
    }                                                                      \
    m_pdbversionimpl->Set(DB_VERSIONSLOT_##name, a_szText);                \
  }                                                                        \
  const char* CDbVersion::GetVersion##name() {                            \
    if (!m_pdbversionimpl) {                                               \
      OSLOG(OS_LOG_ASSERT, "m_pdbversionimpl is null...");                 \
      return nullptr;                                                      \
    }                                                                      \
    return m_pdbversionimpl->Get(DB_VERSIONSLOT_##name, file, exe);        \
  }
DB_VERSION_SLOTS(DB_VERSION_DEFINE)
#undef DB_VERSION_DEFINE
