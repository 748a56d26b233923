// dev_creportserialnumber.h: CReportSerialNumber, the handler of <reportserialnumber>: the
// scanner's serial number as configuration entry "serialnumber", cleaned as
// the configuration report cleans it. The context is the CDatabase. No state.
#pragma once

#include "os_cosxml.h"

class CReportSerialNumber {
 public:
  CReportSerialNumber();
  ~CReportSerialNumber();
  CReportSerialNumber(const CReportSerialNumber&) = delete;
  CReportSerialNumber& operator=(const CReportSerialNumber&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportserialnumber(OsXmlCallback* a_p);
  // Configuration "serialnumber" := the cleaned content; 0.
  long EnterReportserialnumberSerialnumber(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportSerialNumber_EnterReportserialnumber(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportSerialNumber_EnterReportserialnumberSerialnumber(OsXmlCallback* a_p);
};
