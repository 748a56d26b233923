// drv_cdbc_lookup.cpp: the lookup step, "lookup.dbc" into "lookup.bintag":
// per setting its name, id, lexicon, TWAIN group and TWAIN lexicon, and the
// names, numbers and lexicons of its values.
#include <cstring>

#include "drv_cdbc.h"
#include "drv_cdbc_impl.h"
#include "os_coslog.h"

using namespace dbc;

namespace {

// Fields an item must have.
enum : unsigned { FIELD_EDBID = 1, FIELD_LEXICON = 2, FIELD_TWAINLEXICON = 4, FIELD_GROUP = 8, FIELD_ALL = 15 };

// State of one run of the lookup step. lRecords and lEnums run over the whole source; uFields,
// lEnumNames and lEnumLexicons belong to one item and are reset by LookupItem.
struct LookupWork {
  CDbcImpl* pimpl;
  COsXml* posxml;
  DbcText dbctext;
  long lRecords;
  long lEnums;
  // FIELD_ bits of the elements met in the current item.
  unsigned uFields;
  // Value names and value lexicons of the current item; the two counts must be equal at its end.
  int lEnumNames;
  int lEnumLexicons;
};

// "<tag>" + text + "</tag>", the text kept from adding markup.
EOSSTS AppendElement(LookupWork* a_pwork, const char* a_szTag, const char* a_szText) {
  EOSSTS eossts = TextAppendf(&a_pwork->dbctext, "<%s>", a_szTag);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendSafe(&a_pwork->dbctext, a_szText, false);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendf(&a_pwork->dbctext, "</%s>", a_szTag);
  return eossts;
}

// The symbol's value in hexadecimal, or nothing and a message on standard output.
EOSSTS AppendValue(LookupWork* a_pwork, const char* a_szName, const char* a_szUnknown) {
  // a_szUnknown is used as the format and must take exactly one string. An unknown symbol does not
  // fail the step: the caller's element stays empty, as in "<b></b>". A value of 26 is written as
  // "1a", and -1 as "ffffffff" because of the cast to unsigned.
  long lValue = 0;
  if (!a_pwork->pimpl->FindSymbol(a_szName, &lValue)) {
    Print(a_szUnknown, a_szName);
    return OS_STS_SUCCESS;
  }
  return TextAppendf(&a_pwork->dbctext, "%x", (unsigned)lValue);
}

// Writes the setting's name as "a" and its number as "b". The record is counted here, so lRecords
// follows the ids met and not the item elements.
EOSSTS EnterDbId(LookupWork* a_pwork, const char* a_szText) {
  if (!a_szText[0]) {
    DBCLOG(OS_LOG_ERROR, "Every item must have an EDBID value...");
    return OS_STS_FAIL;
  }
  a_pwork->uFields |= FIELD_EDBID;
  a_pwork->lRecords++;
  EOSSTS eossts = AppendElement(a_pwork, "a", a_szText);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "<b>");
  if (eossts == OS_STS_SUCCESS) eossts = AppendValue(a_pwork, a_szText, "\r\nUnrecognized edbid: <%s>");
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "</b>");
  return eossts;
}

// An empty text is accepted: the field bit records that the element was there, not that it had
// content.
EOSSTS EnterLexiconId(LookupWork* a_pwork, const char* a_szText) {
  a_pwork->uFields |= FIELD_LEXICON;
  return AppendElement(a_pwork, "c", a_szText);
}

// Only the number of the group goes to the output; its name is used for the symbol lookup and the
// message.
EOSSTS EnterTwainGroup(LookupWork* a_pwork, const char* a_szText) {
  if (!a_szText[0]) {
    DBCLOG(OS_LOG_ERROR, "Item must have a group...");
    return OS_STS_FAIL;
  }
  a_pwork->uFields |= FIELD_GROUP;
  EOSSTS eossts = TextAppend(&a_pwork->dbctext, "<k>");
  if (eossts == OS_STS_SUCCESS) eossts = AppendValue(a_pwork, a_szText, "\r\nUnrecognized TWAIN conversion: %s");
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "</k>");
  return eossts;
}

// Shares the letter "l" with the value names of EnterDbIdEnum; those stand inside "<Z>", this one
// outside it.
EOSSTS EnterTwainLexicon(LookupWork* a_pwork, const char* a_szText) {
  a_pwork->uFields |= FIELD_TWAINLEXICON;
  return AppendElement(a_pwork, "l", a_szText);
}

// Counts the value twice: lEnums for the head of the whole output, lEnumNames for the check
// against the lexicons at the end of the item.
EOSSTS EnterDbIdEnum(LookupWork* a_pwork, const char* a_szText) {
  a_pwork->lEnums++;
  a_pwork->lEnumNames++;
  EOSSTS eossts = AppendElement(a_pwork, "l", a_szText);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "<m>");
  if (eossts == OS_STS_SUCCESS) eossts = AppendValue(a_pwork, a_szText, "\r\nUnrecognized edbid enumeration: %s");
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "</m>");
  return eossts;
}

// Adds nothing to lEnums, since the value was already counted by its name.
EOSSTS EnterLexiconIdEnum(LookupWork* a_pwork, const char* a_szText) {
  a_pwork->lEnumLexicons++;
  return AppendElement(a_pwork, "n", a_szText);
}

// Common shape of the functions above, so that ItemPart can pick one from the table. The text is
// the element's content, already read and bounded.
typedef EOSSTS (*Handler)(LookupWork*, const char*);

