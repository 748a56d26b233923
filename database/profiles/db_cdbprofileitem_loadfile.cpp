// db_cdbprofileitem_loadfile.cpp: reading one profile's header (the Default
// profile: the built-in entry and the share record) and reading the share
// record from "profile.share".
#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profiletext_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

namespace {

// Reads a profile file whole: false (logged) when it cannot be read or is too short.
bool ReadProfile(DbProfileText& a_text, const char* a_szPath) {
  if (!a_text.ReadProfile(a_szPath)) {
    OSLOG(OS_LOG_ERROR, "Failed to open profile...<%s>", a_szPath);
    return false;
  }
  if (a_text.Size() < DB_PROFILE_MINSIZE) {
    OSLOG(OS_LOG_ASSERT, "OsMemGetSettings failed...%d", (int)a_text.Size());
    return false;
  }
  return true;
}

// Parses a profile text and moves to its header: the root must be
// "profile" and its first child "header". False (logged) otherwise.
bool OpenHeader(COsXml* a_posxml, const DbProfileText& a_text) {
  if (a_posxml->DocumentLoad(a_text.Body(), (int)a_text.BodySize()) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return false;
  }
  a_posxml->NodeRewind();
  char szName[16];
  DbProfileNodeName(a_posxml, szName, sizeof szName);
  if (strcmp(szName, "profile")) {
    OSLOG(OS_LOG_ASSERT, "profile tag not found...");
    return false;
  }
  if (a_posxml->NodeChild() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "empty profile...");
    return false;
  }
  DbProfileNodeName(a_posxml, szName, sizeof szName);
  if (strcmp(szName, "header")) {
    OSLOG(OS_LOG_ASSERT, "header tag not found...");
    return false;
  }
  // The cursor stays on the header element: Load hands it straight to LoadHeader, and LoadShare
  // walks on from it through the siblings.
  return true;
}

// Texts of profile files beyond this are no profiles (the parser takes an int size).
constexpr size_t DB_PROFILE_MAXFILE = 0x4000000;

}  // namespace

// An empty file name stands for the built-in entry; only there does a_blHeaderOnly matter, as a
// file gives just its header here. The two convert flags apply only to a file that is not XML, so
// a_blConvertOnly does not stop an XML file from being read.
EOSSTS CDbProfileItem::Load(bool a_blHeaderOnly, bool a_blResetFlags, bool a_blConvert, bool a_blConvertOnly) {
  if (!m_p) return DB_STS_FAIL;
  if (!m_p->m_szFilename[0]) {
    EOSSTS eossts = LoadDatabaseResource(a_blHeaderOnly);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "Load failed...");
      return eossts;
    }
    // Done after the load, so these values override the readonly and hidden marks LoadHeader may
    // have taken from the entry. The file branch below resets before LoadHeader instead, and there
    // the header's marks win.
    if (a_blResetFlags) {
      m_p->m_blIsProfileDatabaseResource = m_p->m_blIsProfileInstalled = true;
      m_p->m_blIsProfileReadonly = m_p->m_blIsProfileUser = false;
      SetProfileHidden(false);
    }
    m_p->m_blIsProfileDefault = true;
    if (LoadShare(true) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "LoadShare failed...");
      return DB_STS_FAIL;
    }
    return DB_STS_SUCCESS;
  }
  DbProfileText text;
  // The upper limit keeps the later casts of the size to int in range.
  if (!ReadProfile(text, m_p->m_szFilename) || text.Size() > DB_PROFILE_MAXFILE) return DB_STS_FAIL;
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_DEBUG, "profile: original <%s> %u <%.*s>", m_p->m_szFilename, (unsigned)text.Size(),
          (int)text.Size(), text.Text());
  if (!text.IsXml()) {
    OSLOG(OS_LOG_DEBUG, "profile: not a standard profile...");
    if (!a_blConvert) return DB_STS_FAIL;
    // With no output path wanted, only the status comes back; a nonzero one is returned to the
    // caller unchanged.
    const int iConverted = ConvertIni2Xml(m_p->m_szFilename, true, nullptr, 0);
    if (iConverted) return (EOSSTS)iConverted;
    if (a_blConvertOnly) return DB_STS_SUCCESS;
    // The text in memory is still the INI one, so the file is read again under the same name and
    // its size checked anew.
    if (!ReadProfile(text, m_p->m_szFilename) || text.Size() > DB_PROFILE_MAXFILE) return DB_STS_FAIL;
  }
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return DB_STS_FAIL;
  }
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "profile: final %d <%.*s>", (int)text.BodySize(), (int)text.BodySize(), text.Body());
  EOSSTS eossts = DB_STS_FAIL;
  if (OpenHeader(posxml, text)) {
    // Reached only once the header is found, so a file that does not parse leaves the item's flags
    // untouched.
    if (a_blResetFlags) {
      m_p->m_blIsProfileDatabaseResource = m_p->m_blIsProfileDefault = m_p->m_blIsProfileInstalled = false;
      m_p->m_blIsProfileReadonly = m_p->m_blIsProfileUser = false;
      m_p->m_blIsProfileHidden = false;
    }
    eossts = LoadHeader(posxml);
  }
  posxml->DocumentFree();
  delete posxml;
  return eossts;
}

