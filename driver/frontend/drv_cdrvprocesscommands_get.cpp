// drv_cdrvprocesscommands_get.cpp: the get command and the reports it
// answers with: the report pair of a setting (current, then default), the
// reply of one or all changed settings, regions, the setting name list and
// the supported features.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_deviceheaders.h"
#include "dev_cdev.h"
#include "dev_cfgkeys.h"
#include "drv_cdriver.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// The driver key ForceUseNotAvailable (dsIdentity): "1" unless configured.
bool UseNotAvailable() {
  // Without a configuration object the text is empty, which counts as "1". Otherwise atoi decides:
  // "0" gives false, and so does a word such as "no", which atoi reads as 0.
  const char* sz = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEUSENOTAVAILABLE) : "";
  return !sz[0] || atoi(sz) != 0;
}

// A record's entries by value, the first of equal values as LookupDbEnum
// finds it: a report of a long list (languages, magnifications) then walks
// the record once instead of once per item. Records holding a value from
// kValues on are looked up item by item.
class EnumByValue {
 public:
  // Builds the index in two passes: the first finds the highest value and gives up at one that is
  // too large, the second fills the slots. m_blIndexed is set last, so each early return leaves
  // Find on the item-by-item lookup.
  EnumByValue(CDatabase* a_pdatabase, DbLookup2* a_pdblookup2) : m_pdatabase(a_pdatabase), m_pdblookup2(a_pdblookup2) {
    DbLookup2Enum* pe = a_pdblookup2->pdblookup2enum;
    const int iCount = a_pdblookup2->i32EnumCount;
    // (LookupDbEnum finds nothing without the database's lookup table.)
    if (!pe || iCount < 1 || !a_pdatabase->LookupDbEnum(a_pdblookup2, (int)pe[0].u32Value)) return;
    for (int i = 0; i < iCount; i++) {
      if (pe[i].u32Value >= kValues) return;
      // One past the highest value seen: the values 0, 3 and 7 give 8, so slots 0 to 7 are cleared
      // and used.
      if (pe[i].u32Value >= m_u32Values) m_u32Values = pe[i].u32Value + 1;
    }
    // Only the slots up to the highest value are used (most lists are short).
    std::fill(m_apentry, m_apentry + m_u32Values, nullptr);
    // Walks backwards so that the first of equal values is written last and stays: if entries 2
    // and 5 both hold value 3, slot 3 ends up with entry 2.
    for (int i = iCount - 1; i >= 0; i--) m_apentry[pe[i].u32Value] = &pe[i];
    m_blIndexed = true;
  }
  // The cast to unsigned covers negative values too: -1 becomes 4294967295, which lies beyond
  // every slot, and the answer is null.
  DbLookup2Enum* Find(int a_iValue) const {
    if (!m_blIndexed) return m_pdatabase->LookupDbEnum(m_pdblookup2, a_iValue);
    return (uint32_t)a_iValue < m_u32Values ? m_apentry[(uint32_t)a_iValue] : nullptr;
  }

 private:
  static constexpr uint32_t kValues = 512;
  CDatabase* m_pdatabase;
  DbLookup2* m_pdblookup2;
  // Not initialised as a whole. Only the first m_u32Values slots are ever set, and only when
  // m_blIndexed is true, so no other slot may be read.
  DbLookup2Enum* m_apentry[kValues];
  uint32_t m_u32Values = 0;
  bool m_blIndexed = false;
};

// Decides the "readonly" element of a report. Disabled and hidden read-write settings count as
// writable too.
bool IsWritable(int a_iAccess) {
  return a_iAccess == DB_ACCESS_READWRITE || a_iAccess == DB_ACCESS_READWRITEDISABLED ||
         a_iAccess == DB_ACCESS_READWRITEHIDDEN || a_iAccess == DB_ACCESS_ENABLED;
}

// The null for an unknown bin makes AddLexiconInfo fail, and with it the whole report.
const char* ContextOfBin(int a_iBin) {
  switch (a_iBin) {
    case DB_BIN_MACHINE:
      return "$configuration";
    case DB_BIN_BITONAL_FRONT:
    case DB_BIN_BITONAL_REAR:
      return "$bitonal";
    case DB_BIN_COLOR_FRONT:
    case DB_BIN_COLOR_REAR:
      return "$color";
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized bin...%d", a_iBin);
      return nullptr;
  }
}

// True when the id has a defined access in one of the two bins.
bool IdInBins(CDatabase* a_pdatabase, int a_iId, int a_iBinA, int a_iBinB) {
  return a_pdatabase->GetAccessFromId(a_iId, a_iBinA) != DB_ACCESS_UNDEFINED ||
         a_pdatabase->GetAccessFromId(a_iId, a_iBinB) != DB_ACCESS_UNDEFINED;
}

// The ids of get that are not setting names, in the order they are tried.
enum EGETREQUEST {
  GET_LOG,
  GET_CUSTOMOVERRIDE,
  GET_PROFILEDATAFILE,
  GET_PROFILELIST,
  GET_CROPPINGREGION,
  GET_BARCODEREGION,
  GET_COLORTABLELIST,
  GET_ECDOLIST,
  GET_IDLIST,
  GET_WINDOWLIST,
  GET_OUTPUTIMAGECOUNT,
  GET_PRINTER,
  GET_SORTING,
  GET_SUPPORTED
};

