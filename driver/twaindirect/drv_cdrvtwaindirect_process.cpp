// drv_cdrvtwaindirect_process.cpp: the processing pass: each level decides
// its bin, fills the internal attributes, finds the setting of each
// attribute and converts its values. Nothing is written to the database.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_coslog.h"

namespace {

// Decides whether a loop over siblings continues after a child's result. With a_iAlso zero no
// further status is let through, so SWORD_STATUS_UNDEFINED, which is also 0, stops the loop.
bool GoesOn(int a_iStatus, int a_iAlso) {
  return a_iStatus == SWORD_STATUS_SUCCESS || a_iStatus == SWORD_STATUS_IGNORE || a_iStatus == SWORD_STATUS_READY ||
         (a_iAlso && a_iStatus == a_iAlso);
}

// Answers 0 without a database. For the image format, CSwordPixelFormat::Process takes that 0 as
// "no format" and refuses the node.
int DefaultOfSetting(int a_iId) {
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  return pdatabase ? pdatabase->GetDefaultLongFromId(a_iId) : 0;
}

// The lexicon of a value of a setting's enumeration; null for none.
const char* LexiconOf(int a_iId, int a_iValue) {
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  const DbLookup2* p = pdatabase ? pdatabase->LookupEdbid(a_iId) : nullptr;
  // p is non-null only when pdatabase is, so this call needs no check of its own.
  const DbLookup2Enum* pe = p ? pdatabase->LookupDbEnum(p, a_iValue) : nullptr;
  return pe && pe->szLexicon ? pe->szLexicon : nullptr;
}

// The test for colour is a range, so it depends on the numeric order of the RGB enum values.
// Whatever is neither gray nor in that range counts as bitonal, 0 included, which is why the pixel
// format refuses 0 before it calls this.
ETDCLASS ClassOfImageFormat(int a_iImageFormat) {
  if (a_iImageFormat == DB_ID_IMAGEFORMAT_ENUM_GRAY_8) return TD_CLASS_GRAY;
  if (a_iImageFormat >= DB_ID_IMAGEFORMAT_ENUM_RGB_24 && a_iImageFormat <= DB_ID_IMAGEFORMAT_ENUM_RGB_24_STAGGERED)
    return TD_CLASS_COLOR;
  return TD_CLASS_BITONAL;
}

// The pixel-format words of each vocabulary and the image formats they give.
struct PixelFormatWord {
  bool blMaker;
  const char* szWord;
  int iImageFormat;
};
// A word counts only in the vocabulary of its node's vendor: "gray8" in a maker's node matches
// nothing and leaves the image format at 0, while "gray_8" is found.
const PixelFormatWord s_apixelformatword[] = {
    {true, "bw", DB_ID_IMAGEFORMAT_ENUM_BW},
    {true, "gray_8", DB_ID_IMAGEFORMAT_ENUM_GRAY_8},
    {true, "rgb_24", DB_ID_IMAGEFORMAT_ENUM_RGB_24},
    {true, "rgb_24_raster", DB_ID_IMAGEFORMAT_ENUM_RGB_24_RASTER},
    {true, "rgb_24_staggered", DB_ID_IMAGEFORMAT_ENUM_RGB_24_STAGGERED},
    {false, "bw1", DB_ID_IMAGEFORMAT_ENUM_BW},
    {false, "gray8", DB_ID_IMAGEFORMAT_ENUM_GRAY_8},
    {false, "rgb24", DB_ID_IMAGEFORMAT_ENUM_RGB_24},
};

// A feeder's paper source from the default: the elevator of a feeder with a
// flatbed gives the elevator alone; ADF for the rest.
int FeederPaperSource(int a_iDefault) {
  switch (a_iDefault) {
    case DB_ID_PAPERSOURCE_ENUM_ELEVATOR100FLATBED: return DB_ID_PAPERSOURCE_ENUM_ELEVATOR100;
    case DB_ID_PAPERSOURCE_ENUM_ELEVATOR250FLATBED: return DB_ID_PAPERSOURCE_ENUM_ELEVATOR250;
    case DB_ID_PAPERSOURCE_ENUM_ELEVATOR500FLATBED: return DB_ID_PAPERSOURCE_ENUM_ELEVATOR500;
    case DB_ID_PAPERSOURCE_ENUM_ELEVATOR750FLATBED: return DB_ID_PAPERSOURCE_ENUM_ELEVATOR750;
    case DB_ID_PAPERSOURCE_ENUM_ELEVATOR300FLATBED: return DB_ID_PAPERSOURCE_ENUM_ELEVATOR300;
    default: break;
  }
  if ((a_iDefault >= DB_ID_PAPERSOURCE_ENUM_FLATBED && a_iDefault <= DB_ID_PAPERSOURCE_ENUM_ELEVATOR750) ||
      a_iDefault == DB_ID_PAPERSOURCE_ENUM_ELEVATOR300)
    return a_iDefault;
  return DB_ID_PAPERSOURCE_ENUM_ADF;
}

// True (and the text cut there) when a_sz ends with its first a_szSuffix.
bool CutSuffix(char* a_sz, const char* a_szSuffix) {
  // Only the first occurrence is tested: "xFront" is cut to "x", but "FrontFront" stays whole
  // because its first "Front" is not at the end. A false answer leaves the text untouched, so the
  // caller can try another suffix on it.
  char* p = strstr(a_sz, a_szSuffix);
  if (!p || strlen(p) != strlen(a_szSuffix)) return false;
  *p = 0;
  return true;
}

}  // namespace

