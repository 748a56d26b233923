// dev_cdevimpl_inquiry.cpp: the inquiry report, rebuilt at each session
// begin: what the model supports, from its configuration and from the
// default lists of its settings. Missing entries leave their elements out.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbprofilelist.h"
#include "db_cdbsorter.h"
#include "db_def.h"
#include "db_types.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

namespace {

// A setting whose default list is reported, and when.
enum EInquiryWhen { INQ_HELD, INQ_SUPPORTED, INQ_NOISE, INQ_PRINTERFONT, INQ_AFTERSPLIT };
// One row of the table that AddReportInquiryDefaultLists walks. The rows are reported in table
// order, so moving a row moves its element in the report.
struct InquiryDefaultList {
  int iId;
  EInquiryWhen ewhen;
};
const InquiryDefaultList s_ainquirydefaultlist[] = {
    {DB_ID_FEEDERMODE, INQ_HELD},
    {DB_ID_BACKGROUND, INQ_HELD},
    {DB_ID_BLANKPAGEMODE, INQ_HELD},
    {DB_ID_DOCUMENTTYPE, INQ_HELD},
    {DB_ID_NOISEFILTER, INQ_NOISE},
    {DB_ID_CROPPINGMODE, INQ_HELD},
    {DB_ID_ORTHOGONALROTATE, INQ_HELD},
    {DB_ID_MULTIFEEDRESPONSE, INQ_HELD},
    {DB_ID_PAPERJAMRESPONSE, INQ_SUPPORTED},
    {DB_ID_PAPERSOURCE, INQ_HELD},
    {DB_ID_TOGGLEPATCH, INQ_HELD},
    {DB_ID_COLORBRIGHTNESSMODE, INQ_HELD},
    {DB_ID_COLORBALANCEMODE, INQ_HELD},
    {DB_ID_IMAGEEDGEFILL, INQ_HELD},
    {DB_ID_PRINTERFONT, INQ_PRINTERFONT},
    {DB_ID_PRINTERINDEXFORMAT, INQ_SUPPORTED},
    {DB_ID_PRINTERINDEXINCREMENT, INQ_SUPPORTED},
    {DB_ID_PRINTERINDEXRESET, INQ_SUPPORTED},
    {DB_ID_TRANSPORTTIMEOUTRESPONSE, INQ_SUPPORTED},
    {DB_ID_ADFACTIVEFEED, INQ_SUPPORTED},
    {DB_ID_ADFSEPARATION, INQ_SUPPORTED},
    {DB_ID_SLEEVEDOCUMENT, INQ_SUPPORTED},
    {DB_ID_SLEEVEMULTIDOCLOCATE, INQ_SUPPORTED},
    {DB_ID_FLATBEDMULTIDOCLOCATE, INQ_SUPPORTED},
    {DB_ID_SPLITDOCUMENTCOUNT, INQ_SUPPORTED},
    {DB_ID_SPLITDOCUMENTCOUNT + 1, INQ_AFTERSPLIT},
    {DB_ID_INTELLIGENTDOCUMENTPROTECTION, INQ_SUPPORTED},
};

// A feature of the "supported" list: a setting that is supported, or a
// configuration entry that exists (iId 0), or always (iId -1).
struct InquiryFeature {
  // Word written to the report when the feature is present; it need not match the name of the
  // setting or entry that decides it.
  const char* szId;
  int iId;
  // Entry looked up through InquiryEntry, null where the setting alone decides. In a row that had
  // both a setting and an entry, either one would be enough.
  const char* szEntry;
};
// AddReportInquirySupported writes ids with conditions of their own between the three tables, so
// moving a row to another table changes its place in the list.
const InquiryFeature s_ainquiryfeatureFirst[] = {
    {"autocolorcontent", DB_ID_AUTOCOLORCONTENT, nullptr},
    {"autocolorignorebackground", DB_ID_AUTOCOLORIGNOREBACKGROUND, nullptr},
    {"barcodeenhancement", DB_ID_BARCODEENHANCEMENT, nullptr},
};
// Messages 2 to 5 are addressed as message 1 plus 1 to 4, which relies on those setting ids being
// consecutive; message 6 has an id constant of its own.
const InquiryFeature s_ainquiryfeatureRest[] = {
    {"holefillenabled", DB_ID_HOLEFILLENABLED, nullptr},
    {"ia", 0, "ia"},
    {"iacheckdigit", DB_ID_CHECKDIGIT, nullptr},
    {"paperdetectable", 0, "paperdetectable"},
    {"powerofftimeoutenabled", DB_ID_POWEROFFTIMEOUTENABLED, nullptr},
    {"preview", 0, "preview"},
    {"printerhighres", 0, "printerhighres"},
    {"printerwritesequencemessage1", DB_ID_PRINTERWRITESEQUENCEMESSAGE1, nullptr},
    {"printerwritesequencemessage2", DB_ID_PRINTERWRITESEQUENCEMESSAGE1 + 1, nullptr},
    {"printerwritesequencemessage3", DB_ID_PRINTERWRITESEQUENCEMESSAGE1 + 2, nullptr},
    {"printerwritesequencemessage4", DB_ID_PRINTERWRITESEQUENCEMESSAGE1 + 3, nullptr},
    {"printerwritesequencemessage5", DB_ID_PRINTERWRITESEQUENCEMESSAGE1 + 4, nullptr},
    {"printerwritesequencemessage6", DB_ID_PRINTERWRITESEQUENCEMESSAGE6, nullptr},
    {"printonimage", 0, "printonimage"},
    {"prompttostart", 0, "prompttostart"},
    {"dualstacking", 0, "dualstacking"},
};
// Written after the ids that are tested one by one. The last row has a negative id, so it ends the
// list for every model.
const InquiryFeature s_ainquiryfeatureLast[] = {
    {"adaptivethresholdingbasic", 0, "adaptivethresholdingbasic"},
    {"eolreset", 0, "eolreset"},
    {"snaptosize", 0, "snaptosize"},
    {"dzloguseszip", -1, nullptr},
};

}  // namespace

