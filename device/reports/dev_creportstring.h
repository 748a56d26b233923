// dev_creportstring.h: CReportString, the handler of <reportstring>: accepted; no setting
// changes, whatever it holds. No state.
#pragma once

#include "os_cosxml.h"

class CReportString {
 public:
  CReportString();
  ~CReportString();
  CReportString(const CReportString&) = delete;
  CReportString& operator=(const CReportString&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportstring(OsXmlCallback* a_p);
  long ExitReportstring(OsXmlCallback* a_p);
  long EnterReportstringId(OsXmlCallback* a_p);
  long EnterReportstringStringmaxlength(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportString_EnterReportstring(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportString_ExitReportstring(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportString_EnterReportstringId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportString_EnterReportstringStringmaxlength(OsXmlCallback* a_p);
};
