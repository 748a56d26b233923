// dev_creportsetupend.h: CReportSetupEnd, the handler of <reportsetupend>: its whole inner text
// goes into the database's first text buffer (replacing a message text
// there), for the image-processing component's scan start. The context is
// the CDatabase. No state.
#pragma once

#include "dev_reporthandler.h"

class CReportSetupEnd {
 public:
  CReportSetupEnd();
  ~CReportSetupEnd();
  CReportSetupEnd(const CReportSetupEnd&) = delete;
  CReportSetupEnd& operator=(const CReportSetupEnd&) = delete;

  // 0; 1 with "Fail to set the <reportsetupend>" when the text cannot be kept.
  DEV_REPORT_DECLARE_HANDLER(CReportSetupEnd, EnterReportsetupend)
};