// Tells only whether the common configuration holds the entry and does not look at its value.
// Callers that need the text fetch it themselves with ConfigGetString.
bool CDevImpl::InquiryEntry(const char* a_szEntry) {
  return m_p->pdatabase->ConfigExists(a_szEntry, DB_CONFIGTARGET_COMMON);
}

// Writes all values of a configuration enumeration as one element and returns how many there were.
// Zero means that not even an empty element was written, which AddReportInquiryModel uses to try
// another name or to write a bare element itself. The name looked up and the id reported are
// separate, so a list can be reported under a different id.
int CDevImpl::AddReportInquiryEnum(EDBCONFIGTARGET a_edbconfigtarget, const char* a_szConfigName, const char* a_szId) {
  CDatabase* pdatabase = m_p->pdatabase;
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  // The first value is fetched before the element is opened, because an opened element would have
  // to stay in the report even without values.
  const char* szValue = pdatabase->ConfigEnumGetFirst(a_szConfigName, a_edbconfigtarget);
  if (!szValue) return 0;
  int iCount = 0;
  posxmltask->StartCommand("enum", 2);
  posxmltask->AddArgumentCheck("id", a_szId);
  // The current value is also the position in the list: ConfigEnumGetNext is given it to find the
  // one that follows, and null ends the loop.
  for (; szValue; szValue = pdatabase->ConfigEnumGetNext(a_szConfigName, szValue, a_edbconfigtarget)) {
    posxmltask->AddArgumentCheck("value", szValue);
    iCount++;
  }
  posxmltask->FinalizeCommand("enum");
  return iCount;
}

// An "enum" with only the first value of an enumeration (for a_edbconfigtarget,
// else for the common target when a_blFallback); nothing when it is empty
// unless a_blAlways.
void CDevImpl::AddReportInquiryFirst(EDBCONFIGTARGET a_edbconfigtarget, const char* a_szName, bool a_blFallback,
                                     bool a_blAlways) {
  const char* szValue = m_p->pdatabase->ConfigEnumGetFirst(a_szName, a_edbconfigtarget);
  // Null and empty text count alike as no value. For "frontside" on a flatbed model, for example,
  // the flatbed entry is asked first and the common one only when that gives nothing.
  if ((!szValue || !szValue[0]) && a_blFallback)
    szValue = m_p->pdatabase->ConfigEnumGetFirst(a_szName, DB_CONFIGTARGET_COMMON);
  if ((!szValue || !szValue[0]) && !a_blAlways) return;
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  posxmltask->StartCommand("enum", 2);
  posxmltask->AddArgumentCheck("id", a_szName);
  // Reached without a value only when a_blAlways is set; the element then carries its id alone.
  if (szValue && szValue[0]) posxmltask->AddArgumentCheck("value", szValue);
  posxmltask->FinalizeCommand("enum");
}