const struct GetRequest {
  const char* szId;
  EGETREQUEST egetrequest;
  int iArgument;  // log type or sorting feature
} s_agetrequest[] = {
    {"logactivity", GET_LOG, 1},          {"logcustom1", GET_LOG, 1},
    {"logeol", GET_LOG, 7},               {"loggeneral", GET_LOG, 6},
    {"loggeneralxml", GET_LOG, 11},       {"logoperator", GET_LOG, 2},
    {"logservice", GET_LOG, 3},           {"logversion", GET_LOG, 5},
    {"logmeter", GET_LOG, 13},            {"customoverride", GET_CUSTOMOVERRIDE, 0},
    {"profileall", GET_PROFILEDATAFILE, 0}, {"profileiaprinter", GET_PROFILEDATAFILE, 0},
    {"profilenoiaprinter", GET_PROFILEDATAFILE, 0}, {"profileblob", GET_PROFILEDATAFILE, 0},
    {"profilelist", GET_PROFILELIST, 0},  {"profile", GET_PROFILELIST, 0},
    {"profilesortbarcode", GET_PROFILEDATAFILE, 0}, {"imagecroppingregion", GET_CROPPINGREGION, 0},
    {"barcodesearchregion", GET_BARCODEREGION, 0}, {"colortablelist", GET_COLORTABLELIST, 0},
    {"ecdolist", GET_ECDOLIST, 0},        {"idlist", GET_IDLIST, 0},
    {"windowlist", GET_WINDOWLIST, 0},    {"outputimagecount", GET_OUTPUTIMAGECOUNT, 0},
    {"printer", GET_PRINTER, 0},          {"sortmultifeedconfig", GET_SORTING, 2},
    {"sortpatchconfig", GET_SORTING, 3},  {"sortsizeconfig", GET_SORTING, 4},
    {"supported", GET_SUPPORTED, 0}};

// The request row of a get's id; null for a setting's name.
const GetRequest* FindGetRequest(const char* a_szId) {
  for (const GetRequest& getrequest : s_agetrequest)
    if (!strcmp(a_szId, getrequest.szId)) return &getrequest;
  return nullptr;
}

}  // namespace

// Tells from the id alone, without running the command, whether a get has to reach beyond the
// settings. Setting names and a null id answer false. The cases must be kept in step with what
// ExitGet does for each kind.
bool CDrvProcessCommands::GetAsksScanner(const char* a_szId) {
  const GetRequest* pgetrequest = a_szId ? FindGetRequest(a_szId) : nullptr;
  if (!pgetrequest) return false;
  switch (pgetrequest->egetrequest) {
    // Read from the settings, the window bins or the model's tables.
    case GET_CUSTOMOVERRIDE:
    case GET_CROPPINGREGION:
    case GET_BARCODEREGION:
    case GET_IDLIST:
    case GET_WINDOWLIST:
    case GET_OUTPUTIMAGECOUNT:
    case GET_COLORTABLELIST:
    case GET_SUPPORTED:
      return false;
    // A kind that is not listed above counts as asking the scanner, and so would a newly added one
    // until it is put in the list.
    default:
      return true;
  }
}

// Needs the database, which is why the handlers test for it first. It returns success whatever the
// status word says: the failure is told in the reply, and handlers can return this call directly.
EOSSTS CDrvProcessCommands::AnswerStatus(const char* a_szStatus) {
  m_pstate->m_pdatabase->CreateTaskReportStatus(a_szStatus, nullptr, true);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitGet(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  // The state holds for the whole of the request and is cleared at the end. The cases therefore
  // leave by break; a return inside the switch would leave the state set.
  pdatabase->SetDbState(DB_STATE_FORCEDRIVER);
  const char* szId = m_pstate->getset.m_szId;
  const GetRequest* pgetrequest = FindGetRequest(szId);
  if (!pgetrequest) {
    // All flags are false: the reply is a task of its own, started and finished by the called
    // method.
    CreateTaskReportGetSet(szId, false, false, false);
  } else {
    switch (pgetrequest->egetrequest) {
      case GET_CUSTOMOVERRIDE:
        OSLOG(OS_LOG_ERROR, "We don't support <get> on <customoverride>...");
        AnswerStatus("fail");
        break;
      case GET_CROPPINGREGION:
        CreateTaskReportRegion("imagecroppingregion", DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH,
                               DB_ID_FRAMEHEIGHT, DB_ID_IMAGESKEWANGLE, false);
        break;
      case GET_BARCODEREGION:
        CreateTaskReportRegion("barcodesearchregion", DB_ID_BARCODESEARCHREGIONOFFSETX,
                               DB_ID_BARCODESEARCHREGIONOFFSETY, DB_ID_BARCODESEARCHREGIONWIDTH,
                               DB_ID_BARCODESEARCHREGIONHEIGHT, 0, false);
        break;
      case GET_IDLIST:
        CreateTaskReportIdList();
        break;
      case GET_ECDOLIST:
        CreateTaskReportEcdoList();
        break;
      case GET_PRINTER:
        CreateTaskReportCartridgeDetected();
        break;
      case GET_OUTPUTIMAGECOUNT:
        CreateTaskReportOutputImageCount();
        break;
      case GET_SUPPORTED:
        CreateTaskSupported();
        break;
      case GET_WINDOWLIST:
        if (m_pstate->m_pdriver) {
          m_pstate->m_pdriver->CmdReportWindowList(true, nullptr);
        } else {
          AnswerStatus("fail");
        }
        break;
      case GET_PROFILEDATAFILE:
        CreateTaskReportDataFile(szId);
        break;
      case GET_PROFILELIST:
        CreateTaskReportProfileList();
        break;
      case GET_SORTING:
        CreateTaskReportSorting((EDB_SORTER_FEATURE)pgetrequest->iArgument);
        break;
      case GET_COLORTABLELIST:
        // Nothing is reported for it; an answer of its own keeps the caller
        // from reading the previous task's reply.
        AnswerStatus("notavailable");
        break;
      case GET_LOG:
        // The general XML log is answered even when the log setting's list lacks it.
        CreateTaskReportLog(pgetrequest->iArgument, pgetrequest->iArgument != DB_ID_LOG_ENUM_GENERAL_XML);
        break;
      // Each kind in EGETREQUEST has a case above, so this answers only for a kind that is added
      // without one.
      default:
        OSLOG(OS_LOG_ERROR, "get of <%s> is not available in this driver...", szId);
        AnswerStatus("fail");
        break;
    }
  }
  pdatabase->ClearDbState(DB_STATE_FORCEDRIVER);
  return OS_STS_SUCCESS;
}

// ---- Values and report headers ------------------------------------------------------

namespace {

// The lexicon text of a setting's current or default value. A current value
// the lookup table does not know dumps the database and its lookup table for
// the report; the default's failures are logged only.
EOSSTS LexiconValue(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, bool a_blDefault, char* a_szValue,
                    size_t a_sizetValue) {
  // Emptied first, so that the caller holds a valid empty text on every failure path below.
  a_szValue[0] = 0;
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return OS_STS_FAIL;
  }
  // Values are read once each, after what they need was found: a read may
  // run the setting's get callback.
  auto value = [&]() {
    return a_blDefault ? a_pdatabase->GetDefaultLong(a_pdbdatum) : a_pdatabase->GetCurrentLong(a_pdbdatum);
  };
  const int iContainer = a_pdatabase->GetContainerType(a_pdbdatum);
  if (iContainer == DB_CONTAINERTYPE_RANGE) {
    COsString::SStrFromNum(value(), a_szValue, a_sizetValue, 10);
    return OS_STS_SUCCESS;
  }
  if (iContainer == DB_CONTAINERTYPE_ENUM) {
    DbLookup2* pdblookup2 = a_pdatabase->LookupGet(a_pdbdatum);
    if (!pdblookup2) {
      if (a_blDefault)
        OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL");
      else
        OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL %d", a_pdatabase->GetId(a_pdbdatum));
      return OS_STS_FAIL;
    }
    // The value is read once and kept, so the lookup and the log line speak of the same value even
    // if a get callback would give another one the next time.
    const int iValue = value();
    DbLookup2Enum* pdblookup2enum = a_pdatabase->LookupDbEnum(pdblookup2, iValue);
    if (!pdblookup2enum) {
      if (a_blDefault) {
        OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL");
      } else {
        a_pdatabase->Dump("DbProblem.txt");
        a_pdatabase->LookupDump("DbLookupProblem.txt");
        OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL id=%d bin=%d value=%d", a_pdatabase->GetId(a_pdbdatum),
              a_pdatabase->GetBin(a_pdbdatum), iValue);
      }
      return OS_STS_FAIL;
    }
    COsString::SStrCpy(a_szValue, a_sizetValue, pdblookup2enum->szLexicon);
    return OS_STS_SUCCESS;
  }
  if (iContainer == DB_CONTAINERTYPE_STRING) {
    const char* sz = a_blDefault ? a_pdatabase->GetDefaultString(a_pdbdatum) : a_pdatabase->GetCurrentString(a_pdbdatum);
    if (!sz) {
      OSLOG(OS_LOG_ASSERT, "%s", a_blDefault ? "GetDefaultString returns NULL" : "GetCurrentString returns NULL");
      return OS_STS_FAIL;
    }
    COsString::SStrCpy(a_szValue, a_sizetValue, sz);
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "Unrecognized container type %d...", iContainer);
  return OS_STS_FAIL;
}

}  // namespace

