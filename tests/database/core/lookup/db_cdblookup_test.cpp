// Tests of the lookup and label tables over the resources of driver.so, and
// of their loaders against hostile texts.
#include <gtest/gtest.h>

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "db_cdblabel.h"
#include "db_cdblookup.h"
#include "db_deviceheaders.h"
#include "db_testdb.h"
#include "os_cosresource.h"

namespace {

// a_i in hexadecimal, as the entry writes numbers.
std::string Hex(int a_i) {
  // Eight hexadecimal digits are the most a 32-bit value needs, so sixteen characters leave room.
  // No 0x goes in front: 119 comes out as "77".
  char sz[16];
  snprintf(sz, sizeof sz, "%x", (unsigned)a_i);
  return sz;
}

// The LOOKUP entry of driver.so as text.
std::string DriverEntry(const char* a_szDriver, const char* a_szName) {
  // The last argument of Open picks a data resource. A failed open answers an empty string, which
  // the callers rule out with ASSERT_FALSE before they use the text.
  COsResource osresource;
  if (osresource.Open(a_szDriver, a_szName, OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) return "";
  // The bytes are copied by their reported size before Close, so the string does not depend on the
  // resource staying open.
  std::string str((const char*)osresource.GetPointer(), (size_t)osresource.GetSize());
  osresource.Close();
  return str;
}

// Numbers are hexadecimal, so the second id is 0x77, which is 119. The header holds the highest
// index and not the count: records='000001' stands for the two records here and enums='000001' for
// the two items. The second record has empty <c> and <l> elements, which the tests use for the
// lookups by empty lexicon.
const char kTwoRecords[] =
    "<lookup bytes='000000' records='000001' enums='000001'><a>DB_ID_ADFUNIQUE</a><b>6</b><c>adfunique</c><k>1</k>"
    "<l>adfunique</l><Z><l>DB_ID_ADFUNIQUE_ENUM_FALSE</l><m>1</m><n>false</n><l>DB_ID_ADFUNIQUE_ENUM_TRUE</l><m>2</m>"
    "<n>true</n></Z><a>DB_ID_TAPIR</a><b>77</b><c></c><k>2000000</k><l></l></lookup>";

}  // namespace

TEST(DbLookup, SearchesOverTheShippedTable) {
  DbTestDatabase db;
  ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  // The lexicon need not follow the name of the id: DB_ID_AUTOMATICDESKEW carries "imagedeskew".
  // The search for "automaticdeskew" must therefore find nothing, which shows that names are not
  // searched.
  const DbLookup2* p = db->LookupLexicon("imagedeskew");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->u32Id, (uint32_t)DB_ID_AUTOMATICDESKEW);
  EXPECT_EQ(db->LookupLexicon("automaticdeskew"), nullptr);
  // Zero and DB_ID_LAST are the two ends of the id range and own no record, nor do the unused
  // numbers listed in DB_ID_GAPS. All of them answer null and not a neighbouring record.
  EXPECT_EQ(db->LookupEdbid(0), nullptr);
  EXPECT_EQ(db->LookupEdbid(DB_ID_LAST), nullptr);
  for (int k = 0; k < DB_ID_GAP_COUNT; k++) EXPECT_EQ(db->LookupEdbid(DB_ID_GAPS[k]), nullptr) << DB_ID_GAPS[k];
  ASSERT_NE(db->LookupEdbid(DB_ID_XRESOLUTION), nullptr);
  EXPECT_STREQ(db->LookupEdbid(DB_ID_XRESOLUTION)->szName, "DB_ID_XRESOLUTION");