// Writes the limits just as they are given. Equal limits are allowed and state a single value,
// which is how AddReportInquiryTail reports "profileconfig".
void CDevImpl::AddReportInquiryRange(const char* a_szId, long a_lMin, long a_lMax) {
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  posxmltask->StartCommand("range", 2);
  posxmltask->AddArgument("id", a_szId, false);
  posxmltask->AddArgument("rangemin", a_lMin, false);
  posxmltask->AddArgument("rangemax", a_lMax, false);
  posxmltask->FinalizeCommand("range");
}

// A range from a setting's current limits, when the setting is supported.
void CDevImpl::AddReportInquirySettingRange(const char* a_szId, int a_iId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase->IsIdSupported(a_iId)) return;
  // The limits are read from the datum, so a setting that is supported but has no datum here
  // leaves its range out as well.
  CDbDatum* pdbdatum = pdatabase->Find(a_iId);
  if (!pdbdatum) return;
  AddReportInquiryRange(a_szId, pdatabase->RangeGetCurrentMin(pdbdatum), pdatabase->RangeGetCurrentMax(pdbdatum));
}

// The one name serves as the id in the report and as the name of the configuration range, so this
// fits only ranges that are called the same in both.
void CDevImpl::AddReportInquiryConfigRange(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  AddReportInquiryRange(a_szId, (long)m_p->pdatabase->ConfigRangeGetMin(a_szId, a_edbconfigtarget),
                        (long)m_p->pdatabase->ConfigRangeGetMax(a_szId, a_edbconfigtarget));
}

// The lexicon words of a setting's default list, under its lexicon name.
void CDevImpl::AddReportInquiryDefaultList(int a_iId) {
  CDatabase* pdatabase = m_p->pdatabase;
  CDbDatum* pdbdatum = pdatabase->Find(a_iId);
  // Only these two settings get a second search, in bin 4, when the ordinary one finds nothing.
  // Any other setting without a datum is left out of the report.
  if (!pdbdatum && (a_iId == DB_ID_COLORBRIGHTNESSMODE || a_iId == DB_ID_COLORBALANCEMODE))
    pdbdatum = pdatabase->FindInBin(4, a_iId);
  if (!pdbdatum) return;
  DbLookup2* pdblookup2 = pdatabase->LookupGet(pdbdatum);
  // Both the element's id and its values come from the lexicon, so a setting without a lexicon
  // name cannot be reported. This is settled before the element is opened.
  if (!pdblookup2 || !pdblookup2->szLexicon) return;
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  posxmltask->StartCommand("enum", 2);
  posxmltask->AddArgument("id", pdblookup2->szLexicon, false);
  int iCount = pdatabase->EnumGetDefaultItemCount(pdbdatum);
  for (int ii = 0; ii < iCount; ii++) {
    // The list holds stored values, and each is translated to its lexicon word. A value without a
    // word is passed over, so the element can hold fewer values than iCount, or none.
    DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(pdblookup2, pdatabase->EnumGetDefaultItem(pdbdatum, ii));
    if (pdblookup2enum && pdblookup2enum->szLexicon) posxmltask->AddArgument("value", pdblookup2enum->szLexicon, false);
  }
  posxmltask->FinalizeCommand("enum");
}

