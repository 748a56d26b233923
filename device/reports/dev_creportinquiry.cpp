// dev_creportinquiry.cpp: the device's capability description.
#include "dev_creportinquiry.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"

// Passes the inner text of <reportinquiry> to the database together with the interface-open flag
// and the firmware side. The callback receives only the element, so both values must be set on the
// object before the reply is dispatched; they stay in force until set again.
#define DPSOURCE "dp_creportinquiry.cpp"

void CReportInquiry::SetInterfaceopen(bool a_blInterfaceopen) { m_blInterfaceopen = a_blInterfaceopen; }
void CReportInquiry::SetFirmware(EDBID_FIRMWARE a_edbidfirmware) { m_edbidfirmware = a_edbidfirmware; }
bool CReportInquiry::GetInterfaceopen() const { return m_blInterfaceopen; }
EDBID_FIRMWARE CReportInquiry::GetFirmware() const { return m_edbidfirmware; }

// A refusal by the database is logged and returned as 1, which EnterReportinquiry passes on
// unchanged.
long CReportInquiry::StoreInquiry(CDatabase* a_pdatabase, const char* a_szInquiry) {
  // Length 0: the whole text; the database keeps the first text of a slot.
  if (!a_pdatabase->ConfigLoadReportInquiry(a_szInquiry, 0, m_blInterfaceopen, false, m_edbidfirmware)) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "ConfigLoadReportInquiry failed...");
    return 1;
  }
  return 0;
}

CReportInquiry::CReportInquiry() : m_blInterfaceopen(false), m_edbidfirmware(DB_ID_FIRMWARE_ENUM_NONE) {}
CReportInquiry::~CReportInquiry() = default;


long CReportInquiry::EnterReportinquiry(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  // Without a database there is nowhere to keep the text, and the element is skipped with 0 rather
  // than failing the reply.
  if (!pdatabase) return 0;
  return StoreInquiry(pdatabase, DevReportContent(a_p));
}

DEV_REPORT_FORWARDER(CReportInquiry, EnterReportinquiry)

#undef DPSOURCE