EOSSTS CDrvProcessCommands::GetCurrentLexiconValue(CDbDatum* a_pdbdatum, char* a_szValue, size_t a_sizetValue) {
  return LexiconValue(m_pstate->m_pdatabase, a_pdbdatum, false, a_szValue, a_sizetValue);
}

EOSSTS CDrvProcessCommands::GetDefaultLexiconValue(CDbDatum* a_pdbdatum, char* a_szValue, size_t a_sizetValue) {
  return LexiconValue(m_pstate->m_pdatabase, a_pdbdatum, true, a_szValue, a_sizetValue);
}

// Writes the head of a report: id, window tag, access, value and contexts. A given name, as
// regions use it, replaces the setting's own name and leaves the value out. Elements written
// before a failure stay in the task, so the caller has to answer with a status or give up the
// reply.
EOSSTS CDrvProcessCommands::AddLexiconInfo(CDbDatum* a_pdbdatum, bool a_blDefault, const char* a_szName) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return OS_STS_FAIL;
  }
  DbLookup2* pdblookup2 = pdatabase->LookupGet(a_pdbdatum);
  if (!pdblookup2) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL");
    return OS_STS_FAIL;
  }
  posxmltask->AddArgument("id", a_szName ? a_szName : pdblookup2->szTwainLexicon, false);

  int iBin = pdatabase->GetBin(a_pdbdatum);
  // Settings of the machine bin belong to no window and get no tag. For the others, window and bin
  // are composed into one number again, whose lexicon text in the WINDOWBIN lookup is the tag.
  if (iBin != DB_BIN_MACHINE) {
    DbLookup2* pdblookup2Windowbin = pdatabase->LookupEdbid(DB_ID_WINDOWBIN);
    if (!pdblookup2Windowbin) {
      OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL");
      return OS_STS_FAIL;
    }
    int iWindowBin = CDatabase::ComposeWindowBin(pdatabase->GetWindow(a_pdbdatum), iBin);
    DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(pdblookup2Windowbin, iWindowBin);
    if (!pdblookup2enum) {
      OSLOG(OS_LOG_ERROR, "pdblookupenum is NULL");
      return OS_STS_FAIL;
    }
    posxmltask->AddArgument("windowtag", pdblookup2enum->szLexicon, false);
  }
  posxmltask->AddArgument("readonly", IsWritable(pdatabase->GetAccess(a_pdbdatum)) ? "false" : "true", false);

  if (!a_szName) {
    // The item id buffer serves as scratch space here, so whatever text it held is gone after this
    // call. CreateTaskReportGetSet keeps its status word in the same buffer.
    char* szValue = m_pstate->m_szItemId;
    EOSSTS eossts = a_blDefault ? GetDefaultLexiconValue(a_pdbdatum, szValue, sizeof(m_pstate->m_szItemId))
                                : GetCurrentLexiconValue(a_pdbdatum, szValue, sizeof(m_pstate->m_szItemId));
    if (eossts != OS_STS_SUCCESS) return eossts;
    // Texts come from callers and devices: markup in them goes as CDATA.
    posxmltask->AddArgumentCheck("valuecurrent", szValue);
  }
  const char* szContext = ContextOfBin(iBin);
  if (!szContext) return OS_STS_FAIL;
  posxmltask->AddArgument("context", szContext, false);
  // The default report ends here; the valid contexts are written with the current one only.
  if (a_blDefault) return OS_STS_SUCCESS;

  int iId = pdatabase->GetId(a_pdbdatum);
  if (iBin == DB_BIN_MACHINE) posxmltask->AddArgument("validcontext", "$configuration", false);
  // Bitonal and colour are tested separately, so a setting that is defined for both gets two
  // lines.
  if (IdInBins(pdatabase, iId, DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR))
    posxmltask->AddArgument("validcontext", "$bitonal", false);
  if (IdInBins(pdatabase, iId, DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR))
    posxmltask->AddArgument("validcontext", "$color", false);
  return OS_STS_SUCCESS;
}

