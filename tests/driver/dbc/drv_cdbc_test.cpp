// The database compiler (CDbc) on small hand-made sources in temporary
// folders: the task and target checks, the three outputs, includes and
// merge, and the refusals that keep it within its buffers and folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drv_cdbc.h"
#include "os_cosmem.h"
#include "drv_dbc_fixture.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

using dbctest::Folders;
using dbctest::LabelItem;

namespace {

// The memory manager the XML parser allocates from (services are not started here).
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// Both replies are compared with the whole return value of DbcEntry, so an extra character or a
// detail added to the status would fail the tests. The reason for a refusal is checked apart from
// it, in the log or on stdout.
const std::string kSuccess = "<status>success</status>";
const std::string kFail = "<status>fail</status>";

// The database test expects the content of this header back unchanged inside <H>, so the id and
// the profile number here must match the text expected there.
const char* const kHeader = "<header><id>Default</id><profileid>20060526175022900</profileid></header>";

// Each call builds its own CDbc, so nothing loaded by one compile can reach the next. A test can
// therefore change a source file and compile again in the same folders.
std::string Compile(const Folders& a_folders, const std::string& a_strTarget = "product") {
  CDbc cdbc;
  return cdbc.DbcEntry(a_folders.Task(a_strTarget).c_str());
}

// Writes the three sources; the ones not given are minimal and valid.
void WriteSources(const Folders& a_folders, const std::string& a_strDatabase, const std::string& a_strLabels = "",
                  const std::string& a_strLookup = "") {
  // An empty argument selects the default source, so this helper cannot produce an empty file. All
  // three files are rewritten on each call, which also undoes changes a test made to them earlier;
  // other files in the folder stay.
  a_folders.Write("database.dbc", a_strDatabase.empty() ? std::string("<db>") + kHeader + "</db>" : a_strDatabase);
  a_folders.Write("labels.dbc", a_strLabels.empty() ? "<labels>" + LabelItem("brightness", "Brightness") + "</labels>"
                                                    : a_strLabels);
  a_folders.Write("lookup.dbc", a_strLookup.empty() ? dbctest::kLookupOneItem : a_strLookup);
}

// The text between "<" + tag + ">" pairs, in order.
std::vector<std::string> All(const std::string& a_str, const std::string& a_strTag) {
  // Only a bare opening tag matches, not one with attributes. For "<a>1</a><a>2</a>" and the tag
  // "a" the result is "1" and "2".
  std::vector<std::string> v;
  std::string strOpen = "<" + a_strTag + ">", strClose = "</" + a_strTag + ">";
  for (size_t b = a_str.find(strOpen); b != std::string::npos; b = a_str.find(strOpen, b + 1)) {
    // The length leaves out the opening tag: in "<a>25</a>" b is 0, e is 5 and the tag has 3
    // characters, so 2 characters are taken from position 3.
    size_t e = a_str.find(strClose, b);
    // An opening tag without a closing one ends the search, and the texts found so far are still
    // returned.
    if (e == std::string::npos) break;
    v.push_back(a_str.substr(b + strOpen.size(), e - b - strOpen.size()));
  }
  return v;
}

std::string Repeated(const std::string& a_str, int a_iTimes) {
  std::string str;
  for (int i = 0; i < a_iTimes; i++) str += a_str;
  return str;
}

// xmllint judges whether an output is well-formed XML (skipped when absent).
bool WellFormed(const std::string& a_strPath) {
  // A non-zero exit status means the shell finds no xmllint; returning true then lets the calling
  // test pass on machines without the tool.
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return true;
  return testsupport::RunArgv({"xmllint", "--noout", a_strPath}) == 0;
}

}  // namespace

// ---- Task and target -----------------------------------------------------------

TEST(DbcTask, MissingFieldsAndUnknownTargetsFail) {
  Folders folders;
  WriteSources(folders, "");
  // Each task goes with the message that must be logged for it. An empty <source> must give the
  // same message as an absent one, and "PRODUCT" shows that target names are case-sensitive.
  struct Case {
    std::string strTask;
    std::string strLogged;
  } const acase[] = {
      {"<task><source>" + folders.Src() + "</source><target>product</target></task>",
       "Source, destination or target missing...<"},
      {"<task><source>" + folders.Src() + "</source><destination>" + folders.Dst() + "</destination></task>",
       "Source, destination or target missing...<"},
      {"<task><source></source><destination>" + folders.Dst() + "</destination><target>product</target></task>",
       "Source, destination or target missing...<"},
      {folders.Task("Component"), "Unrecognized target...<Component>"},
      {folders.Task("PRODUCT"), "Unrecognized target...<PRODUCT>"},
      {"<task>", "ParseTask failed...<"},
  };
  for (const Case& c : acase) {
    // The capture lives for one round of the loop, so a message logged for an earlier task cannot
    // satisfy the check for a later one.
    OsLogCapture logcapture;
    CDbc cdbc;
    EXPECT_EQ(cdbc.DbcEntry(c.strTask.c_str()), kFail) << c.strTask;
    EXPECT_TRUE(logcapture.Has(c.strLogged, "drv_dbcentry")) << c.strTask << "\n" << logcapture.Text();
  }
  EXPECT_FALSE(dbctest::Exists(folders.Dst() + "/database.bintag")) << "no file is touched before the checks pass";
}

