// The history XML of hand-built history bytes: the global block and header,
// records with their time tags, counts and settings ('z' repeating the last
// block, a shared enum byte, rear values taken from the front when the
// sides are the same), the time filter, and a record cut at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_datafiles.h"
#include "dev_datalock.h"
#include "dev_deviceinfo.h"
#include "dev_history.h"
#include "dev_historyplace.h"
#include "os_barecfg.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "os_cosfile.h"
#include "db_cdbsorter.h"
#include "os_cosxml.h"
#include "os_cosmem.h"
#include "os_memscope.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

std::string U32(uint32_t a_u) {
  std::string str;
  for (int i = 0; i < 4; i++) str.push_back((char)((a_u >> (8 * i)) & 0xFF));
  return str;
}

std::string Item(char a_cTag, const std::string& a_str) { return std::string(1, a_cTag) + U32((uint32_t)a_str.size()) + a_str; }

std::string Global(const std::string& a_strSerial, const std::string& a_strModel, const std::string& a_strApp) {
  std::string str(DEV_HISTORY_GLOBALSIZE, '\0');
  str[0] = '0';
  str.replace(1, a_strSerial.size(), a_strSerial);
  str[33] = '1';
  str.replace(34, a_strModel.size(), a_strModel);
  str[66] = '2';
  str[75] = '3';
  str.replace(76, a_strApp.size(), a_strApp);
  str[268] = '4';
  str.replace(269, 4, U32(DEV_HISTORY_VERSION));
  return str;
}

// Attributes: id 5 a machine range in one byte, id 7 a camera enum in all
// four bins, id 9 a camera range of four bytes in the two front bins and
// the two rear ones.
std::string Header() {
  return std::string("a\x01\x00", 3) + "b" + U32(DEV_HISTORY_VERSION) +
         Item('d', "<db><i><i>5</i><m>9</m></i><i><i>7</i><m>242</m></i><i><i>9</i><m>241</m></i></db>") +
         Item('e', "<edevsts><i><i>0</i><t>SUCCESS</t></i><i><i>12</i><t>ENDOFJOB</t></i>"
                   "<i><i>23</i><t>PAPERJAM</t></i></edevsts>");
}

// Start 2024-03-05 10:20:30; end tag 'A' with the end second.
std::string Start(unsigned a_uMinute, char a_cEndSecond) {
  return std::string("A") + (char)124 + (char)3 + (char)5 + (char)10 + (char)a_uMinute + (char)30 + a_cEndSecond;
}

std::string Xml(const std::string& a_strBytes, int64_t a_i64Since, long* a_plRecords) {
  std::string str;
  *a_plRecords = DevHistoryToXml((const unsigned char*)a_strBytes.data(), a_strBytes.size(), "/h/M_S1.hst",
                                 a_i64Since, &str);
  return str;
}

bool Holds(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }


// The running user's own folder in the scanner's data folder, where his
// history lives.
std::string UserFolder() { return "/.user." + std::to_string(geteuid()); }

// A model's database and a data root below a temporary folder, with a scan
// record of serial number S1 on the ADF.
struct HistoryWrite {
  DbTestDatabase database{0, true};
  testsupport::TempDir tmp;
  DevHistoryScan scan{};
  HistoryWrite() {
    DbRulesConfigure(database.Db(), DbRulesModel{});
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, tmp.path().c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "model");
    std::filesystem::create_directories(tmp.path() + "/model/data/S1");
    scan.edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF;
    scan.i64Start = 1700000000;
    scan.i64End = 1700000030;
    scan.szSerial = "S1";
  }
};

}  // namespace