  // The lexicon of an item says nothing about its number: "300_dpi" has the value 9. The expected
  // values are therefore written out.
  struct EnumCase {
    int iId;
    const char* szLexicon;
    int iValue;
  } acase[] = {{DB_ID_XRESOLUTION, "300_dpi", 9}, {DB_ID_HALFTONES, "3levelscreen", 4}, {DB_ID_AUTOSCAN, "true", 1}};
  for (const EnumCase& c : acase) {
    // An item is found in two steps, first the record by id and then the item by lexicon within
    // that record. A lexicon such as "true" can belong to many settings, so the record has to be
    // given.
    const DbLookup2Enum* pe = db->LookupLexiconEnum(db->LookupEdbid(c.iId), c.szLexicon);
    ASSERT_NE(pe, nullptr) << c.szLexicon;
    EXPECT_EQ((int)pe->u32Value, c.iValue) << c.szLexicon;
  }
  // LookupDbEnumIndex takes a position in the item list, not a value: position 0 holds the value 5
  // here. A position past the end answers null.
  const DbLookup2Enum* pe = db->LookupDbEnumIndex(db->LookupEdbid(DB_ID_AUTOCOLORCONTENT), 0);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->u32Value, 5u);
  EXPECT_EQ(db->LookupDbEnumIndex(db->LookupEdbid(DB_ID_AUTOCOLORCONTENT), 99), nullptr);
  // A null record is answered with null and a log line, so the result of a failed LookupEdbid can
  // be handed on directly.
  EXPECT_EQ(db->LookupLexiconEnum(nullptr, "true"), nullptr);
  EXPECT_TRUE(db.Services().Log().Has("a_pdblookup2 is NULL..."));

  // Each of the 44 window-bin lexicons finds exactly its own item.
  const DbLookup2* pWindowBin = db->LookupEdbid(DB_ID_WINDOWBIN);
  ASSERT_NE(pWindowBin, nullptr);
  ASSERT_EQ(pWindowBin->i32EnumCount, 44);
  const char* aszKind[] = {"frontbitonal", "rearbitonal", "frontcolor", "rearcolor"};
  // Eleven windows with four kinds each make the 44 items. The value is the window times four plus
  // the position of the kind: "rearcolor_10" is 10 * 4 + 3 = 43, the last one. The window number
  // is written with two digits, so "frontcolor_00" is the item with the value 2.
  for (int w = 0; w <= 10; w++)
    for (int k = 0; k < 4; k++) {
      char szLexicon[32];
      snprintf(szLexicon, sizeof szLexicon, "%s_%02d", aszKind[k], w);
      const DbLookup2Enum* pItem = db->LookupLexiconEnum(pWindowBin, szLexicon);
      ASSERT_NE(pItem, nullptr) << szLexicon;
      EXPECT_EQ((int)pItem->u32Value, w * 4 + k);
    }
  // The record of the id-0 object is the first of the resource.
  DbLookup2* pFirst = db->LookupGet(CDbDatum::Slot(0, 0, 0));
  ASSERT_NE(pFirst, nullptr);
  EXPECT_STREQ(pFirst->szName, "DB_ID_ACDLEARNMODE");
  // Window copies carry the record too.
  EXPECT_EQ(CDbDatum::Slot(9, DB_ID_FRAMEWIDTH, 5)->GetLookup(), db->LookupEdbid(DB_ID_FRAMEWIDTH));
}

TEST(DbLookup, PrivateCopyLeavesTheSettingsAlone) {
  DbTestDatabase db;
  std::string strEntry = DriverEntry(db.Services().Driver(), "LOOKUP");
  ASSERT_FALSE(strEntry.empty());
  // The record is taken through a setting and not through the table, because the link from setting
  // to record is what a second load could disturb.
  DbLookup2* pBefore = CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2)->GetLookup();
  {
    // The inner block destroys the private table before the setting is looked at again. Had the
    // load linked the settings to its own records, the checks after the block would meet a
    // different pointer.
    CDbLookup dblookup;
    ASSERT_EQ(dblookup.Open2(DB_API_NATIVE, nullptr, strEntry.c_str(), strEntry.size(), false), OS_STS_SUCCESS);
    // The same id has to give a different address here, which proves that the private table holds
    // records of its own.
    EXPECT_NE(dblookup.FindEdbid(DB_ID_BRIGHTNESS), pBefore);
    EXPECT_EQ(dblookup.GetRecordCount(), DB_SETTING_COUNT);
  }
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2)->GetLookup(), pBefore);
  EXPECT_STREQ(pBefore->szName, "DB_ID_BRIGHTNESS");
}

