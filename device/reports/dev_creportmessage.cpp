// dev_creportmessage.cpp: the device's message text for the image-processing component.
#include "dev_creportmessage.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"

// Passes the element's content to the database through SetData. Without a database the handler
// returns 0 and stores nothing; only a text that SetData does not accept is logged and answered
// with 1.
#define DPSOURCE "dp_creportmessage.cpp"

CReportMessage::CReportMessage() = default;
CReportMessage::~CReportMessage() = default;


long CReportMessage::EnterReportMessage(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  if (pdatabase->SetData(DevReportContent(a_p), false) != OS_STS_SUCCESS) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "Fail to set the <reportmessage>");
    return 1;
  }
  return 0;
}

DEV_REPORT_FORWARDER(CReportMessage, EnterReportMessage)

#undef DPSOURCE
