// db_cdbia.cpp: the image-address rules: stock templates, defaults, access,
// the consequences of a change, the device XML of the patch features and
// the conversion of the scanner's address.
#include "db_cdbia.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "db_cdbdatum_state.h"
#include "db_cdbia_impl.h"
#include "db_container.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// Records 2-18 are used; the whole template is the non-empty fields joined by dots.
const DbImageAddressTemplate s_adbimageaddresstemplates[19] = {
    {{1, 1, 1}, {"", "", "", ""}, ""},
    {{1, 1, 1}, {"", "", "", ""}, ""},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "333333", "222222", "111111"}, "FFFFFFFFF.333333.222222.111111"},
    {{1, 1, 1}, {"FFFFFFFFF", "222222222", "111111111", ""}, "FFFFFFFFF.222222222.111111111"},
    {{1, 1, 1}, {"FFFFFFFFF", "111111111", "", ""}, "FFFFFFFFF.111111111"},
    {{1, 1, 1}, {"FFFFFFFFF", "333333333", "222222222", ""}, "FFFFFFFFF.333333333.222222222"},
    {{1, 1, 1}, {"FFFFFFFFF", "222222222", "", ""}, "FFFFFFFFF.222222222"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
    {{1, 1, 1}, {"FFFFFFFFF", "", "", ""}, "FFFFFFFFF"},
};

// The starting address set on choosing a stock template (values 2-7).
const char* const s_aszStartingAddress[] = {nullptr, nullptr, "A", "A.1.0.0", "A.1.0", "A.1", "A.1.0", "A.1"};

// Settings whose change puts image addressing in play.
constexpr bool IsImageAddressChangeId(int a_iId) {
  // The range tests rest on the order of the setting ids: a new id placed inside one of these
  // ranges counts as an image-address change too.
  return (a_iId >= DB_ID_BATCHCOUNT && a_iId <= DB_ID_BATCHSTARTFUNCTION) || a_iId == DB_ID_CHECKDIGIT ||
         a_iId == DB_ID_IMAGEADDRESSTEMPLATES || (a_iId >= DB_ID_IMAGEADDRESS_A && a_iId <= DB_ID_IMAGEADDRESS_D) ||
         a_iId == DB_ID_INDEXINGFORMAT || (a_iId >= DB_ID_LEVELTOFOLLOW1 && a_iId <= DB_ID_LEVELTOFOLLOW3) ||
         (a_iId >= DB_ID_PATCHCODEDETECTIONENABLED && a_iId <= DB_ID_PATCHTRANSFER) ||
         a_iId == DB_ID_PRINTERIMAGEADDRESSFORMAT || a_iId == DB_ID_PRINTERIMAGEADDRESSLEVEL;
}

// The same as a table: every pass asks for each of these settings.
struct ImageAddressChanges {
  // Indexed by setting id.
  bool abl[DB_IDS] = {};
  constexpr ImageAddressChanges() {
    for (int i = 0; i < DB_IDS; i++) abl[i] = IsImageAddressChangeId(i);
  }
};
// Built at compile time from the function above, so the rule is written down in one place and a
// lookup costs one array read.
constexpr ImageAddressChanges s_imageaddresschanges;

// The bounds test keeps an id outside the table from being used as an index; such an id counts as
// no image-address change.
bool IsImageAddressChange(int a_iId) { return a_iId >= 0 && a_iId < DB_IDS && s_imageaddresschanges.abl[a_iId]; }

// The changes CDbIaImpl::FixCurrent's cases look at (beyond the access step's).
constexpr bool IsFollowedChangeId(int a_iId) {
  // Must be kept in step with the cases of FixCurrent. A change followed there but missing both
  // here and in IsImageAddressChangeId is taken for quiet by QuietFixCurrent, and the setting that
  // should follow it keeps its old value. Ids that appear in both lists do no harm.
  return a_iId == DB_ID_PAGECOUNT || a_iId == DB_ID_XFERCOUNT || a_iId == DB_ID_BATCHCOUNTENABLED ||
         (a_iId >= DB_ID_IMAGEADDRESS_A && a_iId <= DB_ID_IMAGEADDRESS_D) || a_iId == DB_ID_IMAGEADDRESSTEMPLATES ||
         a_iId == DB_ID_IMAGEADDRESSSCANNER || (a_iId >= DB_ID_LEVELTOFOLLOW1 && a_iId <= DB_ID_LEVELTOFOLLOW3) ||
         a_iId == DB_ID_INDEXINGFORMAT || a_iId == DB_ID_INDEXINGDOCUMENT || a_iId == DB_ID_PATCHCODEDETECTIONENABLED;
}

// The settings CDbIaImpl::FixCurrent has a case for, besides the patch
// settings (an id missing here only goes the whole way).
constexpr bool HasOwnCaseId(int a_iId) {
  // An id without a case must stay out of this list: the short way would answer success for it,
  // while FixCurrent itself asserts and fails.
  return (a_iId >= DB_ID_BATCHCOUNT && a_iId <= DB_ID_BATCHSTARTFUNCTION) || a_iId == DB_ID_IMAGEADDRESSSCANNER ||
         a_iId == DB_ID_IMAGEADDRESS || a_iId == DB_ID_IMAGEADDRESSTEMPLATES ||
         a_iId == DB_ID_IMAGEADDRESSTEMPLATES_PREV || (a_iId >= DB_ID_IMAGEADDRESS_A && a_iId <= DB_ID_IMAGEADDRESS_D) ||
         a_iId == DB_ID_INDEXINGDOCUMENT || a_iId == DB_ID_INDEXINGPRINTONPATCH || a_iId == DB_ID_INDEXINGSHEET ||
         (a_iId >= DB_ID_LEVELTOFOLLOW1 && a_iId <= DB_ID_LEVELTOFOLLOW3) || a_iId == DB_ID_PRINTERWRITESEQUENCESTRING;
}