// Decides row by row whether a default list is reported. Inside the switch, "continue" goes on to
// the next row of the table, while "break" leaves the switch and reaches the call that writes the
// list.
void CDevImpl::AddReportInquiryDefaultLists() {
  CDatabase* pdatabase = m_p->pdatabase;
  bool blPrinter = InquiryEntry("printer") || InquiryEntry("printonimage");
  for (const InquiryDefaultList& item : s_ainquirydefaultlist) {
    bool blSupported = pdatabase->IsIdSupported(item.iId) != 0;
    switch (item.ewhen) {
      // Support is not asked for here. AddReportInquiryDefaultList still drops the row when the
      // setting has no datum or no lexicon name.
      case INQ_HELD:
        break;
      case INQ_SUPPORTED:
        if (!blSupported) continue;
        break;
      case INQ_NOISE:
        // The setting alone is not enough: the common configuration must also list at least one
        // "filternoise" value.
        if (!blSupported || !pdatabase->ConfigEnumGetFirst("filternoise", DB_CONFIGTARGET_COMMON)) continue;
        break;
      case INQ_PRINTERFONT:
        // A font matters only where something can be printed, either by an imprinter or onto the
        // image.
        if (!blSupported || !blPrinter) continue;
        break;
      case INQ_AFTERSPLIT:
        // This row's id is the split count plus 1, and it is reported only when the split count
        // itself is supported too.
        if (!blSupported || !pdatabase->IsIdSupported(DB_ID_SPLITDOCUMENTCOUNT)) continue;
        break;
    }
    AddReportInquiryDefaultList(item.iId);
  }
}

// Writes the single "supported" element, one id for each feature present. It is never empty, since
// "endofsheet" and the last table row are added for every model.
void CDevImpl::AddReportInquirySupported() {
  CDatabase* pdatabase = m_p->pdatabase;
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  auto add = [&](const InquiryFeature* a_p, size_t a_sizet) {
    for (size_t ii = 0; ii < a_sizet; ii++) {
      const InquiryFeature& feature = a_p[ii];
      // The tests run from left to right and stop at the first that holds. For "ia" the id is 0,
      // so the first two fail and the configuration entry decides; for "holefillenabled" the entry
      // is null and only the setting counts.
      bool bl = feature.iId < 0 || (feature.iId > 0 && pdatabase->IsIdSupported(feature.iId)) ||
                (feature.szEntry && InquiryEntry(feature.szEntry));
      if (bl) posxmltask->AddArgument("id", feature.szId, false);
    }
  };
  posxmltask->StartCommand("supported", 2);
  add(s_ainquiryfeatureFirst, sizeof(s_ainquiryfeatureFirst) / sizeof(s_ainquiryfeatureFirst[0]));
  // A list with a single current item offers no choice: one item leaves "ecdoenum" out, two or
  // more add it.
  if (pdatabase->IsIdSupported(DB_ID_ECDO) && pdatabase->EnumGetCurrentItemCount(DB_ID_ECDO) > 1)
    posxmltask->AddArgument("id", "ecdoenum", false);
  if (pdatabase->IsIdSupported(DB_ID_ECDO) && pdatabase->IsIdSupported(DB_ID_ECDOINCLUDENONDROPPED))
    posxmltask->AddArgument("id", "ecdoincludenondropped", false);
  add(s_ainquiryfeatureRest, sizeof(s_ainquiryfeatureRest) / sizeof(s_ainquiryfeatureRest[0]));
  // The patch type entry counts only together with "dualstacking"; on its own it adds nothing.
  if (InquiryEntry("dualstacking") && InquiryEntry("dualstackingpatchtype10thru15"))
    posxmltask->AddArgument("id", "dualstackingpatchtype10thru15", false);
  if (InquiryEntry("cartridgedetect")) posxmltask->AddArgument("id", "cartridgedetect", false);
  if (pdatabase->IsIdSupported(DB_ID_TEXTENHANCEMENT)) posxmltask->AddArgument("id", "textenhancement", false);
  posxmltask->AddArgument("id", "endofsheet", false);
  // "stampedstringsupported" is looked at only inside this branch, so it is never reported without
  // "stamp".
  if (InquiryEntry("stamp")) {
    posxmltask->AddArgument("id", "stamp", false);
    if (InquiryEntry("stampedstringsupported")) posxmltask->AddArgument("id", "stampedstringsupported", false);
  }
  add(s_ainquiryfeatureLast, sizeof(s_ainquiryfeatureLast) / sizeof(s_ainquiryfeatureLast[0]));
  posxmltask->FinalizeCommand("supported");
}