// Every id finds its own record, and only ids of the table loaded last are
// found.
TEST(DbLookup, EveryIdFindsItsRecordInTheTableLoadedLast) {
  DbTestDatabase db;
  std::string strEntry = DriverEntry(db.Services().Driver(), "LOOKUP");
  ASSERT_FALSE(strEntry.empty());
  CDbLookup dblookup;
  ASSERT_EQ(dblookup.Open2(DB_API_NATIVE, nullptr, strEntry.c_str(), strEntry.size(), false), OS_STS_SUCCESS);
  std::set<uint32_t> setIds;
  // Records with the id 0 are skipped because FindEdbid does not look them up. The ids are
  // compared, not the record addresses, so the check is that the record found carries the id asked
  // for.
  for (int i = 0; i < dblookup.GetRecordCount(); i++) {
    const DbLookup2* p = dblookup.GetRecord(i);
    if (!p->u32Id) continue;
    setIds.insert(p->u32Id);
    const DbLookup2* pFound = dblookup.FindEdbid((int)p->u32Id);
    ASSERT_NE(pFound, nullptr) << p->szName;
    EXPECT_EQ(pFound->u32Id, p->u32Id) << p->szName;
  }
  // Guards the loop above: with an empty or short table it would have passed without checking
  // much.
  ASSERT_GT(setIds.size(), 300u);
  // These numbers lie below, between and far beyond the ids, up to the largest int, so an index
  // taken from them unchecked would leave the table. One that does belong to a record is skipped,
  // so the list survives a growing table.
  for (int iId : {-1, 0, DB_ID_GAPS[0], (int)DB_ID_LAST, 1023, 1024, 5000, INT_MAX}) {
    if (setIds.count((uint32_t)iId)) continue;
    EXPECT_EQ(dblookup.FindEdbid(iId), nullptr) << iId;
  }
  // The same object is loaded a second time with a much smaller table. DB_ID_BRIGHTNESS was found
  // before and must now be gone, so nothing of the first index may remain. The length is sizeof
  // minus one to leave out the closing NUL.
  ASSERT_EQ(dblookup.Open2(DB_API_NATIVE, nullptr, kTwoRecords, sizeof kTwoRecords - 1, false), OS_STS_SUCCESS);
  EXPECT_EQ(dblookup.FindEdbid(DB_ID_BRIGHTNESS), nullptr);
  ASSERT_NE(dblookup.FindEdbid(6), nullptr);
  EXPECT_STREQ(dblookup.FindEdbid(6)->szName, "DB_ID_ADFUNIQUE");
  ASSERT_NE(dblookup.FindEdbid(0x77), nullptr);
  EXPECT_STREQ(dblookup.FindEdbid(0x77)->szName, "DB_ID_TAPIR");
}

TEST(DbLookup, HostileTextsAreRefusedAndLeaveTheTableAsItWas) {
  DbTestServices services;
  CDbLookup dblookup;
  // A good table is loaded first, because each refusal below is also judged by what it leaves
  // behind.
  ASSERT_EQ(dblookup.Open2(DB_API_NATIVE, nullptr, kTwoRecords, sizeof kTwoRecords - 1, false), OS_STS_SUCCESS);
  ASSERT_NE(dblookup.FindEdbid(6), nullptr);
  const DbLookup2* pGood = dblookup.FindEdbid(6);

  // 514 records exceed both the limit named in the case and the announced hexadecimal 200, which
  // is 512.
  std::string strMany = "<lookup bytes='000000' records='000200' enums='000000'>";
  for (int i = 0; i < 514; i++) strMany += "<a>DB_ID_X</a><b>1</b>";
  strMany += "</lookup>";
  // The text of a case is meant to fail for the reason in szWhat, which is printed when it does
  // not. In the id case DB_IDS is the first number past the table, written in hexadecimal as the
  // loader reads it.
  struct Case {
    const char* szWhat;
    std::string strText;
  } acase[] = {
      {"field before the first record", "<lookup bytes='0' records='000001' enums='000000'><b>5</b><a>DB_ID_A</a></lookup>"},
      {"item before the first record",
       "<lookup bytes='0' records='000001' enums='000001'><Z><l>DB_ID_A_ENUM_B</l><m>1</m><n>b</n></Z></lookup>"},
      {"more records than announced",
       "<lookup bytes='0' records='000000' enums='000000'><a>DB_ID_A</a><b>1</b><a>DB_ID_B</a><b>2</b></lookup>"},
      {"more items than announced",
       "<lookup bytes='0' records='000000' enums='000000'><a>DB_ID_A</a><b>1</b><Z><l>x</l><m>1</m><n>x</n><l>y</l>"
       "<m>2</m><n>y</n></Z></lookup>"},
      {"more than 512 records", strMany},
      {"an id outside the table",
       "<lookup bytes='0' records='000000' enums='000000'><a>DB_ID_A</a><b>" + Hex(DB_IDS) + "</b></lookup>"},
      {"a huge item count", "<lookup bytes='0' records='000000' enums='ffffff'><a>DB_ID_A</a><b>1</b></lookup>"},
      {"no header", "<lookup><a>DB_ID_A</a><b>1</b></lookup>"},
      {"no records", "<lookup bytes='0' records='000000' enums='000000'></lookup>"},
      {"not XML", "<lookup bytes='0' records='000000' enums='000000'><a>DB_ID_A</a"},
  };
  // All cases use the same object in turn, so a refused load must also leave nothing that would
  // upset the next one.
  for (const Case& c : acase) {
    EXPECT_NE(dblookup.Open2(DB_API_NATIVE, nullptr, c.strText.c_str(), c.strText.size(), false), OS_STS_SUCCESS)
        << c.szWhat;
    // The table loaded before still answers.
    EXPECT_EQ(dblookup.FindEdbid(6), pGood) << c.szWhat;
    // Reading the name through the old pointer checks the contents of the record as well as its
    // address.
    EXPECT_STREQ(pGood->szName, "DB_ID_ADFUNIQUE");
  }
  // The text is the good one from above, so the refusal can only come from the API number.
  EXPECT_EQ(dblookup.Open2((EDBAPI)2, nullptr, kTwoRecords, sizeof kTwoRecords - 1, false), DB_STS_BADARG);
  // Without a text the loader turns to the named library. A path that cannot be opened gives a bad
  // argument and the log line checked next.
  EXPECT_EQ(dblookup.Open2(DB_API_NATIVE, "/nonexistent/lib.so", nullptr, 0, false), DB_STS_BADARG);
  EXPECT_TRUE(services.Log().Has("Error finding API...LOOKUP"));
  // Empty lexicons are found by id only.
  const DbLookup2* pTapir = dblookup.FindEdbid(0x77);
  // The record with the empty lexicons is present, as the search by id shows. An empty search word
  // would match it if empty strings were compared like others, so null here is a rule of its own.
  ASSERT_NE(pTapir, nullptr);
  EXPECT_EQ(dblookup.FindLexicon(""), nullptr);
  EXPECT_EQ(dblookup.FindDriverLexicon(""), nullptr);
  EXPECT_EQ(dblookup.FindDriverLexicon("adfunique"), pGood);
}