int CSwordAction::Process() {
  m_iStatus = SWORD_STATUS_READY;
  if (!strcmp(m_szWord, "configure")) {
    for (CSwordStream* p = m_pfirstStream; p; p = p->GetNextStream()) {
      const int i = p->Process();
      // A "nextStream" raised deep in the tree ends here: the value, attribute, pixel format,
      // source and stream each pass 7 up and stop their own loops, then this loop takes the next
      // stream and the action stays READY. A status such as FAIL or NEXTACTION becomes the
      // action's own.
      if (!GoesOn(i, SWORD_STATUS_NEXTSTREAM)) return m_iStatus = i;
    }
    return m_iStatus;
  }
  if (!strcmp(m_szWord, "encryptionProfiles")) {
    for (CSwordEncryptionProfile* p = m_pfirstProfile; p; p = p->GetNextEncryptionProfile()) {
      const int i = p->Process();
      if (!GoesOn(i, SWORD_STATUS_NEXTENCRYPTIONPROFILE)) return m_iStatus = i;
    }
    return m_iStatus;
  }
  if (!strcmp(m_szWord, "encryptionReport")) return m_iStatus;
  // An action this processor does not know.
  if (!strcmp(m_szException, "nextStream")) return m_iStatus = SWORD_STATUS_NEXTACTION;
  // "nextStream" was answered above because the exception rule would give 7, which says nothing
  // about going on to another action.
  return ApplyException(".action");
}

int CSwordEncryptionProfile::Process() {
  m_iStatus = SWORD_STATUS_READY;
  DefaultName("encryptionProfile");
  return m_iStatus;
}

int CSwordStream::Process() {
  m_iStatus = SWORD_STATUS_READY;
  DefaultName("stream");
  for (CSwordSource* p = m_pfirstSource; p; p = p->GetNextSource()) {
    const int i = p->Process();
    // NEXTSTREAM is not let through here, so the remaining sources of this stream are skipped and
    // the action sees the status.
    if (!GoesOn(i, 0)) return m_iStatus = i;
  }
  return m_iStatus;
}

