// dev_creportsetupend.cpp: the device's setup text for the image-processing component.
#include "dev_creportsetupend.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"

// Hands the element's content to the database through SetData, the same call <reportmessage> uses,
// so the later of the two texts is the one kept. A text not accepted is logged and gives 1.
#define DPSOURCE "dp_creportsetupend.cpp"

CReportSetupEnd::CReportSetupEnd() = default;
CReportSetupEnd::~CReportSetupEnd() = default;


long CReportSetupEnd::EnterReportsetupend(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  if (pdatabase->SetData(DevReportContent(a_p), false) != OS_STS_SUCCESS) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "Fail to set the <reportsetupend>");
    return 1;
  }
  return 0;
}

DEV_REPORT_FORWARDER(CReportSetupEnd, EnterReportsetupend)

#undef DPSOURCE