// ---- The share record ---------------------------------------------------------------

namespace {

// Which share entry a setting fills, and whether its text is a value name.
int SharedSlotOf(int a_iId) {
  // The position in the id table is also the index into the share record, because LoadShare fills
  // entry i from id i; -1 means the setting is not shared.
  for (int i = 0; i < DB_PROFILESHARE_COUNT; i++)
    if (g_aedbidProfileShare[i] == a_iId) return i;
  return -1;
}
// These settings are written as value names that need the lexicon; the other shared ones are plain
// decimal numbers.
bool ShareIsEnum(int a_iId) {
  return a_iId == DB_ID_ADFTIMEOUTENABLED || a_iId == DB_ID_POWEROFFTIMEOUTENABLED ||
         a_iId == DB_ID_TRANSPORTAUTOSTART || a_iId == DB_ID_TRANSPORTTIMEOUTRESPONSE;
}

// Reads the bin children of one d element into the share record: false at
// a setting that is not shared.
bool ReadShareSetting(CDatabase* a_pdatabase, COsXml* a_posxml, const DbLookup2* a_plookup, uint32_t* a_pu32Share) {
  const int iId = (int)a_plookup->u32Id;
  // The loop leaves the cursor among the children of d, which is why LoadShare pushes the position
  // before the call and pops it afterwards.
  for (bool bl = a_posxml->NodeChild() == OS_STS_SUCCESS; bl; bl = a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[16];
    DbProfileNodeName(a_posxml, szName, sizeof szName);
    int iWindow = 0, iBin = 0;
    if (!DbProfileBinOf(szName, &iWindow, &iBin)) {
      OSLOG(OS_LOG_ASSERT, "unrecognized tag...<%s>", szName);
      continue;
    }
    CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin);
    // Tested before the share index, so an unshared id fails the read only when its setting exists
    // and is accessible.
    if (!p || !DbProfileIsAccessible(p)) continue;
    const int iIndex = SharedSlotOf(iId);
    if (iIndex < 0) {
      OSLOG(OS_LOG_ASSERT, "unrecognized id...%d", iId);
      return false;
    }
    char szText[DB_STRINGSIZE] = "";
    if (a_posxml->NodeGetContent(szText, sizeof szText, false) != OS_STS_SUCCESS) continue;
    if (ShareIsEnum(iId)) {
      // A value name the lexicon does not know keeps the entry's earlier value. All bins of a
      // setting write the same entry, so the last usable one wins.
      const DbLookup2Enum* penum = a_pdatabase->LookupLexiconEnum(a_plookup, szText);
      if (penum) a_pu32Share[iIndex] = penum->u32Value;
    } else {
      // Text without a leading number gives 0, and "-1" is stored as 4294967295.
      a_pu32Share[iIndex] = (uint32_t)strtol(szText, nullptr, 10);
    }
  }
  return true;
}

}  // namespace