// Both as tables: every pass asks for each of these settings.
struct QuietChanges {
  bool ablChange[DB_IDS] = {};  // a change no step of FixCurrent looks at
  bool ablSetting[DB_IDS] = {};  // a setting that keeps its value and access then
  constexpr QuietChanges() {
    // A change is quiet only if neither list names it.
    for (int i = 0; i < DB_IDS; i++) {
      ablChange[i] = !IsImageAddressChangeId(i) && !IsFollowedChangeId(i);
      // The patch switch is left out because its case derives its value from the indexing format
      // on every full run, whatever the change was.
      ablSetting[i] = i != DB_ID_PATCHCODEDETECTIONENABLED &&
                      (HasOwnCaseId(i) || (i >= DB_ID_PATCHCODEDETECTIONENABLED && i <= DB_ID_PATCHTRANSFER));
    }
  }
};
constexpr QuietChanges s_quietchanges;

// The range includes the switch PATCHCODEDETECTIONENABLED itself, so code that means only the
// settings depending on it has to exclude it, as FixCurrent does.
bool IsPatch(int a_iId) { return a_iId >= DB_ID_PATCHCODEDETECTIONENABLED && a_iId <= DB_ID_PATCHTRANSFER; }

bool StartsWith(const char* a_sz, char a_c) { return a_sz && a_sz[0] == a_c; }

// A level value (2 or 3) is met when a field template starts with its digit.
bool LevelMet(int a_iValue, int a_iLevel2Value, int a_iLevel3Value) {
  // The settings number their levels differently, so the caller passes its own values. BATCHLEVEL
  // uses 2 and 3, BATCHSTARTFUNCTION 3 and 4: a start function of 3 therefore asks for a field
  // starting with '2'. Any other value needs no field and is met.
  if (a_iValue == a_iLevel2Value) return CDbIaImpl::AnyFieldStartsWith('2');
  if (a_iValue == a_iLevel3Value) return CDbIaImpl::AnyFieldStartsWith('3');
  return true;
}

// Runs the container's own default rule, never a setting class's override.
EOSSTS BaseFixDefault(CDbDatum* a_p) {
  // The class-qualified call switches off virtual dispatch; a plain call would run an override
  // where the object's class has one.
  if (CDbEnum* p = DbAsEnum(a_p)) return p->CDbEnum::FixDefault();
  if (CDbRange* p = DbAsRange(a_p)) return p->CDbRange::FixDefault();
  if (CDbString* p = DbAsString(a_p)) return p->CDbString::FixDefault();
  // Reached when the setting is neither an enumeration, a range nor a string.
  return OS_STS_FAIL;
}

}  // namespace

// ---- Reading the settings ---------------------------------------------------------------

CDbDatum* CDbIaImpl::Present(int a_iId) {
  // A setting whose access is 0 is treated like one that is not in the table, so callers need a
  // single null test for both.
  CDbDatum* p = DbTableSlot(0, a_iId, DB_BIN_MACHINE);
  return p && DbTableAccess(p) != 0 ? p : nullptr;
}

// An absent setting and one that is not a long both read as 0, so a caller that must tell them
// from a stored 0 has to ask Present first. The read may run the setting's get callback.
int CDbIaImpl::Long(int a_iId) {
  CDbDatum* p = Present(a_iId);
  return p && p->GetDataType() == DB_DATATYPE_LONG ? DbTableCurrentLong(p) : 0;
}

// Does not return null: an absent setting, one that is not a string and a null text all give the
// empty string.
const char* CDbIaImpl::Text(int a_iId) {
  CDbDatum* p = Present(a_iId);
  const char* sz = p && p->GetDataType() == DB_DATATYPE_STRING ? p->GetCurrentString() : nullptr;
  return sz ? sz : "";
}

// a_iSkipField leaves one field out of the search; an index that is no field leaves out none.
bool CDbIaImpl::AnyFieldStartsWith(char a_c, int a_iSkipField) {
  for (int i = 0; i < DB_IA_FIELDS; i++)
    if (i != a_iSkipField && StartsWith(Field(i), a_c)) return true;
  return false;
}

// 0 stands for no modified setting.
int CDbIaImpl::ChangedId() {
  const CDbDatum* p = DbTableModified();
  return p ? (int)p->GetId() : 0;
}

// Loading skips validation in any case. Otherwise the configuration key counts only while the
// driver's or the UI's force is set, and a missing key or one that is not a number means that
// validation takes place.
bool CDbIaImpl::SkipValidation() {
  if (DbTableTestState(DB_STATE_LOADING)) return true;
  if (!CDbDatum::TestDbState(DB_STATE_FORCEDRIVER) && !CDbDatum::TestDbState(DB_STATE_FORCEUI)) return false;
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION) : nullptr;
  return sz && atoi(sz) != 0;
}

// Takes the format's value once so that several steps can share it. With a get callback on the
// format it keeps no value, since one stored answer could not stand in for the callback's.
CDbIaImpl::FormatRead CDbIaImpl::FormatRead::Now() {
  FormatRead formatread;
  const CDbDatum* p = Present(DB_ID_INDEXINGFORMAT);
  if (p && p->HasGetCallback()) return formatread;
  // Long's read: without a get callback the stored value is all it answers.
  formatread.m_blOnce = true;
  // An absent format or one that is not a long reads as 0, as it does through Long.
  formatread.m_iValue = p && p->GetDataType() == DB_DATATYPE_LONG ? p->GetCurrentLongNoCallback() : 0;
  return formatread;
}