// Which handler an element gets, by its parent and its name.
const struct {
  const char* szParent;
  const char* szName;
  Handler handler;
} kahandler[] = {
    {"db", "id", EnterDbId},           {"lx", "id", EnterLexiconId},       {"tw", "grp", EnterTwainGroup},
    {"tw", "lx", EnterTwainLexicon},   {"en", "db", EnterDbIdEnum},        {"en", "lx", EnterLexiconIdEnum},
};

// The children of one element of an item (db, lx, tw or en).
EOSSTS ItemPart(LookupWork* a_pwork, const char* a_szPart) {
  // Parent and name are matched together because "lx" alone is ambiguous: under "tw" it is the
  // TWAIN lexicon, under "en" the lexicon of a value. An element without a table entry is skipped.
  COsXml* posxml = a_pwork->posxml;
  return ForEachChild(posxml, [&]() {
    char szName[kTaskName];
    if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
    for (const auto& h : kahandler) {
      if (strcmp(h.szParent, a_szPart) != 0 || strcmp(h.szName, szName) != 0) continue;
      // The text is read only after a match, so an overlong text in a skipped element does not
      // fail the step.
      char szText[kValueText];
      if (NodeText(posxml, szText, sizeof(szText), szName) != OS_STS_SUCCESS) return OS_STS_FAIL;
      return h.handler(a_pwork, szText);
    }
    return OS_STS_SUCCESS;
  });
}

// Handles one setting. The parts may come in any order, and the output keeps that order, so
// completeness can be checked only after the walk.
EOSSTS LookupItem(LookupWork* a_pwork) {
  COsXml* posxml = a_pwork->posxml;
  a_pwork->uFields = 0;
  a_pwork->lEnumNames = a_pwork->lEnumLexicons = 0;
  EOSSTS eossts = ForEachChild(posxml, [&]() {
    char szName[kTaskName];
    if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
    if (strcmp(szName, "en") == 0) {
      // One "<Z>" group is written per "en" element, and it holds the names, numbers and lexicons
      // of that element.
      EOSSTS eosstsEnum = TextAppend(&a_pwork->dbctext, "<Z>");
      if (eosstsEnum == OS_STS_SUCCESS) eosstsEnum = ItemPart(a_pwork, szName);
      if (eosstsEnum == OS_STS_SUCCESS) eosstsEnum = TextAppend(&a_pwork->dbctext, "</Z>");
      return eosstsEnum;
    }
    if (strcmp(szName, "db") == 0 || strcmp(szName, "lx") == 0 || strcmp(szName, "tw") == 0)
      return ItemPart(a_pwork, szName);
    return OS_STS_SUCCESS;
  });
  if (eossts != OS_STS_SUCCESS) return eossts;
  // The four bits add up to 15; an item without a group, for example, is logged as 0x7.
  if (a_pwork->uFields != FIELD_ALL) {
    DBCLOG(OS_LOG_ERROR, "Missing field...0x%0x", a_pwork->uFields);
    return OS_STS_FAIL;
  }
  // The counts cover the "en" elements of the item together. An item without values passes with 0
  // and 0.
  if (a_pwork->lEnumNames != a_pwork->lEnumLexicons) {
    DBCLOG(OS_LOG_ERROR, "Mismatch of db/lx fields in enum...%d %d", a_pwork->lEnumNames, a_pwork->lEnumLexicons);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

}  // namespace

// Runs the lookup step from source to output file. As in the labels step, the source and the
// document are released on success and on failure alike.
EOSSTS CDbc::CompileLookup() {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  // No merge root is given, so the include files are not merged into this source.
  COsXml* posxml = m_pimpl->LoadStepSource("lookup.dbc", nullptr);
  if (!posxml) {
    m_pimpl->ClearSource();
    return OS_STS_FAIL;
  }
  // Both totals start at -1, so HeadClose gets one less than the number met: three settings with
  // seven values in all give 2 and 6.
  LookupWork work = {m_pimpl, posxml, {nullptr, 0, 0, kOutputMax}, -1, -1, 0, 0, 0};
  char szRoot[kTaskName];
  EOSSTS eossts = NodeName(posxml, szRoot, sizeof(szRoot));
  if (eossts == OS_STS_SUCCESS && strcmp(szRoot, "lookup_dbc") != 0) {
    DBCLOG(OS_LOG_ERROR, "Parse failed...root <%s> is not lookup_dbc", szRoot);
    eossts = OS_STS_FAIL;
  }
  if (eossts == OS_STS_SUCCESS) eossts = HeadOpen(&work.dbctext, "lookup");
  if (eossts == OS_STS_SUCCESS)
    eossts = ForEachChild(posxml, [&]() {
      char szName[kTaskName];
      if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
      return strcmp(szName, "item") == 0 ? LookupItem(&work) : OS_STS_SUCCESS;
    });
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&work.dbctext, "</lookup>");
  eossts = TextStatus(eossts, "lookup.bintag");
  // The totals are known only now, so the head opened before the walk is completed here, ahead of
  // the write.
  if (eossts == OS_STS_SUCCESS) eossts = HeadClose(&work.dbctext, work.lRecords, work.lEnums);
  if (eossts == OS_STS_SUCCESS) eossts = m_pimpl->WriteOutput("lookup.bintag", &work.dbctext);
  if (eossts != OS_STS_SUCCESS) DBCLOG(OS_LOG_ERROR, "Parse failed...");
  TextFree(&work.dbctext);
  FreeDocument(posxml);
  m_pimpl->ClearSource();
  return eossts == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}