// Fills the record with defaults, lays the values of "profile.share" over them, and makes the
// result current. With a_blReadFile false it stops after the defaults.
EOSSTS CDbProfileItem::LoadShare(bool a_blReadFile) {
  if (!m_p || !m_p->pdatabase) return DB_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  // Allocated on the first call and kept in the item's state for later ones; the zeroing gives
  // entries of unsupported ids a defined value.
  if (!m_p->pu32Share) {
    m_p->pu32Share = (uint32_t*)OSMEMALLOC(DB_PROFILESHARE_COUNT * sizeof(uint32_t), "ProfileShare");
    if (!m_p->pu32Share) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return DB_STS_FAIL;
    }
    memset(m_p->pu32Share, 0, DB_PROFILESHARE_COUNT * sizeof(uint32_t));
  }
  // Runs on each call, so values from an earlier read of the file do not linger in supported
  // entries that the file no longer names.
  for (int i = 0; i < DB_PROFILESHARE_COUNT; i++)
    if (pdatabase->IsIdSupported(g_aedbidProfileShare[i]))
      m_p->pu32Share[i] = (uint32_t)pdatabase->GetDefaultLongFromId(g_aedbidProfileShare[i]);
  if (!a_blReadFile || !GetUserFolder()[0]) return DB_STS_SUCCESS;
  char szPath[DB_PROFILE_PATHSIZE];
  COsFile::PathSet(szPath, sizeof szPath, GetUserFolder());
  COsFile::PathAppend(szPath, sizeof szPath, "profile.share");
  DbProfileText text;
  // A share file that cannot be read is no error: the defaults stand, and SetCurrent is not
  // called. A file that is there but too short does fail.
  if (!text.ReadProfile(szPath)) return DB_STS_SUCCESS;
  if (text.Size() < DB_PROFILE_MINSIZE) {
    OSLOG(OS_LOG_ASSERT, "OsMemGetSettings failed...%d", (int)text.Size());
    return DB_STS_FAIL;
  }
  if (text.Size() > DB_PROFILE_MAXFILE) return DB_STS_FAIL;
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return DB_STS_FAIL;
  }
  bool blOk = OpenHeader(posxml, text);
  if (blOk) {
    // The empty name makes the loop step past the header before the first comparison; it ends at
    // "database" or when the siblings run out, which clears blOk.
    char szName[16] = "";
    while (blOk && strcmp(szName, "database")) {
      blOk = posxml->NodeSibling() == OS_STS_SUCCESS;
      DbProfileNodeName(posxml, szName, sizeof szName);
    }
    if (!blOk) OSLOG(OS_LOG_ASSERT, "database tag not found...");
  }
  // A database element without children skips the loop with blOk still true, so the defaults are
  // then made current.
  for (bool bl = blOk && posxml->NodeChild() == OS_STS_SUCCESS; bl && blOk;
       bl = posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[16];
    DbProfileNodeName(posxml, szName, sizeof szName);
    if (strcmp(szName, "d")) continue;
    char szLexicon[128] = "";
    if (posxml->NodeGetProperty("i", szLexicon, sizeof szLexicon) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "missing id...");
      continue;
    }
    const DbLookup2* plookup = pdatabase->LookupDriverLexicon(szLexicon);
    // A setting name unknown to the lexicon is passed over, and the rest of the file still counts.
    if (!plookup) continue;
    posxml->NodePush();
    blOk = ReadShareSetting(pdatabase, posxml, plookup, m_p->pu32Share);
    // Back on the d element, so that NodeSibling moves to the next d and not to another bin.
    posxml->NodePop();
  }
  posxml->DocumentFree();
  delete posxml;
  // Entries read before the failure stay in the record, but they are not made current.
  if (!blOk) return DB_STS_FAIL;
  SetCurrent(this, nullptr, nullptr, 0, true);
  return DB_STS_SUCCESS;
}