EDBACCESS CDbIaImpl::CommonAccess(const FormatRead& a_formatread) {
  return a_formatread.Get() == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS ? DB_ACCESS_READWRITE
                                                                      : DB_ACCESS_READWRITEDISABLED;
}

// Null means that no stock template is chosen. That includes value 1, which FixCurrent stores
// after a field or level was edited, so going back to 1 does not overwrite the edited fields.
const DbImageAddressTemplate* CDbIaImpl::GetDbImageAddressTemplate() {
  const int i = Long(DB_ID_IMAGEADDRESSTEMPLATES);
  return i >= 2 && i <= 18 ? &s_adbimageaddresstemplates[i] : nullptr;
}

// ---- Defaults -------------------------------------------------------------------------------

// INDEXINGFORMAT keeps the defaults the model lists under "indexingformat";
// when only one unlisted value is left the setting becomes unsupported.
static EOSSTS FixDefaultIndexingFormat(CDatabase* a_pdatabase, CDbDatum* a_p) {
  // Walks the default list and deletes what the model does not list. With defaults 1, 2, 3 and
  // only 2 listed, 1 goes, 2 is kept, 3 goes, and 2 is left.
  const DbLookup2* pdblookup2 = a_p->GetLookup();
  for (int i = 0; i < a_pdatabase->EnumGetDefaultItemCount(a_p);) {
    const int iValue = a_pdatabase->EnumGetDefaultItem(a_p, i);
    const DbLookup2Enum* pitem = pdblookup2 ? a_pdatabase->LookupDbEnum(pdblookup2, iValue) : nullptr;
    // A value without a lookup entry has no name to search for and counts as unlisted.
    if (pitem && a_pdatabase->ConfigEnumExists("indexingformat", pitem->szLexicon, DB_CONFIGTARGET_COMMON)) {
      i++;
      continue;
    }
    // The last value is not deleted; the setting loses its access instead, and the reset below is
    // not run.
    if (a_pdatabase->EnumGetDefaultItemCount(a_p) == 1) {
      a_p->SetAccess(DB_ACCESS_UNDEFINED);
      return OS_STS_SUCCESS;
    }
    // The index is not advanced here, because the next item moves into the place of the deleted
    // one.
    a_pdatabase->EnumDeleteDefaultItem(a_p, iValue);
  }
  // Runs after the trimming, when the list is final.
  a_pdatabase->FixDefaultReset(a_p);
  return OS_STS_SUCCESS;
}

// INDEXINGDOCUMENT needs a configured single-page, multiple-page or Bates
// value among INDEXINGFORMAT's defaults.
static bool IndexingDocumentSupported(CDatabase* a_pdatabase) {
  // Asks the configuration itself, so the answer does not depend on whether INDEXINGFORMAT's list
  // has already been trimmed by its own FixDefault.
  CDbDatum* pFormat = CDbIaImpl::Present(DB_ID_INDEXINGFORMAT);
  if (!pFormat) return false;
  // Relies on the single-page, multiple-page and Bates values being consecutive.
  for (int iValue = DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE; iValue <= DB_ID_INDEXINGFORMAT_ENUM_BATESSTAMP; iValue++) {
    if (!a_pdatabase->EnumHasDefaultItem(pFormat, iValue)) continue;
    const DbLookup2Enum* pitem = pFormat->GetLookup() ? a_pdatabase->LookupDbEnum(pFormat->GetLookup(), iValue) : nullptr;
    if (pitem && a_pdatabase->ConfigEnumExists("indexingformat", pitem->szLexicon, DB_CONFIGTARGET_COMMON)) return true;
  }
  return false;
}

// The container's default rule runs first, and its failure ends the work. After that the indexing
// settings are checked against INDEXINGFORMAT and lose their access where it offers nothing they
// could apply to.
EOSSTS CDbIaImpl::FixDefault(CDbDatum* a_p) {
  const EOSSTS eossts = BaseFixDefault(a_p);
  if (eossts != OS_STS_SUCCESS) return eossts;
  switch (a_p->GetId()) {
    case DB_ID_INDEXINGFORMAT:
      return FixDefaultIndexingFormat(m_pdatabase, a_p);
    case DB_ID_INDEXINGDOCUMENT:
      if (!IndexingDocumentSupported(m_pdatabase)) a_p->SetAccess(DB_ACCESS_UNDEFINED);
      break;
    case DB_ID_INDEXINGPRINTONPATCH:
    case DB_ID_INDEXINGSHEET: {
      // Single-page is not enough for these two, and the format's current values are asked, not
      // its defaults as for INDEXINGDOCUMENT.
      CDbDatum* pFormat = Present(DB_ID_INDEXINGFORMAT);
      if (!pFormat || (!m_pdatabase->EnumHasCurrentItem(pFormat, DB_ID_INDEXINGFORMAT_ENUM_MULTIPLEPAGE) &&
                       !m_pdatabase->EnumHasCurrentItem(pFormat, DB_ID_INDEXINGFORMAT_ENUM_BATESSTAMP)))
        a_p->SetAccess(DB_ACCESS_UNDEFINED);
      break;
    }
    default:
      break;
  }
  return OS_STS_SUCCESS;
}

// ---- Access ---------------------------------------------------------------------------------

