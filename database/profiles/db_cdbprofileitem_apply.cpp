// db_cdbprofileitem_apply.cpp: applying a profile to the settings database:
// back to the built-in defaults, every value of the file by profile store
// (clamped, checked against the lists the model has), the sorting data, the
// settings shared by all profiles, then the settings fix themselves.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profilechecks.h"
#include "db_profiletext_impl.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"

namespace {

// Brings the settings in line with a profile's XML. SetCurrent drives the run: it resets where the
// group asks for it, sets the loading state, and lets ApplyText read, parse and walk the text.
// Each d element the lexicon knows goes to ApplySetting, which finds the setting object by window
// and bin, and ApplyValue stores the text by container type. All steps move one shared parser
// cursor, so a position is pushed before the walk goes down and popped before it moves on to a
// sibling. Shared settings come after the profile's own values, because two flags among those
// values decide whether the shared ones are taken.
constexpr int DB_SORTER_BARCODE = 0x10000000;
constexpr int DB_SORTER_ALL = 0x30000000;
// Longest number text (the container types read ranges in decimal).
constexpr size_t DB_PROFILE_VALUESIZE = DB_STRINGSIZE;

// A null group matches no name, so such a call gets the reset and the full sorter mask.
bool IsGroup(const char* a_szGroup, const char* a_szName) { return a_szGroup && !strcmp(a_szGroup, a_szName); }
// Groups applied on top of the settings as they are, and groups without sorting data.
bool KeepsDatabase(const char* a_szGroup) {
  // These groups carry only part of the settings; a reset would throw away the values their file
  // does not mention.
  return IsGroup(a_szGroup, "profileiaprinter") || IsGroup(a_szGroup, "profilenoiaprinter") ||
         IsGroup(a_szGroup, "profilesortbarcode");
}
bool HasNoSorter(const char* a_szGroup) {
  // The barcode group is left out on purpose of this test: it skips the reset but still replaces
  // sorting data, under its own narrower mask.
  return IsGroup(a_szGroup, "profileiaprinter") || IsGroup(a_szGroup, "profilenoiaprinter");
}

// The state of one application: the parser, the texts it holds, and what
// the walk noted.
}  // namespace

// Owns the parser and the text for one SetCurrent call; the database pointer is only borrowed.
struct DbProfileApply {
  CDatabase* pdatabase = nullptr;
  COsXml* posxml = nullptr;
  DbProfileText text;
  // Set by ApplyValue in the middle of the walk and read by ApplyText once the walk is over, so
  // the fallback works on the final values.
  bool blDiscardedTimeoutResponse = false;
  // Runs on every return from SetCurrent, so the error paths free nothing by hand. The parser goes
  // first, while the text it was loaded from still exists; it is null when its allocation failed.
  ~DbProfileApply() {
    if (posxml) {
      posxml->DocumentFree();
      delete posxml;
    }
    text.Free();
  }
};

// ---- Helpers of the walk ------------------------------------------------------------------

void CDbProfileItem::SetCurrentWithinRange(CDbDatum* a_pdbdatum, int a_iValue) {
  CDatabase* pdatabase = m_p->pdatabase;
  // The name serves the log lines only; a setting without a lookup entry still gets its value.
  const char* szName = a_pdbdatum->GetLookup() ? a_pdbdatum->GetName() : "???";
  const int iMax = pdatabase->RangeGetCurrentMax(a_pdbdatum);
  const int iMin = pdatabase->RangeGetCurrentMin(a_pdbdatum);
  if (a_iValue > iMax) {
    OSLOG(OS_LOG_DEBUG, "SetCurrentWithinRange - '%s' - Snapped Range value down to Maximum: %ld...", szName,
          (long)iMax);
    a_iValue = iMax;
  }
  if (a_iValue < iMin) {
    OSLOG(OS_LOG_DEBUG, "SetCurrentWithinRange - '%s' - Snapped Range value up to Minimum: %ld...", szName,
          (long)iMin);
    a_iValue = iMin;
  }
  DbProfileStoreLong(a_pdbdatum, a_iValue);
}

