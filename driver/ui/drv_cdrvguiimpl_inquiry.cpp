// drv_cdrvguiimpl_inquiry.cpp: querysupport, what the model supports as the
// UI program's set-up pages need to know it, read from the model
// configuration.
#include "db_cdatabase.h"
#include "db_cdbprofilelist.h"
#include "db_cdbsorter.h"
#include "os_coslocale.h"
#include "os_costhread.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

constexpr EDBCONFIGTARGET kCommon = DB_CONFIGTARGET_COMMON;
constexpr EDBCONFIGTARGET kAdf = DB_CONFIGTARGET_ADF;
constexpr int DRV_PROFILECONFIG_ALL = 63;

// Spells the flag as the word the reply's elements carry.
const char* TrueFalse(bool a_bl) { return a_bl ? "true" : "false"; }

}  // namespace

// One "\t\t<name>text</name>\n" line.
void CDrvGuiImpl::InquiryLine(const char* a_szName, const char* a_szText) {
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t\t<%s>", a_szName);
  DrvGuiCatText(m_p, a_szText ? a_szText : "");
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "</%s>\n", a_szName);
}

// Adds its lines to the reply that DispatcherQuerySupport is building, so it relies on that
// method's reply lock and its test for a database.
void CDrvGuiImpl::InquiryPrinterAndStamp() {
  CDatabase* pdatabase = m_p->pdatabase;
  // A configured printer is reported by its own string. Without one, a model with "printonimage"
  // gives "digital" and any other gives "none", so the element is present in each case.
  if (pdatabase->ConfigExists("printer", kCommon))
    InquiryLine("printer", pdatabase->ConfigGetString("printer", kCommon));
  else
    InquiryLine("printer", pdatabase->ConfigExists("printonimage", kCommon) ? "digital" : "none");
  InquiryLine("dualstacking", TrueFalse(pdatabase->ConfigExists("dualstacking", kCommon)));
  InquiryLine("calibrateuddslandscape", TrueFalse(pdatabase->ConfigExists("calibrateuddslandscape", kCommon)));
  const char* szSides = pdatabase->ConfigEnumGetFirst("backgroundsidessame", kCommon);
  // This element is left out when the list is empty, unlike the true/false lines above, which are
  // written either way.
  if (szSides && szSides[0]) InquiryLine("backgroundsidessame", szSides);
  // Ends the method for a model without a stamp, so a line that applies to all models has to go
  // above this one.
  if (!pdatabase->ConfigExists("stamp", kCommon)) return;
  DrvGuiCat(m_p, "\t\t<stamp>\n\t\t\t<enum>\n\t\t\t\t<id>stampgraphicfileformat</id>\n");
  // The value just written is the key for fetching the next one. A null or empty string ends the
  // list, and an empty list leaves an enum with its id alone.
  for (const char* sz = pdatabase->ConfigEnumGetFirst("stampgraphicfileformat", kCommon); sz && sz[0];
       sz = pdatabase->ConfigEnumGetNext("stampgraphicfileformat", sz, kCommon))
    DrvGuiCatElement(m_p, "\t\t\t\t<value>", sz, "</value>\n");
  DrvGuiCat(m_p, "\t\t\t</enum>\n\t\t</stamp>\n");
}

// The reply is built in order in the shared buffer: begin, status, body, end, send. The lock spans
// all of it, the send included, because the text sent is that same buffer. A missing database is
// answered before the lock is taken.
int CDrvGuiImpl::DispatcherQuerySupport(COsXml*, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  DrvGuiCat(m_p, "\t<reportinquiry>\n");
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t\t<processid>%d</processid>\n",
                      (int)COsThread::GetProcessId());
  InquiryLine("model", pdatabase->ConfigGetString("model", kAdf));
  InquiryLine("clearflash", TrueFalse(pdatabase->ConfigEnumExists("diagnostictype", "diagclearflash", kAdf)));
  const char* szTab = pdatabase->ConfigEnumGetFirst("componenttab", kCommon);
  // Left out when the model names no tab; eolmode further down is written as "none" in the same
  // case.
  if (szTab && szTab[0]) InquiryLine("componenttab", szTab);
  InquiryLine("fwdownload", TrueFalse(pdatabase->ConfigExists("fwdownload", kCommon)));
  InquiryLine("imagetest", TrueFalse(pdatabase->ConfigExists("imagetest", kCommon)));
  // The number reported is the upper end of the configured range.
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply),
                      "\t\t<zoomtofitwidth>%d</zoomtofitwidth>\n",
                      (int)pdatabase->ConfigRangeGetMax("zoomtofitwidth", kCommon));
  InquiryLine("criticalerror", "false");
  InquiryLine("frontside", pdatabase->ConfigEnumGetFirst("frontside", kAdf));
  DrvGuiCat(m_p, "\t\t<acddetectonly>false</acddetectonly>\n");
  const char* szEol = pdatabase->ConfigEnumGetFirst("eolmode", kCommon);
  InquiryLine("eolmode", szEol && szEol[0] ? szEol : "none");
  InquiryPrinterAndStamp();
  CDbSorter* pdbsorter = pdatabase->GetDbSorter();
  // Steps through the features by number, both ends included, so the enum values from BARCODE to
  // SIZE must stay consecutive. Without a sorter the loop body doesn't run.
  for (int i = DB_SORTER_FEATURE_BARCODE; pdbsorter && i <= DB_SORTER_FEATURE_SIZE; i++)
    DrvGuiCat(m_p, pdbsorter->Get((EDB_SORTER_FEATURE)i, DB_SORTER_DATATYPE_INQUIRY));
  DrvGuiCat(m_p, "\t\t<profilemax>65536</profilemax>\n");
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t\t<profileconfig>%d</profileconfig>\n",
                      CDbProfileList::CheckConfig(DRV_PROFILECONFIG_ALL));
  // Also added without escaping; with no locale object the reply simply lacks this part.
  if (g_poslocale) DrvGuiCat(m_p, g_poslocale->GetLangInfo());
  DrvGuiCat(m_p, "\t</reportinquiry>\n");
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}
