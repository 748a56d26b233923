// db_cdbprofileitem_generate.cpp: writing a profile (or the share file, or a
// data file of one group) as XML text: the header, then every setting of the
// group's TWAIN groups that the user may change, then the sorting data.
#include <cstdio>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profiletext_impl.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosxmltask.h"

namespace {

// Turns the current settings into profile XML. Generate looks up the group, writes the header, and
// hands a Writer to WriteSettings, or to WriteShare for the share file, before it adds the sorting
// data and checks the task for errors. The Writer carries the setting being written, so plookup
// and blOpen must be set anew for each one. Its d element is opened only when a value is ready,
// which keeps settings without output from leaving empty elements. The element names chosen here
// are those the applying code reads back.
constexpr uint32_t DB_GROUPMASK_NORMAL = 0x7021ffffu;

// A group's settings, where its sorting data comes from, and its names.
struct ProfileGroup {
  const char* szName;
  // A setting belongs to the group if it shares at least one bit with this mask. The header and
  // SorterGetXml use the mask too.
  uint32_t u32Mask;
  bool blSorter;
};
// The two printer groups split the normal mask between them: 0x7021ffff without the bits of 0x36
// is 0x7021ffc9. A new bit in one needs a look at the other.
constexpr ProfileGroup s_aprofilegroup[] = {
    {"profilenormalsave", DB_GROUPMASK_NORMAL, true}, {"profileshare", 0x800000u, true},
    {"profileall", DB_GROUPMASK_NORMAL, true},        {"profileiaprinter", 0x36u, false},
    {"profilenoiaprinter", 0x7021ffc9u, false},       {"profilesortbarcode", 0x10000000u, true},
};
// Stands in for a group name the table lacks; the header still shows the name the caller gave.
constexpr ProfileGroup s_profilegroupOther = {"", DB_GROUPMASK_NORMAL, true};

const ProfileGroup& FindGroup(const char* a_szGroup) {
  for (const ProfileGroup& g : s_aprofilegroup)
    if (!strcmp(g.szName, a_szGroup)) return g;
  // An unknown group is logged and written like a normal one, so Generate does not fail because of
  // it.
  OSLOG(OS_LOG_ASSERT, "unrecognized group...<%s>", a_szGroup);
  return s_profilegroupOther;
}

// The writer's state: the task, the database and the windows.
struct Writer {
  CDatabase* pdatabase;
  COsXmlTask* ptask;
  int iWindows;
  const DbLookup2* plookup;
  bool blOpen;  // the d element of the setting is open
  char szOpen[160];

  // Opens the setting's d element before its first value.
  void Open() {
    // May be called before each value; only the first call for a setting writes the element.
    if (blOpen) return;
    snprintf(szOpen, sizeof szOpen, "d i='%s'", plookup->szTwainLexicon);
    ptask->StartCommand(szOpen, 2);
    blOpen = true;
  }
  void Close() {
    // Does nothing when no value was written, so callers can close without asking.
    if (blOpen) ptask->FinalizeCommand("d");
    blOpen = false;
  }
  // The lexicon name of a value, or null (logged) when the lookup table has none.
  const char* Lexicon(int a_iValue) {
    // Callers fetch the name before they open an element, so a value without a name leaves no
    // trace in the text.
    const DbLookup2Enum* p = pdatabase->LookupDbEnum(plookup, a_iValue);
    if (p && p->szLexicon && p->szLexicon[0]) return p->szLexicon;
    OSLOG(OS_LOG_ERROR, "value without a name, not written...%d %d", (int)plookup->u32Id, a_iValue);
    return nullptr;
  }
  // A list of the setting's current items: an enum element at a_uDepth.
  void List(CDbDatum* a_p, unsigned a_uDepth) {
    // The caller has to open the surrounding element first. Items without a name are left out and
    // the rest of the list is still written.
    ptask->StartCommand("enum", a_uDepth);
    const int iCount = pdatabase->EnumGetCurrentItemCount(a_p);
    for (int i = 0; i < iCount; i++)
      if (const char* sz = Lexicon(pdatabase->EnumGetCurrentItem(a_p, i))) ptask->AddArgument("v", sz, false);
    ptask->FinalizeCommand("enum");
  }
  // One value element (m, fb00, ...) by the container's kind.
  bool Value(CDbDatum* a_p, const char* a_szElement, bool a_blList) {
    switch (a_p->GetContainerType()) {
      case DB_CONTAINERTYPE_ENUM:
        if (a_blList) {
          Open();
          ptask->StartCommand(a_szElement, 3);
          // The list sits one level below its bin element, the nesting that SetCurrentEnumList
          // steps through when a bin element holds an enum.
          List(a_p, 4);
          ptask->FinalizeCommand(a_szElement);
        } else if (const char* sz = Lexicon(pdatabase->GetCurrentLong(a_p))) {
          Open();
          ptask->AddArgument(a_szElement, sz, false);
        }
        return true;
      case DB_CONTAINERTYPE_RANGE:
        Open();
        ptask->AddArgument(a_szElement, pdatabase->GetCurrentLong(a_p), false);
        return true;
      case DB_CONTAINERTYPE_STRING: {
        const char* sz = pdatabase->GetCurrentString(a_p);
        Open();
        // Strings can be free text and go through the Safe call, unlike numbers and lexicon names;
        // a null string is written as an empty element.
        ptask->AddArgumentSafe(a_szElement, sz ? sz : "");
        return true;
      }
      default:
        OSLOG(OS_LOG_ASSERT, "unrecognized container...%d", (int)a_p->GetContainerType());
        return false;
    }
  }
};

bool Unique(CDatabase* a_pdatabase, int a_iId) {
  CDbDatum* p = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE);
  // A model without the flag counts as not unique, so the settings that depend on it are left out.
  return p && a_pdatabase->GetCurrentLong(p) == 2;
}