TEST(DbcTask, ComponentNeedsLabelsAndLookupAndCompilesOnlyThem) {
  Folders folders;
  // With only the lookup source in place, the first compile has to stop at the absent labels
  // source and name its full path.
  folders.Write("lookup.dbc", dbctest::kLookupOneItem);
  {
    OsLogCapture logcapture;
    EXPECT_EQ(Compile(folders, "component"), kFail);
    EXPECT_TRUE(logcapture.Has("labels.dbc is missing...<" + folders.Src() + "/labels.dbc>")) << logcapture.Text();
  }
  // This also writes a valid database.dbc, so the absence of database.bintag at the end shows that
  // the component target leaves that source alone.
  WriteSources(folders, "");
  EXPECT_EQ(Compile(folders, "component"), kSuccess);
  EXPECT_TRUE(dbctest::Exists(folders.Dst() + "/lookup.bintag"));
  EXPECT_TRUE(dbctest::Exists(folders.Dst() + "/labels.bintag"));
  EXPECT_FALSE(dbctest::Exists(folders.Dst() + "/database.bintag"));
}

TEST(DbcTask, ProductWithoutDatabaseSourceFails) {
  Folders folders;
  WriteSources(folders, "");
  // WriteSources always writes database.dbc, so the file has to be deleted afterwards to get the
  // state under test.
  unlink((folders.Src() + "/database.dbc").c_str());
  OsLogCapture logcapture;
  EXPECT_EQ(Compile(folders), kFail);
  EXPECT_TRUE(logcapture.Has("database.dbc is missing...")) << logcapture.Text();
}

// ---- Header reader ----------------------------------------------------------------

TEST(DbcHeaders, LineFormsAndTheirValues) {
  Folders folders;
  // Replaces the fixture's db_def.h with the same text plus three lines: one without "=", one with
  // a leading zero and one hexadecimal value under a DB_ID name.
  folders.Write("db_def.h", std::string(dbctest::kDbDef) +
                                "DB_ACCESS_NOEQUAL\n"
                                "DB_GROUP_OCTAL = 010,\n"
                                "DB_ID_HEXISNOTREAD = 0x20,\n");
  WriteSources(folders, "");
  CDbc cdbc;
  // The stages are called one by one, in this order, in place of DbcEntry, so that the table can
  // be queried after it is loaded. ASSERT stops the test at the first stage that fails, since the
  // lookups would mean nothing without it.
  ASSERT_EQ(cdbc.ParseTask(folders.Task().c_str()), OS_STS_SUCCESS);
  ASSERT_EQ(cdbc.Validate(), OS_STS_SUCCESS);
  ASSERT_EQ(cdbc.LoadLookupTable(), OS_STS_SUCCESS);
  const struct {
    const char* szName;
    long lValue;
  } acase[] = {
      {"DB_BIN_LAST", 6},                  // no '=': the bin before it plus one
      {"DB_DEVICEDATA_FWADFFLATBED", 4},   // "= 0x00000004"
      {"DB_GROUP_IMAGEADJUST", 0x800},     // base taken from the form
      {"DB_GROUP_OCTAL", 8},
      {"DB_ID_HEXISNOTREAD", 0},           // decimal kinds read 0x.. as 0
      {"DB_ID_LANGUAGE_ENUM_EN_USA", 99},  // resolved from os_coslocale.h
      {"TRUE", 1},
      {"FALSE", 0},
      {"DB_ACCESS_NOEQUAL", -1},           // a line without '=' adds nothing
      {"db_id_brightness", -1},            // searches are case-sensitive
  };
  // A name that is not in the table gives -1, which keeps it apart from a name whose value is 0,
  // such as FALSE. DB_BIN_LAST follows DB_BIN_COLOR_REAR = 5 and so must give 6.
  for (const auto& c : acase) EXPECT_EQ(cdbc.LookupString(c.szName), c.lValue) << c.szName;
}

TEST(DbcHeaders, MissingHeaderOrUnknownLanguageFails) {
  Folders folders;
  WriteSources(folders, "");
  // The new db_def.h holds a single line, whose right-hand name does not occur in the fixture's
  // locale header, so the language value cannot be resolved.
  folders.Write("db_def.h", "DB_ID_LANGUAGE_ENUM_XX = OS_LANGUAGE_XX_XXX,\n");
  // These two messages are looked for on stdout and not in the log, so the output is captured
  // around each compile.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Compile(folders), kFail);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ReadFile failed..."), std::string::npos);
  // The faulty db_def.h stays in place, so both compiles fail; the different message is what shows
  // that the second one stopped at the absent locale header.
  unlink((folders.Src() + "/os_coslocale.h").c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(Compile(folders), kFail);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("File not found...<"), std::string::npos);
}