TEST(DbLabels, LanguageColumnsAndTheLookupLabels) {
  DbTestDatabase db(1);
  // SetLanguage alone leaves the labels as they are. UpdateLabels then reads the language from the
  // locale and loads its column, so the two calls belong in this order.
  ASSERT_EQ(g_poslocale->SetLanguage("de_deu"), OS_STS_SUCCESS);
  ASSERT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
  EXPECT_STREQ(db->LabelGet("tooltip_help", "???", -1), "Hilfe");
  // The index -1 asks for a search by key. The second argument is the answer for a key that is not
  // in the table.
  EXPECT_STREQ(db->LabelGet("no_such_key", "fallback", -1), "fallback");
  // A second update in the same language succeeds without loading anything and says so in the log.
  // A test that needs a real reload has to call Load or LoadText on the label table.
  EXPECT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
  EXPECT_TRUE(db.Services().Log().Has("Language strings already loaded de_deu"));
  ASSERT_EQ(g_poslocale->SetLanguage("en_usa"), OS_STS_SUCCESS);
  ASSERT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
  EXPECT_STREQ(db->LabelGet("tooltip_help", "???", -1), "Help");
  // Setting labels have the lexicon as key; empty lexicons get "???".
  const DbLookup2* p = db->LookupEdbid(DB_ID_BRIGHTNESS);
  ASSERT_NE(p->szLabel, nullptr);
  EXPECT_STRNE(p->szLabel, "???");
  EXPECT_STREQ(db->LookupEdbid(DB_ID_TAPIR)->szLabel, "???");
  const DbLookup2* pInput = db->LookupEdbid(DB_ID_INPUTDOCUMENT);
  ASSERT_GT(pInput->i32EnumCount, 0);
  EXPECT_NE(pInput->pdblookup2enum[0].szLabel, nullptr);
  // Indexed reading: key, NUL, text; null past the end.
  const char* sz = db->LabelGet(nullptr, nullptr, 0);
  ASSERT_NE(sz, nullptr);
  EXPECT_NE(sz[strlen(sz) + 1], '\0');
  // Null past the end is what lets a caller walk the table without knowing its size.
  EXPECT_EQ(db->LabelGet(nullptr, nullptr, 100000), nullptr);
}

