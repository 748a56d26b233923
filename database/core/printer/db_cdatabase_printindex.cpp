// db_cdatabase_printindex.cpp: the indexing tokens of the print sequence
// ('E' document number, 'F' sheet number) kept in step with the indexing
// format, the access of the printer settings, the printing and stamping
// switches, and the toggle-patch state.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

constexpr int SEQUENCESIZE = 2048;

// Whether the n characters at a_sz are the pattern followed only by 'Z'
// (n of 0 or less matches).
bool SegmentIs(const char* a_sz, int a_iLength, const char* a_szPattern) {
  if (!a_sz) return a_iLength <= 0;
  const int iPattern = (int)strlen(a_szPattern);
  for (int i = 0; i < a_iLength; i++)
    if (a_sz[i] != (i < iPattern ? a_szPattern[i] : 'Z')) return false;
  return true;
}

// The current print sequence in a zeroed buffer, and where its indexing
// segment lies: the last of four segments with image addresses, else the
// whole sequence. False when the sequence setting is not in this database.
struct Sequence {
  char sz[SEQUENCESIZE];
  int iStart;
  int iLength;
};

bool ReadSequence(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, Sequence* a_psequence) {
  memset(a_psequence->sz, 0, sizeof a_psequence->sz);
  CDbDatum* p = a_pdbdatum ? a_pdbdatum : a_pdatabase->Find(DB_ID_PRINTERWRITESEQUENCESTRING);
  const char* sz = p ? p->GetCurrentString() : nullptr;
  if (!sz) return false;
  COsString::SStrNcpy(a_psequence->sz, sizeof a_psequence->sz, sz, sizeof a_psequence->sz - 1);
  int iMax = a_pdatabase->StringGetMaxLength(DB_ID_PRINTERWRITESEQUENCESTRING);
  // The segment never reaches past the copy and its terminator.
  if (iMax < 0) iMax = 0;
  if (iMax > SEQUENCESIZE - 1) iMax = SEQUENCESIZE - 1;
  if (a_pdatabase->IsIdSupported(DB_ID_IMAGEADDRESS)) {
    a_psequence->iLength = iMax / 4;
    a_psequence->iStart = 3 * a_psequence->iLength;
  } else {
    a_psequence->iLength = iMax;
    a_psequence->iStart = 0;
  }
  return true;
}

bool IsIndexingShape(const char* a_sz, int a_iLength) {
  return CDatabase::IsPrintStringEmpty(a_sz, a_iLength) || CDatabase::IsPrintStringE(a_sz, a_iLength) ||
         CDatabase::IsPrintStringEF(a_sz, a_iLength);
}

// Whether the current indexing segment holds only indexing tokens and filler.
bool IndexingSegmentIsPlain(CDatabase* a_pdatabase) {
  Sequence sequence;
  if (!ReadSequence(a_pdatabase, nullptr, &sequence)) return true;
  return IsIndexingShape(sequence.sz + sequence.iStart, sequence.iLength);
}

// ---- Edits of one segment ---------------------------------------------------------

class SegmentEdit {
 public:
  SegmentEdit(char* a_sz, int a_iLength) : m_sz(a_sz), m_iLength(a_iLength) {
    memcpy(m_szOld, a_sz, (size_t)a_iLength);
  }
  int Count(char a_c) const {
    int i = 0;
    for (int k = 0; k < m_iLength; k++) i += m_szOld[k] == a_c;
    return i;
  }
  // Writes the pattern at the start (as far as the segment goes).
  void Start(const char* a_szPattern) {
    for (int i = 0; a_szPattern[i] && i < m_iLength; i++) m_sz[i] = a_szPattern[i];
  }
  // "E F" at the start and 'Z' over the rest.
  void EFFilled() {
    for (int i = 0; i < m_iLength; i++) m_sz[i] = 'Z';
    Start("E F");
  }
  // Rebuilds the segment writing each a_c (only the first one when
  // a_blFirstOnly) as "E F" and copying the others, up to the length.
  void Expand(char a_c, bool a_blFirstOnly) {
    int iOut = 0;
    bool blDone = false;
    for (int i = 0; i < m_iLength && iOut < m_iLength; i++) {
      if (m_szOld[i] == a_c && !blDone) {
        for (const char* sz = "E F"; *sz && iOut < m_iLength; sz++) m_sz[iOut++] = *sz;
        blDone = a_blFirstOnly;
      } else {
        m_sz[iOut++] = m_szOld[i];
      }
    }
  }
  // Copies the characters other than those in a_szDrop and pads with 'Z'.
  void Drop(const char* a_szDrop) {
    int iOut = 0;
    for (int i = 0; i < m_iLength; i++)
      if (!strchr(a_szDrop, m_szOld[i]) || !m_szOld[i]) m_sz[iOut++] = m_szOld[i];
    while (iOut < m_iLength) m_sz[iOut++] = 'Z';
  }
  void Replace(char a_cFrom, char a_cTo) {
    for (int i = 0; i < m_iLength; i++)
      if (m_sz[i] == a_cFrom) m_sz[i] = a_cTo;
  }
  // The first a_cFrom becomes a_cTo: false when there is none.
  bool ReplaceFirst(char a_cFrom, char a_cTo) {
    for (int i = 0; i < m_iLength; i++) {
      if (m_sz[i] == a_cFrom) {
        m_sz[i] = a_cTo;
        return true;
      }
    }
    return false;
  }
  void Fill(char a_c) {
    for (int i = 0; i < m_iLength; i++) m_sz[i] = a_c;
  }