// The locale header of the OS layer's built headers, two folders above the
// include folder, is preferred to the include folder's own; a link there is
// not followed.
TEST(DbcHeaders, TheBuiltLocaleHeaderBesideTheIncludeFolderComesFirst) {
  Folders folders;
  WriteSources(folders, "");
  // Two folders above tree/include is the temporary folder itself, so os/built below it is where
  // the built header is looked for.
  const std::string strInclude = folders.Tmp() + "/tree/include";
  const std::string strBuilt = folders.Tmp() + "/os/built";
  ASSERT_EQ(testsupport::RunCommand("mkdir -p '" + strInclude + "' '" + strBuilt + "'"), 0);
  testsupport::WriteFile(strInclude + "/db_def.h", dbctest::kDbDef);
  testsupport::WriteFile(strInclude + "/os_coslocale.h", dbctest::kLocale);
  // The task is put together by hand because the fixture's Task() has no <include> element.
  const std::string strTask = "<task><include>" + strInclude + "</include><source>" + folders.Src() +
                              "</source><destination>" + folders.Dst() + "</destination><target>product</target></task>";
  // Runs the stages on a new CDbc and returns the language value. The codes -2 and -3 tell a
  // refused task from a failed table load, and both differ from the -1 of an unknown name. The L
  // suffix is needed because all returns of the lambda must have one type, and LookupString gives
  // a long.
  auto Language = [&strTask]() {
    CDbc cdbc;
    if (cdbc.ParseTask(strTask.c_str()) != OS_STS_SUCCESS || cdbc.Validate() != OS_STS_SUCCESS) return -2L;
    if (cdbc.LoadLookupTable() != OS_STS_SUCCESS) return -3L;
    return cdbc.LookupString("DB_ID_LANGUAGE_ENUM_EN_USA");
  };
  EXPECT_EQ(Language(), 99) << "only the include folder's header";
  // From here both folders hold a locale header, with 39 in the built one and 99 in the other, so
  // the value returned tells which was read.
  testsupport::WriteFile(strBuilt + "/os_coslocale.h", "enum EOSLANGUAGE {\n  OS_LANGUAGE_EN_USA = 39,\n};\n");
  EXPECT_EQ(Language(), 39) << "the built header";
  const std::string strOutside = folders.Tmp() + "/outside.h";
  testsupport::WriteFile(strOutside, "enum EOSLANGUAGE {\n  OS_LANGUAGE_EN_USA = 7,\n};\n");
  // The regular file must go first, because symlink fails when the name already exists.
  unlink((strBuilt + "/os_coslocale.h").c_str());
  ASSERT_EQ(symlink(strOutside.c_str(), (strBuilt + "/os_coslocale.h").c_str()), 0);
  testing::internal::CaptureStdout();
  // The expected -3 also rules out a silent fallback: had the include folder's header been used in
  // place of the link, the result would be 99, and had the link been followed, 7.
  EXPECT_EQ(Language(), -3L) << "a link is not read";
  testing::internal::GetCapturedStdout();
}

// ---- Lookup ------------------------------------------------------------------------

TEST(DbcLookup, OneItemAndItsValues) {
  Folders folders;
  WriteSources(folders, "");
  ASSERT_EQ(Compile(folders), kSuccess);
  std::string str = folders.Out("lookup.bintag");
  // The opening text has 15 characters and the byte count 6 digits, so the rest of the head starts
  // at 21. The count is cut out and checked on its own below, which keeps the expected text free
  // of a total that changes with the content.
  EXPECT_EQ(str.substr(0, 15), "<lookup bytes='");
  // Numbers are written in hexadecimal: the id 37 becomes 25 and the group 0x800 becomes 800. The
  // records value is one less than the number of items, 000000 for one item here and 000001 for
  // the two items further down.
  EXPECT_EQ(str.substr(21), "' records='000000' enums='000000'><a>DB_ID_BRIGHTNESS</a><b>25</b><c>brightness</c>"
                            "<k>800</k><l>Brightness</l></lookup>");
  EXPECT_EQ(std::stoul(str.substr(15, 6), nullptr, 16), str.size()) << "bytes is the whole length";
  EXPECT_TRUE(WellFormed(folders.Dst() + "/lookup.bintag"));

  // Splices a second item in front of the fixture's one: substr(12) cuts off the 12 characters of
  // "<lookup_dbc>", so both items share one root element. The three bytes at the start are the
  // UTF-8 byte-order mark.
  folders.Write("lookup.dbc",
                "\xEF\xBB\xBF<lookup_dbc><item><db><id>DB_ID_ADFUNIQUE</id></db><lx><id>adfunique</id></lx><tw>"
                "<grp>DB_GROUP_ADF</grp><lx>adfunique</lx></tw><en><db>DB_ID_ADFUNIQUE_ENUM_FALSE</db><lx>false</lx>"
                "<db>DB_ID_ADFUNIQUE_ENUM_TRUE</db><lx>true</lx></en></item>" +
                    std::string(dbctest::kLookupOneItem).substr(12));
  ASSERT_EQ(Compile(folders), kSuccess) << "a byte-order mark is skipped";
  str = folders.Out("lookup.bintag");
  EXPECT_NE(str.find("records='000001' enums='000001'>"), std::string::npos) << str;
  // The enumeration names resolve to 1 and 2 through db_def.h, and the pairs keep the order of the
  // source.
  EXPECT_NE(str.find("<Z><l>DB_ID_ADFUNIQUE_ENUM_FALSE</l><m>1</m><n>false</n><l>DB_ID_ADFUNIQUE_ENUM_TRUE</l>"
                     "<m>2</m><n>true</n></Z>"),
            std::string::npos)
      << str;
}