// Rebuilds a setting's list from the v elements below the cursor and makes the first usable one
// the current value. ApplySetting calls it with the cursor on the enum element, ApplyValue with
// the cursor on a bin element that holds an enum. The cursor is back where it was on every return.
EOSSTS CDbProfileItem::SetCurrentEnumList(const DbLookup2* a_plookup, CDbDatum* a_pdbdatum, COsXml* a_posxml) {
  if (!a_pdbdatum) return DB_STS_SUCCESS;
  CDatabase* pdatabase = m_p->pdatabase;
  a_posxml->NodePush();
  bool bl = a_posxml->NodeChild() == OS_STS_SUCCESS;
  char szName[16] = "";
  if (bl) DbProfileNodeName(a_posxml, szName, sizeof szName);
  // If the first child is itself an enum, the cursor stood on a bin element and the values lie one
  // level deeper. An enum without children ends here as a failure, with the old list untouched.
  if (bl && !strcmp(szName, "enum") && a_posxml->NodeChild() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "CDbProfileItem::SetCurrentEnumList() - looking for Enum List data failed...");
    a_posxml->NodePop();
    return DB_STS_FAIL;
  }
  bool blFirst = true;
  int iFirst = 0;
  for (; bl; bl = a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    DbProfileNodeName(a_posxml, szName, sizeof szName);
    // Only the first letter is compared, so any element starting with v counts as a value.
    if (szName[0] != 'v') continue;
    char szValue[DB_PROFILE_VALUESIZE] = "";
    a_posxml->NodeGetContent(szValue, sizeof szValue, false);
    const DbLookup2Enum* penum = pdatabase->LookupLexiconEnum(a_plookup, szValue);
    if (!penum) {
      OSLOG(OS_LOG_ASSERT, "LookupLexiconEnum failed...edbid=%d <%s>", (int)a_plookup->u32Id, szValue);
      continue;
    }
    const int iValue = (int)penum->u32Value;
    // The check uses the default items, not the current ones: the current list is emptied below
    // and could no longer tell what the model supports.
    if (!pdatabase->EnumHasDefaultItem(a_pdbdatum, iValue)) {
      OSLOG(OS_LOG_DEBUG, "Discarding unsupported value from profile...%d %d <%s>", (int)a_plookup->u32Id, iValue,
            szValue);
      continue;
    }
    // The old list is dropped only when the first usable value turns up. For the values A
    // (unknown), B, C the list is cleared at B and ends as B, C with B current; if none is usable,
    // the list and its current value stay as they were.
    if (blFirst) {
      pdatabase->EnumDeleteAllItems(a_pdbdatum);
      iFirst = iValue;
      blFirst = false;
    }
    // A value named twice in the profile enters the list once.
    if (!pdatabase->EnumHasCurrentItem(a_pdbdatum, iValue)) pdatabase->EnumAddItem(a_pdbdatum, iValue);
  }
  a_posxml->NodePop();
  if (!blFirst) DbProfileStoreLong(a_pdbdatum, iFirst);
  return DB_STS_SUCCESS;
}

