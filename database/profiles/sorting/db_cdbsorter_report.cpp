// db_cdbsorter_report.cpp: the report elements of sorting values
// (reportenum, reportrange, reportstring) with their access words and labels.
#include <algorithm>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_cosstring.h"

// Sorting values are turned into XML report elements, appended to a caller's SortText or returned
// as a text of their own. The Report functions wrap the AppendReport functions: they give null for
// a value that is missing or left out, while the append forms then write nothing and still
// succeed. Both ask ReportOmits, so an unmodified value drops out only while a command runs in
// changes mode. Enum elements also list the allowed values with labels, taken from the database's
// configuration or from the sorter's own m_pdbconfig.
bool CDbSorter::ReportOmits(bool a_blModified) const {
  // Only the report of a running command lists changes alone; a report
  // asked for outside one (a get) is whole whatever mode the last left.
  return m_iCurrentCommand != SORTER_COMMAND_NONE && m_iReportMode == SORTER_REPORTMODE_CHANGES && !a_blModified;
}

namespace {

// A left-out element is null; a written one the text taken.
char* Taken(SortText* a_ptext, bool a_blWritten) { return a_blWritten ? a_ptext->Take() : nullptr; }

}  // namespace

char* CDbSorter::ReportRange(const char* a_szId, CDbSortRange* a_pValue) {
  SortText text;
  // The omission test is made here although AppendReportRange repeats it, because that one returns
  // true for a value left out and the caller would then get a text instead of null. The arguments
  // are evaluated before Taken runs, so the text is filled by the time it is taken.
  return Taken(&text, a_pValue && !ReportOmits(a_pValue->IsModified()) && AppendReportRange(&text, a_szId, a_pValue));
}

char* CDbSorter::ReportString(const char* a_szId, CDbSortString* a_pValue) {
  SortText text;
  return Taken(&text, a_pValue && !ReportOmits(a_pValue->IsModified()) && AppendReportString(&text, a_szId, a_pValue));
}

char* CDbSorter::ReportEnum(const char* a_szId, CDbSortString* a_pValue, const char* a_szEnumName,
                            bool a_blDatabaseLists, EDBCONFIGTARGET a_edbconfigtarget, const SorterUIOrder* a_pOrder) {
  SortText text;
  return Taken(&text, a_pValue && !ReportOmits(a_pValue->IsModified()) &&
                          AppendReportEnum(&text, a_szId, a_pValue, a_szEnumName, a_blDatabaseLists,
                                           a_edbconfigtarget, a_pOrder));
}

namespace {

// The head every report element starts with: its kind, id and access word.
void AppendReportHead(SortText* a_ptext, const char* a_szKind, const char* a_szId, EDBACCESS a_edbaccess) {
  SortText& text = *a_ptext;
  text.Append("\t<");
  text.Append(a_szKind);
  text.Append(">\n\t\t<id>");
  text.Append(a_szId);
  text.Append("</id>\n\t\t<access>");
  text.Append(CDatabase::GetAccessTag((int)a_edbaccess));
  text.Append("</access>\n");
}

// "<tabs><name>number</name>\n".
void AppendNumberElement(SortText* a_ptext, const char* a_szOpen, int a_i, const char* a_szClose) {
  a_ptext->Append(a_szOpen);
  a_ptext->AppendNumber(a_i);
  a_ptext->Append(a_szClose);
}

}  // namespace

bool CDbSorter::AppendReportRange(SortText* a_ptext, const char* a_szId, CDbSortRange* a_pValue) {
  // Leaving the element out is no failure: the result only tells whether the buffer is still good,
  // so several elements can be appended in a row and checked at the end.
  if (!a_pValue || ReportOmits(a_pValue->IsModified())) return !a_ptext->Failed();
  AppendReportHead(a_ptext, "reportrange", a_szId, a_pValue->GetAccess());
  // The closing text also opens the range block that the last Append closes, so these calls must
  // keep their order.
  AppendNumberElement(a_ptext, "\t\t<valuecurrent>", a_pValue->GetCurrent(), "</valuecurrent>\n\t\t<range>\n");
  AppendNumberElement(a_ptext, "\t\t\t<rangemin>", a_pValue->GetMin(), "</rangemin>\n");
  AppendNumberElement(a_ptext, "\t\t\t<rangemax>", a_pValue->GetMax(), "</rangemax>\n");
  AppendNumberElement(a_ptext, "\t\t\t<rangestep>", a_pValue->GetStep(), "</rangestep>\n");
  return a_ptext->Append("\t\t</range>\n\t</reportrange>\n");
}

