// db_cdbsorter_report.cpp: the report elements of sorting values
// (reportenum, reportrange, reportstring) with their access words and labels.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_cosstring.h"

bool CDbSorter::ReportOmits(bool a_blModified) const {
  // Only the report of a running command lists changes alone; a report
  // asked for outside one (a get) is whole whatever mode the last left.
  return m_iCurrentCommand != SORTER_COMMAND_NONE && m_iReportMode == SORTER_REPORTMODE_CHANGES && !a_blModified;
}

char* CDbSorter::ReportRange(const char* a_szId, CDbSortRange* a_pValue) {
  if (!a_pValue || ReportOmits(a_pValue->IsModified())) return nullptr;
  SortText text;
  text.Appendf("\t<reportrange>\n\t\t<id>%s</id>\n", a_szId);
  text.Appendf("\t\t<access>%s</access>\n", CDatabase::GetAccessTag((int)a_pValue->GetAccess()));
  text.Appendf("\t\t<valuecurrent>%d</valuecurrent>\n", a_pValue->GetCurrent());
  text.Append("\t\t<range>\n");
  text.Appendf("\t\t\t<rangemin>%d</rangemin>\n", a_pValue->GetMin());
  text.Appendf("\t\t\t<rangemax>%d</rangemax>\n", a_pValue->GetMax());
  text.Appendf("\t\t\t<rangestep>%d</rangestep>\n", a_pValue->GetStep());
  text.Append("\t\t</range>\n\t</reportrange>\n");
  return text.Take();
}

char* CDbSorter::ReportString(const char* a_szId, CDbSortString* a_pValue) {
  if (!a_pValue || ReportOmits(a_pValue->IsModified())) return nullptr;
  SortText text;
  text.Appendf("\t<reportstring>\n\t\t<id>%s</id>\n", a_szId);
  text.Appendf("\t\t<access>%s</access>\n", CDatabase::GetAccessTag((int)a_pValue->GetAccess()));
  text.Append("\t\t<valuecurrent><![CDATA[");
  text.AppendCdataSafe(a_pValue->GetCurrentString());
  text.Append("]]></valuecurrent>\n\t</reportstring>\n");
  return text.Take();
}

namespace {

// One enumitem with its label.
void AppendEnumItem(SortText* a_ptext, CDatabase* a_pdatabase, const char* a_szId, const char* a_szValue,
                    bool a_blDatabaseLists) {
  char szKey[256];
  COsString::SStrPrintf(szKey, sizeof szKey, a_blDatabaseLists ? "enum_%s_%s" : "%s_%s", a_szId, a_szValue);
  const char* szLabel = a_pdatabase ? a_pdatabase->LabelGet(szKey, "???", -1) : nullptr;
  char szText[64];
  COsString::SStrCpy(szText, sizeof szText, szLabel ? szLabel : "???");
  a_ptext->Append("\t\t\t<enumitem>\n");
  a_ptext->Append("\t\t\t\t<value>");
  a_ptext->AppendEscaped(a_szValue);
  a_ptext->Append("</value>\n\t\t\t\t<text><![CDATA[");
  a_ptext->AppendCdataSafe(szText);
  a_ptext->Append("]]></text>\n\t\t\t</enumitem>\n");
}

}  // namespace

char* CDbSorter::ReportEnum(const char* a_szId, CDbSortString* a_pValue, const char* a_szEnumName,
                            bool a_blDatabaseLists, EDBCONFIGTARGET a_edbconfigtarget, const SorterUIOrder* a_pOrder) {
  if (!a_pValue || ReportOmits(a_pValue->IsModified())) return nullptr;
  CDbConfig* pdbconfig = a_blDatabaseLists ? (m_pdatabase ? m_pdatabase->GetDbConfig() : nullptr) : m_pdbconfig;
  const char* szEnum = a_szEnumName ? a_szEnumName : a_szId;
  SortText text;
  text.Appendf("\t<reportenum>\n\t\t<id>%s</id>\n", a_szId);
  text.Appendf("\t\t<access>%s</access>\n", CDatabase::GetAccessTag((int)a_pValue->GetAccess()));
  text.Append("\t\t<valuecurrent>");
  text.AppendEscaped(a_pValue->GetCurrentString());
  text.Append("</valuecurrent>\n\t\t<enumitemlist>\n");
  if (pdbconfig && a_pOrder) {
    for (const SorterUIOrder* p = a_pOrder; p->szName && p->szName[0]; p++)
      if (pdbconfig->EnumExists(szEnum, p->szName, a_edbconfigtarget))
        AppendEnumItem(&text, m_pdatabase, a_szId, p->szName, a_blDatabaseLists);
  } else if (pdbconfig) {
    for (const char* sz = pdbconfig->EnumGetFirst(szEnum, a_edbconfigtarget); sz;
         sz = pdbconfig->EnumGetNext(szEnum, sz, a_edbconfigtarget))
      AppendEnumItem(&text, m_pdatabase, a_szId, sz, a_blDatabaseLists);
  }
  text.Append("\t\t</enumitemlist>\n\t</reportenum>\n");
  return text.Take();
}