// Orders the window bins by the first v element alone; later ones are not read. The caller's
// cursor stands on the enum element and is restored before any item changes. A missing slot or an
// enum without values counts as success and changes nothing.
EOSSTS CDbProfileItem::SetCurrentWindowTag(COsXml* a_posxml) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE);
  if (!p) return DB_STS_SUCCESS;
  CDatabase* pdatabase = m_p->pdatabase;
  a_posxml->NodePush();
  char szValue[DB_PROFILE_VALUESIZE] = "";
  bool blFound = false;
  for (bool bl = a_posxml->NodeChild() == OS_STS_SUCCESS; bl; bl = a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[16];
    DbProfileNodeName(a_posxml, szName, sizeof szName);
    if (szName[0] != 'v') continue;
    a_posxml->NodeGetContent(szValue, sizeof szValue, false);
    blFound = true;
    break;
  }
  a_posxml->NodePop();
  if (!blFound) return DB_STS_SUCCESS;
  // The window bins: the bin of an item is the camera bin it names.
  const bool blColourFirst = !strncmp(szValue, "frontcolor", 10);
  if (blColourFirst) pdatabase->EnumDeleteAllItems(p);
  const int iCount = pdatabase->EnumGetDefaultItemCount(p);
  // Two passes over the default items give the grouping. With colour first, pass 0 adds the front
  // and rear colour bins and pass 1 the rest; otherwise pass 0 takes the non-colour bins. Within a
  // pass the default order holds.
  for (int iPass = 0; iPass < 2; iPass++) {
    const bool blColour = (iPass == 0) == blColourFirst;
    for (int i = 0; i < iCount; i++) {
      const int iItem = pdatabase->EnumGetDefaultItem(p, i);
      const int iBin = pdatabase->GetBinFromWindowBin(iItem);
      const bool blIsColour = iBin == DB_BIN_COLOR_FRONT || iBin == DB_BIN_COLOR_REAR;
      // An item already in the current list keeps its place and is not added twice.
      if (blIsColour == blColour && !pdatabase->EnumHasCurrentItem(p, iItem)) pdatabase->EnumAddItem(p, iItem);
    }
  }
  return DB_STS_SUCCESS;
}

// Second chance for a dropout colour text the lexicon did not know: five old number texts are
// mapped to preset names, so "1" becomes GreenDefault. False tells ApplyValue that nothing was
// stored and the text should be logged as unknown.
bool CDbProfileItem::ValidateEcdo(CDbDatum* a_pdbdatum, const DbLookup2* a_plookup, const char* a_szText) {
  if (!a_pdbdatum || !a_plookup || !a_szText || a_plookup->u32Id != DB_ID_ECDO) return false;
  struct Old {
    const char* szNumber;
    const char* szPreset;
  } const aold[] = {{"128", "McdoZunarSingleColor"},
                    {"129", "McdoZunarMultiColor"},
                    {"0", "RedDefault"},
                    {"1", "GreenDefault"},
                    {"2", "BlueDefault"}};
  for (const Old& o : aold) {
    if (strcmp(a_szText, o.szNumber)) continue;
    const DbLookup2Enum* penum = m_p->pdatabase->LookupLexiconEnum(a_plookup, o.szPreset);
    // The preset must have a lexicon entry and also be in the setting's current list; a known name
    // alone is not enough.
    if (penum && m_p->pdatabase->EnumHasCurrentItem(a_pdbdatum, (int)penum->u32Value)) {
      DbProfileStoreLong(a_pdbdatum, (int)penum->u32Value);
      OSLOG(OS_LOG_DEBUG, "Changed ECDO from %s to %s", a_szText, o.szPreset);
      return true;
    }
    OSLOG(OS_LOG_DEBUG, "ECDO %s not found, so not changing %s", o.szPreset, a_szText);
    return false;
  }
  return false;
}

// Second chance for a stamp file name the lexicon did not know. False means only that the
// arguments do not fit this setting; a file that cannot be found is handled here by storing 0 and
// still returns true.
bool CDbProfileItem::ValidateStampGraphicFile(CDbDatum* a_pdbdatum, const DbLookup2* a_plookup, const char* a_szText) {
  if (!a_pdbdatum || !a_plookup || !a_szText || a_plookup->u32Id != DB_ID_STAMPGRAPHICFILENAME) return false;
  if (COsCfg::UseUsersFolder(false)) {
    // Only the file's name is taken from the profile: it is looked for in
    // the stamps folders, never where the text points.
    for (const char* szFolder : {GetUserFolder(), GetInstalledFolder()}) {
      // The user's folder is tried before the installed one, so a user's stamp hides an installed
      // one of the same name. A folder with an empty path is skipped.
      if (!szFolder[0]) continue;
      char szPath[DB_PROFILE_PATHSIZE];
      COsFile::PathSet(szPath, sizeof szPath, szFolder);
      COsFile::PathAppend(szPath, sizeof szPath, "stamps");
      COsFile::PathAppend(szPath, sizeof szPath, DbProfileNameOf(a_szText));
      struct stat st;
      if (!DbProfilePathStat(szPath, &st)) continue;
      const DbLookup2Enum* penum = m_p->pdatabase->LookupLexiconEnum(a_plookup, szPath);
      // A file that exists but has no lexicon entry ends the search: the second folder is not
      // tried and the setting falls to 0 below.
      if (!penum) break;
      DbProfileStoreLong(a_pdbdatum, (int)penum->u32Value);
      return true;
    }
  } else if (struct stat st; DbProfilePathStat(a_szText, &st)) {
    return true;
  }
  DbProfileStoreLong(a_pdbdatum, 0);
  OSLOG(OS_LOG_DEBUG, "Changed STAMPGRAPHICFILENAME from %s to 'undefined'", a_szText);
  return true;
}

