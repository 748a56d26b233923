// db_cdbsorter_inquiry.cpp: the sort manager's own model configuration,
// built from the features' inquiry blocks and the fixed lists, and the
// features' blocks in the driver's own inquiry report.
#include <cstring>

#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_sortfeaturetable.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

// The lists the driver fixes itself.
const char* const s_aszFixedLines[] = {
    "<enum>\t<id>sortbarcodeside</id>\t<value>bothsides</value>\t<value>front</value>\t<value>rear</value></enum>",
    "<range>\t<id>sortbarcodecomparenumberdigits</id>\t<rangemin>1</rangemin>\t<rangemax>9</rangemax></range>",
    "<enum>\t<id>sortbarcodeenable</id>\t<value>false</value>\t<value>true</value></enum>",
    "<enum>\t<id>sortbarcodeuserotatedimage</id>\t<value>false</value>\t<value>true</value></enum>",
    "<enum>\t<id>sortmultifeedenable</id>\t<value>false</value>\t<value>true</value></enum>",
    "<enum>\t<id>sortsizeenable</id>\t<value>false</value>\t<value>true</value></enum>",
    "<enum>\t<id>sortpatchenable</id>\t<value>false</value>\t<value>true</value></enum>",
};

}  // namespace

// Both methods draw on the same inquiry texts, one feature at a time. UpdateReportInquiry hands
// each text unchanged to the XML task of the driver's report. LoadSorterDbConfig takes only the
// content between a feature's tags, joins the pieces with the fixed lists into one reportinquiry
// document and has a new CDbConfig parse it. The result becomes m_pdbconfig, which ValidateEnum
// and the enum reports read, so it has to be loaded before they can find a value.
EOSSTS CDbSorter::UpdateReportInquiry(COsXmlTask* a_posxmltask) {
  if (!a_posxmltask) return DB_STS_SUCCESS;
  for (int i = DB_SORTER_FEATURE_BARCODE; i <= DB_SORTER_FEATURE_SIZE; i++) {
    const char* sz = Get((EDB_SORTER_FEATURE)i, DB_SORTER_DATATYPE_INQUIRY);
    if (sz) a_posxmltask->AddPassThrough(sz, 0, 0);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSorter::LoadSorterDbConfig() {
  SortText text;
  text.Append("<reportinquiry>\n");
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  for (int i = 0; i < iCount; i++) {
    const char* szInquiry = Get(arow[i].edbsorterfeature, DB_SORTER_DATATYPE_INQUIRY);
    const char* szContent = nullptr;
    size_t sizet = 0;
    // A feature with no inquiry, no matching tags or empty content adds nothing, and the load goes
    // on with the next row.
    if (!szInquiry ||
        !SortFindContentCdata(szInquiry, arow[i].szInquiryTag, arow[i].szInquiryEnd, &szContent, &sizet) || !sizet)
      continue;
    char* szCopy = SortCopy(szContent, sizet);
    if (!szCopy) return DB_STS_NOMEMORY;
    text.AppendFree(szCopy);
    text.Append("\n");
  }
  for (const char* sz : s_aszFixedLines) text.Appendf("%s\n", sz);
  text.Append("</reportinquiry>\n");
  // One check covers the appends above, before the text is parsed.
  if (text.Failed()) return DB_STS_NOMEMORY;
  // Refilled from nothing: a list a later inquiry no longer announces goes.
  CDbConfig* pdbconfig = OSMEMNEW(CDbConfig, m_pdatabase, false);
  if (!pdbconfig) return DB_STS_NOMEMORY;
  if (!pdbconfig->ProcessReportInquiryXml("", text.Get(), 1)) {
    OSLOG(OS_LOG_ASSERT, "Sorter - ConfigProcessReportInquiry failed...");
    OSMEMDELETE(pdbconfig);
    return DB_STS_FAIL;
  }
  // The old configuration goes only after the new one has parsed, so an earlier failure return
  // leaves the previous lists in use.
  OSMEMDELETE(m_pdbconfig);
  m_pdbconfig = pdbconfig;
  return DB_STS_SUCCESS;
}