// Steps up to the ranges of the settings: model, bar codes, camera and
// the model's own enumerations.
void CDevImpl::AddReportInquiryModel(EDBCONFIGTARGET a_edbconfigtargetModel) {
  CDatabase* pdatabase = m_p->pdatabase;
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  const EDBCONFIGTARGET T = a_edbconfigtargetModel;
  const char* szModel = pdatabase->ConfigGetString("model", T);
  if (szModel && szModel[0]) {
    posxmltask->StartCommand("string", 2);
    posxmltask->AddArgument("id", "model", false);
    posxmltask->AddArgumentCheck("value", szModel);
    posxmltask->FinalizeCommand("string");
  }
  // The second name is tried only when the first one yields no values. Both are reported as
  // "barcodetype", so the report never holds two lists with that id.
  if (!AddReportInquiryEnum(T, "barcodetype", "barcodetype")) AddReportInquiryEnum(T, "tapir_barcodetype", "barcodetype");
  AddReportInquiryEnum(T, "barcodesearchmode", "barcodesearchmode");
  AddReportInquiryEnum(T, "barcodesearcharea", "barcodesearcharea");
  // The presence test uses a name that contains the target but asks the common configuration:
  // "barcodecount_flatbed_rangemax" for a flatbed, "barcodecount_adf_rangemax" otherwise. The
  // limits are then read as "barcodecount" for T.
  if (pdatabase->ConfigExists(T == DB_CONFIGTARGET_FLATBED ? "barcodecount_flatbed_rangemax" : "barcodecount_adf_rangemax",
                              DB_CONFIGTARGET_COMMON))
    AddReportInquiryConfigRange("barcodecount", T);
  // The camera list is in the report in every case. When the configuration has no values, an
  // element with only the id takes its place.
  if (!AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "cameratype", "cameratype")) {
    posxmltask->StartCommand("enum", 2);
    posxmltask->AddArgument("id", "cameratype", false);
    posxmltask->FinalizeCommand("enum");
  }
  AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "consumablemetertype", "consumablemetertype");
  if (pdatabase->IsIdSupported(DB_ID_DIAGCLEANMODE)) {
    posxmltask->StartCommand("enum", 2);
    posxmltask->AddArgument("id", "diagnostictype", false);
    posxmltask->AddArgument("value", "diagcleanmode", false);
    posxmltask->FinalizeCommand("enum");
  }
  // Only the first value is reported, taken from the model's target or else from the common one;
  // with neither, the element is left out.
  AddReportInquiryFirst(T, "frontside", true, false);
  AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "imageformat", "imageformat");
  // The list is reported only when "none" is among its values; a list without it is left out
  // whole.
  if (pdatabase->ConfigEnumExists("indexingformat", "none", DB_CONFIGTARGET_COMMON))
    AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "indexingformat", "indexingformat");
  if (InquiryEntry("printer")) {
    posxmltask->StartCommand("enum", 2);
    posxmltask->AddArgument("id", "printer", false);
    // A scanner that names its imprinter only among the supported entries
    // gives the entry no text: the list then holds no value.
    const char* szPrinter = pdatabase->ConfigGetString("printer", DB_CONFIGTARGET_COMMON);
    // The element is already open at this point, so a missing text skips the value only and the
    // element is still closed below.
    if (szPrinter) posxmltask->AddArgumentCheck("value", szPrinter);
    posxmltask->FinalizeCommand("enum");
  }
}