// Fallback for a profile whose timeout response this model lacks: the response returns to its
// default. Where the unique flag is then turned off, ApplyShared, which runs later, replaces the
// timeout settings with the shared ones.
void CDbProfileItem::HandleUnsupportedAdfTimeoutResponse() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (pdatabase->IsIdSupported(DB_ID_TRANSPORTTIMEOUTRESPONSE)) {
    CDbDatum* p = CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUTRESPONSE, DB_BIN_MACHINE);
    if (p) DbProfileStoreLong(p, p->GetDefaultLong());
  }
  if (!pdatabase->IsIdSupported(DB_ID_ADFUNIQUE) || m_p->m_blIsProfileUser) return;
  CDbDatum* pUnique = CDbDatum::Slot(0, DB_ID_ADFUNIQUE, DB_BIN_MACHINE);
  // Only a flag that is on gets changed. The NoCallback read fetches the stored value.
  if (pUnique && pUnique->GetCurrentLongNoCallback() == DB_ID_ADFUNIQUE_ENUM_TRUE)
    DbProfileStoreLong(pUnique, DB_ID_ADFUNIQUE_ENUM_FALSE);
}

// ---- Applying -------------------------------------------------------------------------------

EOSSTS CDbProfileItem::SetCurrent(CDbProfileItem* a_pShared, const char* a_szGroup, const char* a_szFile,
                                  unsigned a_uSize, bool a_blKeep) {
  // Without a database nothing can be applied, and nothing has been changed yet when this fails.
  if (!m_p || !m_p->pdatabase) return DB_STS_FAIL;
  DbProfileApply apply;
  apply.pdatabase = m_p->pdatabase;
  apply.posxml = new (std::nothrow) COsXml();
  if (!apply.posxml) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return DB_STS_FAIL;
  }
  // The settings react to the reset as they react to any change; from then
  // on the profile's values are written and fixed up as loaded values, which
  // the settings' rules leave as they are.
  bool blReset = false;
  // Either reason is enough to skip the reset: the caller asks to keep the settings, or the group
  // is one of the partial ones. A failed reset returns before the loading state is set.
  if (!a_blKeep && !KeepsDatabase(a_szGroup)) {
    EOSSTS eossts = ResetToDatabaseResource(false);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "ResetToDatabaseResource failed...");
      return eossts;
    }
    blReset = true;
  }
  // No return may be added between this line and ClearDbState below, or the database would stay in
  // the loading state.
  CDbDatum::SetDbState(DB_STATE_LOADING);
  EOSSTS eossts = ApplyText(&apply, a_szGroup, a_szFile, a_uSize);
  if (eossts == DB_STS_SUCCESS) {
    // Must follow ApplyText, since it reads the unique flags the profile has just set. It is
    // skipped after a failure, like the other closing steps, while values stored before the
    // failure remain.
    if (a_pShared) ApplyShared(a_pShared);
    SetProfileContainer();
    // This depends on a_blKeep alone, so a partial group that skipped the reset still gets it.
    if (!a_blKeep) FixCurrentAccessAll();
    // Sent only when a reset took place and the profile was then applied successfully.
    if (blReset) m_p->pdatabase->NotifyResetProfiles();
  }
  CDbDatum::ClearDbState(DB_STATE_LOADING);
  return eossts;
}