 private:
  char* m_sz;
  int m_iLength;
  char m_szOld[SEQUENCESIZE];
};

// Edits the segment for the multiple-page format: true when edited.
bool EditMultiplePage(SegmentEdit& a_edit, const char* a_sz, int a_iLength) {
  if (CDatabase::IsPrintStringEmpty(a_sz, a_iLength) || CDatabase::IsPrintStringE(a_sz, a_iLength)) {
    a_edit.Start("E F");
    return true;
  }
  if (CDatabase::IsPrintStringEF(a_sz, a_iLength)) return false;
  const int e = a_edit.Count('E'), f = a_edit.Count('F'), z = a_edit.Count('Z');
  if (e > 0 && f > 0) return false;
  if (e > 0) {
    if (z < 2 * e) a_edit.EFFilled();
    else a_edit.Expand('E', false);
  } else if (f > 0) {
    if (z < 2 * f) a_edit.EFFilled();
    else a_edit.Expand('F', false);
  } else {
    if (z <= 2) a_edit.EFFilled();
    else a_edit.Expand('Z', true);
  }
  return true;
}

// Edits the segment for the single-page and Bates formats: true when edited.
bool EditSinglePage(SegmentEdit& a_edit, const char* a_sz, int a_iLength) {
  if (CDatabase::IsPrintStringEmpty(a_sz, a_iLength)) {
    a_edit.Start("E");
    return true;
  }
  if (CDatabase::IsPrintStringE(a_sz, a_iLength)) return false;
  if (CDatabase::IsPrintStringEF(a_sz, a_iLength)) {
    a_edit.Start("EZZ");
    return true;
  }
  const int e = a_edit.Count('E'), f = a_edit.Count('F');
  if (e > 0 && f == 0) return false;
  if (e > 0) {
    a_edit.Drop("F");
  } else if (f > 0) {
    a_edit.Replace('F', 'E');
  } else if (!a_edit.ReplaceFirst('Z', 'E')) {
    a_edit.Fill('Z');
    a_edit.Start("E");
  }
  return true;
}

// Edits the segment for the formats without indexing: true when edited.
bool EditNoIndexing(SegmentEdit& a_edit, const char* a_sz, int a_iLength) {
  if (CDatabase::IsPrintStringEmpty(a_sz, a_iLength)) return false;
  if (CDatabase::IsPrintStringE(a_sz, a_iLength) || CDatabase::IsPrintStringEF(a_sz, a_iLength)) {
    a_edit.Start("ZZZ");
    return true;
  }
  if (a_edit.Count('E') == 0 && a_edit.Count('F') == 0) return false;
  a_edit.Drop("EF");
  return true;
}

// A long setting's current value, or a_iDefault when it is not in this database.
int SupportedValueOr(CDatabase* a_pdatabase, int a_iId, int a_iDefault) {
  if (!a_pdatabase->IsIdSupported(a_iId)) return a_iDefault;
  CDbDatum* p = a_pdatabase->Find(a_iId);
  return p ? p->GetCurrentLong() : a_iDefault;
}