int CSwordSource::Process() {
  m_iStatus = SWORD_STATUS_READY;
  DefaultName("source");
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  ETDSIDE etdside = TD_SIDE_ANY;
  if (m_iVendorKind == SWORD_VENDOR_MAKER) {
    // A paper-source lexicon, optionally followed by "Front" or "Rear".
    char szWord[SWORD_TEXTSIZE];
    // The suffix is cut from a copy, so m_szWord keeps the full word. The copy fits because both
    // arrays have SWORD_TEXTSIZE bytes.
    memcpy(szWord, m_szWord, strlen(m_szWord) + 1);
    if (CutSuffix(szWord, "Front")) m_iInputDocument = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT;
    else if (CutSuffix(szWord, "Rear")) m_iInputDocument = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
    const DbLookup2* p = pdatabase ? pdatabase->LookupEdbid(DB_ID_PAPERSOURCE) : nullptr;
    const DbLookup2Enum* pe = p ? pdatabase->LookupLexiconEnum(p, szWord) : nullptr;
    // A lexicon that is not found does not refuse the source; m_iPaperSource keeps the value it
    // had.
    if (pe) m_iPaperSource = (int)pe->u32Value;
    // Flatbed is tested first and so wins over a "Front" or "Rear" suffix.
    etdside = m_iPaperSource == DB_ID_PAPERSOURCE_ENUM_FLATBED                 ? TD_SIDE_FLATBED
              : m_iInputDocument == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT ? TD_SIDE_FRONT
              : m_iInputDocument == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR  ? TD_SIDE_REAR
                                                                           : TD_SIDE_FEEDER;
  } else if (!m_szWord[0] || !strcmp(m_szWord, "any")) {
    SetWord("any");
  } else if (!strncmp(m_szWord, "feeder", 6) &&
             (!m_szWord[6] || !strcmp(m_szWord + 6, "Front") || !strcmp(m_szWord + 6, "Rear"))) {
    m_iPaperSource = FeederPaperSource(DefaultOfSetting(DB_ID_PAPERSOURCE));
    etdside = TD_SIDE_FEEDER;
    // The condition above admits only "feeder", "feederFront" and "feederRear", so the character
    // at index 6 is enough to tell them apart. For "feederRear" it is 'R', which gives the
    // one-sided rear document and TD_SIDE_REAR.
    if (m_szWord[6] == 'F') m_iInputDocument = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, etdside = TD_SIDE_FRONT;
    if (m_szWord[6] == 'R') m_iInputDocument = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, etdside = TD_SIDE_REAR;
  } else if (!strcmp(m_szWord, "flatbed")) {
    etdside = TD_SIDE_FLATBED;
  } else {
    // The rule for exceptions is not applied yet: the bin must be composed first, since the pixel
    // formats of an ignored source are processed with it.
    m_iStatus = SWORD_STATUS_IGNORE;
  }
  ETDCLASS etdclass = TD_CLASS_COLOR;
  if (m_iImageFormat == DB_ID_IMAGEFORMAT_ENUM_GRAY_8) etdclass = TD_CLASS_GRAY;
  else if (m_iImageFormat == DB_ID_IMAGEFORMAT_ENUM_BW) etdclass = TD_CLASS_BITONAL;
  else if (m_iImageFormat < DB_ID_IMAGEFORMAT_ENUM_RGB_24 || m_iImageFormat > DB_ID_IMAGEFORMAT_ENUM_RGB_24_STAGGERED)
    m_iStatus = SWORD_STATUS_IGNORE;
  m_etdbin = TdBinCompose(etdside, etdclass);
  if (m_iStatus == SWORD_STATUS_READY) return ProcessPixelFormats();
  if (ApplyException(".source") != SWORD_STATUS_IGNORE) return m_iStatus;
  // Refused and ignored: its pixel formats are still processed, never applied.
  if (m_iVendorKind != SWORD_VENDOR_MAKER) SetWord("any");
  ProcessPixelFormats();
  // ProcessPixelFormats may have stored a stopping status in m_iStatus. Setting IGNORE again keeps
  // a failure below a refused source from stopping the stream.
  return m_iStatus = SWORD_STATUS_IGNORE;
}

// Works with the bin, paper source and input document that Process has set, so it must run after
// them. An ignored pixel format leaves the source's status as it was.
int CSwordSource::ProcessPixelFormats() {
  for (CSwordPixelFormat* p = m_pfirstPixelFormat; p; p = p->GetNextPixelFormat()) {
    const int i = p->Process(m_etdbin, m_szException, m_iPaperSource, m_iInputDocument);
    if (!GoesOn(i, 0)) return m_iStatus = i;
  }
  return m_iStatus;
}

