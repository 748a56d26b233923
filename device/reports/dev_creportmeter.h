// dev_creportmeter.h: CReportMeter, the handler of <reportmeter>: the usage meters, stored
// as device values (forced, with database state 1 held so that the setting
// callbacks send nothing back). The context is the CDatabase. No state.
#pragma once

#include "dev_creportmeter_children.h"
#include "dev_reportstore.h"

class CReportMeter {
 public:
  CReportMeter();
  ~CReportMeter();
  CReportMeter(const CReportMeter&) = delete;
  CReportMeter& operator=(const CReportMeter&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportMeter, EnterReportmeter)

  // One handler per meter, EnterReportmeter<Suffix>, and its forwarder; 0.
  // Meterfirstscan: setting 166 (METERFIRSTSCAN) := content as a device
  // value when exactly 23 characters long; otherwise "Invalid meterfirstscan
  // detected..." and nothing. The others: their setting := the number as a
  // device value (forced) when the model has it.
#define DEV_REPORTMETER_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportMeter, EnterReportmeter, __VA_ARGS__)
  DEV_REPORTMETER_CHILDREN(DEV_REPORTMETER_DECLARE)
#undef DEV_REPORTMETER_DECLARE
};