// The access of a batch function or the batch count from BATCHCOUNTENABLED.
static EDBACCESS BatchAccess(CDbDatum* a_p, const CDbIaImpl::FormatRead& a_formatread) {
  // Starts from the access the format allows and takes it away where batch counting is off or
  // another count is in use.
  const int iId = a_p->GetId();
  if (iId == DB_ID_BATCHCOUNT) {
    // A page or transfer count above 0 closes the batch count. The counts are ignored while
    // BATCHCOUNTENABLED is the change being followed: with a PAGECOUNT of 5, switching it on still
    // opens the batch count in that pass.
    const bool blCounting = CDbIaImpl::ChangedId() != DB_ID_BATCHCOUNTENABLED &&
                            (CDbIaImpl::Long(DB_ID_PAGECOUNT) > 0 || CDbIaImpl::Long(DB_ID_XFERCOUNT) > 0);
    // The count needs the value true, while the functions below are closed only by false. A
    // BATCHCOUNTENABLED that is neither, such as an absent one, closes the count but leaves the
    // functions to the format.
    if (CDbIaImpl::Long(DB_ID_BATCHCOUNTENABLED) != DB_ID_BATCHCOUNTENABLED_ENUM_TRUE || blCounting)
      return DB_ACCESS_DISABLED;
    return CDbIaImpl::CommonAccess(a_formatread);
  }
  if (CDbIaImpl::Long(DB_ID_BATCHCOUNTENABLED) == DB_ID_BATCHCOUNTENABLED_ENUM_FALSE) return DB_ACCESS_DISABLED;
  return CDbIaImpl::CommonAccess(a_formatread);
}

// Undefined without a format, hidden when the format is outside the setting's range.
// INDEXINGDOCUMENT is open from single-page on, the other two from multiple-page on.
static EDBACCESS IndexingAccess(int a_iId, const CDbIaImpl::FormatRead& a_formatread) {
  if (!CDbIaImpl::Present(DB_ID_INDEXINGFORMAT)) return DB_ACCESS_UNDEFINED;
  const int i = a_formatread.Get();
  const int iFirst = a_iId == DB_ID_INDEXINGDOCUMENT ? DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE
                                                     : DB_ID_INDEXINGFORMAT_ENUM_MULTIPLEPAGE;
  return i >= iFirst && i <= DB_ID_INDEXINGFORMAT_ENUM_BATESSTAMP ? DB_ACCESS_READWRITE : DB_ACCESS_HIDDEN;
}

// Works out the access from the format and the related switches and stores it at one place at the
// end. The caller passes its reading of the format, so a pass that already has it need not read it
// again.
EOSSTS CDbIaImpl::FixAccess(CDbDatum* a_p, const FormatRead& a_formatread) {
  const int iId = a_p->GetId();
  EDBACCESS edbaccess;
  switch (iId) {
    case DB_ID_BATCHENDFUNCTION:
    case DB_ID_BATCHLEVEL:
    case DB_ID_BATCHSTARTFUNCTION:
      // A function the model lacks stays without access.
      if (a_p->GetOwnAccess() == DB_ACCESS_UNDEFINED) return OS_STS_SUCCESS;
      edbaccess = BatchAccess(a_p, a_formatread);
      break;
    // Unlike the functions above, the count's own access is not tested first, so it is worked out
    // anew even when it was undefined.
    case DB_ID_BATCHCOUNT:
      edbaccess = BatchAccess(a_p, a_formatread);
      break;
    case DB_ID_BATCHCOUNTENABLED:
    case DB_ID_IMAGEADDRESS:
    case DB_ID_IMAGEADDRESSSCANNER:
    case DB_ID_IMAGEADDRESSTEMPLATES:
    case DB_ID_IMAGEADDRESS_A:
    case DB_ID_IMAGEADDRESS_B:
    case DB_ID_IMAGEADDRESS_C:
    case DB_ID_IMAGEADDRESS_D:
    case DB_ID_LEVELTOFOLLOW1:
    case DB_ID_LEVELTOFOLLOW2:
    case DB_ID_LEVELTOFOLLOW3:
      edbaccess = CommonAccess(a_formatread);
      break;
    // These two have no access rule; theirs stays as it is.
    case DB_ID_IMAGEADDRESSTEMPLATES_PREV:
    case DB_ID_PRINTERWRITESEQUENCESTRING:
      return OS_STS_SUCCESS;
    case DB_ID_INDEXINGDOCUMENT:
    case DB_ID_INDEXINGPRINTONPATCH:
    case DB_ID_INDEXINGSHEET:
      edbaccess = IndexingAccess(iId, a_formatread);
      break;
    default:
      if (!IsPatch(iId)) {
        OSLOG(OS_LOG_ASSERT, "Unrecognized edbid...%d", iId);
        return OS_STS_FAIL;
      }
      if (a_p->GetOwnAccess() == DB_ACCESS_UNDEFINED) return OS_STS_SUCCESS;
      // Three outcomes: open with image addressing and detection on, disabled with image
      // addressing and detection off, and READWRITEDISABLED with any other format. The switch
      // itself takes this path too.
      if (a_formatread.Get() == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS)
        edbaccess = Long(DB_ID_PATCHCODEDETECTIONENABLED) == DB_ID_PATCHCODEDETECTIONENABLED_ENUM_TRUE
                        ? DB_ACCESS_READWRITE
                        : DB_ACCESS_DISABLED;
      else
        edbaccess = DB_ACCESS_READWRITEDISABLED;
      break;
  }
  a_p->SetAccess(edbaccess);
  return OS_STS_SUCCESS;
}

// ---- Consequences of a change -------------------------------------------------------------------

// Stores a starting address, template field or level from a stock template.
static void FollowTemplate(CDbDatum* a_p, const DbImageAddressTemplate* a_ptemplate) {
  // a_ptemplate must not be null; FixCurrent calls this only once a stock template was found.
  const int iId = a_p->GetId();
  if (iId == DB_ID_IMAGEADDRESS) {
    const int iValue = CDbIaImpl::Long(DB_ID_IMAGEADDRESSTEMPLATES);
    // Only templates 2-7 have a starting address. Choosing one of 8-18 leaves the address as it
    // was.
    if (iValue >= 2 && iValue <= 7) a_p->SetCurrentString(s_aszStartingAddress[iValue]);
  } else if (CDbIaImpl::IsField(iId)) {
    // The subtraction needs the ids of fields A to D to be consecutive. Unused fields hold an
    // empty text, so template 5 sets A and B and clears C and D.
    a_p->SetCurrentString(a_ptemplate->aszField[iId - DB_ID_IMAGEADDRESS_A]);
  } else if (CDbIaImpl::IsLevelToFollow(iId)) {
    a_p->SetCurrentLong(a_ptemplate->aiLevelToFollow[iId - DB_ID_LEVELTOFOLLOW1]);
  }
}