TEST(DbcLookup, MissingFieldsFailAndUnknownNamesPrint) {
  Folders folders;
  WriteSources(folders, "");
  // The <lx> element is left out of <tw>, which must stop the compile, unlike the unknown names
  // tried next.
  folders.Write("lookup.dbc", "<lookup_dbc><item><db><id>DB_ID_BRIGHTNESS</id></db><lx><id>brightness</id></lx>"
                              "<tw><grp>DB_GROUP_IMAGEADJUST</grp></tw></item></lookup_dbc>");
  {
    OsLogCapture logcapture;
    EXPECT_EQ(Compile(folders), kFail);
    EXPECT_TRUE(logcapture.Has("Missing field...0xb")) << logcapture.Text();
  }
  folders.Write("lookup.dbc", "<lookup_dbc><item><db><id>DB_ID_NOSUCH</id></db><lx><id>x</id></lx><tw><grp>"
                              "DB_GROUP_ADF</grp><lx>x</lx></tw><en><db>DB_ID_NOSUCH_ENUM_A</db><lx>a</lx></en>"
                              "</item></lookup_dbc>");
  // Unknown names are reported on stdout while the compile still succeeds, so the test has to look
  // at the printed text as well as the status.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Compile(folders), kSuccess);
  std::string strPrinted = testing::internal::GetCapturedStdout();
  EXPECT_NE(strPrinted.find("Unrecognized edbid: <DB_ID_NOSUCH>"), std::string::npos) << strPrinted;
  EXPECT_NE(strPrinted.find("Unrecognized edbid enumeration: DB_ID_NOSUCH_ENUM_A"), std::string::npos);
  // An unresolved id or enumeration keeps its element with nothing in it, so the shape of the
  // record does not change.
  EXPECT_NE(folders.Out("lookup.bintag").find("<b></b>"), std::string::npos);
  EXPECT_NE(folders.Out("lookup.bintag").find("<m></m>"), std::string::npos);
}

// ---- Database ------------------------------------------------------------------------