// ---- One setting's report pair ---------------------------------------------------------

// Lines of reports written into one reply, as ranges of its text, for the
// lines that are made from a few values alone (at the same depth): an
// enumeration's item lines from the setting's lookup and the list's values,
// a range's limit lines from its limits. Lines of the same values get a copy:
// a setting's sides and image kinds, and its current and default list or
// range, mostly hold the same ones, and the frame settings share their limits.
struct DrvReportLinesSeen {
  static constexpr int kKept = 8;  // of each kind, the oldest giving way
  struct EnumLines {
    const DbLookup2* pdblookup2;
    int iCount;
    int aiItems[64];
    // The builder's size before and after the lines were written. The positions are valid only
    // within that reply's text, so the record must not be used for another one.
    unsigned long ulFrom, ulTo;
  };
  struct RangeLines {
    int aiLimits[3];
    unsigned long ulFrom, ulTo;
  };
  EnumLines aenumlines[kKept];
  RangeLines arangelines[kKept];
  // The first number counts the filled places, the second is the place written next; once all are
  // filled, that is the oldest.
  int iEnums = 0, iNextEnum = 0;
  int iRanges = 0, iNextRange = 0;

  const EnumLines* FindEnum(const DbLookup2* a_pdblookup2, const int* a_piItems, int a_iCount) const {
    for (int i = 0; i < iEnums; i++) {
      const EnumLines& lines = aenumlines[i];
      // The lookup has to be the same object, since equal values mean different words in another
      // setting. Comparing the counts first also keeps memcmp inside the 64 kept items. The order
      // of the items counts as well.
      if (lines.pdblookup2 == a_pdblookup2 && lines.iCount == a_iCount &&
          memcmp(lines.aiItems, a_piItems, sizeof(int) * (size_t)a_iCount) == 0)
        return &lines;
    }
    return nullptr;
  }
  // Keeps the lines of a list of a few items.
  void RememberEnum(const DbLookup2* a_pdblookup2, const int* a_piItems, int a_iCount, unsigned long a_ulFrom,
                    unsigned long a_ulTo) {
    // A list of 64 items is kept; one of 65 is written anew each time, as is an empty list.
    if (a_iCount < 1 || a_iCount > (int)(sizeof aenumlines[0].aiItems / sizeof(int))) return;
    EnumLines& lines = aenumlines[Next(&iEnums, &iNextEnum)];
    lines.pdblookup2 = a_pdblookup2;
    lines.iCount = a_iCount;
    memcpy(lines.aiItems, a_piItems, sizeof(int) * (size_t)a_iCount);
    lines.ulFrom = a_ulFrom;
    lines.ulTo = a_ulTo;
  }
  const RangeLines* FindRange(const int (&a_aiLimits)[3]) const {
    for (int i = 0; i < iRanges; i++)
      if (memcmp(arangelines[i].aiLimits, a_aiLimits, sizeof a_aiLimits) == 0) return &arangelines[i];
    return nullptr;
  }
  // May overwrite the oldest entry, so a pointer from FindRange must not be used after this call.
  void RememberRange(const int (&a_aiLimits)[3], unsigned long a_ulFrom, unsigned long a_ulTo) {
    RangeLines& lines = arangelines[Next(&iRanges, &iNextRange)];
    memcpy(lines.aiLimits, a_aiLimits, sizeof a_aiLimits);
    lines.ulFrom = a_ulFrom;
    lines.ulTo = a_ulTo;
  }

 private:
  // Hands out the places in a circle: the eighth call returns 7 and sets the next place to (7 + 1)
  // % 8 = 0, so the ninth call replaces the first entry. The count of filled places stays at 8
  // from then on.
  static int Next(int* a_piUsed, int* a_piNext) {
    const int i = *a_piNext;
    *a_piNext = (i + 1) % kKept;
    if (*a_piUsed < kKept) (*a_piUsed)++;
    return i;
  }
};

namespace {

// Writes the value and text lines of an enumeration's items; false (logged)
// for an item the lookup does not know.
bool AddEnumItemLines(COsXmlTask* a_posxmltask, const EnumByValue& a_entries, const int* a_piItems, int a_iCount) {
  // The items' lines go to the builder a batch at a time.
  COsXmlTask::Argument aargument[64];
  // Each item takes two places, so the array of 64 is full after exactly 32 items. A list of 40
  // items goes out as 64 arguments inside the loop and 16 after it.
  size_t sizetArguments = 0;
  for (int i = 0; i < a_iCount; i++) {
    DbLookup2Enum* pdblookup2enum = a_entries.Find(a_piItems[i]);
    if (!pdblookup2enum) {
      // The lines of the items before the unknown one are still handed over, so the text shows how
      // far the list came.
      a_posxmltask->AddArguments(aargument, sizetArguments);
      OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL");
      return false;
    }
    // Some words are the device's (dropout names).
    aargument[sizetArguments++] = {"value", pdblookup2enum->szLexicon, COsXmlTask::ARGUMENT_CHECK};
    aargument[sizetArguments++] = {"text", pdblookup2enum->szLabel ? pdblookup2enum->szLabel : "",
                                   COsXmlTask::ARGUMENT_SAFE};
    if (sizetArguments == sizeof aargument / sizeof aargument[0]) {
      a_posxmltask->AddArguments(aargument, sizetArguments);
      sizetArguments = 0;
    }
  }
  // Hands over what is left; the count is 0 for an empty list and when the last item has just
  // filled the array.
  a_posxmltask->AddArguments(aargument, sizetArguments);
  return true;
}

}  // namespace