TEST(DevHistory, RecordsReadBackWithTheirSettings) {
  // Block 1: sides differ (flags 0); id 5 = 200; id 7 shared item 3; id 9
  // front 1000, rear 2000 in both kinds.
  const std::string strBlock = std::string("\x00\x05\xC8\x07\x83\x09", 6) + U32(1000) + U32(2000) + U32(1000) + U32(2000);
  const std::string strBytes = Global("S1", "M", "app") + Header() + Start(20, 40) + "H" + "N\x02" + "Q\x01" +
                               Item('y', "a<b") + "W\x0c" + "X" + (char)strBlock.size() + strBlock + Start(25, 50) +
                               "G" + std::string("other\0", 6) + std::string("O\x2c\x01", 3) + "W\x17" + "z";
  long lRecords = 0;
  const std::string strXml = Xml(strBytes, 0, &lRecords);
  EXPECT_EQ(lRecords, 2);
  EXPECT_EQ(strXml.rfind("<history>\n", 0), 0u) << strXml;
  EXPECT_EQ(strXml.substr(strXml.size() - 10), "</history>");
  for (const char* sz : {"\t\t<key>M_S1_20240305102030</key>\n", "\t\t<hstfile><![CDATA[/h/M_S1.hst]]></hstfile>\n",
                         "\t\t<scanstart>2024/03/05 10:20:30</scanstart>\n",
                         "\t\t<scanend>2024/03/05 10:20:40</scanend>\n", "\t\t<scantime>10</scantime>\n",
                         "\t\t<application>app</application>\n", "\t\t<totalimagecount>2</totalimagecount>\n",
                         "\t\t<totalsheetcount>1</totalsheetcount>\n", "\t\t<ppm>6</ppm>\n",
                         "\t\t<username>a&lt;b</username>\n", "\t\t<status>success</status>\n",
                         "\t\t<edbid005>200</edbid005>\n", "\t\t<edbid007.rc00>ENUM_3</edbid007.rc00>\n",
                         "\t\t<edbid009.rb00>2000</edbid009.rb00>\n", "\t\t<application>other</application>\n",
                         "\t\t<totalimagecount>300</totalimagecount>\n", "\t\t<status>paperjam</status>\n"})
    EXPECT_TRUE(Holds(strXml, sz)) << sz << "\n" << strXml;
  // 'z' repeats the block: the second scan shows the same settings.
  EXPECT_NE(strXml.find("<edbid005>200</edbid005>"), strXml.rfind("<edbid005>200</edbid005>")) << strXml;
}

// Sides the same: the rear bins are not stored and show the front values.
TEST(DevHistory, SidesTheSameShowTheFrontValuesOnTheRear) {
  const std::string strBlock = std::string("\x01\x09", 2) + U32(1000) + U32(1500);
  const std::string strBytes = Global("S1", "M", "") + Header() + Start(20, 40) + std::string("W\0", 2) + "X" +
                               (char)strBlock.size() + strBlock;
  long lRecords = 0;
  const std::string strXml = Xml(std::string(strBytes), 0, &lRecords);
  EXPECT_EQ(lRecords, 1);
  EXPECT_TRUE(Holds(strXml, "<edbid009.fb00>1000</edbid009.fb00>\n\t\t<edbid009.rb00>1000</edbid009.rb00>\n"
                            "\t\t<edbid009.fc00>1500</edbid009.fc00>\n\t\t<edbid009.rc00>1500</edbid009.rc00>"))
      << strXml;
}

// The time filter starts with the first record that starts later than the
// given time; a tail cut inside a record leaves the records before it.
TEST(DevHistory, TimeFilterAndCutTail) {
  const std::string strBytes =
      Global("S1", "M", "") + Header() + Start(20, 40) + std::string("W\0", 2) + Start(22, 40) + std::string("W\0", 2) + Start(24, 40) + std::string("W\0", 2);
  struct Case {
    int64_t i64Since;
    long lRecords;
  } const cases[] = {{0, 3}, {1709634000 /* 2024-03-05 10:20:00 */, 3}, {1709634150 /* 10:22:30 */, 1},
                     {1709634300 /* 10:25:00 */, 0}};
  for (const Case& c : cases) {
    long lRecords = -1;
    const std::string strXml = Xml(strBytes, c.i64Since, &lRecords);
    EXPECT_EQ(lRecords, c.lRecords) << c.i64Since;
    if (c.lRecords == 0) {
      EXPECT_EQ(strXml, "<history>\n</history>");
    }
  }
  long lRecords = -1;
  const std::string strCut = strBytes + Start(26, 40).substr(0, 4);
  const std::string strXml = Xml(strCut, 0, &lRecords);
  EXPECT_EQ(lRecords, 3) << strXml;
  EXPECT_EQ(strXml.substr(strXml.size() - 10), "</history>");
}

// The device data texts, exactly.
TEST(DevDataFiles, AccumulatorsAndMetricsTexts) {
  DevDataAccumulators acc{5, 0, 0};
  char sz[256];
  ASSERT_GT(DevDataAccumulatorsText(&acc, sz, sizeof(sz)), 0);
  EXPECT_STREQ(sz,
               "<accumulators>\n\t<multifeedcount>5</multifeedcount>\n\t<paperjamcount>0</paperjamcount>\n"
               "\t<othererrorcount>0</othererrorcount>\n</accumulators>");
  DevDataAccumulators back{};
  DevDataAccumulatorsRead("<paperjamcount>7</paperjamcount>junk", &back);
  EXPECT_EQ(back.i64Multifeed, 0);
  EXPECT_EQ(back.i64Paperjam, 7);
  ASSERT_GT(DevDataMetricsText(7, 14, sz, sizeof(sz)), 0);
  EXPECT_STREQ(sz, "<metrics><sheetcount>7</sheetcount><imagecount>14</imagecount></metrics>");
  for (const char* szBad : {"", "*", "../x", "a/b", "a b", "S1\n"}) EXPECT_FALSE(DevDataSerialNumberIsSafe(szBad)) << szBad;
  for (const char* szGood : {"S1", "SIM1-000042", "a_b"}) EXPECT_TRUE(DevDataSerialNumberIsSafe(szGood)) << szGood;
}