TEST(DbcDatabase, ContainersAndBins) {
  Folders folders;
  // The four containers cover a range with a device and two bins, a range with a negative minimum,
  // an enumeration with lists and a string. The bitonal bin of the first range has
  // DB_ACCESS_UNDEFINED, which is 0, and must not reach the output.
  WriteSources(folders,
               std::string("<db>") + kHeader +
                   "<range id='DB_ID_BRIGHTNESS' type='DB_DATATYPE_LONG' device='DB_DEVICEDATA_FWADFFLATBED'>"
                   "<bin id='DB_BIN_COLOR_FRONT'><access>DB_ACCESS_READWRITE</access><default>1</default><min>1</min>"
                   "<max>200</max><step>1</step></bin>"
                   "<bin id='DB_BIN_BITONAL_FRONT'><access>DB_ACCESS_UNDEFINED</access><default>5</default></bin>"
                   "</range>"
                   "<range id='DB_ID_CONTRAST' type='DB_DATATYPE_LONG'><bin id='DB_BIN_BITONAL_FRONT'><access>"
                   "DB_ACCESS_READWRITE</access><default>0</default><min>-50</min><max>50</max><step>1</step></bin>"
                   "</range>"
                   "<enum id='DB_ID_ADFUNIQUE' type='DB_DATATYPE_LONG'><bin id='DB_BIN_MACHINE'><access>"
                   "DB_ACCESS_READWRITE</access><default>DB_ID_ADFUNIQUE_ENUM_FALSE</default><defaultenum>"
                   "DB_ID_ADFUNIQUE_ENUM_TRUE</defaultenum><defaultenum>DB_ID_ADFUNIQUE_ENUM_FALSE</defaultenum>"
                   "<currentenum>DB_ID_ADFUNIQUE_ENUM_TRUE</currentenum></bin></enum>"
                   "<string id='DB_ID_MULTIFEEDSOUND' type='DB_DATATYPE_STRING'><bin id='DB_BIN_MACHINE'><access>"
                   "DB_ACCESS_READWRITE</access><maxstringsize>255</maxstringsize><default>@MULTIMEDIA@ding.wav"
                   "</default></bin></string></db>");
  ASSERT_EQ(Compile(folders), kSuccess);
  std::string str = folders.Out("database.bintag");
  // Traced from the source: id 37 is 25, the type is 1, the device is 4, the access is 4 and the
  // maximum 200 is c8, all in hexadecimal.
  EXPECT_NE(str.find("<R><a>25</a><b>1</b><c>4</c><CF><d>4</d><e>1</e><f>1</f><g>c8</g><h>1</h></CF></R>"),
            std::string::npos)
      << "the colour front range; the bitonal bin with access 0 is left out\n"
      << str;
  // A negative number appears as its 32-bit two's complement: -50 is ffffffce, while the maximum
  // 50 is 32.
  EXPECT_NE(str.find("<BF><d>4</d><e>0</e><f>ffffffce</f><g>32</g><h>1</h></BF>"), std::string::npos);
  // The default comes first as 1, then the two defaultenum values 2 and 1 in source order, then
  // the currentenum value 2. All three list values use the same <f> element.
  EXPECT_NE(str.find("<E><a>2</a><b>1</b><c>0</c><M><d>4</d><e>1</e><f>2</f><f>1</f><f>2</f></M></E>"),
            std::string::npos);
  // The id 180 is b4 and the maximum string size 255 is ff. The default text is placed in a CDATA
  // section.
  EXPECT_NE(str.find("<S><a>b4</a><b>2</b><c>0</c><M><d>4</d><e>ff</e><f><![CDATA[@MULTIMEDIA@ding.wav]]></f></M></S>"),
            std::string::npos);
  EXPECT_NE(str.find("<H><id>Default</id><profileid>20060526175022900</profileid></H>"), std::string::npos)
      << "the header is copied as it stands";
  // The six digits of the byte count stand at positions 11 to 16, so the text from 17 on begins
  // with their closing quote. Four containers give a records value of 3.
  EXPECT_EQ(str.substr(17, 34), "' records='000003' enums='000002'>") << str.substr(0, 60);
  EXPECT_EQ(std::stoul(str.substr(11, 6), nullptr, 16), str.size());
  EXPECT_TRUE(WellFormed(folders.Dst() + "/database.bintag"));
}

// ---- Labels ------------------------------------------------------------------------

TEST(DbcLabels, HeadTextsEscapesAndMarkup) {
  Folders folders;
  // The keys tooltip_help, a_lt, a_end and a_at have 12, 4, 5 and 4 characters, 25 in all.
  // Changing a key changes the byte count expected for the key column below.
  WriteSources(folders, "",
               "<labels>" + LabelItem("tooltip_help", "Help") +
                   LabelItem("a_lt", "<![CDATA[1 < 2]]>") + LabelItem("a_end", "x ]]> y") +
                   LabelItem("a_at", "line@none@@n") +
                   "</labels>");
  ASSERT_EQ(Compile(folders), kSuccess);
  std::string str = folders.Out("labels.bintag");
  EXPECT_EQ(str.substr(0, 38).substr(0, 15), "<labels bytes='");
  // The 0x1d in the head is 29, the 25 characters of the four keys plus one for each key. The
  // records value here is 5, the four items and one more.
  EXPECT_NE(str.find("records='000005'><a>bytes=00001d,0</a><en_usa>bytes="), std::string::npos) << str.substr(0, 80);
  EXPECT_NE(str.find("<tr_tur>bytes="), std::string::npos);
  // The 13 is hexadecimal for 19, the place of tr_tur in the list of languages when the key column
  // is 0. Each item then gives its key in <a> and its texts from <c> on.
  EXPECT_NE(str.find(",13</tr_tur><endlangs></endlangs><a>tooltip_help</a><c>Help</c><d>Help</d>"), std::string::npos);
  // A text with markup is one CDATA section per piece, so it cannot end or add records.
  EXPECT_NE(str.find("<a>a_lt</a><c><![CDATA[1 < 2]]></c>"), std::string::npos) << str;
  // The sequence that would close a CDATA section is split across two sections, "]]" ending the
  // first and ">" starting the second, so a reader joins them back to "x ]]> y".
  EXPECT_NE(str.find("<a>a_end</a><c><![CDATA[x ]]]]><![CDATA[> y]]></c>"), std::string::npos) << str;
  // Traced through "line@none@@n": the first @n becomes a line feed before "one", the next @ is
  // dropped because no n follows it, and the last @n gives the closing line feed.
  EXPECT_NE(str.find("<a>a_at</a><c>line\none\n</c>"), std::string::npos) << "@n gives LF, @ alone goes";
  EXPECT_EQ(All(str, "a").size(), 5u);
  EXPECT_EQ(str.substr(str.size() - 9), "</labels>");
  EXPECT_TRUE(WellFormed(folders.Dst() + "/labels.bintag"));
}