// Whether the machine object of a switch (window 0) is read-write and on.
bool MachineSwitchOn(int a_iId) {
  CDbDatum* p = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE);
  return p && p->GetAccess() == DB_ACCESS_READWRITE && p->GetCurrentLong() == 2;
}

// Whether CAMERAENABLE of a bin of window 0 exists and is on.
bool CameraOnInWindow0(int a_iBin) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_CAMERAENABLE, a_iBin);
  return p && p->GetAccess() != 0 && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

}  // namespace

// ---- Shapes ---------------------------------------------------------------------------------

bool CDatabase::IsPrintStringEmpty(const char* a_sz, int a_iLength) { return SegmentIs(a_sz, a_iLength, ""); }
bool CDatabase::IsPrintStringE(const char* a_sz, int a_iLength) { return SegmentIs(a_sz, a_iLength, "E"); }
bool CDatabase::IsPrintStringEF(const char* a_sz, int a_iLength) { return SegmentIs(a_sz, a_iLength, "E F"); }

// ---- Indexing tokens ----------------------------------------------------------------------

EOSSTS CDatabase::UpdatePrintString(CDbDatum* a_pdbdatum, int a_iIndexingFormat) {
  Sequence sequence;
  if (!ReadSequence(this, a_pdbdatum, &sequence) || sequence.iLength <= 0) return OS_STS_SUCCESS;
  char* sz = sequence.sz + sequence.iStart;
  const int n = sequence.iLength;
  SegmentEdit edit(sz, n);
  bool blEdited = false;
  switch (a_iIndexingFormat) {
    case DB_ID_INDEXINGFORMAT_ENUM_MULTIPLEPAGE:
      blEdited = EditMultiplePage(edit, sz, n);
      break;
    case DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE:
    case DB_ID_INDEXINGFORMAT_ENUM_BATESSTAMP:
      blEdited = EditSinglePage(edit, sz, n);
      break;
    case DB_ID_INDEXINGFORMAT_ENUM_NONE:
    case DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS:
      blEdited = EditNoIndexing(edit, sz, n);
      break;
    default:
      break;
  }
  if (blEdited) SetCurrentStringFromId(DB_ID_PRINTERWRITESEQUENCESTRING, sequence.sz);
  return OS_STS_SUCCESS;
}

// ---- Access and switches --------------------------------------------------------------------

void CDatabase::FixAccessPrinterDatum(CDbDatum* a_p, int a_iId, int a_iValue) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return;
  }
  if (!ConfigExists("printer", DB_CONFIGTARGET_COMMON) && !ConfigExists("printonimage", DB_CONFIGTARGET_COMMON)) {
    SetAccess(a_p, DB_ACCESS_UNDEFINED);
    return;
  }
  if (a_iId == DB_ID_INDEXINGFORMAT) {
    if (a_iValue >= DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE && a_iValue <= DB_ID_INDEXINGFORMAT_ENUM_BATESSTAMP)
      SetAccess(a_p, DB_ACCESS_READWRITE);
    else if (a_iValue == DB_ID_INDEXINGFORMAT_ENUM_NONE || a_iValue == DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS) {
      if (IndexingSegmentIsPlain(this)) SetAccess(a_p, DB_ACCESS_DISABLED);
    } else {
      OSLOG(OS_LOG_ASSERT, "Unexpected Indexing Format encountered... %d", a_iValue);
    }
    return;
  }
  EDBACCESS edbaccess = DB_ACCESS_READWRITE;
  CDbDatum* pPaper = CDbDatum::Slot(0, DB_ID_PAPERSOURCE, DB_BIN_MACHINE);
  CDbDatum* pTest = CDbDatum::Slot(0, DB_ID_PRINTERTEST, DB_BIN_MACHINE);
  if (IsDigitalPrintingEnabled())
    edbaccess = DB_ACCESS_READWRITE;
  else if (!IsPhysicalPrintingEnabled())
    edbaccess = DB_ACCESS_DISABLED;
  else if (pPaper && pPaper->GetAccess() != 0 && pPaper->GetCurrentLong() == DB_ID_PAPERSOURCE_ENUM_FLATBED)
    edbaccess = DB_ACCESS_DISABLED;
  else if (pTest && pTest->GetAccess() != 0 && pTest->GetCurrentLong() == DB_ID_PRINTERTEST_ENUM_TRUE)
    edbaccess = DB_ACCESS_READWRITEDISABLED;
  SetAccess(a_p, edbaccess);
}