// Writes a setting's current report and then its default one into a task that is already started.
// It neither starts nor finishes the task and gives no status of its own, which is left to the
// caller. The record of seen lines may be shared by several settings of one reply; without one,
// copying works only between the two reports written here.
EOSSTS CDrvProcessCommands::CreateTaskReportContainer(CDbDatum* a_pdbdatum, DrvReportLinesSeen* a_pseen) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return OS_STS_FAIL;
  }
  int iContainer = pdatabase->GetContainerType(a_pdbdatum);
  switch (iContainer) {
    case DB_CONTAINERTYPE_ENUM: {
      DbLookup2* pdblookup2 = pdatabase->LookupGet(a_pdbdatum);
      if (!pdblookup2) {
        OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL");
        return OS_STS_FAIL;
      }
      // Built once for both passes, because the current and the default list are worded by the
      // same lookup.
      const EnumByValue entries(pdatabase, pdblookup2);
      DrvReportLinesSeen seenHere;
      DrvReportLinesSeen& seen = a_pseen ? *a_pseen : seenHere;
      for (int iPass = 0; iPass < 2; iPass++) {
        bool blDefault = iPass == 1;
        const char* szReport = blDefault ? "reportenumdefault" : "reportenum";
        posxmltask->StartCommand(szReport, 1);
        if (AddLexiconInfo(a_pdbdatum, blDefault, nullptr) != OS_STS_SUCCESS) return OS_STS_FAIL;
        posxmltask->StartCommand("enum", 2);
        // (nothing below changes the list)
        int iCount = 0;
        const int* piItems = pdatabase->EnumGetItems(a_pdbdatum, blDefault, &iCount);
        const DrvReportLinesSeen::EnumLines* plines = seen.FindEnum(pdblookup2, piItems, iCount);
        // Two ways lead to writing the lines out: no equal list was seen, or the builder did not
        // take the copy. The copied text must fit at this place, which holds because item lines
        // are written at the same depth in every enum report.
        if (!plines || !posxmltask->AddOwnText(plines->ulFrom, plines->ulTo)) {
          const unsigned long ulFrom = posxmltask->Size();
          if (!AddEnumItemLines(posxmltask, entries, piItems, iCount)) return OS_STS_FAIL;
          // Lines written whole (no error latched in this text) may be copied.
          if (!posxmltask->IsError(false)) seen.RememberEnum(pdblookup2, piItems, iCount, ulFrom, posxmltask->Size());
        }
        posxmltask->FinalizeCommand("enum");
        posxmltask->FinalizeCommand(szReport);
      }
      return OS_STS_SUCCESS;
    }
    case DB_CONTAINERTYPE_RANGE: {
      DrvReportLinesSeen seenHere;
      DrvReportLinesSeen& seen = a_pseen ? *a_pseen : seenHere;
      for (int iPass = 0; iPass < 2; iPass++) {
        bool blDefault = iPass == 1;
        const char* szReport = blDefault ? "reportrangedefault" : "reportrange";
        posxmltask->StartCommand(szReport, 1);
        if (AddLexiconInfo(a_pdbdatum, blDefault, nullptr) != OS_STS_SUCCESS) return OS_STS_FAIL;
        posxmltask->StartCommand("range", 2);
        // Read before the lines: a range setting's limits are read without a log.
        const int aiLimits[3] = {
            blDefault ? pdatabase->RangeGetDefaultMin(a_pdbdatum) : pdatabase->RangeGetCurrentMin(a_pdbdatum),
            blDefault ? pdatabase->RangeGetDefaultMax(a_pdbdatum) : pdatabase->RangeGetCurrentMax(a_pdbdatum),
            blDefault ? pdatabase->RangeGetDefaultStep(a_pdbdatum) : pdatabase->RangeGetCurrentStep(a_pdbdatum)};
        // The three numbers alone are the key, without the setting: the limits 0, 100 and 1 give
        // the same lines for whichever setting has them.
        const DrvReportLinesSeen::RangeLines* plines = seen.FindRange(aiLimits);
        if (!plines || !posxmltask->AddOwnText(plines->ulFrom, plines->ulTo)) {
          const unsigned long ulFrom = posxmltask->Size();
          posxmltask->AddArgument("rangemin", aiLimits[0], false);
          posxmltask->AddArgument("rangemax", aiLimits[1], false);
          posxmltask->AddArgument("rangestep", aiLimits[2], false);
          // Kept only when the builder has no error, since a range of text that was cut short
          // would be copied into later reports.
          if (!posxmltask->IsError(false)) seen.RememberRange(aiLimits, ulFrom, posxmltask->Size());
        }
        posxmltask->FinalizeCommand("range");
        posxmltask->FinalizeCommand(szReport);
      }
      return OS_STS_SUCCESS;
    }
    case DB_CONTAINERTYPE_STRING:
      for (int iPass = 0; iPass < 2; iPass++) {
        bool blDefault = iPass == 1;
        const char* szReport = blDefault ? "reportstringdefault" : "reportstring";
        posxmltask->StartCommand(szReport, 1);
        if (AddLexiconInfo(a_pdbdatum, blDefault, nullptr) != OS_STS_SUCCESS) return OS_STS_FAIL;
        // There is one maximum length per setting, so both reports carry the same number.
        posxmltask->AddArgument("stringmaxlength", pdatabase->StringGetMaxLength(a_pdbdatum), false);
        posxmltask->FinalizeCommand(szReport);
      }
      return OS_STS_SUCCESS;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized container...%d", iContainer);
      return OS_STS_FAIL;
  }
}

// ---- The reply of get, set, setmany and reset --------------------------------------------