// The ranges of settings and of the sheet.
void CDevImpl::AddReportInquiryRanges(EDBCONFIGTARGET a_edbconfigtargetModel) {
  CDatabase* pdatabase = m_p->pdatabase;
  bool blPrintOnImage = InquiryEntry("printonimage");
  // Each of these calls leaves its range out by itself when the setting is not supported, so no
  // test is needed here.
  AddReportInquirySettingRange("multifeedlength", DB_ID_PAGESIZELIMIT);
  AddReportInquirySettingRange("printerposition", DB_ID_PRINTERPOSITION);
  if (blPrintOnImage) {
    AddReportInquirySettingRange("printonimagepositionx", DB_ID_PRINTONIMAGEPOSITIONX);
    AddReportInquirySettingRange("printonimagepositiony", DB_ID_PRINTONIMAGEPOSITIONY);
  }
  AddReportInquirySettingRange("printerindexresetvalue", DB_ID_PRINTERINDEXRESETVALUE);
  // The font size applies to both ways of printing, so either entry is enough, whereas the two
  // image positions above need "printonimage".
  if (blPrintOnImage || InquiryEntry("printer")) AddReportInquirySettingRange("printerfontresize", DB_ID_PRINTERFONTRESIZE);
  if (pdatabase->IsIdSupported(DB_ID_PATCHTYPE10))
    AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "patchtypeaction", "patchtypeaction");
  // The last argument makes this element appear even without a value, unlike the other
  // single-value lists.
  AddReportInquiryFirst(DB_CONFIGTARGET_COMMON, "resolutionxoptical", false, true);
  // Asked only when present: the store logs a question about a missing item as an error.
  const char* szAlignment = pdatabase->ConfigExists("sheetalignment", DB_CONFIGTARGET_FLATBED)
                                ? pdatabase->ConfigGetString("sheetalignment", DB_CONFIGTARGET_FLATBED)
                                : nullptr;
  if (szAlignment && szAlignment[0]) {
    COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
    posxmltask->StartCommand("enum", 2);
    posxmltask->AddArgument("id", "sheetalignment", false);
    posxmltask->AddArgumentCheck("value", szAlignment);
    posxmltask->FinalizeCommand("enum");
  }
  const EDBCONFIGTARGET T = a_edbconfigtargetModel;
  // With "usesheetheight" present the upper limit comes from the configured range of the model's
  // target; otherwise it is the current value of the physical height setting. The lower limit
  // comes from the configuration either way.
  long lMax = InquiryEntry("usesheetheight") ? (long)pdatabase->ConfigRangeGetMax("sheetheight", T)
                                             : (long)pdatabase->GetCurrentLongFromId(DB_ID_PHYSICALHEIGHTADJUST);
  AddReportInquiryRange("sheetheight", (long)pdatabase->ConfigRangeGetMin("sheetheight", T), lMax);
  AddReportInquiryConfigRange("sheetwidth", T);
  // Here the setting only decides whether the range is reported; the limits themselves come from
  // the common configuration, not from the setting's current limits.
  if (pdatabase->IsIdSupported(DB_ID_THINTHICKENAMOUNT))
    AddReportInquiryConfigRange("thinthickenamount", DB_CONFIGTARGET_COMMON);
  if (pdatabase->IsIdSupported(DB_ID_SPLITDOCUMENTLENGTH1))
    AddReportInquiryConfigRange("splitdocumentlength", DB_CONFIGTARGET_COMMON);
  // Only the first value of each is reported, and nothing when it is missing or empty. The
  // fallback is off, since the common target is already the one asked.
  AddReportInquiryFirst(DB_CONFIGTARGET_COMMON, "ocpconfigurability", false, false);
  AddReportInquiryFirst(DB_CONFIGTARGET_COMMON, "backgroundsidessame", false, false);
}

// The lists after the default lists, the caller's profile restrictions and the stamp.
void CDevImpl::AddReportInquiryTail(EDBCONFIGTARGET a_edbconfigtargetModel) {
  CDatabase* pdatabase = m_p->pdatabase;
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "paperdestination", "paperdestination");
  if (InquiryEntry("stamp"))
    AddReportInquiryEnum(DB_CONFIGTARGET_COMMON, "stampgraphicfileformat", "stampgraphicfileformat");
  AddReportInquiryEnum(a_edbconfigtargetModel, "imagerotateorthogonalcharset", "imagerotateorthogonalcharset");
  // Besides the entry there must be at least one "flatbedtype" value. This is checked before
  // anything is opened, so the nested list never comes out empty.
  if (InquiryEntry("inquiryflatbed") && pdatabase->ConfigEnumGetFirst("flatbedtype", DB_CONFIGTARGET_COMMON)) {
    posxmltask->StartCommand("inquiryflatbed", 2);
    const char* szValue = pdatabase->ConfigEnumGetFirst("flatbedtype", DB_CONFIGTARGET_COMMON);
    // The second argument is the nesting depth: 1 for the report, 2 for its direct children and 3
    // for this list inside "inquiryflatbed". The inner element must be closed before the outer
    // one.
    posxmltask->StartCommand("enum", 3);
    posxmltask->AddArgument("id", "flatbedtype", false);
    for (; szValue; szValue = pdatabase->ConfigEnumGetNext("flatbedtype", szValue, DB_CONFIGTARGET_COMMON))
      posxmltask->AddArgumentCheck("value", szValue);
    posxmltask->FinalizeCommand("enum");
    posxmltask->FinalizeCommand("inquiryflatbed");
  }
  // The entry's presence is tested before its text is read, as with "sheetalignment", so that a
  // missing entry is not logged as an error.
  const char* szCaller = pdatabase->ConfigExists("callername", DB_CONFIGTARGET_COMMON)
                             ? pdatabase->ConfigGetString("callername", DB_CONFIGTARGET_COMMON)
                             : nullptr;
  // The comparison is exact and sensitive to case. The mask is sent as both limits of a range: a
  // mask of 5 gives a rangemin of 5 and a rangemax of 5.
  if (szCaller && !strcmp(szCaller, "twain")) {
    int iMask = CDbProfileList::CheckConfig(DB_PROFILECONFIG_ALL);
    AddReportInquiryRange("profileconfig", iMask, iMask);
  }
  // Both entries are needed. "stampcount" is reported in a "supported" list of its own inside
  // "stamp", apart from the main list that AddReportInquirySupported writes.
  if (InquiryEntry("stamp") && InquiryEntry("stampcount")) {
    posxmltask->StartCommand("stamp", 2);
    posxmltask->StartCommand("supported", 3);
    posxmltask->AddArgument("id", "stampcount", false);
    posxmltask->FinalizeCommand("supported");
    posxmltask->FinalizeCommand("stamp");
  }
}