bool CDbSorter::AppendReportString(SortText* a_ptext, const char* a_szId, CDbSortString* a_pValue) {
  if (!a_pValue || ReportOmits(a_pValue->IsModified())) return !a_ptext->Failed();
  AppendReportHead(a_ptext, "reportstring", a_szId, a_pValue->GetAccess());
  a_ptext->Append("\t\t<valuecurrent><![CDATA[");
  // The value sits inside a CDATA section, where a closing sequence within the value would end the
  // section early; hence the CDATA form of append and not the escaping one.
  a_ptext->AppendCdataSafe(a_pValue->GetCurrentString());
  return a_ptext->Append("]]></valuecurrent>\n\t</reportstring>\n");
}

namespace {

// One enumitem with its label.
void AppendEnumItem(SortText* a_ptext, CDatabase* a_pdatabase, const char* a_szId, const char* a_szValue,
                    bool a_blDatabaseLists) {
  // The label key "<id>_<value>" ("enum_<id>_<value>" for the database's lists), cut to the key size.
  char szKey[256];
  size_t sizet = 0;
  for (const char* sz : {a_blDatabaseLists ? "enum_" : "", a_szId, "_", a_szValue}) {
    // The room left is 255 less what is already used, so the terminator always fits and the
    // subtraction cannot wrap. With the 5 characters of "enum_" and an id of 260, 250 characters
    // of the id are copied, and the underscore and value add 0.
    const size_t sizetPart = std::min(strlen(sz), sizeof szKey - 1 - sizet);
    memcpy(szKey + sizet, sz, sizetPart);
    sizet += sizetPart;
  }
  szKey[sizet] = '\0';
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

bool CDbSorter::AppendReportEnum(SortText* a_ptext, const char* a_szId, CDbSortString* a_pValue,
                                 const char* a_szEnumName, bool a_blDatabaseLists, EDBCONFIGTARGET a_edbconfigtarget,
                                 const SorterUIOrder* a_pOrder) {
  if (!a_pValue || ReportOmits(a_pValue->IsModified())) return !a_ptext->Failed();
  // The flag picks both the source of the list and, in AppendEnumItem, the form of the label key.
  // Without a configuration the element is still written, with an empty item list.
  CDbConfig* pdbconfig = a_blDatabaseLists ? (m_pdatabase ? m_pdatabase->GetDbConfig() : nullptr) : m_pdbconfig;
  // The enum name only selects the list to look in; the element's id and the label keys keep using
  // a_szId, so two settings can share a list and have their own labels.
  const char* szEnum = a_szEnumName ? a_szEnumName : a_szId;
  SortText& text = *a_ptext;
  AppendReportHead(&text, "reportenum", a_szId, a_pValue->GetAccess());
  text.Append("\t\t<valuecurrent>");
  text.AppendEscaped(a_pValue->GetCurrentString());
  text.Append("</valuecurrent>\n\t\t<enumitemlist>\n");
  // A given order table decides the sequence and also filters: a value the configuration knows but
  // the table lacks is not listed, and a table entry the configuration lacks is skipped. The table
  // must end with a null or empty name.
  if (pdbconfig && a_pOrder) {
    for (const SorterUIOrder* p = a_pOrder; p->szName && p->szName[0]; p++)
      if (pdbconfig->EnumExists(szEnum, p->szName, a_edbconfigtarget))
        AppendEnumItem(&text, m_pdatabase, a_szId, p->szName, a_blDatabaseLists);
  } else if (pdbconfig) {
    // Without a table the items come in the configuration's order, each value being the key for
    // fetching the next.
    for (const char* sz = pdbconfig->EnumGetFirst(szEnum, a_edbconfigtarget); sz;
         sz = pdbconfig->EnumGetNext(szEnum, sz, a_edbconfigtarget))
      AppendEnumItem(&text, m_pdatabase, a_szId, sz, a_blDatabaseLists);
  }
  return text.Append("\t\t</enumitemlist>\n\t</reportenum>\n");
}