// Steps from finding the text to the sorting data; DB_STS_SUCCESS at once
// for the Default profile, whose values the reset gave.
EOSSTS CDbProfileItem::ApplyText(DbProfileApply* a_papply, const char* a_szGroup, const char* a_szFile,
                                 unsigned a_uSize) {
  DbProfileText& text = a_papply->text;
  if (a_szFile) {
    // The caller's size is taken only within the file's real size.
    if (!text.Read(a_szFile, a_uSize)) {
      OSLOG(OS_LOG_ERROR, "Failed to open profile...<%s>", a_szFile);
      return DB_STS_FAIL;
    }
  } else {
    // The item has no file of its own here, so neither values nor sorting data are read.
    if (!m_p->m_szFilename[0]) return DB_STS_SUCCESS;
    if (!text.ReadProfile(m_p->m_szFilename)) {
      OSLOG(OS_LOG_ERROR, "Failed to open profile...<%s>", m_p->m_szFilename);
      return DB_STS_FAIL;
    }
    // The minimum size applies to the item's own file only; a file named by the caller is judged
    // by the parser.
    if (text.Size() < DB_PROFILE_MINSIZE) {
      OSLOG(OS_LOG_ASSERT, "OsMemGetSettings failed...%d", (int)text.Size());
      return DB_STS_FAIL;
    }
  }
  const char* szSource = a_szFile ? a_szFile : m_p->m_szFilename;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "profile: %s %u", szSource, (unsigned)text.Size());
  // An INI profile: converted in memory from the text read (no file is
  // written beside it, where another user could have put his own).
  if (!text.IsXml() && !ConvertIniText(&text)) {
    OSLOG(OS_LOG_ERROR, "Failed to convert profile...<%s>", szSource);
    return DB_STS_FAIL;
  }
  // DocumentLoad takes its length as an int, and a larger size would turn negative in the cast.
  if (text.BodySize() > 0x7fffffff) return DB_STS_FAIL;
  COsXml* posxml = a_papply->posxml;
  if (posxml->DocumentLoad(text.Body(), (int)text.BodySize()) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return DB_STS_FAIL;
  }
  posxml->NodeRewind();
  char szName[16];
  DbProfileNodeName(posxml, szName, sizeof szName);
  if (strcmp(szName, "profile")) {
    OSLOG(OS_LOG_ASSERT, "profile tag not found...");
    return DB_STS_FAIL;
  }
  // Remembers the profile element, so that the pop after the walk returns there from any depth.
  posxml->NodePush();
  if (!DbProfileFindChild(posxml, "database")) {
    OSLOG(OS_LOG_ASSERT, "database tag not found...");
    posxml->NodePop();
    return DB_STS_FAIL;
  }
  EOSSTS eossts = DB_STS_SUCCESS;
  // The first setting that reports a failure ends the walk; the values stored before it stay.
  for (bool bl = posxml->NodeChild() == OS_STS_SUCCESS; bl && eossts == DB_STS_SUCCESS;
       bl = posxml->NodeSibling() == OS_STS_SUCCESS) {
    DbProfileNodeName(posxml, szName, sizeof szName);
    if (strcmp(szName, "d")) continue;
    char szLexicon[128] = "";
    // An element without its id is logged and passed over, so one damaged entry does not cost the
    // whole profile.
    if (posxml->NodeGetProperty("i", szLexicon, sizeof szLexicon) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "missing id...");
      continue;
    }
    const DbLookup2* plookup = m_p->pdatabase->LookupDriverLexicon(szLexicon);
    // Names this model's lexicon lacks are skipped without a log line, so a profile can hold
    // settings the model does not know.
    if (!plookup) continue;
    // ApplySetting leaves the cursor among the children; without the push and pop, NodeSibling
    // would continue there and miss the next d element.
    posxml->NodePush();
    eossts = ApplySetting(a_papply, plookup);
    posxml->NodePop();
  }
  posxml->NodePop();
  if (eossts != DB_STS_SUCCESS) return eossts;
  // Waits for the end of the walk because the unique flag may stand after the timeout response in
  // the file and would overwrite an earlier fallback.
  if (a_papply->blDiscardedTimeoutResponse) HandleUnsupportedAdfTimeoutResponse();
  ApplySorter(a_papply, a_szGroup);
  return DB_STS_SUCCESS;
}