// A machine-wide setting: one m element (or none, by the rules of the shared settings).
bool WriteMachine(Writer& a_w, CDbDatum* a_p) {
  const int iId = (int)a_w.plookup->u32Id;
  switch (iId) {
    case DB_ID_ADFTIMEOUTENABLED:
    case DB_ID_TRANSPORTAUTOSTART:
    case DB_ID_TRANSPORTTIMEOUTRESPONSE:
      // While the flag is off these values belong to the share record, and the profile must not
      // carry its own copy.
      if (!Unique(a_w.pdatabase, DB_ID_ADFUNIQUE)) return true;
      break;
    case DB_ID_ENERGYSTAR:
    case DB_ID_POWEROFFTIMEOUT:
    case DB_ID_POWEROFFTIMEOUTENABLED:
      if (!Unique(a_w.pdatabase, DB_ID_LOWPOWERMODEUNIQUE)) return true;
      break;
    case DB_ID_SNAPTOSIZE:
    case DB_ID_WINDOWBIN:
      a_w.Open();
      // Written straight under d without a bin element; ApplySetting recognises these two lists by
      // exactly that form.
      a_w.List(a_p, 3);
      return true;
    case DB_ID_STAMPGRAPHICFILENAME:
      if (const char* sz = a_w.Lexicon(a_w.pdatabase->GetCurrentLong(a_p))) {
        a_w.Open();
        a_w.ptask->AddArgumentSafe("m", sz);
      }
      return true;
    case DB_ID_MULTIFEEDSOUND: {
      const char* sz = a_w.pdatabase->GetCurrentString(a_p);
      a_w.Open();
      // The folder is dropped because it belongs to this user and machine; applying the profile
      // adds the sounds folder again.
      a_w.ptask->AddArgumentSafe("m", DbProfileNameOf(sz ? sz : ""));
      return true;
    }
    default:
      break;
  }
  return a_w.Value(a_p, "m", false);
}

// A setting per window and bin: one child per accessible setting object.
bool WritePerBin(Writer& a_w) {
  const int iId = (int)a_w.plookup->u32Id;
  // These two settings are written with all their current items, the other enum settings with
  // their single current value.
  const bool blList = iId == DB_ID_BARCODETYPE || iId == DB_ID_IMAGEROTATEORTHOGONALCHARSET;
  // The bin loop relies on the bin constants running without a gap from bitonal front to colour
  // rear.
  for (int iWindow = 0; iWindow < a_w.iWindows; iWindow++) {
    for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin);
      // Windows and bins without an object, or with one that is not accessible, get no element, so
      // a d element may hold only some of the bins.
      if (!p || !DbProfileIsAccessible(p)) continue;
      char szElement[8];
      DbProfileBinName(iWindow, iBin, szElement, sizeof szElement);
      if (!a_w.Value(p, szElement, blList)) return false;
    }
  }
  return true;
}

}  // namespace