// Records met before any global block belong to no history and are not
// written; a long value is written whole, never cut inside an escape.
TEST(DevHistory, OutputStaysWellFormed) {
  long lRecords = -1;
  EXPECT_EQ(Xml(Start(20, 40) + std::string("W\0", 2), 0, &lRecords), "");
  EXPECT_EQ(lRecords, 0);
  const std::string strApp(2000, '<');
  const std::string strXml =
      Xml(Global("S1", "M", "") + Header() + Start(20, 40) + "G" + strApp + std::string("\0W\0", 3), 0, &lRecords);
  EXPECT_EQ(lRecords, 1);
  std::string strEscaped;
  for (size_t i = 0; i < strApp.size(); i++) strEscaped += "&lt;";
  EXPECT_TRUE(Holds(strXml, "\t\t<application>" + strEscaped + "</application>\n")) << strXml.substr(0, 300);
}

// A header's lexicon names the settings and enum values; a name that would
// not make a plain element name falls back to the id. A block's sorter
// configuration is written before the record's end, unless it does not
// unpack into one element.
TEST(DevHistory, TheLexiconNamesSettingsAndTheSorterBlockIsShown) {
  MemScope memscope;
  const std::string strLexicon =
      "<lookup bytes='000000' records='000002' enums='000002'><a>DB_ID_FIVE</a><b>5</b><c>five</c><k>1</k>"
      "<l>x y</l><a>DB_ID_SEVEN</a><b>7</b><c>seven</c><k>1</k><l>seven</l><Z><l>DB_ID_SEVEN_ENUM_A</l><m>3</m>"
      "<n>third</n><l>DB_ID_SEVEN_ENUM_B</l><m>4</m><n>fourth</n></Z></lookup>";
  unsigned char* pu8Packed = nullptr;
  unsigned long ulPacked = 0;
  ASSERT_EQ(COsXml::Pack(&pu8Packed, &ulPacked, "<sortmgr><sortpatchconfig><sortpatchenable>true</sortpatchenable>"
                                                "</sortpatchconfig></sortmgr>",
                         CDbSorter::GetStringList()),
            1);
  ASSERT_NE(pu8Packed, nullptr);
  const std::string strPacked((const char*)pu8Packed, ulPacked);
  OSMEMFREE(pu8Packed);
  for (bool blDamaged : {false, true}) {
    SCOPED_TRACE(blDamaged);
    const std::string strSorter = blDamaged ? std::string("\xff\xfe\x01", 3) : strPacked;
    const std::string strBlock = std::string("\x02", 1) + (char)(strSorter.size() & 0xFF) +
                                 (char)(strSorter.size() >> 8) + strSorter + std::string("\x05\xC8\x07\x83", 4);
    const std::string strBytes = Global("S1", "M", "app") + std::string("a\x01\x00", 3) + "b" +
                                 U32(DEV_HISTORY_VERSION) + Item('c', strLexicon) + Header().substr(8) +
                                 Start(20, 40) + "H" + "W\x0c" + "X" + (char)strBlock.size() + strBlock;
    long lRecords = 0;
    const std::string strXml = Xml(strBytes, 0, &lRecords);
    EXPECT_EQ(lRecords, 1);
    for (const char* sz : {"\t\t<five>200</five>\n", "\t\t<seven.fb00>third</seven.fb00>\n",
                           "\t\t<seven.rc00>third</seven.rc00>\n"})
      EXPECT_TRUE(Holds(strXml, sz)) << sz << "\n" << strXml;
    EXPECT_EQ(Holds(strXml, "<sortpatchenable>true</sortpatchenable>"), !blDamaged) << strXml;
    COsXml osxml;
    EXPECT_EQ(osxml.DocumentLoad(strXml.c_str(), (int)strXml.size() + 1), OS_STS_SUCCESS) << strXml;
  }
}

// A scanner of the device list: device.xml values written escaped, the
// serial number from the folder, the accumulators read back; missing files
// leave their entries out.
TEST(DevDataFiles, DeviceInfoOfAFolder) {
  EXPECT_EQ(DevDataDeviceInfoFromTexts(
                "S1", "<device><model>M&lt;1</model><connection><![CDATA[usb<2>]]></connection></device>",
                "<accumulators><paperjamcount>3</paperjamcount></accumulators>"),
            "\t\t<tw_log>\n\t\t\t<model>M&amp;lt;1</model>\n\t\t\t<connection>usb&lt;2&gt;</connection>"
            "\n\t\t\t<serialnumber>S1</serialnumber>\n\t\t<accumulators>\n\t\t\t<multifeedcount>0</multifeedcount>"
            "\n\t\t\t<paperjamcount>3</paperjamcount>\n\t\t\t<othererrorcount>0</othererrorcount>\n\t\t</accumulators>"
            "\n\t\t</tw_log>");
  EXPECT_EQ(DevDataDeviceInfoFromTexts("S2", nullptr, nullptr).find("<model>"), std::string::npos);
}

