// dev_creportdiagnostic.cpp: what a diagnostic run reports.
#include "dev_creportdiagnostic.h"

#include <cstring>

#include "db_cdatabase.h"
#include "dev_devicelog.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"
#include "os_cosstring.h"

#define DPSOURCE "dp_creportdiagnostic.cpp"

namespace {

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
  if (pdblookupenum->szLexicon && strcmp(pdblookupenum->szLexicon, "cycle") == 0) return 0;
  pdblookupenum = a_pdatabase->LookupLexiconEnum(pdblookup2, a_szWord);
  if (!pdblookupenum) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "pdblookupenum is NULL %s", a_szWord);
    return 1;
  }
  DevReportDeviceStoreLong(a_pdatabase, pdbdatum, (int)pdblookupenum->u32Value);
  return 0;
}

}  // namespace

CReportDiagnostic::CReportDiagnostic() : m_szDiagnosticType() {}
CReportDiagnostic::~CReportDiagnostic() = default;

long CReportDiagnostic::EnterReportdiagnostic(OsXmlCallback*) { return 0; }
long CReportDiagnostic::ExitReportdiagnostic(OsXmlCallback*) { return 0; }
long CReportDiagnostic::EnterReportdiagnosticDatafileDataoffset(OsXmlCallback*) { return 0; }

long CReportDiagnostic::EnterReportdiagnosticFilename(OsXmlCallback* a_p) {
  DeviceLog* pdevicelog = DevReportDeviceLog(a_p, DPSOURCE);
  if (!pdevicelog) return 0;
  COsString::SStrCpy(pdevicelog->szFilePath, sizeof pdevicelog->szFilePath, DevReportContent(a_p));
  pdevicelog->i32DataSize = 0;
  return 0;
}

long CReportDiagnostic::EnterReportdiagnosticDatafileFilename(OsXmlCallback* a_p) {
  DeviceLog* pdevicelog = DevReportDeviceLog(a_p, DPSOURCE);
  if (!pdevicelog) return 0;
  COsString::SStrCpy(pdevicelog->szFilePath, sizeof pdevicelog->szFilePath, DevReportContent(a_p));
  return 0;
}

long CReportDiagnostic::EnterReportdiagnosticDatafileDatasize(OsXmlCallback* a_p) {
  DeviceLog* pdevicelog = DevReportDeviceLog(a_p, DPSOURCE);
  if (pdevicelog) pdevicelog->i32DataSize = DevReportNumber(DevReportContent(a_p));
  return 0;
}

long CReportDiagnostic::EnterReportdiagnosticDiagnostictype(OsXmlCallback* a_p) {
  COsString::SStrCpy(m_szDiagnosticType, sizeof m_szDiagnosticType, DevReportContent(a_p));
  return 0;
}

long CReportDiagnostic::EnterReportdiagnosticDiagnosticvalue(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  return SetDiagnosticState(pdatabase, m_szDiagnosticType, DevReportContent(a_p));
}

long CReportDiagnostic::EnterReportdiagnosticDiagruntimeout(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "diagruntimeout", DPSOURCE);
  return 0;
}

long CReportDiagnostic::EnterReportdiagnosticDiagendtime(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "diagendtime", DPSOURCE);
  return 0;
}

DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnostic)
DEV_REPORT_FORWARDER(CReportDiagnostic, ExitReportdiagnostic)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDatafileDataoffset)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticFilename)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDatafileFilename)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDatafileDatasize)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDiagnostictype)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDiagnosticvalue)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDiagruntimeout)
DEV_REPORT_FORWARDER(CReportDiagnostic, EnterReportdiagnosticDiagendtime)