// The settings of the group's mask.
static bool WriteSettings(Writer& a_w, uint32_t a_u32Mask) {
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    if (!a_w.pdatabase->IsIdSupported(iId)) continue;
    const DbLookup2* plookup = a_w.pdatabase->LookupEdbid(iId);
    // Without a lexicon name there is nothing to put into the i attribute, so such a setting
    // cannot be written.
    if (!plookup || !plookup->szTwainLexicon || !plookup->szTwainLexicon[0] || !(plookup->u32TwainGroup & a_u32Mask))
      continue;
    a_w.plookup = plookup;
    a_w.blOpen = false;
    // The machine slot decides the form: a setting that has one is written once, any other is
    // written per window and bin.
    CDbDatum* p = CDbDatum::Slot(0, iId, DB_BIN_MACHINE);
    bool blOk = true;
    if (p) {
      if (DbProfileIsAccessible(p)) blOk = WriteMachine(a_w, p);
    } else {
      blOk = WritePerBin(a_w);
    }
    // Closed before the result is tested, so the d element is also ended when the setting failed.
    a_w.Close();
    if (!blOk) return false;
  }
  return true;
}

// The shared settings whose value in the share record differs from the default.
static void WriteShare(Writer& a_w, const uint32_t* a_pu32Share) {
  static const struct {
    EDBID edbid;
    int iIndex;
    // True for values written by their lexicon name, false for plain numbers.
    bool blName;
  } s_ashare[] = {
      {DB_ID_ADFTIMEOUTENABLED, DB_PROFILESHARE_ADFTIMEOUTENABLED, true},
      {DB_ID_TRANSPORTAUTOSTART, DB_PROFILESHARE_TRANSPORTAUTOSTART, true},
      {DB_ID_TRANSPORTTIMEOUT, DB_PROFILESHARE_TRANSPORTTIMEOUT, false},
      {DB_ID_TRANSPORTTIMEOUTRESPONSE, DB_PROFILESHARE_TRANSPORTTIMEOUTRESPONSE, true},
      {DB_ID_ENERGYSTAR, DB_PROFILESHARE_ENERGYSTAR, false},
      {DB_ID_POWEROFFTIMEOUTENABLED, DB_PROFILESHARE_POWEROFFTIMEOUTENABLED, true},
      {DB_ID_POWEROFFTIMEOUT, DB_PROFILESHARE_POWEROFFTIMEOUT, false},
  };
  // Without a record the database element simply stays empty.
  if (!a_pu32Share) return;
  for (const auto& s : s_ashare) {
    if (!a_w.pdatabase->IsIdSupported(s.edbid)) continue;
    const int iValue = (int)a_pu32Share[s.iIndex];
    // Defaults are left out, so the share file lists only what differs from them.
    if (iValue == a_w.pdatabase->GetDefaultLongFromId(s.edbid)) continue;
    a_w.plookup = a_w.pdatabase->LookupEdbid(s.edbid);
    if (!a_w.plookup || !a_w.plookup->szTwainLexicon) continue;
    a_w.blOpen = false;
    if (!s.blName) {
      a_w.Open();
      a_w.ptask->AddArgument("m", iValue, false);
    } else if (const char* sz = a_w.Lexicon(iValue)) {
      a_w.Open();
      a_w.ptask->AddArgument("m", sz, false);
    }
    a_w.Close();
  }
}

