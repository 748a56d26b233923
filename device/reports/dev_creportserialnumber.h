// dev_creportserialnumber.h: CReportSerialNumber, the handler of <reportserialnumber>: the
// scanner's serial number as configuration entry "serialnumber", cleaned as
// the configuration report cleans it. The context is the CDatabase. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTSERIALNUMBER_CHILDREN(X) \
  X(Serialnumber, "serialnumber", SERIALNUMBER, 0, nullptr)

class CReportSerialNumber {
 public:
  CReportSerialNumber();
  ~CReportSerialNumber();
  CReportSerialNumber(const CReportSerialNumber&) = delete;
  CReportSerialNumber& operator=(const CReportSerialNumber&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportSerialNumber, EnterReportserialnumber)
  // EnterReportserialnumberSerialnumber and its forwarder: configuration
  // "serialnumber" := the cleaned content; 0.
#define DEV_REPORTSERIALNUMBER_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportSerialNumber, EnterReportserialnumber, __VA_ARGS__)
  DEV_REPORTSERIALNUMBER_CHILDREN(DEV_REPORTSERIALNUMBER_DECLARE)
#undef DEV_REPORTSERIALNUMBER_DECLARE
};