// IMAGEADDRESS follows the scanner's address; while it still held its
// default the converted text also becomes its copy.
static void FollowScanner(CDbIaImpl* a_pdbiaimpl, CDbDatum* a_p, CDbDatum* a_pScanner) {
  char szAddress[DB_IA_ADDRESSSIZE];
  // Read without the callback, so that following the change does not ask for the address again.
  const char* szScanner = a_pScanner->GetCurrentStringNoCallback();
  // An address that cannot be converted leaves IMAGEADDRESS untouched.
  if (a_pdbiaimpl->ConvertScannerAddress(szScanner ? szScanner : "", szAddress, sizeof szAddress) != OS_STS_SUCCESS) return;
  const char* szOld = a_p->GetCurrentStringNoCallback();
  const char* szDefault = a_p->GetDefaultString();
  // Must be worked out before the store below, which replaces the current text it compares.
  const bool blWasDefault = szOld && szDefault && strcmp(szOld, szDefault) == 0;
  a_p->SetCurrentString(szAddress);
  if (blWasDefault)
    if (CDbString* p = DbAsString(a_p)) p->Copy((long)(intptr_t)szAddress);
  OSLOG(OS_LOG_DEBUG, "Set DB_ID_IMAGEADDRESS based on scanner's IA: %s", szAddress);
}

static bool TextChanged(const CDbDatum* a_p) {
  // If either text is null the setting counts as unchanged.
  const char* szPrevious = a_p->GetPreviousString();
  const char* szCurrent = a_p->GetCurrentStringNoCallback();
  return szPrevious && szCurrent && strcmp(szPrevious, szCurrent) != 0;
}

// A write sequence naming a field that cannot print is wiped out with 'Z's.
static void CheckForInvalidIa(CDbDatum* a_p, CDbDatum* a_pChanged) {
  // Leaving image addressing makes the fields irrelevant, so the sequence is kept; only a change
  // to it, or a new template, leads to the check.
  if (a_pChanged->GetId() == DB_ID_INDEXINGFORMAT &&
      CDbIaImpl::Long(DB_ID_INDEXINGFORMAT) != DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS)
    return;
  const char* szSequence = a_p->GetCurrentStringNoCallback();
  const size_t sizetMax = a_p->GetSizetMaxString();
  bool blInvalid = false;
  // Ends at the setting's maximum length, at the terminator or at the first bad field, whichever
  // comes first.
  for (size_t i = 0; szSequence && i < sizetMax && szSequence[i] && !blInvalid; i++) {
    const char c = szSequence[i];
    // Only the letters A to D name fields; other characters are passed over.
    if (c < 'A' || c > 'D') continue;
    // The slot is read directly and not through Present, because the access number itself is
    // judged below.
    const CDbDatum* pField = CDbDatum::Slot(0, DB_ID_IMAGEADDRESS_A + (c - 'A'), DB_BIN_MACHINE);
    const int iAccess = pField ? (int)pField->GetAccess() : 0;
    // A field fails when it is missing, has an empty template, or has an access of 2 or less or of
    // 5 to 7. Once template 5 has cleared field C, a sequence "ABC" is wiped because of its C.
    blInvalid = !pField || !CDbIaImpl::Field(c - 'A')[0] || iAccess <= 2 || (iAccess >= 5 && iAccess <= 7);
  }
  if (!blInvalid) return;
  char szWiped[192];
  // Leaves room for the terminator: a maximum of 191 characters still fits, 192 is refused and the
  // sequence stays.
  if (sizetMax >= sizeof szWiped) {
    OSLOG(OS_LOG_ASSERT, "String buffer not big enough");
    return;
  }
  // Fills the whole permitted length, not just the length of the old sequence.
  memset(szWiped, 'Z', sizetMax);
  szWiped[sizetMax] = '\0';
  a_p->SetCurrentString(szWiped);
  OSLOG(OS_LOG_DEBUG, "Wiped out DB_ID_PRINTERWRITESEQUENCESTRING: %s", szWiped);
}

// The modified object is read once: nothing before the switch sets or
// clears it (an access change only marks notifications). The format is read
// once where its reads change nothing (FormatRead), and only until the first
// store: the access step and the patch switch's read come before any.
CDbIaImpl::Quiet CDbIaImpl::QuietFixCurrent(const CDbDatum* a_p, int* a_piFormat) {
  // Decides from the two tables whether FixCurrent would do anything: LEAVES for nothing,
  // ACCESS_ONLY for just the access step, RUNS for the full run. Its answer must agree with
  // FixCurrent, so a new case or followed change there has to be entered in the lists behind the
  // tables. *a_piFormat can be relied on only with ACCESS_ONLY.
  const CDbDatum* pChanged = DbTableModified();
  if (pChanged == a_p) return Quiet::LEAVES;
  const int iId = a_p->GetId(), iChanged = pChanged ? (int)pChanged->GetId() : 0;
  // Ids outside the tables go the long way, which keeps them from being used as an index.
  if (iChanged < 0 || iChanged >= DB_IDS || !s_quietchanges.ablChange[iChanged] || iId < 0 || iId >= DB_IDS ||
      !s_quietchanges.ablSetting[iId])
    return Quiet::RUNS;
  // The access step's read of the format: a get callback would be asked.
  const CDbDatum* pFormat = Present(DB_ID_INDEXINGFORMAT);
  if (pFormat && pFormat->HasGetCallback()) return Quiet::RUNS;
  *a_piFormat = pFormat && pFormat->GetDataType() == DB_DATATYPE_LONG ? pFormat->GetCurrentLongNoCallback() : 0;
  // With image addressing the access step runs (the first step of
  // FixCurrent); no case of such a setting follows such a change, and a
  // patch setting returns right after it.
  return *a_piFormat == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS ? Quiet::ACCESS_ONLY : Quiet::LEAVES;
}