EOSSTS CDatabase::TurnPrintingOnOff(int a_iId, CDbDatum* a_p, int a_iIndexingFormat) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return OS_STS_SUCCESS;
  }
  const bool blPrinter = ConfigExists("printer", DB_CONFIGTARGET_COMMON);
  const bool blOnImage = ConfigExists("printonimage", DB_CONFIGTARGET_COMMON);
  struct Switch {
    int iId;
    bool blOn;
  } const aswitch[] = {{DB_ID_PRINTERENABLED, blPrinter && MachineSwitchOn(DB_ID_PRINTERENABLED)},
                       {DB_ID_PRINTONIMAGEFRONT, blOnImage && MachineSwitchOn(DB_ID_PRINTONIMAGEFRONT)},
                       {DB_ID_PRINTONIMAGEREAR, blOnImage && MachineSwitchOn(DB_ID_PRINTONIMAGEREAR)}};
  const bool blAnyOn = aswitch[0].blOn || aswitch[1].blOn || aswitch[2].blOn;
  const bool blWritable = a_p->GetAccess() == DB_ACCESS_READWRITE;
  switch (a_iIndexingFormat) {
    case DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE:
    case DB_ID_INDEXINGFORMAT_ENUM_MULTIPLEPAGE:
    case DB_ID_INDEXINGFORMAT_ENUM_BATESSTAMP:
      // Only the imprinter and the front image print are switched on for indexing.
      if (!blAnyOn && blWritable &&
          ((a_iId == DB_ID_PRINTERENABLED && blPrinter) || (a_iId == DB_ID_PRINTONIMAGEFRONT && blOnImage)))
        a_p->SetCurrentLong(2);
      break;
    case DB_ID_INDEXINGFORMAT_ENUM_NONE:
    case DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS:
      if (!blAnyOn || !blWritable || !IndexingSegmentIsPlain(this)) break;
      for (const Switch& s : aswitch)
        if (s.blOn && s.iId == a_iId) a_p->SetCurrentLong(1);
      break;
    default:
      break;
  }
  return OS_STS_SUCCESS;
}

bool CDatabase::IsPhysicalPrintingEnabled() {
  return ConfigExists("printer", DB_CONFIGTARGET_COMMON) && MachineSwitchOn(DB_ID_PRINTERENABLED);
}

bool CDatabase::IsDigitalPrintingEnabled() {
  return ConfigExists("printonimage", DB_CONFIGTARGET_COMMON) &&
         (MachineSwitchOn(DB_ID_PRINTONIMAGEFRONT) || MachineSwitchOn(DB_ID_PRINTONIMAGEREAR));
}

bool CDatabase::IsDigitalStampingEnabled() {
  return SupportedValueOr(this, DB_ID_STAMPTEXT, 0) == DB_ID_STAMPTEXT_ENUM_ON ||
         SupportedValueOr(this, DB_ID_STAMPGRAPHIC, 0) == DB_ID_STAMPGRAPHIC_ENUM_ON;
}

long CDatabase::GetStampCounter() {
  if (IsIdSupported(DB_ID_STAMPCOUNT)) return SupportedValueOr(this, DB_ID_STAMPCOUNT, 0);
  return SupportedValueOr(this, DB_ID_PRINTERINDEX, 0);
}

bool CDatabase::KeepStampingPreviewImageRear() {
  if (SupportedValueOr(this, DB_ID_STAMPSIDE, 0) != DB_ID_STAMPSIDE_ENUM_REAR) return false;
  if (GetScanSource() == DB_SCANSOURCE_FLATBED) return false;
  if (!IsDigitalStampingEnabled()) return false;
  return CameraOnInWindow0(5) || CameraOnInWindow0(3);
}

void CDatabase::GetPatchToggleState(int a_iBin, char* a_szText, int a_iSize) {
  if (!a_szText || a_iSize <= 0) {
    OSLOG(OS_LOG_ERROR, "Bad a_szText...");
    return;
  }
  const char* sz = "off";
  if (SupportedValueOr(this, DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_NONE) != DB_ID_TOGGLEPATCH_ENUM_NONE &&
      DbIsCameraBin(a_iBin) && GetCameraEnable(a_iBin))
    sz = GetCameraEnable(GetBinSameSide(a_iBin)) ? "alwayson" : "on";
  COsString::SStrPrintf(a_szText, (size_t)a_iSize, "%s", sz);
}