// Rebuilds the whole report in the task held by the state block. The helpers all append to that
// one task and neither open nor close the root, so they must run between StartNonTask and
// FinalizeNonTask, and their order is the order of the report. The result stays in the task for
// GetReportInquiry, from which GetDriverEvent adds it to the reply that carries an open-complete
// event.
void CDevImpl::CreateReportInquiry() {
  COsXmlTask* posxmltask = m_p->posxmltaskInquiry;
  if (!posxmltask) {
    OSLOG(OS_LOG_ERROR, "CreateReportInquiry: no report task...");
    return;
  }
  CDatabase* pdatabase = m_p->pdatabase;
  // The flatbed is chosen only when it has a model entry and the feeder has none. With both
  // entries, or with neither, the feeder's configuration is used.
  EDBCONFIGTARGET T = (!pdatabase->ConfigExists("model", DB_CONFIGTARGET_ADF) &&
                       pdatabase->ConfigExists("model", DB_CONFIGTARGET_FLATBED))
                          ? DB_CONFIGTARGET_FLATBED
                          : DB_CONFIGTARGET_ADF;
  // The task is used again for each session, so the former report must go first or the new one
  // would be added behind it.
  posxmltask->Clear();
  posxmltask->StartNonTask("reportinquiry", 1);
  AddReportInquiryModel(T);
  AddReportInquiryRanges(T);
  AddReportInquiryDefaultLists();
  AddReportInquiryTail(T);
  AddReportInquirySupported();
  // The sorting features the scanner announced, as it announced them.
  if (CDbSorter* pdbsorter = pdatabase->GetDbSorter()) pdbsorter->UpdateReportInquiry(posxmltask);
  // The "sortapp" text is already XML and is passed through as it stands, with its length and
  // depth 2, as a direct child of the report. A missing or empty entry adds nothing.
  const char* szSortApp = InquiryEntry("sortapp") ? pdatabase->ConfigGetString("sortapp", DB_CONFIGTARGET_COMMON) : nullptr;
  if (szSortApp && szSortApp[0])
    posxmltask->AddPassThrough(szSortApp, (unsigned long)strlen(szSortApp), 2);
  posxmltask->FinalizeNonTask("reportinquiry");
  // The helpers do not look at the task's error state. It is read once here, after the root is
  // closed, and the outcome goes to the log only.
  if (posxmltask->IsError(false)) OSLOG(OS_LOG_ERROR, "CreateReportInquiry: the report did not fit...");
}

// Gives an empty string, not null, while there is no state block or report task. Otherwise the
// text comes straight from the task without a copy being made here, so it should be used before
// CreateReportInquiry clears that task again.
const char* CDevImpl::GetReportInquiry() {
  return m_p && m_p->posxmltaskInquiry ? m_p->posxmltaskInquiry->GetTaskBuffer() : "";
}