// A header goes before a record whenever the file's last attribute table is
// not the running database's, not only after a driver update: the records
// that follow are read with it. An unchanged table adds none.
TEST(DevHistory, AHeaderIsAppendedWhenTheAttributeTableDiffers) {
  COsMem osmem(OS_MEMMETHOD_MALLOC, 1);
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, tmp.path().c_str());
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "model");
  CDatabase db;
  ASSERT_EQ(db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, testsupport::DriverSo(), false), DB_STS_SUCCESS);
  DevHistoryScan scan{};
  scan.edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF;
  scan.i64Start = 1700000000;
  scan.i64End = 1700000030;
  scan.szSerial = "S1";
  scan.szModel = "M";
  scan.szApplication = "app";
  scan.szUser = "user";
  const std::string strHst = tmp.path() + "/model/data/S1" + UserFolder() + "/M_S1.hst";
  const std::string strHeader = std::string("a\x01\x00" "b", 4) + U32(DEV_HISTORY_VERSION) + "d";
  struct Case {
    const char* szName;
    bool blStored;   // the file starts with the hand-made header of another table
    int iAppends;
    size_t sizetHeaders;
  } const cases[] = {{"new file, two scans", false, 2, 1}, {"another table stored", true, 1, 2},
                     {"another table stored, two scans", true, 2, 2}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(tmp.path() + "/model");
    std::filesystem::create_directories(tmp.path() + "/model/data/S1" + UserFolder());
    // Owner-only, as the history code makes it: a wider one would be passed over.
    std::filesystem::permissions(tmp.path() + "/model/data/S1" + UserFolder(), std::filesystem::perms::owner_all);
    if (c.blStored) testsupport::WriteFile(strHst, Global("S1", "M", "") + Header() + Start(20, 40) + std::string("W\0", 2));
    DevDataLockHolder holderLock;
    for (int i = 0; i < c.iAppends; i++) DevHistoryWrite(&holderLock, &db, &scan);
    const std::string strBytes = testsupport::ReadFile(strHst);
    size_t sizetHeaders = 0;
    for (size_t at = strBytes.find(strHeader); at != std::string::npos; at = strBytes.find(strHeader, at + 1))
      sizetHeaders++;
    EXPECT_EQ(sizetHeaders, c.sizetHeaders) << c.szName;
    std::string strStored;
    ASSERT_TRUE(DevHistoryLastAttributeText((const unsigned char*)strBytes.data(), strBytes.size(), &strStored));
    EXPECT_NE(strStored.find("</db>"), std::string::npos) << c.szName;
    EXPECT_EQ(strStored.find("<i><i>7</i><m>242</m></i>"), std::string::npos) << c.szName << ": the old table still last";
    long lRecords = 0;
    Xml(strBytes, 0, &lRecords);
    EXPECT_EQ(lRecords, c.iAppends + (c.blStored ? 1 : 0)) << c.szName;
  }
}

// The attribute table asks only ranges for their default maximum: a write
// over a model's whole database logs no error (each would be flushed, at
// every scan end), and the one-byte mark stays with ranges.
TEST(DevHistory, AWriteOverAModelsDatabaseLogsNoErrorAndMarksOnlyRangesOneByte) {
  HistoryWrite write;
  DbTestDatabase& database = write.database;
  const testsupport::TempDir& tmp = write.tmp;
  DevHistoryScan& scan = write.scan;
  scan.szModel = "M";
  scan.szApplication = "app";
  scan.szUser = "user";
  const size_t sizetLogBefore = database.Services().Log().Text().size();
  DevDataLockHolder holderLock;
  DevHistoryWrite(&holderLock, &database.Db(), &scan);
  const std::string strLog = database.Services().Log().Text().substr(sizetLogBefore);
  EXPECT_EQ(strLog.find("not a range"), std::string::npos) << strLog.substr(0, 2000);
  const std::string strBytes = testsupport::ReadFile(tmp.path() + "/model/data/S1" + UserFolder() + "/M_S1.hst");
  std::string strTable;
  ASSERT_TRUE(DevHistoryLastAttributeText((const unsigned char*)strBytes.data(), strBytes.size(), &strTable));
  int aiKinds[4] = {};
  for (size_t at = strTable.find("<m>"); at != std::string::npos; at = strTable.find("<m>", at + 1)) {
    const unsigned u = (unsigned)atoi(strTable.c_str() + at + 3);
    aiKinds[u & 3]++;
    EXPECT_TRUE((u & 8) == 0 || (u & 3) == 1) << "one byte marked on a setting that is no range: " << u;
  }
  EXPECT_GT(aiKinds[1], 0) << "ranges: " << strTable;
  EXPECT_GT(aiKinds[2], 0) << "enums: " << strTable;
}