EOSSTS CDrvProcessCommands::CreateTaskReportGetSet(const char* a_szName, bool a_blAppend, bool a_blCurrentBinOnly,
                                                   bool a_blSkipImageFormat) {
  // With a name, one setting is reported; with null, the settings that have changed. When
  // appending, the caller owns the task: nothing is started, finished or answered here, and a
  // failure shows in the return value only.
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  char* szStatus = m_pstate->m_szItemId;

  if (a_szName) {
    DbLookup2* pdblookup2 = pdatabase->LookupDriverLexicon(a_szName);
    if (!pdblookup2 || !pdblookup2->szTwainLexicon || !pdblookup2->szTwainLexicon[0]) {
      if (!a_blAppend) AnswerStatus("fail");
      return OS_STS_FAIL;
    }
    int iId = (int)pdblookup2->u32Id;
    CDbDatum* pdbdatum = pdatabase->Find(iId);
    if (!pdbdatum) {
      if (a_blAppend) return OS_STS_FAIL;
      // The setting is missing from the current window bin. If it exists for the other side or the
      // opposite image kind, it is only out of reach now, and the answer is "notavailable" unless
      // the configuration turns that word off. Otherwise it is "fail".
      int iBin = CDatabase::GetBinFromWindowBin(pdatabase->GetWindowBin());
      bool blElsewhere = IdInBins(pdatabase, iId, CDatabase::GetBinOtherSide(iBin),
                                  CDatabase::GetBinOppositeImageSide(iBin));
      AnswerStatus(UseNotAvailable() && blElsewhere ? "notavailable" : "fail");
      return OS_STS_FAIL;
    }
    int iAccess = pdatabase->GetAccess(pdbdatum);
    if (iAccess == DB_ACCESS_UNDEFINED) {
      OSLOG(OS_LOG_DEBUG, "Access undefined");
      if (!a_blAppend) AnswerStatus("fail");
      return OS_STS_FAIL;
    }
    // Unlike an undefined setting, a hidden one exists, so the configured choice between
    // "notavailable" and "fail" applies to it.
    if (iAccess == DB_ACCESS_HIDDEN) {
      OSLOG(OS_LOG_DEBUG, "Access hidden");
      if (!a_blAppend) AnswerStatus(UseNotAvailable() ? "notavailable" : "fail");
      return OS_STS_FAIL;
    }
    // A disabled setting is still reported in full; only the status word tells that it cannot be
    // used now.
    COsString::SStrCpy(szStatus, sizeof(m_pstate->m_szItemId),
                       iAccess == DB_ACCESS_DISABLED ? "notavailable" : "success");
    // The status has to be handed over before the report is written, because AddLexiconInfo puts
    // the setting's value into the same buffer.
    if (!a_blAppend) posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), szStatus);
    if (CreateTaskReportContainer(pdbdatum) != OS_STS_SUCCESS) {
      if (!a_blAppend) AnswerStatus("badvalue");
      return OS_STS_FAIL;
    }
    if (!a_blAppend) posxmltask->FinalizeTask(false);
    return OS_STS_SUCCESS;
  }

  if (!a_blAppend) posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  int iBinCurrent = CDatabase::GetBinFromWindowBin(pdatabase->GetWindowBin());
  DrvReportLinesSeen seen;
  // Comes first in the reply whether or not it has changed, unless the caller asks to leave it
  // out. From here on all reports share one record of seen lines.
  if (!a_blSkipImageFormat && CreateTaskReportContainer(pdatabase->Find(DB_ID_IMAGEFORMAT), &seen) != OS_STS_SUCCESS) {
    if (!a_blAppend) AnswerStatus("badvalue");
    return OS_STS_FAIL;
  }

  // Each changed object once: values first, then constraints of the others.
  int aiReported[DB_IDS_NOENDMARK] = {0};
  int iReported = 0;
  auto Reportable = [&](CDbDatum* a_pdbdatum) {
    int iBin = pdatabase->GetBin(a_pdbdatum);
    // Machine settings belong to no side or image kind and pass this filter in every bin.
    if (a_blCurrentBinOnly && iBin != DB_BIN_MACHINE && iBin != iBinCurrent) return false;
    if (pdatabase->GetAccess(a_pdbdatum) == DB_ACCESS_HIDDEN) return false;
    DbLookup2* pdblookup2 = pdatabase->LookupGet(a_pdbdatum);
    // A setting without a lexicon name could not be named in the reply, so it is passed over and
    // not treated as an error.
    return pdblookup2 && pdblookup2->szTwainLexicon && pdblookup2->szTwainLexicon[0];
  };
  auto Reported = [&](int a_iId) {
    for (int i = 0; i < iReported; i++)
      if (aiReported[i] == a_iId) return true;
    return false;
  };
  EOSSTS eossts = OS_STS_SUCCESS;
  for (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_VALUE); p && eossts == OS_STS_SUCCESS;
       p = pdatabase->NotifyGetNext(DB_NOTIFY_VALUE, p)) {
    if (!Reportable(p)) continue;
    int iId = pdatabase->GetId(p);
    // The list holds ids, while a report is written for each changed object. A setting changed on
    // the front and on the rear gives two reports and one entry.
    if (!Reported(iId)) {
      // The array has DB_IDS_NOENDMARK places, so the test has to come before the write.
      if (iReported >= DB_IDS_NOENDMARK) {
        OSLOG(OS_LOG_ASSERT, "The EDBID array overflow %d, %d", iReported, DB_IDS_NOENDMARK);
        eossts = OS_STS_FAIL;
        break;
      }
      aiReported[iReported++] = iId;
    }
    eossts = CreateTaskReportContainer(p, &seen);
  }
  for (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_CONSTRAINT); p && eossts == OS_STS_SUCCESS;
       p = pdatabase->NotifyGetNext(DB_NOTIFY_CONSTRAINT, p)) {
    // A value report already carries the list or the limits, so an id reported by the first loop
    // is skipped here, whichever bin the object belongs to. This loop adds nothing to the list:
    // two objects of one id with changed constraints are both reported.
    if (!Reportable(p) || Reported(pdatabase->GetId(p))) continue;
    eossts = CreateTaskReportContainer(p, &seen);
  }
  if (eossts != OS_STS_SUCCESS) {
    if (!a_blAppend) AnswerStatus("badvalue");
    return eossts;
  }
  if (!a_blAppend) posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

