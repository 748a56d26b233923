// dev_creportrange.h: CReportRange, the handler of <reportrange>: accepted; no setting,
// list or range changes, whatever it holds. No state.
#pragma once

#include "os_cosxml.h"

class CReportRange {
 public:
  CReportRange();
  ~CReportRange();
  CReportRange(const CReportRange&) = delete;
  CReportRange& operator=(const CReportRange&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportrange(OsXmlCallback* a_p);
  long ExitReportrange(OsXmlCallback* a_p);
  long EnterReportrangeId(OsXmlCallback* a_p);
  long EnterReportrangeRangemin(OsXmlCallback* a_p);
  long EnterReportrangeRangemax(OsXmlCallback* a_p);
  long EnterReportrangeRangestep(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportRange_EnterReportrange(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportRange_ExitReportrange(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportRange_EnterReportrangeId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportRange_EnterReportrangeRangemin(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportRange_EnterReportrangeRangemax(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportRange_EnterReportrangeRangestep(OsXmlCallback* a_p);
};
