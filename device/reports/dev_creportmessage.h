// dev_creportmessage.h: CReportMessage, the handler of <reportmessage>: its whole inner text
// goes into the database's first text buffer, which the message relay
// passes to the image-processing component. The context is the CDatabase.
// No state.
#pragma once

#include "dev_reporthandler.h"

class CReportMessage {
 public:
  CReportMessage();
  ~CReportMessage();
  CReportMessage(const CReportMessage&) = delete;
  CReportMessage& operator=(const CReportMessage&) = delete;

  // 0; 1 with "Fail to set the <reportmessage>" when the text cannot be kept.
  DEV_REPORT_DECLARE_HANDLER(CReportMessage, EnterReportMessage)
};