// The children of one d element (the cursor on it).
EOSSTS CDbProfileItem::ApplySetting(DbProfileApply* a_papply, const DbLookup2* a_plookup) {
  COsXml* posxml = a_papply->posxml;
  const int iId = (int)a_plookup->u32Id;
  // An id that is no setting is reported as success, so the walk goes on with the next element.
  if (!DbIsSettingId(iId)) return DB_STS_SUCCESS;
  for (bool bl = posxml->NodeChild() == OS_STS_SUCCESS; bl; bl = posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[16];
    DbProfileNodeName(posxml, szName, sizeof szName);
    if (!strcmp(szName, "enum")) {
      // A list without bin: the window order or the snap-to-size list.
      if (iId == DB_ID_SNAPTOSIZE) {
        // A failed snap list is only logged, while a failed window order in the branch below stops
        // the application.
        if (SetCurrentEnumList(a_plookup, CDbDatum::Slot(0, iId, DB_BIN_MACHINE), posxml) != DB_STS_SUCCESS)
          OSLOG(OS_LOG_ASSERT, "SetCurrentEnumList failed...");
      } else if (iId == DB_ID_WINDOWBIN && SetCurrentWindowTag(posxml) != DB_STS_SUCCESS) {
        OSLOG(OS_LOG_ASSERT, "SetCurrentWindowTag failed...");
        return DB_STS_FAIL;
      }
      // An enum directly under d is finished at this point, also for ids that have no such list;
      // it names no bin to look up.
      continue;
    }
    int iWindow = 0, iBin = 0;
    // The element name carries window and bin, in the form the generator writes: m for a machine
    // setting, fb00 and the like for one bin.
    if (!DbProfileBinOf(szName, &iWindow, &iBin)) {
      OSLOG(OS_LOG_ASSERT, "unrecognized tag...<%s>", szName);
      continue;
    }
    CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin);
    // A bin this model does not have, or a setting that is not accessible, is passed over without
    // an error.
    if (!p || !DbProfileIsAccessible(p)) continue;
    char szText[DB_STRINGSIZE] = "";
    posxml->NodeGetContent(szText, sizeof szText, false);
    if (!ApplyValue(a_papply, a_plookup, p, szText)) return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

// One bin element's text into its setting (the cursor on the element).
bool CDbProfileItem::ApplyValue(DbProfileApply* a_papply, const DbLookup2* a_plookup, CDbDatum* a_p,
                                const char* a_szText) {
  CDatabase* pdatabase = m_p->pdatabase;
  const int iId = (int)a_plookup->u32Id;
  switch (a_p->GetContainerType()) {
    case DB_CONTAINERTYPE_RANGE:
      // Text that does not start with a number reads as 0 and is then clamped like any other
      // value.
      SetCurrentWithinRange(a_p, (int)strtol(a_szText, nullptr, 10));
      return true;
    case DB_CONTAINERTYPE_STRING:
      if (iId == DB_ID_MULTIFEEDSOUND) {
        // The sound is looked for in the user's sounds folder by its name only.
        char szPath[DB_PROFILE_PATHSIZE];
        COsFile::PathSet(szPath, sizeof szPath, GetUserFolder());
        COsFile::PathAppend(szPath, sizeof szPath, "sounds");
        COsFile::PathAppend(szPath, sizeof szPath, DbProfileNameOf(a_szText));
        // The generator writes the bare file name, so the full path is put together again here for
        // the user of this machine.
        DbProfileStoreString(a_p, szPath);
      } else {
        DbProfileStoreString(a_p, a_szText);
      }
      return true;
    case DB_CONTAINERTYPE_ENUM:
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "unrecognized container...%d", (int)a_p->GetContainerType());
      return false;
  }
  // A list shows up as markup inside the element's content. The cursor still stands on the
  // element, so the list reader can go down from it; its result does not stop the walk.
  if (strstr(a_szText, "<enum>")) {
    SetCurrentEnumList(a_plookup, a_p, a_papply->posxml);
    return true;
  }
  const DbLookup2Enum* penum = pdatabase->LookupLexiconEnum(a_plookup, a_szText);
  if (!penum) {
    // A name outside the lexicon may still be a stamp file or an old colour number; for other
    // settings ValidateEcdo returns false at once and the text is logged.
    if (iId == DB_ID_STAMPGRAPHICFILENAME) {
      if (!ValidateStampGraphicFile(a_p, a_plookup, a_szText))
        OSLOG(OS_LOG_DEBUG, "Not a valid stamp graphic (bad parameter?)... edbid=%d <%s>", iId, a_szText);
    } else if (!ValidateEcdo(a_p, a_plookup, a_szText)) {
      OSLOG(OS_LOG_ASSERT, "LookupLexiconEnum failed...edbid=%d <%s>", iId, a_szText);
    }
    return true;
  }
  const int iValue = (int)penum->u32Value;
  // The lexicon also knows values this model may not offer, so the setting's current list has the
  // last word.
  if (pdatabase->EnumHasCurrentItem(a_p, iValue)) {
    DbProfileStoreLong(a_p, iValue);
    return true;
  }
  if (iId == DB_ID_MULTIFEEDRESPONSE) {
    // An unsupported response becomes the stop-feeder value if the list has it; otherwise the
    // setting keeps what it holds.
    if (pdatabase->EnumHasCurrentItem(a_p, DB_ID_MULTIFEEDRESPONSE_ENUM_STOPFEEDER)) {
      OSLOG(OS_LOG_DEBUG, "Discarding unsupported MULTIFEEDRESPONSE value from profile (using 'Pause')...%d %d <%s>",
            iId, iValue, a_szText);
      DbProfileStoreLong(a_p, DB_ID_MULTIFEEDRESPONSE_ENUM_STOPFEEDER);
    } else {
      OSLOG(OS_LOG_DEBUG, "Discarding unsupported MULTIFEEDRESPONSE value from profile (using Default)...%d %d <%s>",
            iId, iValue, a_szText);
    }
  } else if (iId == DB_ID_TRANSPORTTIMEOUTRESPONSE) {
    OSLOG(OS_LOG_DEBUG, "Discarding unsupported Transport Timeout Response value from profile...%d %d <%s>", iId,
          iValue, a_szText);
    // Nothing is stored yet; the flag makes ApplyText call HandleUnsupportedAdfTimeoutResponse
    // after the walk.
    a_papply->blDiscardedTimeoutResponse = true;
  } else {
    OSLOG(OS_LOG_DEBUG, "Discarding unsupported value from profile...%d %d <%s>", iId, iValue, a_szText);
  }
  return true;
}