TEST(DbLabels, AFailedReloadKeepsTheLoadedColumn) {
  DbTestDatabase db;
  ASSERT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
  const char* szHelp = db->LabelGet("tooltip_help", nullptr, -1);
  ASSERT_NE(szHelp, nullptr);
  // The pointer is kept, not a copy of the text. The later comparison reads through both the old
  // and the current pointer, so a failed load that gave up the old column would show up.
  const char* szLabel = db->LookupEdbid(DB_ID_BRIGHTNESS)->szLabel;
  CDbLabel* pdblabel = db->GetDbLabel();
  // In order: no text at all, a root element that never closes, a header without the column
  // en_usa, and a header that announces five records with none following.
  const char* aszBad[] = {"", "<labels>", "<labels records='1'><a>bytes=0,0</a><xx_yyy>bytes=1,1</xx_yyy><endlangs></endlangs></labels>",
                          "<labels records='5'><a>bytes=0,0</a><en_usa>bytes=1,1</en_usa><endlangs></endlangs></labels>"};
  for (const char* szBad : aszBad) {
    EXPECT_NE(pdblabel->LoadText("en_usa", szBad, strlen(szBad)), OS_STS_SUCCESS) << szBad;
    EXPECT_STREQ(db->LabelGet("tooltip_help", nullptr, -1), "Help");
    // The lookup labels still point into live memory.
    EXPECT_STREQ(db->LookupEdbid(DB_ID_BRIGHTNESS)->szLabel, szLabel);
  }
  // A ragged text never reads another record's column; CDATA loses its markers.
  const char szRagged[] =
      "<labels bytes='0' records='3'><a>bytes=0,0</a><en_usa>bytes=1,1</en_usa><de_deu>bytes=1,2</de_deu>"
      "<endlangs></endlangs><a>one</a><c>One</c><a>two</a><c><![CDATA[<Two>]]></c><d>Zwei</d></labels>";
  // German is column 2, but the record "one" has a single text. Its German label must be empty and
  // not "Zwei", which belongs to the next record.
  ASSERT_EQ(g_poslocale->SetLanguage("de_deu"), OS_STS_SUCCESS);
  ASSERT_EQ(pdblabel->LoadText("de_deu", szRagged, strlen(szRagged)), OS_STS_SUCCESS);
  EXPECT_STREQ(pdblabel->Get("one", -1), "");
  EXPECT_STREQ(pdblabel->Get("two", -1), "Zwei");
  ASSERT_EQ(g_poslocale->SetLanguage("en_usa"), OS_STS_SUCCESS);
  // The same text read for column 1 finds both records filled. The angle brackets inside the CDATA
  // section belong to the text and stay.
  ASSERT_EQ(pdblabel->LoadText("en_usa", szRagged, strlen(szRagged)), OS_STS_SUCCESS);
  EXPECT_STREQ(pdblabel->Get("one", -1), "One");
  EXPECT_STREQ(pdblabel->Get("two", -1), "<Two>");
}

TEST(DbLookup, DumpWritesEveryRecordIntoTheLogFolder) {
  DbTestDatabase db;
  db->LookupDump("lookup.txt");
  std::string strText;
  DIR* pdir = opendir(db.Services().LogFolder().c_str());
  ASSERT_NE(pdir, nullptr);
  // The dump does not keep the plain name it was given, so the folder is searched for the result.
  while (struct dirent* p = readdir(pdir)) {
    std::string strName = p->d_name;
    // The expected name has 20 characters: 7 for "lookup_", 9 that differ from run to run and 4
    // for ".txt". Looking at prefix and length avoids having to know the middle part.
    if (strName.rfind("lookup_", 0) == 0 && strName.size() == 20)
      strText = testsupport::ReadFile(db.Services().LogFolder() + "/" + strName);
  }
  closedir(pdir);
  // A result of 0 from rfind with the start position 0 means that the text begins with this name.
  // It also fails when no dump was found and the text stayed empty.
  EXPECT_EQ(strText.rfind("DB_ID_ACDLEARNMODE", 0), 0u);
  EXPECT_NE(strText.find("\tDB_ID_ADFUNIQUE_ENUM_TRUE"), std::string::npos);
  size_t sizetLines = 0;
  // Lines are counted by their CR LF pairs, and each search goes on two characters later, behind
  // the pair just counted.
  for (size_t i = strText.find("\r\n"); i != std::string::npos; i = strText.find("\r\n", i + 2)) sizetLines++;
  // More than 1316 lines can only be reached if the items are written as well as the records.
  EXPECT_GT(sizetLines, 316u + 1000u);
}

