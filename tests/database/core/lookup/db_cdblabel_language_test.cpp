// The label table after changes of language, over the LABELS entry of
// driver.so: every record (by index and by key) and every setting and value
// label of the lookup table, against the column read straight from the
// entry's text, and the whole state after a change against the state a
// first load of the same language leaves. A faster change must leave the
// same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db_cdblabel.h"
#include "db_testdb.h"
#include "os_cosresource.h"

namespace {

// The entry as text.
std::string LabelsEntry(const char* a_szDriver) {
  COsResource osresource;
  if (osresource.Open(a_szDriver, "LABELS", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) return "";
  return std::string((const char*)osresource.GetPointer(), (size_t)osresource.GetSize());
}

// The entry read flat: the column of each language and, per key, the texts
// of the elements after it in order (the shipped entry has neither
// entities, CDATA nor empty-element tags).
struct Entry {
  std::map<std::string, int> columns;
  std::map<std::string, std::vector<std::string>> texts;
};

Entry ReadEntry(const std::string& a_strText) {
  Entry entry;
  std::vector<std::pair<std::string, std::string>> elements;
  size_t at = a_strText.find('>') + 1;  // past the root's start tag
  while (true) {
    const size_t open = a_strText.find('<', at);
    if (open == std::string::npos || a_strText[open + 1] == '/') break;
    const size_t nameEnd = a_strText.find('>', open);
    const std::string strName = a_strText.substr(open + 1, nameEnd - open - 1);
    const size_t close = a_strText.find("</" + strName + ">", nameEnd);
    elements.push_back({strName, a_strText.substr(nameEnd + 1, close - nameEnd - 1)});
    at = close + strName.size() + 3;
  }
  size_t i = 1;  // the key column's own element
  for (; i < elements.size() && elements[i].first != "endlangs"; i++)
    entry.columns[elements[i].first] =
        (int)strtol(elements[i].second.substr(elements[i].second.find(',') + 1).c_str(), nullptr, 16);
  std::string strKey;
  for (i++; i < elements.size(); i++) {
    if (elements[i].first == "a") entry.texts[strKey = elements[i].second];
    else entry.texts[strKey].push_back(elements[i].second);
  }
  return entry;
}

bool IsDeviceNamed(int a_iId) { return a_iId == DB_ID_COLORTABLE || a_iId == DB_ID_ECDO || a_iId == DB_ID_ECDOCUSTOM; }

// The table and the lookup labels as lines; with a_pentry and a_iColumn
// each line is also checked against the entry's column (the labels the
// device names are checked only against a first load).
std::string LabelState(DbTestDatabase& a_db, const Entry* a_pentry, int a_iColumn) {
  CDbLabel* pdblabel = a_db->GetDbLabel();
  std::string str = std::string("language ") + pdblabel->GetLanguage() + "\n";
  auto Text = [&](const std::string& a_strKey) -> std::string {
    auto it = a_pentry->texts.find(a_strKey);
    if (it == a_pentry->texts.end()) return "???";
    return (size_t)a_iColumn <= it->second.size() ? it->second[(size_t)a_iColumn - 1] : "";
  };
  std::vector<std::string> keys;
  int iIndex = 0;
  for (const char* sz; (sz = pdblabel->Get(nullptr, iIndex)) != nullptr; iIndex++) {
    const std::string strKey = sz, strText = sz + strlen(sz) + 1;
    str += strKey + "\t" + strText + "\n";
    keys.push_back(strKey);
    if (!a_pentry) continue;
    EXPECT_EQ(strText, Text(strKey)) << strKey;
    const char* szByKey = pdblabel->Get(strKey.c_str(), -1);
    EXPECT_EQ(std::string(szByKey ? szByKey : "(null)"), strText) << strKey;
  }
  if (a_pentry) {
    EXPECT_EQ((size_t)iIndex, a_pentry->texts.size());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
  for (int i = 1; i < DB_IDS; i++) {
    const DbLookup2* p = a_db->LookupEdbid(i);
    if (!p) continue;
    const std::string strLexicon = p->szLexicon ? p->szLexicon : "";
    str += strLexicon + "=" + (p->szLabel ? p->szLabel : "(null)") + "\n";
    const bool blHooked = CDbDatum::Slot(0, i, 0) && CDbDatum::Slot(0, i, 0)->GetLookup();
    if (a_pentry && blHooked) {
      EXPECT_EQ(std::string(p->szLabel ? p->szLabel : "(null)"), Text(strLexicon));
    }
    for (int k = 0; k < p->i32EnumCount && p->pdblookup2enum; k++) {
      const DbLookup2Enum& e = p->pdblookup2enum[k];
      const std::string strEnum = e.szLexicon ? e.szLexicon : "";
      const std::string strLabel = e.szLabel ? e.szLabel : "(null)";
      str += strLexicon + "_" + strEnum + "=" + strLabel + "\n";
      if (a_pentry && blHooked && !IsDeviceNamed(i)) {
        EXPECT_EQ(strLabel, Text("enum_" + strLexicon + "_" + strEnum)) << strLexicon << " " << strEnum;
      }
    }
  }
  return str;
}

// The languages in the order a session changes between them: back and
// forth, and to a column of the same texts as another's.
const char* const kChanges[] = {"en_usa", "de_deu", "fr_fra", "de_deu", "en_usa", "ch_chn", "de_deu"};

TEST(DbLabelsLanguage, EveryChangeLeavesTheColumnAndTheStateOfAFirstLoad) {
  std::map<std::string, std::string> changed;
  {
    DbTestDatabase db(0, true);
    ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
    const Entry entry = ReadEntry(LabelsEntry(db.Services().Driver()));
    ASSERT_GT(entry.texts.size(), 1000u);
    for (const char* szLanguage : kChanges) {
      SCOPED_TRACE(szLanguage);
      ASSERT_EQ(entry.columns.count(szLanguage), 1u);
      ASSERT_EQ(g_poslocale->SetLanguage(szLanguage), OS_STS_SUCCESS);
      ASSERT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
      const std::string strState = LabelState(db, &entry, entry.columns.at(szLanguage));
      if (changed.count(szLanguage)) {
        EXPECT_EQ(strState, changed[szLanguage]);
      }
      changed[szLanguage] = strState;
    }
    EXPECT_EQ(changed["de_deu"].find("tooltip_help\tHilfe\n") != std::string::npos, true);
    EXPECT_EQ(changed["en_usa"].find("tooltip_help\tHelp\n") != std::string::npos, true);
  }
  for (const auto& kv : changed) {
    SCOPED_TRACE(kv.first);
    DbTestDatabase db(0, true);
    ASSERT_EQ(g_poslocale->SetLanguage(kv.first.c_str()), OS_STS_SUCCESS);
    ASSERT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
    EXPECT_EQ(LabelState(db, nullptr, 0), kv.second);
  }
}

// A text whose setting label differs between two columns and one whose
// label is the same in both: after each change the first shows its
// column's text and the second its one text; keys the text lacks "???".
TEST(DbLabelsLanguage, SettingLabelsFollowEveryChangeOfTheirText) {
  DbTestDatabase db(0, true);
  ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  const DbLookup2* pChanging = db->LookupEdbid(DB_ID_BRIGHTNESS);
  const DbLookup2* pSame = db->LookupEdbid(DB_ID_CONTRAST);
  const DbLookup2* pMissing = db->LookupEdbid(DB_ID_XRESOLUTION);
  ASSERT_TRUE(pChanging && pSame && pMissing && pChanging->szLexicon && pSame->szLexicon);
  const std::string strText = std::string("<labels bytes='0' records='2'><a>bytes=0,0</a><en_usa>bytes=1,1</en_usa>") +
                              "<de_deu>bytes=1,2</de_deu><endlangs></endlangs><a>" + pChanging->szLexicon +
                              "</a><c>Brightness</c><d>Helligkeit</d><a>" + pSame->szLexicon +
                              "</a><c>Contrast</c><d>Contrast</d></labels>";
  CDbLabel* pdblabel = db->GetDbLabel();
  for (const char* szLanguage : {"en_usa", "de_deu", "en_usa", "de_deu", "de_deu"}) {
    SCOPED_TRACE(szLanguage);
    ASSERT_EQ(g_poslocale->SetLanguage(szLanguage), OS_STS_SUCCESS);
    ASSERT_EQ(pdblabel->LoadText(szLanguage, strText.c_str(), strText.size()), OS_STS_SUCCESS);
    EXPECT_STREQ(pChanging->szLabel, strcmp(szLanguage, "de_deu") ? "Brightness" : "Helligkeit");
    EXPECT_STREQ(pSame->szLabel, "Contrast");
    EXPECT_STREQ(pMissing->szLabel, "???");
  }
  // Back to the entry of driver.so: every label from its column again.
  const Entry entry = ReadEntry(LabelsEntry(db.Services().Driver()));
  const size_t sizetColumn = (size_t)entry.columns.at("de_deu");
  ASSERT_EQ(db->GetDbLabel()->Load("de_deu"), OS_STS_SUCCESS);
  for (const DbLookup2* p : {pChanging, pSame, pMissing}) {
    ASSERT_EQ(entry.texts.count(p->szLexicon), 1u) << p->szLexicon;
    EXPECT_EQ(std::string(p->szLabel), entry.texts.at(p->szLexicon).at(sizetColumn - 1)) << p->szLexicon;
  }
}

}  // namespace