int CSwordPixelFormat::Process(ETDBIN a_etdbinSource, const char* a_szException, int a_iPaperSource,
                               int a_iInputDocument) {
  m_iStatus = SWORD_STATUS_READY;
  DefaultName("pixelFormat");
  const bool blMaker = m_iVendorKind == SWORD_VENDOR_MAKER;
  const bool blAutomatic = !m_szWord[0] || !strcmp(m_szWord, "any");
  m_iImageFormat = blAutomatic ? DefaultOfSetting(DB_ID_IMAGEFORMAT) : 0;
  for (const PixelFormatWord& w : s_apixelformatword)
    if (!blAutomatic && w.blMaker == blMaker && !strcmp(w.szWord, m_szWord)) m_iImageFormat = w.iImageFormat;
  // Zero means that the word is not in the node's vocabulary, or that "any" found no default.
  if (!m_iImageFormat) {
    m_iStatus = SWORD_STATUS_IGNORE;
    return ApplyException(".pixelFormat");
  }
  ETDSIDE etdside = TdBinSide(a_etdbinSource);
  // Only the side is taken from the source's bin. The class follows this pixel format's own image
  // format, so a gray format under a source of colour class gets a gray bin.
  m_etdbin = TdBinCompose(etdside, ClassOfImageFormat(m_iImageFormat));
  m_iStatus = MakeInternalValues(blAutomatic, a_iPaperSource, a_iInputDocument, a_szException);
  // A failure to make the internal values is subject to this node's exception too, so it can end
  // as IGNORE instead of stopping the task.
  if (m_iStatus != SWORD_STATUS_READY) return ApplyException(".pixelFormat");
  // The internal attributes go first to take their table entries. Enter refuses an id that already
  // has one, so a later attribute of the task with the same id cannot replace them.
  for (CSwordAttribute* p : m_apinternal) {
    if (!p) continue;
    m_iStatus = p->Process(m_etdbin, &m_table);
    if (!GoesOn(m_iStatus, 0)) return m_iStatus;
  }
  for (CSwordAttribute* p = m_pfirstAttribute; p; p = p->GetNextAttribute()) {
    const int i = p->Process(m_etdbin, &m_table);
    if (!GoesOn(i, 0)) return m_iStatus = i;
  }
  return m_iStatus;
}

// Turns the numbers already decided into lexicon texts and appends them as values, so the internal
// attributes pass through the same conversion as those of the task. The values carry the source's
// exception, not the pixel format's. Each call appends again, so it is meant to run once for a
// node.
int CSwordPixelFormat::MakeInternalValues(bool a_blAutomatic, int a_iPaperSource, int a_iInputDocument,
                                          const char* a_szException) {
  const char* aszLexicon[4] = {LexiconOf(DB_ID_PAPERSOURCE, a_iPaperSource),
                               LexiconOf(DB_ID_INPUTDOCUMENT, a_iInputDocument),
                               LexiconOf(DB_ID_IMAGEFORMAT, m_iImageFormat),
                               a_blAutomatic ? LexiconOf(DB_ID_AUTOCOLORCONTENT, DB_ID_AUTOCOLORCONTENT_ENUM_LOW) : ""};
  for (int i = 0; i < 4; i++) {
    // A null lexicon means that there is no database or that the setting has no text for the
    // value. For a format that is not automatic the fourth text just has to be non-null to pass
    // this test, as the loop breaks before appending it.
    if (!aszLexicon[i] || !m_apinternal[i]) return SWORD_STATUS_FAIL;
    if (i == 3 && !a_blAutomatic) break;
    if (!m_apinternal[i]->AppendValue(m_szJsonKey, aszLexicon[i], a_szException, CProcessSwordTask::GetGuidScanner()))
      return SWORD_STATUS_FAIL;
  }
  return SWORD_STATUS_READY;
}

int CSwordAttribute::Process(ETDBIN a_etdbin, CSwordAttributeTable* a_ptable) {
  m_etdbin = a_etdbin;
  m_pdblookup2 = nullptr;
  m_prow = nullptr;
  m_iStatus = SWORD_STATUS_READY;
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  // Just one of the two pointers can be set: the record for the maker's vocabulary, the row for
  // the standard one. The values below are converted by whichever it is.
  if (m_iVendorKind == SWORD_VENDOR_MAKER) m_pdblookup2 = pdatabase && m_szWord[0] ? pdatabase->LookupLexicon(m_szWord) : nullptr;
  else m_prow = TdLookupAttribute(m_szWord);
  if (!m_pdblookup2 && !m_prow) {
    m_iStatus = SWORD_STATUS_UNSUPPORTED;
    return ApplyException(".attribute");
  }
  // The first attribute of an id is the one applied.
  a_ptable->Enter(GetEdbid(), this);
  // This also runs for an attribute that got no table entry because its id was taken, so a bad
  // value in a duplicate can still stop the task.
  for (CSwordValue* p = m_pfirstValue; p; p = p->GetNextValue()) {
    const int i = p->Process(m_pfirstValue, m_etdbin, m_pdblookup2, m_prow);
    if (!GoesOn(i, 0)) return m_iStatus = i;
  }
  return m_iStatus;
}