// Leaves the finished text in the caller's task and saves no file itself. On DB_STS_FAIL the task
// may hold part of a text, which must not be used.
EOSSTS CDbProfileItem::Generate(const char* a_szGroup, COsXmlTask* a_posxmltask) {
  if (!m_p || !m_p->pdatabase || !a_posxmltask || !a_szGroup) return DB_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  // Text from an earlier use of the task would otherwise stand in front of the new profile.
  a_posxmltask->Clear();
  const ProfileGroup& group = FindGroup(a_szGroup);
  const bool blShare = !strcmp(a_szGroup, "profileshare");
  const bool blNormal = !strcmp(a_szGroup, "profilenormalsave");
  // Name and id: the item's, or the group and the time of writing.
  char szName[DB_PROFILE_NAMESIZE];
  char szId[DB_PROFILE_IDSIZE];
  if (blNormal || blShare) {
    COsString::SStrCpy(szName, sizeof szName, blNormal ? m_p->m_szName : "-*- profile share -*-");
    COsString::SStrCpy(szId, sizeof szId, m_p->m_szId);
  } else {
    OsTimeRecord ostimerecord = {};
    COsTime::GetSystemTime(&ostimerecord);
    szId[0] = 0;
    COsTime::GetStringTime(&ostimerecord, szId, sizeof szId);
    // Other groups are named after the group and the time, with the time alone as the id;
    // profileall, for example, gives "profileall-" followed by the time text.
    snprintf(szName, sizeof szName, "%s-%s", a_szGroup, szId);
  }
  const char* szFamily = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY) : nullptr;
  a_posxmltask->StartNonTask("profile", 0);
  a_posxmltask->StartCommand("header", 1);
  a_posxmltask->AddArgumentSafe("id", szName);
  a_posxmltask->AddArgument("driverversion", DB_PROFILE_DRIVERVERSION, false);
  a_posxmltask->AddArgument("family", szFamily ? szFamily : "", false);
  a_posxmltask->AddArgument("group", a_szGroup, false);
  // The test is on the mask, not the name, so profileall and unknown groups get these header lines
  // too.
  if (group.u32Mask == DB_GROUPMASK_NORMAL) {
    a_posxmltask->AddArgument("readonly", m_p->m_blIsProfileReadonly ? "true" : "false", false);
    a_posxmltask->AddArgument("hidden", m_p->m_blIsProfileHidden ? "true" : "false", false);
  }
  a_posxmltask->AddArgument("profileid", szId, false);
  if (group.u32Mask == DB_GROUPMASK_NORMAL) {
    // Only the file's name goes into the profile, not the folder it has on this machine.
    a_posxmltask->AddArgumentSafe("graphicfilename", DbProfileNameOf(m_p->m_szGraphicFilename));
    if (m_p->m_szType[0]) a_posxmltask->AddArgument("type", m_p->m_szType, false);
  }
  const char* szKey = nullptr;
  const char* szText = nullptr;
  // Locale texts are written for the normal save only; with any other group the loop ends before
  // its first round.
  for (int i = 0; blNormal && i < DB_PROFILE_LOCALES; i++)
    if (GetLocaleEntry(i, &szKey, &szText)) a_posxmltask->AddArgumentSafe(szKey, szText);
  a_posxmltask->FinalizeCommand("header");
  a_posxmltask->StartCommand("database", 1);
  Writer w = {pdatabase, a_posxmltask, WindowCount(), nullptr, false, ""};
  if (blShare) {
    // The share file takes its values from the record, not from the current settings.
    WriteShare(w, m_p->pu32Share);
  } else if (!WriteSettings(w, group.u32Mask)) {
    return DB_STS_FAIL;
  }
  a_posxmltask->FinalizeCommand("database");
  if (group.blSorter) {
    // The returned text is a buffer this method has to release, also when it is empty and no
    // sorter element is written.
    char* szSorter = pdatabase->SorterGetXml((int)group.u32Mask, false);
    if (szSorter && szSorter[0]) {
      a_posxmltask->StartCommand("sorter", 1);
      // The sorting data is XML already and goes in unchanged, so that its inner elements stay
      // elements.
      a_posxmltask->AddPassThrough(szSorter, 0, 0);
      a_posxmltask->FinalizeCommand("sorter");
    }
    OSMEMFREE(szSorter);
  }
  a_posxmltask->FinalizeNonTask("profile");
  // A text the task could not hold is cut: no profile is made of it.
  if (a_posxmltask->IsError(false)) {
    OSLOG(OS_LOG_ASSERT, "Generate outgrew its task...%lu", a_posxmltask->Size());
    return DB_STS_FAIL;
  }
  DumpProfile("Generate", a_posxmltask->GetTaskBuffer(), (unsigned)a_posxmltask->Size());
  return DB_STS_SUCCESS;
}
