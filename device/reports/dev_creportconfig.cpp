// dev_creportconfig.cpp: storing the children of <reportconfig>, driven by
// one table row per child.
#include "dev_creportconfig.h"

#include <cstring>

#include "db_cdatabase.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"

#define DPSOURCE "dp_creportconfig.cpp"

namespace {

// How a child's content is stored.
enum EStore {
  IGNORED,          // accepted, nothing done
  MODEL,            // configuration "model" of the answering side and its model name
  WIRE,             // configuration "wire" of the answering side and its wire
  SERIALNUMBER,     // configuration "serialnumber", cleaned
  ENUM,             // a listed word's value, validated by the setting
  ENUMIFPRESENT,    // as ENUM, only when the model has the setting
  NUMBER,           // the number, validated by the setting
  NUMBERIFPRESENT,  // as NUMBER, only when the model has the setting
  TEXT,             // the text, validated by the setting
  FORCEDNUMBER,     // the number, stored as a device value without validation
  FORCEDTEXT,       // the text, stored as a device value without validation
  FIRSTSCANMETER,   // forced text of exactly 23 characters
  FEEDERLOADED,     // a listed word's value, forced, as a state of the moment
};

struct Word {
  const char* szWord;
  int iValue;
};

// The words each child accepts (a subset of the setting's lookup words for
// some settings), each list ending in a null word.
const Word s_awordFalseTrue[] = {{"false", 1}, {"true", 2}, {nullptr, 0}};
const Word s_awordAdfHandling[] = {{"normal", 1}, {"special", 2}, {nullptr, 0}};
const Word s_awordAdfTimeoutResponse[] = {{"stopfeeder", 1}, {"waitforpaper", 2}, {"endofjob", 3}, {nullptr, 0}};
const Word s_awordBackground[] = {{"black", 1}, {"white", 2}, {nullptr, 0}};
const Word s_awordProtection[] = {{"none", 1}, {"minimum", 2}, {"normal", 3}, {"maximum", 4}, {nullptr, 0}};
const Word s_awordMultifeedResponse[] = {
    {"continue", 1},  {"endofjob", 2},
    {"endofjobleavepaper", 3},  {"stopfeeder", 4},
    {"stopfeederleavepaper", 5},  {"endofjobgenerateimage", 6},
    {"endofjobholdpaperatexit", 7},  {"stopfeederholdpaperatexit", 8},
    {"interactiveholdpaperatexit", 9},  {nullptr, 0}};
const Word s_awordSensitivity[] = {{"none", 1}, {"low", 2}, {"medium", 3}, {"high", 4}, {nullptr, 0}};
const Word s_awordPaperjamResponse[] = {{"stopfeeder", 1}, {"endofjob", 2}, {nullptr, 0}};
const Word s_awordPapersource[] = {{"adf", 2}, {"flatbed", 3}, {nullptr, 0}};
const Word s_awordToggleMode[] = {{"none", 1}, {"bothsides", 2}, {"sameside", 4}, {"detectonly", 5}, {nullptr, 0}};
const Word s_awordPatchType[] = {
    {"none", 1}, {"multifeedoffonesheet", 2}, {"multifeedoffbetween", 3}, {"endjob", 4}, {nullptr, 0}};
const Word s_awordDateDelimiter[] = {
    {"none", 1}, {"forwardslash", 2}, {"hyphen", 3}, {"period", 4}, {"blank", 5}, {nullptr, 0}};
const Word s_awordDateFormat[] = {{"mmddyyyy", 1}, {"mmddyy", 2}, {"ddmmyyyy", 3}, {"ddmmyy", 4}, {"yyyymmdd", 5},
                                  {"yymmdd", 6},   {"ddd", 7},    {"yyyyddd", 8},  {"yyddd", 9},  {nullptr, 0}};
const Word s_awordFont[] = {{"largecomic", 1}, {"largecine", 2}, {"smallcomic", 5}, {"smallcine", 6}, {nullptr, 0}};
const Word s_awordIndexFormat[] = {
    {"compressleadingzeros", 1}, {"displayleadingzeros", 2}, {"suppressleadingzeros", 3}, {nullptr, 0}};
const Word s_awordIndexIncrement[] = {{"everysheet", 1}, {"patchtransfer", 2}, {"patchtype1", 3},
                                      {"patchtype2", 4}, {"patchtype3", 5},    {"patchtype6", 6}, {nullptr, 0}};
const Word s_awordIndexReset[] = {{"never", 1},      {"patchtransfer", 2}, {"patchtype1", 3},
                                  {"patchtype2", 4}, {"patchtype3", 5},    {"patchtype6", 6}, {nullptr, 0}};
const Word s_awordTimeFormat[] = {{"hhmm24", 1},     {"hhmmss24", 2}, {"hhmmssxx24", 3},
                                  {"hhmm12", 4},     {"hhmmss12", 5}, {"hhmmssxx12", 6},
                                  {"hhmmtt", 7},     {"hhmmsstt", 8}, {"hhmmssxxtt", 9}, {nullptr, 0}};

struct Child {
  EStore estore;
  int iId;
  const Word* pword;
};

// Indexes of the rows, in template order.
enum EChild {
#define DEV_REPORTCONFIG_INDEX(Suffix, ...) CHILD_##Suffix,
  DEV_REPORTCONFIG_CHILDREN(DEV_REPORTCONFIG_INDEX)
#undef DEV_REPORTCONFIG_INDEX
  CHILD_COUNT
};

const Child s_achild[] = {
#define DEV_REPORTCONFIG_ROW(Suffix, Element, Store, Id, Words) {Store, Id, Words},
    DEV_REPORTCONFIG_CHILDREN(DEV_REPORTCONFIG_ROW)
#undef DEV_REPORTCONFIG_ROW
};
static_assert(sizeof(s_achild) / sizeof(s_achild[0]) == CHILD_COUNT, "one row per child");
static_assert(CHILD_COUNT == 72, "reportconfig has 72 children");

// The value of a listed word (whole text, case-sensitive); false for any other.
bool FindWord(const Word* a_pword, const char* a_szContent, int* a_piValue) {
  for (; a_pword && a_pword->szWord; a_pword++) {
    if (strcmp(a_pword->szWord, a_szContent) == 0) {
      *a_piValue = a_pword->iValue;
      return true;
    }
  }
  return false;
}

EDBCONFIGTARGET SideOf(CDatabase* a_pdatabase) {
  return a_pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED
                                                                       : DB_CONFIGTARGET_ADF;
}

void StoreChild(CDatabase* a_pdatabase, const Child& a_child, const char* a_szContent) {
  int iValue = 0;
  switch (a_child.estore) {
    case IGNORED:
      break;
    case MODEL:
      a_pdatabase->ConfigSetString("model", a_szContent, SideOf(a_pdatabase));
      a_pdatabase->SetModelName(a_pdatabase->GetFirmware(), a_szContent);
      break;
    case WIRE:
      a_pdatabase->ConfigSetString("wire", a_szContent, SideOf(a_pdatabase));
      a_pdatabase->SetWire(a_pdatabase->GetFirmware(), a_szContent);
      break;
    case SERIALNUMBER:
      DevReportSerialNumber(a_pdatabase, a_szContent, DPSOURCE);
      break;
    case ENUM:
      if (FindWord(a_child.pword, a_szContent, &iValue)) a_pdatabase->SetCurrentLongFromId(a_child.iId, iValue, false);
      break;
    case ENUMIFPRESENT:
      if (FindWord(a_child.pword, a_szContent, &iValue) && a_pdatabase->Find(a_child.iId))
        a_pdatabase->SetCurrentLongFromId(a_child.iId, iValue, false);
      break;
    case NUMBER:
      a_pdatabase->SetCurrentLongFromId(a_child.iId, DevReportNumber(a_szContent), false);
      break;
    case NUMBERIFPRESENT:
      if (a_pdatabase->Find(a_child.iId))
        a_pdatabase->SetCurrentLongFromId(a_child.iId, DevReportNumber(a_szContent), false);
      break;
    case TEXT:
      a_pdatabase->SetCurrentStringFromId(a_child.iId, a_szContent);
      break;
    case FORCEDNUMBER:
      DevReportForceLong(a_pdatabase, a_child.iId, DevReportNumber(a_szContent));
      break;
    case FORCEDTEXT:
      DevReportForceString(a_pdatabase, a_child.iId, a_szContent);
      break;
    case FIRSTSCANMETER:
      DevReportFirstScanMeter(a_pdatabase, a_szContent, DPSOURCE);
      break;
    case FEEDERLOADED:
      // The feeder's state of the moment: forced, but not marked as a
      // device store (unlike the meters).
      if (FindWord(a_child.pword, a_szContent, &iValue)) {
        CDbDatum* pdbdatum = a_pdatabase->Find(a_child.iId);
        if (pdbdatum) a_pdatabase->ForceCurrentLong(pdbdatum, iValue);
      }
      break;
  }
}

long Store(OsXmlCallback* a_p, EChild a_echild) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) StoreChild(pdatabase, s_achild[a_echild], DevReportContent(a_p));
  return 0;
}

}  // namespace

CReportConfig::CReportConfig() = default;
CReportConfig::~CReportConfig() = default;

long CReportConfig::EnterReportconfig(OsXmlCallback*) { return 0; }
long CReportConfig::ExitReportconfig(OsXmlCallback*) { return 0; }
DEV_REPORT_FORWARDER(CReportConfig, EnterReportconfig)
DEV_REPORT_FORWARDER(CReportConfig, ExitReportconfig)

#define DEV_REPORTCONFIG_DEFINE(Suffix, ...)                                                          \
  long CReportConfig::EnterReportconfig##Suffix(OsXmlCallback* a_p) { return Store(a_p, CHILD_##Suffix); } \
  DEV_REPORT_FORWARDER(CReportConfig, EnterReportconfig##Suffix)
DEV_REPORTCONFIG_CHILDREN(DEV_REPORTCONFIG_DEFINE)
#undef DEV_REPORTCONFIG_DEFINE