// ---- Special reports ------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::CreateRegionRange(int a_iId, bool a_blDefault, const char* a_szElement) {
  // Writes one measure of a region: its value and, next to it, its limits. It answers with a
  // status itself on failure, so the caller only has to return.
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  CDbDatum* pdbdatum = pdatabase->Find(a_iId);
  if (!pdbdatum) {
    OSLOG(OS_LOG_ASSERT, "hdbdatum is NULL for EDBID %d", a_iId);
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  int iContainer = pdatabase->GetContainerType(pdbdatum);
  if (iContainer != DB_CONTAINERTYPE_RANGE) {
    OSLOG(OS_LOG_ASSERT, "Wrong container type %d", iContainer);
    AnswerStatus("badvalue");
    return OS_STS_FAIL;
  }
  // The lookup is not used further; a setting without one is refused before any of its lines are
  // written.
  if (!pdatabase->LookupGet(pdbdatum)) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL");
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  posxmltask->AddArgument(a_szElement, a_blDefault ? pdatabase->GetDefaultLong(pdbdatum)
                                                   : pdatabase->GetCurrentLong(pdbdatum), false);
  // Depth 3, because it stands inside "region" at depth 2; in the plain range report it is
  // directly under the report, at depth 2.
  posxmltask->StartCommand("range", 3);
  posxmltask->AddArgument("rangemin", a_blDefault ? pdatabase->RangeGetDefaultMin(pdbdatum)
                                                  : pdatabase->RangeGetCurrentMin(pdbdatum), false);
  posxmltask->AddArgument("rangemax", a_blDefault ? pdatabase->RangeGetDefaultMax(pdbdatum)
                                                  : pdatabase->RangeGetCurrentMax(pdbdatum), false);
  posxmltask->AddArgument("rangestep", a_blDefault ? pdatabase->RangeGetDefaultStep(pdbdatum)
                                                   : pdatabase->RangeGetCurrentStep(pdbdatum), false);
  posxmltask->FinalizeCommand("range");
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskReportRegion(const char* a_szRegion, int a_iIdX, int a_iIdY, int a_iIdWidth,
                                                   int a_iIdHeight, int a_iIdSkew, bool a_blAppend) {
  // Gathers up to five settings into one report pair under the region's name. The setting for the
  // x offset stands for them all in the head of the report, so the window tag, the access and the
  // contexts are taken from it.
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  if (!a_blAppend) posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  CDbDatum* pdbdatumX = pdatabase->Find(a_iIdX);
  if (!pdbdatumX) {
    OSLOG(OS_LOG_DEBUG, "Find failed...%d", a_iIdX);
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  const struct {
    int iId;
    const char* szElement;
  } s_avalue[] = {{a_iIdX, "imageoffsetx"},
                  {a_iIdY, "imageoffsety"},
                  {a_iIdWidth, "imagewidth"},
                  {a_iIdHeight, "imageheight"},
                  {a_iIdSkew, "imageskewangle"}};
  for (int iPass = 0; iPass < 2; iPass++) {
    bool blDefault = iPass == 1;
    const char* szReport = blDefault ? "reportregiondefault" : "reportregion";
    posxmltask->StartCommand(szReport, 1);
    // The region's name is passed, so no single value goes into the head; the values follow one by
    // one inside "region".
    if (AddLexiconInfo(pdbdatumX, blDefault, a_szRegion) != OS_STS_SUCCESS) {
      AnswerStatus("badvalue");
      return OS_STS_FAIL;
    }
    posxmltask->StartCommand("region", 2);
    for (const auto& value : s_avalue) {
      // An id of 0 means that the region lacks this measure: the barcode search region passes 0
      // for the skew angle and gets no such element.
      if (!value.iId) continue;
      // No status is set here, because CreateRegionRange has already answered with one.
      if (CreateRegionRange(value.iId, blDefault, value.szElement) != OS_STS_SUCCESS) return OS_STS_FAIL;
    }
    posxmltask->FinalizeCommand("region");
    posxmltask->FinalizeCommand(szReport);
  }
  if (!a_blAppend) posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskReportIdList() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reportidlist", 1);
  // DB_ID_MAX is itself a valid id and is included. The order of the ids is the order of the
  // reply.
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    if (!pdatabase->IsIdSupported(iId)) continue;
    DbLookup2* pdblookup2 = pdatabase->LookupEdbid(iId);
    // A supported setting may have no lexicon name; a caller could not ask for it by name, so it
    // is left out.
    if (!pdblookup2 || !pdblookup2->szTwainLexicon || !pdblookup2->szTwainLexicon[0]) continue;
    posxmltask->StartCommand("iditem", 2);
    posxmltask->AddArgument("id", pdblookup2->szTwainLexicon, false);
    posxmltask->FinalizeCommand("iditem");
  }
  posxmltask->FinalizeCommand("reportidlist");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskReportEcdoList() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const DbEcdoHeader* p = (const DbEcdoHeader*)pdatabase->DeviceGetEcdoHeader();
  // Answered before the task is started, so the reply holds the status and no half-written list.
  if (!p) return AnswerStatus("fail");
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reportecdolist", 1);
  // The table ends at the first entry with value 0 or an empty name, or at DB_ECDO_HEADERS entries
  // when it is full. An empty entry in the middle would hide the ones behind it.
  for (int i = 0; i < DB_ECDO_HEADERS && p[i].i32Value != 0 && p[i].szEcdo[0]; i++) {
    // Both texts are arrays of fixed size, and one without a terminator would be read past its
    // end. Such an entry is left out and the list goes on with the next.
    if (!memchr(p[i].szEcdo, '\0', sizeof p[i].szEcdo) || !memchr(p[i].szText, '\0', sizeof p[i].szText)) continue;
    posxmltask->StartCommand("ecdoitem", 2);
    posxmltask->AddArgumentCheck("ecdo", p[i].szEcdo);
    posxmltask->AddArgumentSafe("text", p[i].szText);
    posxmltask->FinalizeCommand("ecdoitem");
  }
  posxmltask->FinalizeCommand("reportecdolist");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskReportOutputImageCount() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDbDatum* pdbdatum = pdatabase->Find(DB_ID_XFERCOUNT);
  // Both are needed: the transfer count setting lends its limits, and the device layer knows the
  // number itself.
  if (!pdbdatum || !m_pstate->m_pdev) {
    OSLOG(OS_LOG_ASSERT, "hdbdatum is NULL for DB_ID_XFERCOUNT");
    return AnswerStatus("fail");
  }
  // Read once before the reply is started, so the report is written from one fixed number.
  const int iCount = m_pstate->m_pdev->GetOutputImageCount();
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  // The count, then the same report with 0 as its default value.
  for (bool blDefault : {false, true}) {
    const char* szReport = blDefault ? "reportrangedefault" : "reportrange";
    posxmltask->StartCommand(szReport, 1);
    posxmltask->AddArgument("id", "outputimagecount", false);
    posxmltask->AddArgument("readonly", "true", false);
    posxmltask->AddArgument("valuecurrent", blDefault ? 0 : iCount, false);
    posxmltask->AddArgument("context", "$configuration", false);
    posxmltask->AddArgument("validcontext", "$configuration", false);
    posxmltask->StartCommand("range", 2);
    // Both reports show the default limits of the transfer count, also the one with the current
    // value.
    posxmltask->AddArgument("rangemin", pdatabase->RangeGetDefaultMin(pdbdatum), false);
    posxmltask->AddArgument("rangemax", pdatabase->RangeGetDefaultMax(pdbdatum), false);
    posxmltask->AddArgument("rangestep", pdatabase->RangeGetDefaultStep(pdbdatum), false);
    posxmltask->FinalizeCommand("range");
    posxmltask->FinalizeCommand(szReport);
  }
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskReportCartridgeDetected() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  // Tested before the scanner is asked, so a model without this feature gets "fail" at once, while
  // a scanner that does not answer gives "notavailable".
  if (!pdatabase->ConfigExists("cartridgedetect", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_DEBUG, "GetCartridgeDetected not supported (no 'cartridgedetect')");
    return AnswerStatus("fail");
  }
  // The scanner's answer updates the setting's list.
  const EDEVSTS edevsts = m_pstate->m_pdev ? m_pstate->m_pdev->GetCartridgeDetected() : DEV_STS_FAIL;
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "GetCartridgeDetected failed...%d", (int)edevsts);
    return AnswerStatus("notavailable");
  }
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  // The task is started only after the scanner has answered; a failure before this point is a
  // plain status reply.
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  if (CreateTaskReportContainer(pdatabase->Find(DB_ID_CARTRIDGEDETECTED)) != OS_STS_SUCCESS)
    return AnswerStatus("badvalue");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateTaskSupported() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("supported", 1);
  // A fixed list that depends on neither the model nor the settings, so a new feature is reported
  // only once its word is added here.
  for (const char* sz : {"dzlogprogress", "dzloguseszip", "devicebusy"}) posxmltask->AddArgument("id", sz, false);
  posxmltask->FinalizeCommand("supported");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

