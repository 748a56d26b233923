// dev_creportenum.h: CReportEnum, the handler of <reportenum>: accepted; no setting,
// list or range changes, whatever it holds. No state.
#pragma once

#include "os_cosxml.h"

class CReportEnum {
 public:
  CReportEnum();
  ~CReportEnum();
  CReportEnum(const CReportEnum&) = delete;
  CReportEnum& operator=(const CReportEnum&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportenum(OsXmlCallback* a_p);
  long ExitReportenum(OsXmlCallback* a_p);
  long EnterReportenumId(OsXmlCallback* a_p);
  long EnterReportenumValue(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportEnum_EnterReportenum(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportEnum_ExitReportenum(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportEnum_EnterReportenumId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportEnum_EnterReportenumValue(OsXmlCallback* a_p);
};
