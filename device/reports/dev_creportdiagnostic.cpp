// dev_creportdiagnostic.cpp: what a diagnostic run reports.
#include "dev_creportdiagnostic.h"

#include <cstring>

#include "db_cdatabase.h"
#include "os_coslog.h"
#include "os_cosstring.h"

// Turns the results of a diagnostic run into database settings and log file details. The plain
// children are generated from the row lists in the header; the type and value pair is written by
// hand because it needs memory between two elements. <diagnostictype> stores a name in the object,
// and the next <diagnosticvalue> is resolved against that name, so the type has to come first.
#define DPSOURCE "dp_creportdiagnostic.cpp"

namespace {

// Resolves in steps: type name to lexicon entry, entry id to datum, held value to its enum entry,
// reported word to its enum entry. The store comes last, so a lookup that fails at any step
// returns 1 with the setting untouched.
long SetDiagnosticState(CDatabase* a_pdatabase, const char* a_szType, const char* a_szWord) {
  DbLookup2* pdblookup2 = a_pdatabase->LookupLexicon(a_szType);
  if (!pdblookup2) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "pdblookup2 is NULL %s", a_szType);
    return 1;
  }
  CDbDatum* pdbdatum = a_pdatabase->Find((int)pdblookup2->u32Id);
  if (!pdbdatum) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "hdbdatum is NULL %d", (int)pdblookup2->u32Id);
    return 1;
  }
  // The value held now, without asking the device in the middle of its reply.
  const int iCurrent = a_pdatabase->GetCurrentLongNoCallback(pdbdatum);
  DbLookup2Enum* pdblookupenum = a_pdatabase->LookupDbEnum(pdblookup2, iCurrent);
  if (!pdblookupenum) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "pdblookupenum is NULL %d", iCurrent);
    return 1;
  }
  // A setting that currently stands at "cycle" keeps it, and this counts as success: the reported
  // word is not even looked up, so an unknown word goes unlogged in this case.
  if (pdblookupenum->szLexicon && strcmp(pdblookupenum->szLexicon, "cycle") == 0) return 0;
  // The pointer is reused from here on: it described the held value before and describes the
  // reported word now.
  pdblookupenum = a_pdatabase->LookupLexiconEnum(pdblookup2, a_szWord);
  if (!pdblookupenum) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "pdblookupenum is NULL %s", a_szWord);
    return 1;
  }
  DevReportDeviceStoreLong(a_pdatabase, pdbdatum, (int)pdblookupenum->u32Value);
  return 0;
}

}  // namespace

// Zeroing the buffer keeps it a terminated string even when a value arrives before any type.
CReportDiagnostic::CReportDiagnostic() : m_szDiagnosticType() {}
CReportDiagnostic::~CReportDiagnostic() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportDiagnostic, EnterReportdiagnostic)
DEV_REPORT_DEFINE_ACCEPT(CReportDiagnostic, ExitReportdiagnostic)

#define DEV_REPORTDIAGNOSTIC_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportDiagnostic, EnterReportdiagnostic, __VA_ARGS__)
DEV_REPORTDIAGNOSTIC_CHILDREN(DEV_REPORTDIAGNOSTIC_DEFINE)
DEV_REPORTDIAGNOSTIC_DATAFILE_CHILDREN(DEV_REPORTDIAGNOSTIC_DEFINE)
#undef DEV_REPORTDIAGNOSTIC_DEFINE

long CReportDiagnostic::EnterReportdiagnosticDiagnostictype(OsXmlCallback* a_p) {
  // The name stays until another type replaces it, so several values in a row all apply to the
  // same setting.
  COsString::SStrCpy(m_szDiagnosticType, sizeof m_szDiagnosticType, DevReportContent(a_p));
  return 0;
}

long CReportDiagnostic::EnterReportdiagnosticDiagnosticvalue(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  // A context that is not a database skips the element with 0, whereas an unknown type or word
  // returns 1 from the call below.
  if (!pdatabase) return 0;
  return SetDiagnosticState(pdatabase, m_szDiagnosticType, DevReportContent(a_p));
}

DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDiagnostictype)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDiagnosticvalue)

#undef DPSOURCE