// Brings one setting in line with the setting that was just modified. The access comes first, then
// the value according to the setting's own case. Most cases follow a few changes only and leave
// the value alone otherwise; a store here goes through the setting's own SetCurrent methods.
EOSSTS CDbIaImpl::FixCurrent(CDbDatum* a_p) {
  CDbDatum* pChanged = DbTableModified();
  // The modified setting is not corrected by its own change.
  if (pChanged == a_p) return OS_STS_SUCCESS;
  const int iId = a_p->GetId(), iChanged = pChanged ? (int)pChanged->GetId() : 0;
  // Image addressing in play (the format, or an image-address setting changed) asks for the access.
  const FormatRead formatread = FormatRead::Now();
  // The change is tested besides the format because a switch away from image addressing must also
  // update the access, although the format no longer reads as image address by then.
  if (formatread.Get() == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS || IsImageAddressChange(iChanged))
    FixAccess(a_p, formatread);
  // A patch setting other than the switch follows only a change of the
  // switch (below); the template's read is left to the change that asks it.
  if (IsPatch(iId) && iId != DB_ID_PATCHCODEDETECTIONENABLED && iChanged != DB_ID_PATCHCODEDETECTIONENABLED &&
      iChanged != DB_ID_IMAGEADDRESSTEMPLATES)
    return OS_STS_SUCCESS;
  // Whether validation is skipped (a configuration key) is read only where
  // a change would follow: every pass visits each of these settings.
  const bool blFieldChanged = IsField(iChanged);
  // Non-null only when the change was the choice of a stock template, so the cases below use it as
  // that flag as well.
  const DbImageAddressTemplate* ptemplate = iChanged == DB_ID_IMAGEADDRESSTEMPLATES ? GetDbImageAddressTemplate() : nullptr;
  // 0 for a setting that is not a long.
  const int iValue = a_p->GetDataType() == DB_DATATYPE_LONG ? a_p->GetCurrentLongNoCallback() : 0;
  switch (iId) {
    case DB_ID_BATCHCOUNT:
      // A page or transfer count does not start the access step above by itself, yet BatchAccess
      // depends on both.
      if (iChanged == DB_ID_PAGECOUNT || iChanged == DB_ID_XFERCOUNT) FixAccess(a_p);
      // Switching the batch count on with a count of 0 raises it to 1; a count already set is
      // kept.
      if (iChanged == DB_ID_BATCHCOUNTENABLED && Long(DB_ID_BATCHCOUNTENABLED) == 2 && iValue == 0) a_p->SetCurrentLong(1);
      break;
    case DB_ID_BATCHCOUNTENABLED:
      // The counterpart of BatchAccess: once pages or transfers are counted, batch counting falls
      // back to 1. A count of 0 changes nothing.
      if ((iChanged == DB_ID_PAGECOUNT || iChanged == DB_ID_XFERCOUNT) && Long(iChanged) > 0) a_p->SetCurrentLong(1);
      break;
    // No value follows here; the access step above was all there is to do.
    case DB_ID_BATCHENDFUNCTION:
    case DB_ID_IMAGEADDRESSSCANNER:
      break;
    case DB_ID_BATCHLEVEL:
      // The cheap tests come first so that the configuration is read only when the level could
      // really change.
      if ((!blFieldChanged && !ptemplate) || SkipValidation()) break;
      if (blFieldChanged) {
        if (!LevelMet(iValue, 2, 3)) a_p->SetCurrentLong(1);
      } else if (ptemplate) {
        // Looks at the template's own text, which does not depend on whether the four fields have
        // been stored yet. With template 4 (FFFFFFFFF.222222222.111111111) a level of 2 stays and
        // a level of 3 goes back to 1.
        if ((iValue == 2 && !strchr(ptemplate->szWhole, '2')) || (iValue == 3 && !strchr(ptemplate->szWhole, '3')))
          a_p->SetCurrentLong(1);
      }
      break;
    case DB_ID_BATCHSTARTFUNCTION:
      // Values 3 and 4 need a field starting with '2' and '3'; without one the function falls back
      // to 2.
      if (blFieldChanged && !SkipValidation() && !LevelMet(iValue, 3, 4)) a_p->SetCurrentLong(2);
      break;
    case DB_ID_IMAGEADDRESS:
      // One change has one source, so only one branch below applies: a template brings its
      // starting address, the scanner its converted address, and an edited field empties the
      // address.
      if ((!ptemplate && iChanged != DB_ID_IMAGEADDRESSSCANNER && !blFieldChanged) || SkipValidation()) break;
      if (ptemplate) FollowTemplate(a_p, ptemplate);
      else if (iChanged == DB_ID_IMAGEADDRESSSCANNER) FollowScanner(this, a_p, pChanged);
      else if (blFieldChanged) a_p->SetCurrentString("");
      break;
    case DB_ID_IMAGEADDRESSTEMPLATES:
      if ((!blFieldChanged && !IsLevelToFollow(iChanged)) || SkipValidation()) break;
      // The stock choice is dropped to 1 only if the field or level really differs from its
      // previous value; storing the same value again keeps the template.
      if ((blFieldChanged && TextChanged(pChanged)) ||
          (IsLevelToFollow(iChanged) && pChanged->GetPreviousLong() != pChanged->GetCurrentLongNoCallback()))
        a_p->SetCurrentLong(1);
      break;
    case DB_ID_IMAGEADDRESSTEMPLATES_PREV:
      // Keeps a copy of the template choice. While loading, the copy is left as it is.
      if (!DbTableTestState(DB_STATE_LOADING) && iChanged == DB_ID_IMAGEADDRESSTEMPLATES)
        a_p->SetCurrentLong(pChanged->GetCurrentLongNoCallback());
      break;
    case DB_ID_IMAGEADDRESS_A:
    case DB_ID_IMAGEADDRESS_B:
    case DB_ID_IMAGEADDRESS_C:
    case DB_ID_IMAGEADDRESS_D:
      if (ptemplate && !SkipValidation()) FollowTemplate(a_p, ptemplate);
      break;
    case DB_ID_INDEXINGDOCUMENT:
    case DB_ID_INDEXINGPRINTONPATCH:
      if (iChanged == DB_ID_INDEXINGFORMAT) FixAccess(a_p);
      break;
    case DB_ID_INDEXINGSHEET:
      // With multiple-page indexing a change of INDEXINGDOCUMENT sets this back to 0. The test of
      // iValue spares a store that would change nothing.
      if (iChanged == DB_ID_INDEXINGDOCUMENT && Long(DB_ID_INDEXINGFORMAT) == DB_ID_INDEXINGFORMAT_ENUM_MULTIPLEPAGE &&
          iValue != 0)
        a_p->SetCurrentLong(0);
      if (iChanged == DB_ID_INDEXINGFORMAT) FixAccess(a_p);
      break;
    case DB_ID_LEVELTOFOLLOW1:
    case DB_ID_LEVELTOFOLLOW2:
    case DB_ID_LEVELTOFOLLOW3:
      // A template sets the level outright; an edited field only resets it when no field starts
      // with the level's digit any more.
      if ((!ptemplate && !blFieldChanged) || SkipValidation()) break;
      if (ptemplate) {
        FollowTemplate(a_p, ptemplate);
      } else if (blFieldChanged && !LevelMet(iValue, 2, 3)) {
        // Records the reason first, so the reset of the level can be told from a value that was
        // set.
        m_pdatabase->SetLastImageAddressError("E_LEVELTOFOLLOWRESET");
        a_p->SetCurrentLong(1);
      }
      break;
    case DB_ID_PRINTERWRITESEQUENCESTRING:
      // While loading, the sequence is not checked against the fields.
      if (!DbTableTestState(DB_STATE_LOADING) &&
          (iChanged == DB_ID_IMAGEADDRESSTEMPLATES || iChanged == DB_ID_INDEXINGFORMAT))
        CheckForInvalidIa(a_p, pChanged);
      break;
    default:
      if (!IsPatch(iId)) {
        OSLOG(OS_LOG_ASSERT, "Unrecognized edbid...%d", iId);
        return OS_STS_FAIL;
      }
      if (iId == DB_ID_PATCHCODEDETECTIONENABLED) {
        // Stored only when it moves: a store under a driver's or UI's force
        // would report (and send) the unchanged switch after every set.
        const int iDetect = formatread.Get() == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS ? 2 : 1;
        if (iValue != iDetect) a_p->SetCurrentLong(iDetect);
      }
      if (iChanged == DB_ID_PATCHCODEDETECTIONENABLED) FixAccess(a_p);
      break;
  }
  return OS_STS_SUCCESS;
}