// The sorting data of the profile replaces the current one of its mask.
void CDbProfileItem::ApplySorter(DbProfileApply* a_papply, const char* a_szGroup) {
  if (HasNoSorter(a_szGroup)) return;
  CDatabase* pdatabase = m_p->pdatabase;
  // The barcode mask is one bit of the full mask (0x10000000 within 0x30000000), so a barcode
  // profile replaces only that part.
  const int iMask = IsGroup(a_szGroup, "profilesortbarcode") ? DB_SORTER_BARCODE : DB_SORTER_ALL;
  // Done before the lookup, so that a profile without sorting data does not inherit that of the
  // previous one.
  pdatabase->SorterResetXml(iMask);
  COsXml* posxml = a_papply->posxml;
  // The search starts again from the top, because sorter is a sibling of database and not inside
  // it.
  posxml->NodeRewind();
  if (!DbProfileFindChild(posxml, "sorter")) {
    pdatabase->SorterSetXml(iMask, nullptr, true);
    return;
  }
  const int iSize = CDatabase::SorterGetMaxBufferSize();
  char* sz = (char*)OSMEMALLOC((size_t)iSize, "SorterXml");
  if (!sz) return;
  sz[0] = 0;
  int iOffset = 0, iLength = 0;
  // The sorter's text is taken as it stands in the file, inner elements and all.
  if (posxml->NodeGetContentLocation(&iOffset, &iLength) == OS_STS_SUCCESS && iLength > 0 && iLength < iSize &&
      (size_t)iOffset + (size_t)iLength <= a_papply->text.BodySize()) {
    // The length was tested to be below iSize, which leaves room for the terminating zero: a
    // buffer of 100 takes at most 99 characters.
    memcpy(sz, a_papply->text.Body() + iOffset, (size_t)iLength);
    sz[iLength] = 0;
  }
  // An empty sorter element, or a location that failed the test, hands over nothing and leaves the
  // state after the reset.
  if (sz[0]) pdatabase->SorterSetXml(iMask, sz, true);
  OSMEMFREE(sz);
}

