// dev_creportstring.h: CReportString, the handler of <reportstring>: accepted; no setting
// changes, whatever it holds. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTSTRING_CHILDREN(X) \
  X(Id, "id", ACCEPTED, 0, nullptr) \
  X(Stringmaxlength, "stringmaxlength", ACCEPTED, 0, nullptr)

class CReportString {
 public:
  CReportString();
  ~CReportString();
  CReportString(const CReportString&) = delete;
  CReportString& operator=(const CReportString&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportString, EnterReportstring)
  DEV_REPORT_DECLARE_HANDLER(CReportString, ExitReportstring)
  // EnterReportstring<Suffix> and its forwarder: 0, nothing changed.
#define DEV_REPORTSTRING_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportString, EnterReportstring, __VA_ARGS__)
  DEV_REPORTSTRING_CHILDREN(DEV_REPORTSTRING_DECLARE)
#undef DEV_REPORTSTRING_DECLARE
};