TEST(DbcLabels, LanguagesOutOfOrderFail) {
  Folders folders;
  // The item starts with ar_arb where en_usa is expected. The message has to name the label, x, so
  // that the faulty item can be found in a large source.
  WriteSources(folders, "", "<labels><item><label>x</label><ar_arb>y</ar_arb></item></labels>");
  OsLogCapture logcapture;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Compile(folders), kFail);
  // The text is not needed, but the call is: it ends the capture, and Google Test allows only one
  // stdout capture at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(logcapture.Has("Labels for a language are not in the proper order <x at 1>...")) << logcapture.Text();
}

// ---- Includes and merge -----------------------------------------------------------

TEST(DbcIncludes, MergeByIdFirstWinsAndRemove) {
  Folders folders;
  // Builds a range that differs only in id, default and extra attributes, so the default found in
  // the output tells which file the record came from.
  auto Range = [](const char* a_szId, int a_iDefault, const char* a_szExtra = "") {
    return std::string("<range id='") + a_szId + "' type='DB_DATATYPE_LONG'" + a_szExtra +
           "><bin id='DB_BIN_MACHINE'><access>DB_ACCESS_READWRITE</access><default>" + std::to_string(a_iDefault) +
           "</default><min>0</min><max>9</max><step>1</step></bin></range>";
  };
  WriteSources(folders, "<db include='one.dbc,two.dbc'>" + Range("DB_ID_BRIGHTNESS", 1) +
                            Range("DB_ID_LANGUAGE", 0, " remove='true'") + "</db>");
  // BRIGHTNESS is also in the main source with 1, CONTRAST is also in two.dbc with 4, and LANGUAGE
  // is marked for removal in the main source. The byte-order mark in two.dbc checks that includes
  // may start with one too.
  folders.Write("one.dbc", "<db>" + Range("DB_ID_CONTRAST", 3) + Range("DB_ID_BRIGHTNESS", 5) + Range("DB_ID_LANGUAGE", 6) +
                               "</db>");
  folders.Write("two.dbc", "\xEF\xBB\xBF<db>" + Range("DB_ID_CONTRAST", 4) + "</db>");
  ASSERT_EQ(Compile(folders), kSuccess);
  std::string str = folders.Out("database.bintag");
  std::vector<std::string> arecord = All(str, "R");
  // Five range elements without the removal mark or with it collapse to two records, BRIGHTNESS
  // and CONTRAST; the exact count guards against a duplicate id slipping through.
  ASSERT_EQ(arecord.size(), 2u) << str;
  EXPECT_EQ(arecord[0], "<a>25</a><b>1</b><c>0</c><M><d>4</d><e>1</e><f>0</f><g>9</g><h>1</h></M>")
      << "the main source wins";
  EXPECT_EQ(arecord[1], "<a>37</a><b>1</b><c>0</c><M><d>4</d><e>4</e><f>0</f><g>9</g><h>1</h></M>")
      << "a later include wins over an earlier one";
  // The id of DB_ID_LANGUAGE is 153, which is 99 in hexadecimal; the record from one.dbc would
  // carry it if the removal reached only the main source.
  EXPECT_EQ(str.find("<a>99</a>"), std::string::npos) << "remove drops the id from every file";

  // Labels merge by key the same way.
  WriteSources(folders, "", "<labels include='more.dbc'>" + LabelItem("k1", "main") + LabelItem("k2", "x", " remove='1'") +
                                "</labels>");
  // k1 collides with the main source, k2 is removed there and k3 exists only here, so one file
  // covers all three outcomes.
  folders.Write("more.dbc", "<labels>" + LabelItem("k1", "other") + LabelItem("k2", "gone") + LabelItem("k3", "added") +
                                "</labels>");
  ASSERT_EQ(Compile(folders), kSuccess);
  str = folders.Out("labels.bintag");
  EXPECT_EQ(All(str, "a").size(), 3u) << str;  // the head's column plus k1 and k3
  EXPECT_NE(str.find("<a>k1</a><c>main</c>"), std::string::npos);
  EXPECT_NE(str.find("<a>k3</a><c>added</c>"), std::string::npos);
  EXPECT_EQ(str.find("gone"), std::string::npos);
}