// ---- Profiles --------------------------------------------------------------------------

namespace {

// A report of the profile list passed through as the reply; the list's
// report text is given back afterwards. The reply builder grows to hold a
// report larger than itself (a long list); "fail" when it cannot.
EOSSTS PassThroughProfileReport(CDatabase* a_pdatabase, const char* a_szReport) {
  // The order matters: room is reserved before the task is started, because the status word
  // depends on it. ProfileFree comes last, since the report belongs to the profile list and is
  // read until AddPassThrough is done. It is called in the "fail" case too.
  COsXmlTask* posxmltask = a_pdatabase->GetXmlTask();
  // A report of 5000 characters asks for 5000 plus OS_XMLTASK_FRAMESIZE, which leaves room for the
  // task's own elements around it.
  const bool blRoom = posxmltask->Reserve(strlen(a_szReport) + OS_XMLTASK_FRAMESIZE);
  posxmltask->StartTask(a_pdatabase->GetTaskId(), a_pdatabase->GetReplyId(), blRoom ? "success" : "fail");
  if (blRoom) posxmltask->AddPassThrough(a_szReport, 0, 0);
  posxmltask->FinalizeTask(false);
  a_pdatabase->ProfileFree();
  return OS_STS_SUCCESS;
}

}  // namespace

// The id of the get is handed on as the group, so the five data file ids of the request table
// share this method. On a null report the profile list is not asked to free anything.
EOSSTS CDrvProcessCommands::CreateTaskReportDataFile(const char* a_szGroup) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const char* szReport = pdatabase->ProfileReportDataFile(a_szGroup);
  if (!szReport) {
    OSLOG(OS_LOG_ERROR, "ProfileReportDataFile failed...");
    return AnswerStatus("fail");
  }
  return PassThroughProfileReport(pdatabase, szReport);
}

EOSSTS CDrvProcessCommands::CreateTaskReportProfileList() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  // "profile" and "profilelist" share one row kind in the request table, so the id is looked at
  // again here to choose between a single item and the whole list.
  const bool blItem = !strcmp(m_pstate->getset.m_szId, "profile");
  const char* szReport = blItem ? pdatabase->ProfileReportProfileItem(1) : pdatabase->ProfileReportProfileList();
  if (!szReport) {
    OSLOG(OS_LOG_ERROR, blItem ? "ProfileReportProfileItem failed" : "ProfileReportProfileList failed");
    return AnswerStatus("fail");
  }
  return PassThroughProfileReport(pdatabase, szReport);
}