// A scan record without program, model or user names is written with empty
// ones (the record then carries its program's name whole: an empty one).
TEST(DevHistory, ARecordWithoutNamesIsWrittenWithEmptyOnes) {
  HistoryWrite write;
  DbTestDatabase& database = write.database;
  const testsupport::TempDir& tmp = write.tmp;
  DevHistoryScan& scan = write.scan;
  DevDataLockHolder holderLock;
  DevHistoryWrite(&holderLock, &database.Db(), &scan);
  const std::string strBytes = testsupport::ReadFile(tmp.path() + "/model/data/S1" + UserFolder() + "/_S1.hst");
  ASSERT_GT(strBytes.size(), (size_t)DEV_HISTORY_GLOBALSIZE);
  std::string strXml;
  EXPECT_EQ(DevHistoryToXml((const unsigned char*)strBytes.data(), strBytes.size(), "/h/_S1.hst", 0, &strXml), 1);
  EXPECT_TRUE(Holds(strXml, "\t\t<application></application>\n")) << strXml;
}

namespace {

// In the default installation every user's sessions share the data folder
// below the root path. A history holds one user's scans: owner-only, in a
// folder of his own (owner-only too) with its own lock; the data folder's
// lock, every user's, is not taken. A link placed at the history's name is
// not followed: its target keeps its bytes and mode, and the record is not
// kept.
TEST(DevHistory, AHistoryIsOwnerOnlyAndALinkAtItsNameIsNotFollowed) {
  HistoryWrite write;
  const std::string strFolder = write.tmp.path() + "/model/data/S1" + UserFolder();
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH, write.tmp.path().c_str());
  write.scan.szModel = "M";
  const mode_t modeOld = umask(022);
  DevDataLockHolder holderLock;
  DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
  struct stat st;
  ASSERT_EQ(0, stat((strFolder + "/M_S1.hst").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_GT(st.st_size, (off_t)DEV_HISTORY_GLOBALSIZE);
  ASSERT_EQ(0, lstat(strFolder.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "the user's own folder";
  EXPECT_NE(0, stat((write.tmp.path() + "/model/data/data.lock").c_str(), &st))
      << "the history takes its own folder's lock, not the lock every user's session takes";

  testsupport::TempDir tmpElsewhere;
  const std::string strTarget = tmpElsewhere / "target";
  testsupport::WriteFile(strTarget, "");
  ASSERT_EQ(0, chmod(strTarget.c_str(), 0640));
  write.scan.szModel = "L";
  ASSERT_EQ(0, symlink(strTarget.c_str(), (strFolder + "/L_S1.hst").c_str()));
  const size_t sizetLogBefore = write.database.Services().Log().Text().size();
  DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
  EXPECT_EQ(testsupport::ReadFile(strTarget), "");
  ASSERT_EQ(0, stat(strTarget.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(Holds(write.database.Services().Log().Text().substr(sizetLogBefore), "Open failed...<" + strFolder + "/L_S1.hst>"));
  umask(modeOld);
}

uint64_t Fnv1a(const std::string& a_str) {
  uint64_t u64 = 14695981039346656037ull;
  for (unsigned char c : a_str) u64 = (u64 ^ c) * 1099511628211ull;
  return u64;
}

// 400 records over settings blocks of 198 enum settings in four bins (about
// 32 KB of XML each), a new block every 50 records and 'z' between, with
// their applications, counts, users and statuses varied, and a cut tail.
std::string LargeHistory() {
  std::string strDb = "<db>";
  for (int i = 2; i < 200; i++) strDb += "<i><i>" + std::to_string(i) + "</i><m>242</m></i>";
  strDb += "</db>";
  std::string str = Global("S1", "M", "app") + std::string("a\x01\x00", 3) + "b" + U32(DEV_HISTORY_VERSION) +
                    Item('d', strDb) +
                    Item('e', "<edevsts><i><i>0</i><t>SUCCESS</t></i><i><i>12</i><t>ENDOFJOB</t></i>"
                              "<i><i>23</i><t>PAPERJAM</t></i></edevsts>");
  for (int i = 0; i < 400; i++) {
    str += Start((unsigned)(i % 60), (char)(40 + i % 19));
    str += i % 3 ? std::string("H") : "G" + std::string("scan app ") + std::to_string(i) + std::string(1, '\0');
    str += std::string("N") + (char)(i % 200) + "Q" + (char)(1 + i % 100);
    if (i % 7 == 0) str += Item('y', "user<" + std::to_string(i) + ">&");
    str += std::string("W") + (char)(i % 5 == 0 ? 23 : i % 2 ? 12 : 0);
    if (i % 50 == 0) {
      std::string strBlock(1, '\0');
      for (int k = 2; k < 200; k++)
        strBlock += std::string(1, (char)k) + (char)(1 + (i + k) % 4) + (char)1 + (char)(1 + k % 3) + (char)1;
      str += "Y" + std::string(1, (char)(strBlock.size() & 0xFF)) + (char)(strBlock.size() >> 8) + strBlock;
    } else {
      str += "z";
    }
  }
  return str + Start(0, 40).substr(0, 5);
}

bool CollectPiece(void* a_pv, const char* a_sz, size_t a_sizet) {
  static_cast<std::vector<std::string>*>(a_pv)->emplace_back(a_sz, a_sizet);
  return true;
}

}  // namespace

// The XML of a large history, byte for byte as it has always been written
// (its length and a digest), whole and streamed: the stream hands it out in
// pieces of about a megabyte that join into the same text.
TEST(DevHistory, ALargeHistoryIsWrittenAsPinnedWholeAndInPieces) {
  const std::string strBytes = LargeHistory();
  long lRecords = 0;
  const std::string strXml = Xml(strBytes, 0, &lRecords);
  EXPECT_EQ(lRecords, 400);
  EXPECT_EQ(strXml.size(), 12843663u);
  EXPECT_EQ(Fnv1a(strXml), 12470976824176409806ull);
  std::vector<std::string> vstrPieces;
  EXPECT_EQ(DevHistoryToXmlStream((const unsigned char*)strBytes.data(), strBytes.size(), "/h/M_S1.hst", 0,
                                  CollectPiece, &vstrPieces),
            400);
  std::string strJoined;
  size_t sizetLargest = 0;
  for (const std::string& str : vstrPieces) {
    strJoined += str;
    sizetLargest = std::max(sizetLargest, str.size());
  }
  EXPECT_EQ(strJoined, strXml);
  EXPECT_GE(vstrPieces.size(), strXml.size() >> 21);
  EXPECT_LE(sizetLargest, (size_t)(1 << 20) + (64 << 10));
}

namespace {

// While the user's own history lock is held elsewhere (another of his
// processes), a scan's record is kept, not lost: a process that ends
// meanwhile keeps it in a file of the user's own, which outlives it; the
// next write, by another process, puts it in, in its order, before its own,
// and removes the file.
TEST(DevHistory, ARecordWhoseLockIsHeldOutlivesItsProcessAndIsWrittenLater) {
  HistoryWrite write;
  write.scan.szModel = "M";
  const std::string strFolder = write.tmp.path() + "/model/data/S1" + UserFolder();
  const std::string strHst = strFolder + "/M_S1.hst";
  DevDataLockHolder holderLock;
  DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
  const int iFd = open((strFolder + "/history.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(iFd, 0);
  ASSERT_EQ(0, flock(iFd, LOCK_EX));
  const std::string strOne = testsupport::ReadFile(strHst);
  write.scan.i64Start = 1700000100;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DevDataLockHolder holderChild;
    DevHistoryWrite(&holderChild, &write.database.Db(), &write.scan);
    _exit(holderChild.iFd == -1 ? 0 : 1);
  }
  int iStatus = -1;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
  EXPECT_EQ(testsupport::ReadFile(strHst), strOne) << "nothing written past the held lock";
  const std::string strKept = "ls -A '" + strFolder + "' | grep -c '^kept\\.S1\\.[0-9a-f]\\{16\\}$'";
  std::string strCount;
  EXPECT_EQ(testsupport::RunCommand(strKept, &strCount), 0);
  EXPECT_EQ(strCount, "1\n") << "kept in a file of the user's own";
  close(iFd);
  write.scan.i64Start = 1700000200;
  DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
  EXPECT_NE(testsupport::RunCommand(strKept, &strCount), 0) << "the kept file goes once written: " << strCount;
  long lRecords = 0;
  const std::string strXml = Xml(testsupport::ReadFile(strHst), 0, &lRecords);
  EXPECT_EQ(lRecords, 3) << strXml;
  std::vector<std::string> vecStarts;
  for (size_t at = strXml.find("<scanstart>"); at != std::string::npos; at = strXml.find("<scanstart>", at + 1))
    vecStarts.push_back(strXml.substr(at, 30));
  ASSERT_EQ(vecStarts.size(), 3u) << strXml;
  EXPECT_LT(vecStarts[0], vecStarts[1]) << "in the order of the scans";
  EXPECT_LT(vecStarts[1], vecStarts[2]) << "in the order of the scans";
}

}  // namespace

namespace {

// 300 records whose every settings block differs: settings of every kind
// (ranges of one and four bytes, enums named by the lexicon and not, in one
// shared byte or four, strings with "]]>" and control characters, an id
// above 255), sides the same in every other block, and counts and times
// that give varied pages per minute.
std::string DistinctHistory() {
  const std::string strLexicon =
      "<lookup bytes='000000' records='000002' enums='000002'><a>DB_ID_FIVE</a><b>5</b><c>five</c><k>1</k>"
      "<l>x y</l><a>DB_ID_SEVEN</a><b>7</b><c>seven</c><k>1</k><l>seven</l><Z><l>DB_ID_SEVEN_ENUM_A</l><m>3</m>"
      "<n>third</n><l>DB_ID_SEVEN_ENUM_B</l><m>4</m><n>fourth</n></Z></lookup>";
  const std::string strDb = "<db><i><i>5</i><m>9</m></i><i><i>7</i><m>242</m></i><i><i>9</i><m>241</m></i>"
                            "<i><i>11</i><m>3</m></i><i><i>12</i><m>51</m></i><i><i>13</i><m>2</m></i>"
                            "<i><i>4</i><m>1</m></i></db>";
  std::string str = Global("S1", "M", "app") + std::string("a\x01\x00", 3) + "b" + U32(DEV_HISTORY_VERSION) +
                    Item('c', strLexicon) + Item('d', strDb) +
                    Item('e', "<edevsts><i><i>0</i><t>SUCCESS</t></i><i><i>12</i><t>ENDOFJOB</t></i>"
                              "<i><i>23</i><t>PAPERJAM</t></i></edevsts>");
  for (int i = 0; i < 300; i++) {
    const bool blSame = i % 2;
    std::string strBlock(1, (char)(blSame ? 1 : 0));
    strBlock += std::string("\x05", 1) + (char)(i * 7 % 256);
    if (i % 3 == 0) {
      strBlock += std::string("\x07", 1) + (char)(0x80 | (i % 6));
    } else {
      strBlock += "\x07";
      for (int k = 0; k < 4; k++)
        if (!(blSame && (k == 1 || k == 3))) strBlock += (char)((i + k) % 7);
    }
    strBlock += "\x09";
    for (int k = 0; k < 4; k++)
      if (!(blSame && (k == 1 || k == 3))) strBlock += U32((uint32_t)(i * 100003u + (uint32_t)k * 4000000000u));
    strBlock += "\x0b" + std::string("s") + std::to_string(i) + (i % 4 ? "]]>x" : "\x01\ty<") + std::string(1, '\0');
    strBlock += "\x0c";
    for (int k = 0; k < 2; k++)
      if (!(blSame && k == 1)) strBlock += "b" + std::to_string(i * 2 + k) + std::string(1, '\0');
    strBlock += std::string("\x0d", 1) + (char)(i % 5);
    strBlock += std::string("\xff\x05", 2) + U32((uint32_t)i * 65537u);
    str += Start((unsigned)(i % 60), (char)(31 + i % 29));
    str += i % 4 ? std::string("H") : "G" + std::string("app ") + std::to_string(i) + std::string(1, '\0');
    str += std::string("P") + U32((uint32_t)i * 3u) + "Q" + (char)(1 + i % 97);
    if (i % 5 == 0) str += std::string("T") + (char)(i % 3);
    if (i % 7 == 0) str += Item('y', "user " + std::to_string(i));
    str += std::string("W") + (char)(i % 5 == 0 ? 23 : i % 2 ? 12 : 0);
    str += "Y" + std::string(1, (char)(strBlock.size() & 0xFF)) + (char)(strBlock.size() >> 8) + strBlock;
  }
  return str;
}

}  // namespace

// A history whose every record has a settings block of its own is written
// byte for byte as it always has been (its length and a digest), and xmllint
// reads it.
TEST(DevHistory, AHistoryOfDistinctRecordsIsWrittenAsPinned) {
  MemScope memscope;
  long lRecords = 0;
  const std::string strXml = Xml(DistinctHistory(), 0, &lRecords);
  EXPECT_EQ(lRecords, 300);
  for (const char* sz : {"\t\t<five>", "\t\t<seven.fb00>third</seven.fb00>\n", "<seven.rb00>fourth</seven.rb00>",
                         "\t\t<edbid009.rc00>", "\t\t<edbid011><![CDATA[s1]]]><![CDATA[]>x]]></edbid011>\n",
                         "\t\t<edbid260>", "\t\t<edbid013>ENUM_4</edbid013>\n", "\t\t<ppm>"})
    EXPECT_TRUE(Holds(strXml, sz)) << sz << "\n" << strXml.substr(0, 4000);
  EXPECT_EQ(strXml.size(), 291491u);
  EXPECT_EQ(Fnv1a(strXml), 10823565241196943063ull);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "h.xml", strXml);
  std::string strOut;
  EXPECT_EQ(testsupport::RunCommand("xmllint --noout '" + dir / "h.xml" + "' 2>&1", &strOut), 0) << strOut;
}

namespace {

size_t Records(const std::string& a_strPath) {
  long lRecords = 0;
  Xml(testsupport::ReadFile(a_strPath), 0, &lRecords);
  return (size_t)lRecords;
}

// The user's history folder renamed aside after three scans: the next
// scan's write logs the loss at error level (its record goes to a new
// folder at the name), and a reader is told, once, that what the name holds
// is not the whole history; the three records stay in the folder set aside.
TEST(DevHistory, AHistoryFolderRenamedAsideIsLoggedAndReportedToAReader) {
  HistoryWrite write;
  write.scan.szModel = "M";
  const std::string strSerial = write.tmp.path() + "/model/data/S1";
  const std::string strFolder = strSerial + UserFolder();
  DevDataLockHolder holderLock;
  for (int i = 0; i < 3; i++) {
    write.scan.i64Start = 1700000000 + 100 * i;
    DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
  }
  ASSERT_EQ(Records(strFolder + "/M_S1.hst"), 3u);
  ASSERT_EQ(0, rename(strFolder.c_str(), (strSerial + "/aside").c_str()));
  const size_t sizetLogBefore = write.database.Services().Log().Text().size();
  write.scan.i64Start = 1700000400;
  DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
  const std::string strLog = write.database.Services().Log().Text().substr(sizetLogBefore);
  // An error line: its letter 'E' stands right before the text.
  EXPECT_TRUE(Holds(strLog, "E the history folder used last vanished or was replaced")) << strLog;
  EXPECT_EQ(Records(strSerial + "/aside/M_S1.hst"), 3u);
  EXPECT_EQ(Records(strFolder + "/M_S1.hst"), 1u);
  for (bool blTold : {true, false}) {
    DevHistoryFolder dir;
    bool blLost = !blTold;
    ASSERT_TRUE(DevHistoryPlaceOpenIn(strSerial.c_str(), false, &dir, &blLost));
    EXPECT_EQ(blLost, blTold);
    DevHistoryPlaceClose(&dir);
  }
}

// A folder of the user's that is no history folder of his (open to
// others, or holding another user's file) replaces his own at its name:
// it is passed over, never narrowed, nothing is written into it, a reader
// is told the history is not whole for as long as it stays there, and the
// scan's record goes to a folder of his own beside it.
TEST(DevHistory, AReplacedHistoryFolderIsPassedOverNeverNarrowed) {
  struct Case {
    const char* szName;
    mode_t mode;
    bool blForeignFile;
  } const cases[] = {{"open to all, sticky", 01777, false}, {"open to group", 0770, false},
                     {"private, another user's file in it", 0700, true}};
  for (const Case& c : cases) {
    if (c.blForeignFile && geteuid() != 0) {
      std::cout << "skipped (needs root to give a file away): " << c.szName << "\n";
      continue;
    }
    HistoryWrite write;
    write.scan.szModel = "M";
    const std::string strSerial = write.tmp.path() + "/model/data/S1";
    const std::string strFolder = strSerial + UserFolder();
    ASSERT_EQ(0, mkdir(strFolder.c_str(), 0700));
    ASSERT_EQ(0, chmod(strFolder.c_str(), c.mode));
    const std::string strPlanted = strFolder + "/M_S1.hst";
    testsupport::WriteFile(strPlanted, "");
    ASSERT_EQ(0, chmod(strPlanted.c_str(), c.blForeignFile ? 0600 : 0666));
    if (c.blForeignFile) {
      ASSERT_EQ(0, chown(strPlanted.c_str(), 65534, 65534));
    }
    DevDataLockHolder holderLock;
    DevHistoryWrite(&holderLock, &write.database.Db(), &write.scan);
    struct stat st;
    ASSERT_EQ(0, lstat(strFolder.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.szName << ": never narrowed";
    EXPECT_EQ(testsupport::ReadFile(strPlanted), "") << c.szName;
    size_t sizetRecords = 0;
    for (const auto& entry : std::filesystem::directory_iterator(strSerial))
      if (entry.path().filename().string().rfind(UserFolder().substr(1) + ".", 0) == 0)
        sizetRecords += Records(entry.path().string() + "/M_S1.hst");
    EXPECT_EQ(sizetRecords, 1u) << c.szName << ": the record in a folder of the user's own beside it";
    for (int i = 0; i < 2; i++) {
      DevHistoryFolder dir;
      bool blLost = false;
      EXPECT_TRUE(DevHistoryPlaceOpenIn(strSerial.c_str(), false, &dir, &blLost)) << c.szName;
      EXPECT_TRUE(blLost) << c.szName;
      DevHistoryPlaceClose(&dir);
    }
  }
}

}  // namespace