// The settings shared by all profiles, from the shared profile's record.
void CDbProfileItem::ApplyShared(CDbProfileItem* a_pShared) {
  const uint32_t* pu32 = a_pShared->GetShare();
  // Without a share record the profile's own values stand.
  if (!pu32) return;
  CDatabase* pdatabase = m_p->pdatabase;
  // Gives the machine-wide object of a supported setting, or null, so each store below is skipped
  // where the model lacks the setting.
  auto Supported = [pdatabase](int a_iId) -> CDbDatum* {
    return pdatabase->IsIdSupported(a_iId) ? CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE) : nullptr;
  };
  CDbDatum* pUnique = Supported(DB_ID_ADFUNIQUE);
  // Shared values are taken only while the flag says the profile has none of its own. A missing
  // flag object also means they are not taken.
  if (pUnique && pUnique->GetCurrentLongNoCallback() == DB_ID_ADFUNIQUE_ENUM_FALSE) {
    if (CDbDatum* p = Supported(DB_ID_ADFTIMEOUTENABLED)) DbProfileStoreLong(p, (int)pu32[DB_PROFILESHARE_ADFTIMEOUTENABLED]);
    if (CDbDatum* p = Supported(DB_ID_TRANSPORTAUTOSTART)) DbProfileStoreLong(p, (int)pu32[DB_PROFILESHARE_TRANSPORTAUTOSTART]);
    if (CDbDatum* p = Supported(DB_ID_TRANSPORTTIMEOUT)) DbProfileStoreLong(p, (int)pu32[DB_PROFILESHARE_TRANSPORTTIMEOUT]);
    if (CDbDatum* p = Supported(DB_ID_TRANSPORTTIMEOUTRESPONSE)) {
      const int iShared = (int)pu32[DB_PROFILESHARE_TRANSPORTTIMEOUTRESPONSE];
      // The record may hold a response this model does not list; the default is stored then, not
      // the profile's value.
      if (pdatabase->EnumHasCurrentItem(p, iShared)) {
        DbProfileStoreLong(p, iShared);
      } else {
        OSLOG(OS_LOG_DEBUG, "Discarding unsupported value from profile.share (using default)...%d %d",
              DB_ID_TRANSPORTTIMEOUTRESPONSE, iShared);
        DbProfileStoreLong(p, p->GetDefaultLong());
      }
    }
  }
  CDbDatum* pLowPower = Supported(DB_ID_LOWPOWERMODEUNIQUE);
  // The power settings have a flag of their own and are decided apart from the feeder settings
  // above.
  if (pLowPower && pLowPower->GetCurrentLongNoCallback() == DB_ID_LOWPOWERMODEUNIQUE_ENUM_FALSE) {
    // Clamped, so a record value outside this setting's limits ends at the nearest one.
    if (CDbDatum* p = Supported(DB_ID_ENERGYSTAR)) SetCurrentWithinRange(p, (int)pu32[DB_PROFILESHARE_ENERGYSTAR]);
    if (CDbDatum* p = Supported(DB_ID_POWEROFFTIMEOUTENABLED))
      DbProfileStoreLong(p, (int)pu32[DB_PROFILESHARE_POWEROFFTIMEOUTENABLED]);
    if (CDbDatum* p = Supported(DB_ID_POWEROFFTIMEOUT)) SetCurrentWithinRange(p, (int)pu32[DB_PROFILESHARE_POWEROFFTIMEOUT]);
  }
}