TEST(DbLabels, DeviceNamesLabelColourTablesAndEcdoValues) {
  DbTestDatabase db;
  ASSERT_EQ(g_poslocale->SetLanguage("en_usa"), OS_STS_SUCCESS);
  ASSERT_EQ(db->UpdateLabels(), OS_STS_SUCCESS);
  const DbLookup2* pColor = db->LookupEdbid(DB_ID_COLORTABLE);
  const DbLookup2* pEcdo = db->LookupEdbid(DB_ID_ECDO);
  ASSERT_NE(pColor, nullptr);
  ASSERT_NE(pEcdo, nullptr);
  // The labels are copied as strings before the device headers are filled, because these four
  // tables must show the same texts after the reload.
  std::string strTable2 = db->LookupDbEnum(pColor, 2)->szLabel;
  std::string strTable5 = db->LookupDbEnum(pColor, 5)->szLabel;
  std::string strTable6 = db->LookupDbEnum(pColor, 6)->szLabel;
  std::string strTable8 = db->LookupDbEnum(pColor, 8)->szLabel;
  std::string strEcdo4 = db->LookupDbEnum(pEcdo, 4)->szLabel;

  // Record 0 is passed over; a built-in table (3) takes its label in the
  // loaded language again.
  DbColorTableHeader* pct = (DbColorTableHeader*)db->DeviceGetColorTableHeader();
  // How the list is read: value 70 matches no item and is skipped, table 2 keeps its own label,
  // and the entry with value 0 and an empty label ends the list. Table 6 behind that end therefore
  // keeps its label too.
  const struct {
    int32_t i32Value;
    const char* szLabel;
  } aentry[] = {{7, "Passed over"}, {7, "Own table"}, {2, "Not the default"}, {70, "No such item"},
                {8, nullptr},       {3, "Stale"},     {0, ""},                {6, "After the end"}};
  for (int i = 0; i < (int)(sizeof aentry / sizeof aentry[0]); i++) {
    pct[i].i32Value = aentry[i].i32Value;
    if (aentry[i].szLabel)
      strcpy(pct[i].szLabel, aentry[i].szLabel);
    else
      memset(pct[i].szLabel, 'x', sizeof pct[i].szLabel);  // no NUL: never used as a label
  }
  // Unlike the colour tables, entry 0 counts here. The entry with value 0 ends the list again, so
  // value 4 behind it must not receive "After the end".
  DbEcdoHeader* pecdo = (DbEcdoHeader*)db->DeviceGetEcdoHeader();
  pecdo[0] = {3, "red", "red-flatbed", "Red dropout", "plain"};
  pecdo[1] = {0, "", "", "", ""};
  pecdo[2] = {4, "after", "after", "After the end", "plain"};
  // Load is called directly because UpdateLabels does nothing when the language has not changed,
  // and the device names are applied during a load.
  ASSERT_EQ(db->GetDbLabel()->Load("en_usa"), OS_STS_SUCCESS);

  // Table 5 does not occur in the headers at all, while tables 2, 6 and 8 do and are passed over
  // for different reasons. All four must show the label copied above.
  struct Case {
    const DbLookup2* p;
    int iValue;
    std::string strLabel;
  } acase[] = {{pColor, 7, "Own table"}, {pColor, 3, "picture"},    {pColor, 2, strTable2},
               {pColor, 8, strTable8},   {pColor, 5, strTable5},    {pColor, 6, strTable6},
               {pEcdo, 3, "Red dropout"}, {pEcdo, 4, strEcdo4}};
  for (const Case& c : acase)
    EXPECT_EQ(db->LookupDbEnum(c.p, c.iValue)->szLabel, c.strLabel) << c.p->szLexicon << " " << c.iValue;
  // A dropout's word is the device's name, again after every load.
  EXPECT_STREQ(db->LookupDbEnum(pEcdo, 3)->szLexicon, "red");
  // A reload sets the item labels from the language column anew, so the device's names have to be
  // applied again each time.
  ASSERT_EQ(db->GetDbLabel()->Load("en_usa"), OS_STS_SUCCESS);
  EXPECT_STREQ(db->LookupDbEnum(pEcdo, 3)->szLexicon, "red");
  EXPECT_STREQ(db->LookupDbEnum(pEcdo, 3)->szLabel, "Red dropout");
}