// ---- Device XML -------------------------------------------------------------------------------

void CDbIaImpl::MakeXml(CDbDatum* a_p, long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // Writes the device data of a patch feature through the base class.
  const int iId = a_p->GetId();
  if (iId < DB_ID_PATCHFEATURE1 || iId > DB_ID_PATCHTRANSFER) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized edbid...%d", iId);
    return;
  }
  // Detection counts only with image addressing as the format and the switch on; one of them alone
  // is not enough.
  const bool blDetecting = Long(DB_ID_INDEXINGFORMAT) == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS &&
                           Long(DB_ID_PATCHCODEDETECTIONENABLED) == DB_ID_PATCHCODEDETECTIONENABLED_ENUM_TRUE;
  // Without detection the device is sent 1 whatever the caller's value is, and the setting itself
  // is not changed. The qualified call runs the base class's version and not an override.
  a_p->CDbDatum::MakeXml(blDetecting ? a_lValue : 1, a_edbdevicedata, nullptr);
}

// ---- The scanner's address ------------------------------------------------------------------------

EOSSTS CDbIaImpl::ConvertScannerAddress(const char* a_szScanner, char* a_szAddress, size_t a_sizetAddress) {
  // Copies up to DB_IA_FIELDS fields separated by dots and strips leading zeros and blanks from
  // those not fixed by an 'F' template. With a fixed first field and counting fields behind it,
  // "ABC.001.000" becomes "ABC.1.0". The output is held to DB_IA_ADDRESSSIZE even if the caller's
  // buffer is larger.
  const size_t sizetOut = a_sizetAddress < DB_IA_ADDRESSSIZE ? a_sizetAddress : DB_IA_ADDRESSSIZE;
  if (!a_szAddress || sizetOut == 0) return DB_STS_BADARG;
  // Set before the remaining checks, so a failing call leaves an empty text and not an old one.
  a_szAddress[0] = '\0';
  if (!a_szScanner) return DB_STS_BADARG;
  size_t sizetLen = 0;
  const char* sz = a_szScanner;
  auto Put = [&](const char* a_sz, size_t a_sizet) {
    // The >= keeps one byte for the terminator: with 10 bytes and 4 used, 5 more fit and 6 do not.
    // A piece that does not fit is refused whole.
    if (sizetLen + a_sizet >= sizetOut) return false;
    memcpy(a_szAddress + sizetLen, a_sz, a_sizet);
    sizetLen += a_sizet;
    return true;
  };
  bool blFits = true;
  // Text behind the last field is not copied.
  for (int i = 0; i < DB_IA_FIELDS && blFits; i++) {
    if (i > 0) {
      // After a field sz stands on a dot or on the terminator, so a shorter address ends the loop
      // here.
      if (*sz != '.') break;
      blFits = Put(sz++, 1);
    }
    const char* szEnd = strchr(sz, '.');
    if (!szEnd) szEnd = sz + strlen(sz);
    const CDbDatum* pTemplate = Present(DB_ID_IMAGEADDRESS_A + i);
    // A field without a template setting is copied as it stands, like a fixed one.
    const bool blFixed = !pTemplate || StartsWith(Field(i), 'F');
    const char* szFrom = sz;
    if (!blFixed) {
      while (szFrom < szEnd && (*szFrom == ' ' || *szFrom == '0')) szFrom++;
      // A field of nothing but zeros or blanks becomes a single "0"; the second test keeps an
      // empty field empty.
      if (szFrom == szEnd && sz < szEnd) blFits = blFits && Put("0", 1);
    }
    blFits = blFits && Put(szFrom, (size_t)(szEnd - szFrom));
    sz = szEnd;
  }
  // A cut address could name a different image, so nothing of the partial text is handed out.
  if (!blFits) {
    a_szAddress[0] = '\0';
    OSLOG(OS_LOG_ERROR, "scanner image address too long, refused...<%.64s>", a_szScanner);
    return DB_STS_REFUSED;
  }
  while (sizetLen > 0 && a_szAddress[sizetLen - 1] == '.') sizetLen--;
  // The trimming above removes the dots of empty trailing fields, so "A..." ends up as "A". Put
  // has left room for this null.
  a_szAddress[sizetLen] = '\0';
  return OS_STS_SUCCESS;
}