TEST(DbcIncludes, CyclesDepthAndForeignPathsAreRefused) {
  Folders folders;
  // Each case lists the files to write over the valid sources and the message expected. The chain
  // d1 to d8 puts a file eight levels below the main source, one too many. The last two cases
  // reach the include limit in different ways: 65 names in one list, and 20 includes that each
  // list 20 more, which would make 420 in all.
  struct Case {
    std::vector<std::pair<std::string, std::string>> afile;
    std::string strLogged;
  } const acase[] = {
      {{{"database.dbc", "<db include='database.dbc'></db>"}}, "File Includes Itself"},
      {{{"database.dbc", "<db include='a.dbc'></db>"}, {"a.dbc", "<db include='b.dbc'></db>"},
        {"b.dbc", "<db include='a.dbc'></db>"}},
       "Include cycle...<a.dbc>"},
      {{{"database.dbc", "<db include='b.dbc'></db>"}, {"b.dbc", "<db include='database.dbc'></db>"}},
       "Include cycle...<database.dbc>"},
      {{{"database.dbc", "<db include='../outside.dbc'></db>"}}, "Include is not a file of the source folder"},
      {{{"database.dbc", "<db include='/etc/passwd'></db>"}}, "Include is not a file of the source folder"},
      {{{"database.dbc", "<db include='d1.dbc'></db>"}, {"d1.dbc", "<db include='d2.dbc'></db>"},
        {"d2.dbc", "<db include='d3.dbc'></db>"}, {"d3.dbc", "<db include='d4.dbc'></db>"},
        {"d4.dbc", "<db include='d5.dbc'></db>"}, {"d5.dbc", "<db include='d6.dbc'></db>"},
        {"d6.dbc", "<db include='d7.dbc'></db>"}, {"d7.dbc", "<db include='d8.dbc'></db>"},
        {"d8.dbc", "<db></db>"}},
       "Includes nested deeper than 8..."},
      {{{"database.dbc", "<db include='" + Repeated("x.dbc,", 65) + "'></db>"}, {"x.dbc", "<db></db>"}},
       "Too many includes...<x.dbc>"},
      {{{"database.dbc", "<db include='" + Repeated("y.dbc,", 20) + "'></db>"},
        {"y.dbc", "<db include='" + Repeated("x.dbc,", 20) + "'></db>"}, {"x.dbc", "<db></db>"}},
       "Too many includes...<"},
  };
  // The file exists where "../outside.dbc" points, so that case is refused for its path and not
  // because nothing is there.
  testsupport::WriteFile(folders.Tmp() + "/outside.dbc", "<db></db>");
  for (const Case& c : acase) {
    WriteSources(folders, "");
    // Written after WriteSources so that the files of the case replace the valid ones. Files of
    // earlier cases stay in the folder but matter only when an include names them.
    for (const auto& file : c.afile) folders.Write(file.first, file.second);
    OsLogCapture logcapture;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Compile(folders), kFail) << c.strLogged;
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logcapture.Has(c.strLogged)) << logcapture.Text();
  }
  // Seven levels below the main source are fine.
  WriteSources(folders, "<db include='d2.dbc'></db>");
  // Relies on d2.dbc to d8.dbc still being there from the loop above; starting at d2 makes the
  // chain one level shorter than the refused one.
  EXPECT_EQ(Compile(folders), kSuccess);
}

// ---- Limits --------------------------------------------------------------------------

TEST(DbcLimits, RefusedWithAMessageNeverWrittenPast) {
  Folders folders;
  std::string strList;
  // 129 is one value more than a list may hold; the accepted 128 are made from this same string at
  // the end of the test.
  for (int i = 0; i < 129; i++) strList += "<defaultenum>DB_ID_ADFUNIQUE_ENUM_TRUE</defaultenum>";
  std::string strBigLabels = "<labels>";
  // 300 items with 400 characters in each of 19 languages make 2,280,000 bytes of text alone, over
  // the 2,097,152 allowed, while each single text stays short enough not to be refused itself.
  for (int i = 0; i < 300; i++) strBigLabels += LabelItem("k" + std::to_string(i), std::string(400, 'x'));
  strBigLabels += "</labels>";
  // An empty strDatabase or strLabels makes WriteSources put in its valid default, so each case
  // has one faulty source only.
  struct Case {
    const char* szWhat;
    std::string strDatabase;
    std::string strLabels;
    std::string strLogged;
  } const acase[] = {
      {"bin 16", std::string("<db><range id='DB_ID_BRIGHTNESS' type='DB_DATATYPE_LONG'><bin id='DB_BIN_PASTTHEWORKRECORD'>"
                             "<access>DB_ACCESS_READWRITE</access></bin></range></db>"),
       "", "Bin 16 out of range"},
      {"129 values", "<db><enum id='DB_ID_ADFUNIQUE' type='DB_DATATYPE_LONG'><bin id='DB_BIN_MACHINE'>" + strList +
                         "</bin></enum></db>",
       "", "More than 128 values in a list"},
      {"string default", "<db><string id='DB_ID_MULTIFEEDSOUND' type='DB_DATATYPE_STRING'><bin id='DB_BIN_MACHINE'>"
                         "<default>" + std::string(1024, 's') + "</default></bin></string></db>",
       "", "Text too long for <default>"},
      {"label text", "", "<labels>" + LabelItem("k", std::string(8192, 't')) + "</labels>", "Text too long for <en_usa>"},
      {"output past 2 MiB", "", strBigLabels, "Output of labels.bintag past 2097152 bytes"},
      {"id attribute", "<db><range id='" + std::string(300, 'I') + "' type='DB_DATATYPE_LONG'></range></db>", "",
       "Attribute id too long"},
  };
  for (const Case& c : acase) {
    WriteSources(folders, c.strDatabase, c.strLabels);
    // Outputs left by an earlier round are removed first. The result is ignored because there may
    // be nothing to delete.
    unlink((folders.Dst() + "/database.bintag").c_str());
    unlink((folders.Dst() + "/labels.bintag").c_str());
    OsLogCapture logcapture;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Compile(folders), kFail) << c.szWhat;
    testing::internal::GetCapturedStdout();
    // The log text is cut to 2,000 characters, as these cases use very long values that could
    // swamp the failure report.
    EXPECT_TRUE(logcapture.Has(c.strLogged)) << c.szWhat << "\n" << logcapture.Text().substr(0, 2000);
  }
  // 128 values and a 1,023-character default are still fine.
  strList.erase(0, strList.find("</defaultenum>") + 14);
  // Both containers sit exactly at their limits, 128 list values and 1,023 characters, so an
  // off-by-one in either check would turn this compile into a failure.
  WriteSources(folders, "<db><enum id='DB_ID_ADFUNIQUE' type='DB_DATATYPE_LONG'><bin id='DB_BIN_MACHINE'><access>"
                        "DB_ACCESS_READWRITE</access>" + strList + "</bin></enum><string id='DB_ID_MULTIFEEDSOUND' type="
                        "'DB_DATATYPE_STRING'><bin id='DB_BIN_MACHINE'><access>DB_ACCESS_READWRITE</access><default>" +
                            std::string(1023, 's') + "</default></bin></string></db>");
  EXPECT_EQ(Compile(folders), kSuccess);
  // The 129 <f> elements are the 128 list values of the enumeration and the one default text of
  // the string, so none was dropped.
  EXPECT_EQ(All(folders.Out("database.bintag"), "f").size(), 129u);
}