// ---- The handle ---------------------------------------------------------------------------------

#define IA_IMPL_OR(ret)                                   \
  if (!m_pdbiaimpl) {                                     \
    OSLOG(OS_LOG_ASSERT, "m_pdbiaimpl is null...");       \
    return ret;                                           \
  }

// The implementation may come out null when memory runs short; the methods below test for it and
// IsValid reports it.
CDbIa::CDbIa(CDatabase* a_pdatabase) : m_pdbiaimpl(OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbIaImpl, a_pdatabase)) {}

// The handle owns the implementation and releases it here.
CDbIa::~CDbIa() { OSMEMDELETE(m_pdbiaimpl); }

bool CDbIa::IsValid() const { return m_pdbiaimpl != nullptr; }

EOSSTS CDbIa::FixDefault(CDbDatum* a_p) {
  IA_IMPL_OR(OS_STS_FAIL);
  return a_p ? m_pdbiaimpl->FixDefault(a_p) : OS_STS_FAIL;
}
EOSSTS CDbIa::FixAccess(CDbDatum* a_p) {
  IA_IMPL_OR(OS_STS_FAIL);
  return a_p ? m_pdbiaimpl->FixAccess(a_p) : OS_STS_FAIL;
}
// Asks QuietFixCurrent first, so that the full run is made only when it could have an effect.
EOSSTS CDbIa::FixCurrent(CDbDatum* a_p) {
  IA_IMPL_OR(OS_STS_FAIL);
  if (!a_p) return OS_STS_FAIL;
  // Every pass visits each of these settings, most often for a change none
  // of them follows.
  int iFormat = 0;
  switch (CDbIaImpl::QuietFixCurrent(a_p, &iFormat)) {
    case CDbIaImpl::Quiet::LEAVES:
      return OS_STS_SUCCESS;
    case CDbIaImpl::Quiet::ACCESS_ONLY:
      // Passes on the format just read, so the access step does not read it again. As in
      // FixCurrent, its result does not affect the answer.
      m_pdbiaimpl->FixAccess(a_p, CDbIaImpl::FormatRead::Of(iFormat));
      return OS_STS_SUCCESS;
    case CDbIaImpl::Quiet::RUNS:
      break;
  }
  return m_pdbiaimpl->FixCurrent(a_p);
}
EOSSTS CDbIa::Validate(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  IA_IMPL_OR(OS_STS_FAIL);
  return a_p ? m_pdbiaimpl->ValidateText(a_p, a_edbidwindow, a_szText) : OS_STS_FAIL;
}
EOSSTS CDbIa::Validate(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, int a_iValue) {
  IA_IMPL_OR(OS_STS_FAIL);
  return a_p ? m_pdbiaimpl->ValidateLong(a_p, a_edbidwindow, a_iValue) : OS_STS_FAIL;
}
void CDbIa::MakeXml(CDbDatum* a_p, long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // The macro's empty argument turns its return into a plain one, as this method has no result.
  IA_IMPL_OR();
  if (a_p) m_pdbiaimpl->MakeXml(a_p, a_lValue, a_edbdevicedata);
}
// Null texts are not tested here; the implementation answers them with DB_STS_BADARG.
EOSSTS CDbIa::ConvertScannerAddress(const char* a_szScanner, char* a_szAddress, size_t a_sizetAddress) {
  IA_IMPL_OR(OS_STS_FAIL);
  return m_pdbiaimpl->ConvertScannerAddress(a_szScanner, a_szAddress, a_sizetAddress);
}

#undef IA_IMPL_OR