// ---- Folders -----------------------------------------------------------------------

TEST(DbcFolders, DestinationLinkIsNotFollowedAndOldOutputsAreReplaced) {
  Folders folders;
  WriteSources(folders, "");
  std::string strElsewhere = folders.Tmp() + "/elsewhere";
  mkdir(strElsewhere.c_str(), 0755);
  std::string strLink = folders.Tmp() + "/dstlink";
  ASSERT_EQ(symlink(strElsewhere.c_str(), strLink.c_str()), 0);
  // The form with a trailing slash is tried too because the system resolves a link before such a
  // slash, so a plain lstat on that path would report the folder behind it and not the link.
  for (const std::string& strDestination : {strLink, strLink + "/"}) {
    CDbc cdbc;
    std::string strTask = "<task><source>" + folders.Src() + "</source><destination>" + strDestination +
                          "</destination><target>product</target></task>";
    testing::internal::CaptureStdout();
    EXPECT_EQ(std::string(cdbc.DbcEntry(strTask.c_str())), kFail) << strDestination;
    testing::internal::GetCapturedStdout();
  }
  // Failing is not enough; the folder behind the link must also have received no output.
  EXPECT_FALSE(dbctest::Exists(strElsewhere + "/database.bintag"));

  // An output name that is a link (or a hard link) is replaced, its target left alone.
  std::string strVictim = folders.Tmp() + "/victim";
  testsupport::WriteFile(strVictim, "keep");
  // The two outputs are tied to the same file in different ways. Opening either name and writing
  // in place would change the victim, which only replacing the name itself avoids.
  ASSERT_EQ(symlink(strVictim.c_str(), (folders.Dst() + "/lookup.bintag").c_str()), 0);
  ASSERT_EQ(link(strVictim.c_str(), (folders.Dst() + "/labels.bintag").c_str()), 0);
  EXPECT_EQ(Compile(folders), kSuccess);
  EXPECT_EQ(testsupport::ReadFile(strVictim), "keep");
  // Reading the names back shows new content in both, so the victim was not spared merely because
  // nothing was written.
  EXPECT_EQ(folders.Out("lookup.bintag").substr(0, 7), "<lookup");
  EXPECT_EQ(folders.Out("labels.bintag").substr(0, 7), "<labels");
}

TEST(DbcFolders, SourceThatIsALinkIsNotRead) {
  Folders folders;
  WriteSources(folders, "");
  std::string strOutside = folders.Tmp() + "/outside.dbc";
  // The linked file holds a valid lookup source, so if the link were followed the compile would
  // succeed; the failure can come only from the link.
  testsupport::WriteFile(strOutside, dbctest::kLookupOneItem);
  unlink((folders.Src() + "/lookup.dbc").c_str());
  ASSERT_EQ(symlink(strOutside.c_str(), (folders.Src() + "/lookup.dbc").c_str()), 0);
  EXPECT_EQ(Compile(folders), kFail);
}
