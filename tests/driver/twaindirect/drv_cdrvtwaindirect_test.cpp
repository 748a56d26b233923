// The TWAIN Direct task processor over the simulated model's settings
// database: the replies of tasks that cannot be read or run, the default
// exceptions, the mapping of sources, pixel formats and attributes onto
// settings, encryption profiles and the reply file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_simmodel.h"
#include "db_statetext.h"
#include "db_testdb.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "drv_twaindirect_seam.h"
#include "json_validate.h"
#include "os_coscfg_seam.h"
#include "os_cosjson.h"
#include "os_cosxmltask.h"
#include "os_logfolder.h"
#include "testpin.h"

namespace {

// The pretty form only adds tabs and line feeds between members (texts
// carry theirs escaped), so dropping them gives the compact form.
std::string Compact(const std::string& a_str) {
  std::string str;
  for (char c : a_str)
    if (c != '\t' && c != '\n') str += c;
  return str;
}

// Joins the values as JSON objects, each value as a quoted string even when it is a number: 2400
// and 300 give {"value":"2400"},{"value":"300"}. The texts are pasted in without escaping, so
// callers pass only ones that need none. An empty list gives an empty text, and so an empty array
// in Attribute.
std::string Values(const std::vector<std::string>& a_values) {
  std::string str;
  for (const std::string& s : a_values) str += (str.empty() ? "" : ",") + std::string("{\"value\":\"") + s + "\"}";
  return str;
}
std::string Attribute(const std::string& a_strName, const std::vector<std::string>& a_values) {
  return "{\"attribute\":\"" + a_strName + "\",\"values\":[" + Values(a_values) + "]}";
}
// Without attributes the member is still written, as an empty array. Several results joined by
// commas make the list that Configure and ConfigureAction take.
std::string PixelFormat(const std::string& a_strWord, const std::string& a_strAttributes = "") {
  return "{\"pixelFormat\":\"" + a_strWord + "\",\"attributes\":[" + a_strAttributes + "]}";
}
// Builds a whole task of one action, one stream and one source. Tests that walk the tree rely on
// this shape: the first child at each level is the only one, apart from pixel formats, attributes
// and values, which the caller may give in any number.
std::string Configure(const std::string& a_strSource, const std::string& a_strPixelFormats) {
  return "{\"actions\":[{\"action\":\"configure\",\"streams\":[{\"sources\":[{\"source\":\"" + a_strSource +
         "\",\"pixelFormats\":[" + a_strPixelFormats + "]}]}]}]}";
}

// Gives each test its own database set up as the simulated model, and Run to send a task through
// it. The settings store behind g_poscfg is shared by the process, so SetUp puts its keys back to
// their defaults and TearDown takes the local table out again. Within one test nothing is
// reloaded: settings, profile buffer and reply file carry over from one Run to the next.
class TwainDirectTask : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver's own keys, at their defaults (the compact form among them).
    DevCfgKeysSetDefaults();
    // The two-dimensional table is handed over flat, by the address of its first element, together
    // with the section and tag lists that index it. It has to be in place before a task runs, and
    // TearDown withdraws it.
    OsCfgTestSetLocalTable(g_poscfg, s_oscfglookuplocalSection, s_oscfglookuplocalTag, &s_oscfglookupLocal[0][0]);
    // The load is checked before the model is configured on top of it; a failed assertion here
    // ends the set-up, and the test body is not run.
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(SimModelConfigure(m_db.Db()));
  }

  // Reads and runs the task; the published reply in the compact form (and
  // it must be one valid JSON document). a_blInPlace reads the task where
  // it lies, as the command handler reads its element's content: with more
  // bytes after it.
  std::string Run(const std::string& a_strTask, bool* a_pblRan = nullptr, bool a_blInPlace = false) {
    // Declared before the processor that is given its address, so that it is destroyed after it.
    COsJson json;
    CProcessSwordTask process(&m_db.Db());
    // What follows the task looks like more of it: closing brackets, a quote and an end tag. A
    // reader that went past the given size would meet these and fail or answer differently from
    // the copy.
    const std::string strAround = a_strTask + "]}\"</task>";
    bool blRan = a_blInPlace ? process.Deserialize(strAround.c_str(), a_strTask.size(), DRV_TD_VENDOR_MAKER_GUID, &json)
                             : process.Deserialize(a_strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json);
    // A task that cannot be read is never run, but its reply is still fetched below, since the
    // refusal itself is what many tests compare. The flag is true only when both steps succeed.
    if (blRan) blRan = process.ProcessAndRun(m_szProfile, sizeof(m_szProfile));
    if (a_pblRan) *a_pblRan = blRan;
    // Copied while the processor still exists. Validity is checked on this text as published,
    // before Compact drops its tabs and line feeds.
    const std::string str = process.GetTaskReply();
    EXPECT_TRUE(jsonvalidate::IsValidJson(str.c_str(), str.size())) << str;
    // The report the command leaves in the XML task, kept for tests that look at its id, status or
    // data size. Each Run replaces it.
    m_strXml = m_db->GetXmlTask()->GetTaskBuffer();
    return Compact(str);
  }
  // Null tables detach the local lookup from the shared store, so the next test starts without the
  // one set here.
  void TearDown() override { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
  // Reads one setting back from the database, for checks that a task changed it or left it alone.
  int Current(int a_iId, int a_iBin) { return m_db->GetCurrentLongFromIdBin(a_iId, a_iBin); }

  DbTestDatabase m_db;
  // The encryption profile a task chooses arrives here. It is a member, so a later Run in the same
  // test is handed the buffer with the earlier profile still in it.
  char m_szProfile[SWORD_PROFILESIZE] = {};
  std::string m_strXml;
};

// The answer to a task that has no actions: one entry with an empty action name that reports
// success. A missing actions member and an empty array give the same.
const char kEmptyReply[] = R"({"actions":[{"action":"","results":{"success":true}}]})";

// Replies of tasks as a whole, each compared whole.
TEST_F(TwainDirectTask, RepliesOfTasksThatCannotBeReadOrRunAsAWhole) {
  struct Case {
    // Three kinds of refusal appear in the rows. A wrong type, as in actions given as an object,
    // names the key itself. A key at the wrong level, as an action inside a stream, names its full
    // path, actions[0].streams[0].action. An unknown action word names the action member that
    // holds it.
    const char* szTask;
    // The bogus rows differ only in the exception. With fail the first action is answered with its
    // error and the second is not answered at all. With none given, and another action after it,
    // the error is reported and the second action still runs. With ignore the bogus action leaves
    // no trace in the reply.
    const char* szReply;
    // Whether the task was read and run to its end. It is not the same as a reply free of errors:
    // the bogus action without an exception reports invalidValue and this is still true.
    bool blRan;
  } const acase[] = {
      {R"({"actions":[]})", kEmptyReply, true},
      {"{}", kEmptyReply, true},
      {R"({"actions":{}})", R"({"actions":[{"action":"","results":{"success":false,"code":"invalidTask","jsonKey":"actions"}}]})", false},
      {R"({"actions":[{"action":"configure","streams":[{"action":"x"}]}]})",
       R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions[0].streams[0].action"}}]})",
       false},
      {R"({"streams":[],"actions":[{"action":"configure"}]})",
       R"({"actions":[{"action":"","results":{"success":false,"code":"invalidTask","jsonKey":"streams"}}]})", false},
      // A foreign action goes with everything below it; the next keeps its index.
      {R"({"actions":[{"action":"x","vendor":"elsewhere","streams":7},{"action":"configure","streams":{}}]})",
       R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions[1].streams"}}]})",
       false},
      {R"({"actions":[{"action":"bogus","exception":"fail"},{"action":"configure"}]})",
       R"({"actions":[{"action":"bogus","results":{"success":false,"code":"invalidValue","jsonKey":"actions[0].action"}}]})",
       false},
      {R"({"actions":[{"action":"bogus"},{"action":"configure"}]})",
       R"({"actions":[{"action":"bogus","results":{"success":false,"code":"invalidValue","jsonKey":"actions[0].action"}},)"
       R"({"action":"configure","results":{"success":true},"streams":[]}]})",
       true},
      {R"({"actions":[{"action":"bogus","exception":"ignore"},{"action":"configure","streams":[{"sources":[]}]}]})",
       R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[]}]}]})",
       true},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szTask);
    // Starts as the opposite of what is expected, so a flag that was never written cannot pass.
    bool blRan = !c.blRan;
    EXPECT_EQ(Run(c.szTask, &blRan), c.szReply);
    EXPECT_EQ(blRan, c.blRan);
    // Refused tasks too must leave their report in the XML task.
    EXPECT_NE(m_strXml.find("<id>twaindirect</id>"), std::string::npos) << m_strXml;
  }
  // The text ends inside the array. Only the code and the presence of an offset are checked here;
  // the exact offset of a malformed task is compared in ATaskReadInPlaceIsAnsweredAsItsCopy.
  const std::string str = Run("{\"actions\":[");
  EXPECT_NE(str.find(R"("code":"invalidJson","characterOffset":)"), std::string::npos) << str;
}

// The reply file holds the text, exactly; the data file report names it
// with the text's length. The form follows ForceTwainDirectPackJson read
// with its base prefix.
TEST_F(TwainDirectTask, TheReplyFileHoldsTheTextExactly) {
  // 0x0 is zero in hexadecimal and must give the pretty form as 0 does. 010 is eight in octal, so
  // like 1 it is non-zero and gives the compact form.
  for (const char* szPack : {"1", "0x0", "010", "0"}) {
    SCOPED_TRACE(szPack);
    ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCETWAINDIRECTPACKJSON, szPack), OS_STS_SUCCESS);
    Run(R"({"actions":[]})");
    const std::string strText = testsupport::ReadFile(m_db.Services().LogFolder() + "/twaindirect.json");
    // A zero byte would mean that more than the text was written, such as its terminator or the
    // rest of a buffer.
    EXPECT_EQ(strText.find('\0'), std::string::npos);
    EXPECT_EQ(Compact(strText), kEmptyReply);
    // The size reported must be that of the file as it lies on disk, tabs and line feeds included,
    // so it is taken from the text before Compact.
    EXPECT_NE(m_strXml.find("<datasize>" + std::to_string(strText.size()) + "</datasize>"), std::string::npos);
    EXPECT_NE(m_strXml.find("<status>success</status>"), std::string::npos) << m_strXml;
    const bool blPretty = !strcmp(szPack, "0") || !strcmp(szPack, "0x0");
    // The 14 characters are the opening brace, a line feed, a tab, the quoted word actions (9),
    // the colon and the bracket. The compact form has neither line feed nor tab there, so the
    // comparison must agree with blPretty in both directions.
    EXPECT_EQ(strText.substr(0, 14) == "{\n\t\"actions\":[", blPretty) << strText;
  }
}

// The reply goes into the session's held log folder through its
// descriptor, wherever the folder's name went, and only while that folder
// is this user's alone: where group may write it, no reply file is made
// and the command fails.
TEST_F(TwainDirectTask, TheReplyGoesIntoTheHeldLogFolderOnlyWhileItIsOwnerOnly) {
  testsupport::TempDir tmp;
  char szLog[4096];
  // Makes the folder and returns a descriptor on it, with its path in szLog. Zero is a valid
  // descriptor, which is why the check below accepts it and refuses only negative numbers.
  const int iLog = OsFsMakeLogDir(tmp.path().c_str(), "000", szLog, sizeof(szLog));
  ASSERT_GE(iLog, 0);
  // From here on the session has the folder by its descriptor, not just by its name; the rename
  // below depends on that.
  OsLogFolderHold(iLog, szLog, tmp.path().c_str());
  // The store keeps the text where it lies.
  const std::string strLog = szLog, strMoved = tmp.path() + "/moved";
  ASSERT_EQ(g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strLog.c_str()), OS_STS_SUCCESS);
  // The configured log directory now names nothing. A reply written by path would fail or land
  // elsewhere, while one written through the descriptor follows the folder to its new name.
  ASSERT_EQ(rename(strLog.c_str(), strMoved.c_str()), 0);
  Run(R"({"actions":[]})");
  EXPECT_EQ(Compact(testsupport::ReadFile(strMoved + "/twaindirect.json")), kEmptyReply);
  EXPECT_NE(m_strXml.find("<status>success</status>"), std::string::npos) << m_strXml;
  // The first reply has to go, or the check for a missing file after the second run would find
  // this one.
  ASSERT_EQ(unlink((strMoved + "/twaindirect.json").c_str()), 0);
  // 0770 lets the group write into the folder, which is the condition that must stop the reply.
  // The folder is changed while it is held, so its mode has to be looked at when the reply is
  // written, not only when the hold begins.
  ASSERT_EQ(chmod(strMoved.c_str(), 0770), 0);
  Run(R"({"actions":[]})");
  // access returns non-zero when the file is not there. The report must say fail as well, so the
  // refusal reaches whoever reads the XML task.
  EXPECT_NE(access((strMoved + "/twaindirect.json").c_str(), F_OK), 0);
  EXPECT_NE(m_strXml.find("<status>fail</status>"), std::string::npos) << m_strXml;
  // Ends the hold taken above, which would otherwise outlast this test and its temporary folder.
  OsLogFolderRelease(false);
}

// Default exceptions: the next action or stream where one follows, else ignore.
TEST_F(TwainDirectTask, DefaultExceptionsTurnIntoTheWordsOfTheirPlace) {
  COsJson json;
  // The task is only read here, not processed or run: the exceptions are already settled words
  // once Deserialize returns.
  CProcessSwordTask process(&m_db.Db());
  ASSERT_TRUE(process.Deserialize(
      R"({"actions":[{"action":"configure","streams":[{"sources":[{"pixelFormats":[{"attributes":[{"attribute":"x",)"
      R"("values":[{"value":300},{"value":true}]}]}]}]},{"exception":"@nextActionOrIgnore","sources":[{}]}]},)"
      R"({"action":"encryptionReport"}]})",
      DRV_TD_VENDOR_MAKER_GUID, &json));
  // The tree belongs to the processor and is reached through it, so these pointers are used while
  // it still exists.
  CSwordAction* pfirst = process.GetTask()->GetFirstAction();
  // Both actions must be there before their exceptions are read; the first has a follower and gets
  // nextAction, the second is the last and gets ignore.
  ASSERT_TRUE(pfirst && pfirst->GetNextAction());
  EXPECT_STREQ(pfirst->GetException(), "nextAction");
  EXPECT_STREQ(pfirst->GetNextAction()->GetException(), "ignore");
  CSwordStream* ps = pfirst->GetFirstStream();
  CSwordAttribute* pa = ps->GetFirstSource()->GetFirstPixelFormat()->GetFirstAttribute();
  // A second stream follows this one, so its default is nextStream. The attribute below it has no
  // exception of its own and comes out with the same word, taken from where its stream stands.
  EXPECT_STREQ(ps->GetException(), "nextStream");
  EXPECT_STREQ(pa->GetException(), "nextStream");
  // Values are held as text whatever their JSON type: the number 300 reads back as "300" and the
  // boolean true as "true".
  EXPECT_STREQ(pa->GetFirstValue()->GetValue(), "300");
  EXPECT_STREQ(pa->GetFirstValue()->GetNextValue()->GetValue(), "true");
  // The second stream is the last of its action, and both it and the empty source below it come
  // out as ignore.
  EXPECT_STREQ(ps->GetNextStream()->GetException(), "ignore");
  EXPECT_STREQ(ps->GetNextStream()->GetFirstSource()->GetException(), "ignore");
}

// The processing pass alone (nothing applied): the status and number of
// the last value of one attribute, by pixel format and source.
TEST_F(TwainDirectTask, ProcessingConvertsEachValueForItsSetting) {
  struct Case {
    const char* szSource;
    const char* szPixelFormat;
    const char* szAttribute;
    // The values in the order the task gives them. An earlier number serves as the target of a
    // later word: 249 and then closest gives 250, and 280 gives 300 with closestGreaterThan but
    // 260 with closestLessThan. Without a usable number before it closest gives 200, whether it
    // stands alone or after abc.
    std::vector<std::string> values;
    // READY for a value that can be applied, IGNORE for one that is passed over. 50 lies below the
    // 75 that minimum gives and is ignored, while 90000 with closestLessThan is brought down to
    // 1200, which is also what maximum gives.
    int iStatus;
    // The number in the form the setting takes, which is not always the number in the task:
    // resolutions become enumeration values, numberOfSheets maximum becomes -1 and sheetSize a4
    // becomes 18. It can depend on the pixel format, too: autoVersion1 gives 7 for gray8 and 6 for
    // bw1. Ignored values leave 0.
    int iNumber;
  } const acase[] = {
      {"feeder", "bw1", "resolution", {"75"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_75_DPI},
      {"feeder", "bw1", "resolution", {"50"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "resolution", {"closest"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_200_DPI},
      {"feeder", "bw1", "resolution", {"abc", "closest"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_200_DPI},
      {"feeder", "bw1", "resolution", {"249", "closest"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_250_DPI},
      {"feeder", "bw1", "resolution", {"280", "closestGreaterThan"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_300_DPI},
      {"feeder", "bw1", "resolution", {"280", "closestLessThan"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_260_DPI},
      {"feeder", "bw1", "resolution", {"90000", "closestLessThan"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_1200_DPI},
      {"feeder", "bw1", "resolution", {"maximum"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_1200_DPI},
      {"feeder", "bw1", "resolution", {"minimum"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_75_DPI},
      {"feeder", "bw1", "resolution", {"preview"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_150_DPI},
      {"feeder", "bw1", "threshold", {"-1"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "threshold", {"xyz"}, SWORD_STATUS_READY, 0},
      {"feeder", "bw1", "numberOfSheets", {"12a"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "numberOfSheets", {"maximum"}, SWORD_STATUS_READY, -1},
      {"feeder", "gray8", "compression", {"autoVersion1"}, SWORD_STATUS_READY, 7},
      {"feeder", "bw1", "compression", {"autoVersion1"}, SWORD_STATUS_READY, 6},
      {"feeder", "bw1", "rotation", {"45"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "doubleFeedDetectionSensitivity", {"on"}, SWORD_STATUS_READY, 3},
      {"feeder", "bw1", "brightness", {"-7"}, SWORD_STATUS_READY, -7},
      {"feeder", "bw1", "brightness", {"bright"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "sheetSize", {"a4"}, SWORD_STATUS_READY, 18},
      {"feeder", "bw1", "barcodes", {"anything"}, SWORD_STATUS_READY, 0},
      {"nowhere", "bw1", "brightness", {"5"}, SWORD_STATUS_READY, 5},
  };
  for (const Case& c : acase) {
    const std::string strTask = Configure(c.szSource, PixelFormat(c.szPixelFormat, Attribute(c.szAttribute, c.values)));
    SCOPED_TRACE(strTask);
    COsJson json;
    CProcessSwordTask process(&m_db.Db());
    // A new processor for each row, so no value status from an earlier row can be read by mistake.
    ASSERT_TRUE(process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json));
    CSwordAction* paction = process.GetTask()->GetFirstAction();
    // Process is called on the action directly rather than through ProcessAndRun, so the statuses
    // are seen before a run could change them.
    paction->Process();
    // The chain needs no null checks because Configure and Attribute have put one child at each
    // level. The loop below then moves to the last value, since a word such as closest draws on
    // the number before it and is the one the row describes.
    CSwordValue* pv = paction->GetFirstStream()->GetFirstSource()->GetFirstPixelFormat()->GetFirstAttribute()->GetFirstValue();
    while (pv->GetNextValue()) pv = pv->GetNextValue();
    EXPECT_EQ(pv->GetSwordStatus(), c.iStatus);
    EXPECT_EQ(pv->GetNumber(), c.iNumber);
  }
}

// A source "feederFront" with a gray pixel format: the front's gray bin, the
// feeder's paper source and one-sided input as the internal attributes' values.
TEST_F(TwainDirectTask, SourcesAndPixelFormatsGiveTheirBins) {
  struct Case {
    // The rows differ in more than the bin. The second gives a vendor and the other spellings
    // adfRear and rgb_24, and the third has no source at all, which must count as any source with
    // both sides scanned.
    const char* szTask;
    // One bin stands for the source and the colour class together: feederFront with gray8 gives
    // the front's gray bin, not a bin for each of the two.
    int iBin;
    const char* szPaper;
    const char* szInput;
  } const acase[] = {
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feederFront","pixelFormats":[{"pixelFormat":"gray8"}]}]}]}]})",
       TD_BIN_FEEDERFRONT_GRAY, "adf", "onesidedfront"},
      {R"({"actions":[{"action":"configure","vendor":"com.zunar","streams":[{"sources":[{"source":"adfRear","pixelFormats":[{"pixelFormat":"rgb_24"}]}]}]}]})",
       TD_BIN_FEEDERREAR_COLOR, "adf", "onesidedrear"},
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"pixelFormats":[{"pixelFormat":"bw1"}]}]}]}]})",
       TD_BIN_ANY_BITONAL, "adf", "twosided"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szTask);
    COsJson json;
    CProcessSwordTask process(&m_db.Db());
    ASSERT_TRUE(process.Deserialize(c.szTask, DRV_TD_VENDOR_MAKER_GUID, &json));
    CSwordAction* paction = process.GetTask()->GetFirstAction();
    // Processing fills in the bin and the internal attributes; before it only the words of the
    // task are known.
    EXPECT_EQ(paction->Process(), SWORD_STATUS_READY);
    CSwordPixelFormat* ppf = paction->GetFirstStream()->GetFirstSource()->GetFirstPixelFormat();
    EXPECT_EQ(ppf->GetBin(), c.iBin);
    // None of the tasks names these two attributes. The pixel format carries them itself, and
    // processing gives them values from the source: a feeder source gives adf, and its side
    // decides between onesidedfront, onesidedrear and twosided.
    EXPECT_STREQ(ppf->GetAttribute(DB_ID_PAPERSOURCE, false)->GetFirstValue()->GetValue(), c.szPaper);
    EXPECT_STREQ(ppf->GetAttribute(DB_ID_INPUTDOCUMENT, false)->GetFirstValue()->GetValue(), c.szInput);
  }
}

// What a configure stream leaves in the settings: {id, bin, value} after
// each task, and a piece the reply must hold.
TEST_F(TwainDirectTask, AConfigureStreamSetsItsSettings) {
  // One setting to read back with Current once the task has run.
  struct Check {
    // The same setting can hold a different value in each bin, so a check names both. The values
    // are those of the database, not of the task: the resolution 300 is stored as 9 and 150 as 4.
    int iId, iBin, iValue;
  };
  struct Case {
    // Where an attribute lists several values, the first that can be used is applied: 2400 is
    // passed over for 300, and bright for 12. With 280 and closest the two neighbours 260 and 300
    // are equally far, 20 each, and the result is 9, so the tie goes to the higher one. With 160
    // and closest it is 150.
    std::string strTask;
    // Empty where only the reply is of interest. The first row shows that a resolution given for
    // bw1 alone lands in bins 2 to 5, all four of them, and not just in the bitonal ones.
    std::vector<Check> checks;
    // Null where the reply is not looked at. Otherwise it is a piece of the compact form, and it
    // shows the value that was applied, not the one asked for. An attribute that could not be
    // applied is missing from the reply, as with a numberOfSheets of 0, which leaves an empty
    // attributes array.
    const char* szReply;
  } const acase[] = {
      {Configure("feeder", PixelFormat("bw1", Attribute("resolution", {"2400", "300"}))),
       {{DB_ID_XRESOLUTION, 2, 9}, {DB_ID_XRESOLUTION, 3, 9}, {DB_ID_XRESOLUTION, 4, 9}, {DB_ID_XRESOLUTION, 5, 9}},
       R"("attribute":"resolution","values":[{"value":300}])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("resolution", {"280", "closest"}))),
       {{DB_ID_XRESOLUTION, 2, 9}},
       nullptr},
      {Configure("feeder", PixelFormat("bw1", Attribute("resolution", {"160", "closest"}))),
       {{DB_ID_XRESOLUTION, 2, 4}},
       R"("values":[{"value":150}])"},
      {Configure("feeder", PixelFormat("bw1") + "," + PixelFormat("rgb24")),
       {{DB_ID_CAMERAENABLE, 2, 2}, {DB_ID_CAMERAENABLE, 3, 2}, {DB_ID_CAMERAENABLE, 4, 1}, {DB_ID_CAMERAENABLE, 5, 1},
        {DB_ID_AUTOCOLORCONTENT, 4, 2}, {DB_ID_WINDOWBIN, 1, 2}, {DB_ID_IMAGEFORMAT, 4, 3}},
       nullptr},
      // The threshold counts once thresholding is chosen (an attribute applied earlier in the order).
      {Configure("feeder", PixelFormat("gray8", Attribute("bitDepthReduction", {"thresholding"}) + "," +
                                                    Attribute("threshold", {"128"}))),
       {},
       R"("attribute":"bitDepthReduction","values":[{"value":"thresholding"}]}])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("threshold", {"128"}) + "," +
                                                  Attribute("bitDepthReduction", {"thresholding"}))),
       {{DB_ID_THRESHOLD, 2, 128}},
       R"("values":[{"value":128}])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("numberOfSheets", {"0"}))), {}, R"("attributes":[])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("numberOfSheets", {"25"}))), {{DB_ID_PAGECOUNT, 1, 25}},
       nullptr},
      {Configure("feeder", PixelFormat("rgb24", Attribute("jpegQuality", {"85"}) + "," + Attribute("compression", {"jpeg"}))),
       {{DB_ID_JPEGQUALITY, 4, DB_ID_JPEGQUALITY_ENUM_85}},
       nullptr},
      // Two kinds of side in one stream: the sides differ.
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feederRear","pixelFormats":)"
       R"([{"pixelFormat":"bw1"}]},{"source":"feederFront","pixelFormats":[{"pixelFormat":"bw1"}]}]}]}]})",
       {{DB_ID_SIDESDIFFERENT, 1, 2}, {DB_ID_CAMERAENABLE, 2, 2}, {DB_ID_CAMERAENABLE, 3, 2}},
       R"("source":"feederFront")"},
      // Two streams: the first is the one applied and shown.
      {R"({"actions":[{"action":"configure","streams":[{"name":"one","sources":[{"pixelFormats":[{"pixelFormat":"bw1"}]}]},)"
       R"({"name":"two","sources":[{"pixelFormats":[{"pixelFormat":"gray8"}]}]}]}]})",
       {{DB_ID_IMAGEFORMAT, 2, DB_ID_IMAGEFORMAT_ENUM_BW}},
       R"("streams":[{"name":"one","sources":[{"source":"any","name":"source0","pixelFormats":[{"pixelFormat":"bw1",)"
       R"("name":"pixelFormat0","attributes":[]}]}]}]}]})"},
      {Configure("feeder", PixelFormat("bw1", Attribute("brightness", {"bright", "12"}))),
       {{DB_ID_BRIGHTNESS, 2, 12}},
       R"("values":[{"value":12}])"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strTask);
    bool blRan = false;
    // The rows share one database, so each starts on the settings the one before it left. They
    // still stand on their own, because a configure action begins from the reset state.
    const std::string str = Run(c.strTask, &blRan);
    EXPECT_TRUE(blRan) << str;
    for (const Check& check : c.checks)
      EXPECT_EQ(Current(check.iId, check.iBin), check.iValue) << check.iId << " bin " << check.iBin << "\n" << str;
    if (c.szReply) {
      EXPECT_NE(str.find(c.szReply), std::string::npos) << str;
    }
  }
}

// A stream name given in single quotes holding a double quote stays one
// JSON text; an escape of the task stays as written (one backslash).
TEST_F(TwainDirectTask, TextsOfTheTaskAreWrittenAsValidJsonStrings) {
  // The literal is raw, so the name c\\d has two backslashes in the task, which is JSON for a
  // single one. The reply must hold the same two: four would mean the escape had been escaped
  // again. The bare double quote in the single-quoted name has to gain a backslash.
  const std::string str = Run(
      R"({"actions":[{"action":"configure","streams":[{"name":'a"b',"sources":[{"name":"c\\d","pixelFormats":[]}]}]}]})");
  EXPECT_NE(str.find(R"("name":"a\"b")"), std::string::npos) << str;
  EXPECT_NE(str.find(R"("name":"c\\d")"), std::string::npos) << str;
}

}  // namespace

namespace {

// Stored profiles: one chosen by name in another case (the buffer gets the
// whole stored value), one missed under "fail" (reported, the buffer stays
// empty), one too long for the buffer (never chosen cut), and the report.
TEST_F(TwainDirectTask, EncryptionProfilesAreChosenByNameAndListed) {
  // The 2100 password characters make the stored value longer than the buffer that Run hands over,
  // while its name and profile stay short enough to be listed.
  const std::string strBig = "<name>Big</name><profile>p</profile><passwordUser>" + std::string(2100, 'x') + "</passwordUser>";
  const std::string strSecure = "<name>Secure</name><profile>td</profile><passwordUser>UserPw9</passwordUser>";
  // The settings store keeps the text where it lies, so both values are named strings that live to
  // the end of the test and not temporaries.
  ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_ENCRYPTIONPROFILE00, strSecure.c_str()),
            OS_STS_SUCCESS);
  ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_ENCRYPTIONPROFILE01, strBig.c_str()),
            OS_STS_SUCCESS);
  struct Case {
    const char* szName;
    const char* szReply;
    // The stored value the buffer must then hold in full, tags included; null where no profile may
    // be chosen. The expected run flag follows from it as well.
    const std::string* pstrChosen;
  } const acase[] = {
      {"secure", R"({"actions":[{"action":"encryptionProfiles","results":{"success":true}}]})", &strSecure},
      {"nosuch", R"({"actions":[{"action":"encryptionProfiles","results":{"success":false,"code":"invalidValue",)"
                 R"("jsonKey":"actions[0].encryptionProfiles[0]"}}]})", nullptr},
      {"big", R"({"actions":[{"action":"encryptionProfiles","results":{"success":false,"code":"invalidValue",)"
              R"("jsonKey":"actions[0].encryptionProfiles[0]"}}]})", nullptr},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    bool blRan = false;
    // Under fail a missed profile ends the task with invalidValue, and the key names the entry of
    // the list, not the action. The name secure matches the stored Secure although the case
    // differs.
    EXPECT_EQ(Run(std::string(R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":")") +
                      c.szName + R"(","exception":"fail"}]}]})", &blRan),
              c.szReply);
    EXPECT_EQ(blRan, c.pstrChosen != nullptr);
    // The first row leaves the secure profile in the buffer, so the empty text expected of the
    // next two shows that a run clears it even when it chooses nothing.
    EXPECT_EQ(std::string(m_szProfile), c.pstrChosen ? *c.pstrChosen : "");
  }
  // The list gives name and profile of each stored entry but not its password, and it holds Big
  // too, although that one is too long to be chosen. The configure action after it shows that the
  // report does not end the task.
  EXPECT_EQ(Run(R"({"actions":[{"action":"encryptionReport"},{"action":"configure"}]})"),
            R"({"actions":[{"action":"encryptionReport","encryptionReport":{"encryptionProfiles":[{"name":"Secure",)"
            R"("profile":"td"},{"name":"Big","profile":"p"}],"encryptionPublicKeys":[]}},)"
            R"({"action":"configure","results":{"success":true},"streams":[]}]})");
  // Covers the runs above together: the password passes through the buffer when Secure is chosen
  // and must not be written to the log on the way.
  EXPECT_TRUE(m_db.Services().Log().HasNot("UserPw9"));
}

}  // namespace

namespace {

// A task of a_n configure actions, each one stream, source, pixel format,
// attribute and value: 12 tracked blocks an action (the action with its
// writer and text, the pixel format with its four internal attributes).
std::string ManyActions(int a_n) {
  // The actions are all alike, so the number of blocks grows in even steps and the place where the
  // bound is met can be worked out in advance. Zero actions would give a valid task with an empty
  // array.
  std::string str = "{\"actions\":[";
  for (int i = 0; i < a_n; i++)
    str += std::string(i ? "," : "") + R"({"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[)" +
           PixelFormat("bw1", Attribute("resolution", {"300"})) + "]}]}]}";
  return str + "]}";
}

// A task past the bound of its tree is refused as a whole with the same
// reply however far past it goes, before anything is applied; one at the
// bound runs whole. Neither runs the process-wide memory table out.
TEST_F(TwainDirectTask, ATaskPastTheBoundOfItsTreeIsRefusedWithTheSameReply) {
  // 42 actions take 42 x 12 = 504 blocks and leave 8. The 43rd uses 3 for the action with its
  // writer and text and 2 for its stream and source, which makes 509; its pixel format with four
  // internal attributes needs 5 more and would reach 514. If the bound or the blocks per action
  // change, the counts 42 and 43 below must change with them.
  static_assert(SWORD_TASKBLOCKS == 512, "42 actions of 12 blocks fit, the 43rd's pixel format does not");
  bool blRan = false;
  const std::string strFits = Run(ManyActions(42), &blRan);
  EXPECT_TRUE(blRan);
  size_t sizetActions = 0;
  // Counts the successful actions by searching on from one character past each hit. The run flag
  // alone would not show that all 42 were answered.
  for (size_t sizet = strFits.find("\"action\":\"configure\",\"results\":{\"success\":true}"); sizet != std::string::npos;
       sizet = strFits.find("\"action\":\"configure\",\"results\":{\"success\":true}", sizet + 1))
    sizetActions++;
  EXPECT_EQ(sizetActions, 42u);
  const std::string strLog = m_db.Services().LogFolder() + "/twaindirect.json";
  // 43 is the first size past the bound and 2000 is far beyond it; the reply has to be the same
  // for each.
  for (int n : {43, 500, 1000, 2000}) {
    SCOPED_TRACE(n);
    // 150 dpi, which the task's 300 would replace.
    ASSERT_EQ(m_db->SetCurrentLongFromIdBin(DB_ID_XRESOLUTION, 2, 4), OS_STS_SUCCESS);
    // Set to true before the run so that the false expected below can only come from this run.
    blRan = true;
    const std::string str = Run(ManyActions(n), &blRan);
    // actions[42] is the 43rd action counted from zero, and the path stops at the pixel format,
    // where the blocks run out. The 42 actions that did fit are not in the reply.
    EXPECT_EQ(str, R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask",)"
                   R"("jsonKey":"actions[42].streams[0].sources[0].pixelFormats[0]"}}]})");
    EXPECT_FALSE(blRan);
    // The 42 actions before the bound all ask for 300, so a 4 that is still there shows that
    // reading was finished, and refused, before any action was applied.
    EXPECT_EQ(Current(DB_ID_XRESOLUTION, 2), 4);
    EXPECT_NE(m_strXml.find("<id>twaindirect</id>"), std::string::npos) << m_strXml;
    // The refusal is published like any other reply: the file has been replaced and no longer
    // holds the reply of the run before.
    EXPECT_EQ(Compact(testsupport::ReadFile(strLog).c_str()), str);
  }
  // The log is searched once after all sizes, so it covers the 2000 actions as well as the 42 that
  // ran.
  EXPECT_TRUE(m_db.Services().Log().HasNot("No free slots"));
  // No file with .new added to the reply's name may be left in the folder after the runs.
  EXPECT_NE(access((strLog + ".new").c_str(), F_OK), 0);
}

// A task read where it lies is answered as its copy is: run, refused at
// the bound of its tree or deep inside it, and refused as no JSON when the
// text goes wrong after that bound (the whole text is read first).
TEST_F(TwainDirectTask, ATaskReadInPlaceIsAnsweredAsItsCopy) {
  // 100 actions are well past the bound of 42, and the fault comes after them all: a comma is put
  // between the last action and the closing bracket. A reader that stopped at the bound would
  // answer invalidTask; one that reads the text to its end first answers invalidJson.
  std::string strMalformed = ManyActions(100);
  strMalformed.insert(strMalformed.size() - 2, ",");
  // The misplaced streams member sits inside a value, the deepest level of the tree, so the path
  // in the reply has to name each level above it.
  const std::string strValue = R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feeder",)"
                               R"("pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution",)"
                               R"("values":[{"value":"300","streams":[]}]}]}]}]}]}]})";
  const std::string astrTask[] = {
      ManyActions(42), ManyActions(43), ManyActions(2000), strMalformed, strValue,
      R"({"actions":[{"action":"x","vendor":"elsewhere","streams":7},{"action":"configure","streams":{}}]})",
      R"({"actions":[{"action":"configure","streams":[{"action":"x"}]}]})", "{}", "{\"actions\":["};
  for (const std::string& strTask : astrTask) {
    SCOPED_TRACE(strTask.substr(0, 200));
    // The flags start out different, so they agree at the end only if both runs wrote them.
    bool blRanInPlace = false, blRanCopy = true;
    // The in-place run comes first and the copy second, on the same database. The reply is kept in
    // a string because the second Run makes its own.
    const std::string strInPlace = Run(strTask, &blRanInPlace, true);
    EXPECT_EQ(strInPlace, Run(strTask, &blRanCopy));
    EXPECT_EQ(blRanInPlace, blRanCopy);
  }
  // The comma went in two characters before the old end, so after the insertion size minus 2 is
  // the position of the closing bracket behind it. That bracket, where another action was due, is
  // the character the offset names.
  EXPECT_EQ(Run(strMalformed, nullptr, true),
            R"({"actions":[{"action":"","results":{"success":false,"code":"invalidJson","characterOffset":)" +
                std::to_string(strMalformed.size() - 2) + "}}]}");
  EXPECT_EQ(Run(strValue, nullptr, true),
            R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask",)"
            R"("jsonKey":"actions[0].streams[0].sources[0].pixelFormats[0].attributes[0].values[0].streams"}}]})");
}

// A configure action of one stream whose source a_strSource holds the
// pixel formats a_strPixelFormats, with the vendor a_strVendor when given.
std::string ConfigureAction(const std::string& a_strSource, const std::string& a_strPixelFormats,
                            const std::string& a_strVendor = "") {
  // Unlike Configure this gives a single action and not a task; the caller joins actions with
  // commas and puts the outer object around them. An empty vendor leaves the member out
  // altogether, which is not the same as giving an empty one.
  return R"({"action":"configure",)" + (a_strVendor.empty() ? "" : "\"vendor\":\"" + a_strVendor + "\",") +
         R"("streams":[{"sources":[{"source":")" + a_strSource + R"(","pixelFormats":[)" + a_strPixelFormats + "]}]}]}";
}

// Every configure action starts from the state a reset reaches: the copy a
// task keeps of its first reset must leave each later action where a reset
// of its own would, reply and settings alike, whatever the actions before
// set (sides, colour classes, attributes the database refuses, the maker's
// settings beyond the standard attributes, which make the next action
// reset again).
TEST_F(TwainDirectTask, ResetCopiesLeaveEveryActionWhereItsOwnResetWould) {
  const std::string strMaker = DRV_TD_VENDOR_MAKER_GUID;
  // The actions are chosen to leave different traces: one side or both, one colour class or two, a
  // resolution of 1200 followed by 200, and one action with the maker's vendor and attribute
  // names. The encryption report among them sets nothing and must not disturb the actions around
  // it.
  const std::string aszAction[] = {
      ConfigureAction("feeder", PixelFormat("bw1", Attribute("resolution", {"300"}) + "," +
                                                       Attribute("threshold", {"90"}))),
      ConfigureAction("feederFront", PixelFormat("rgb24", Attribute("compression", {"jpeg"}) + "," +
                                                              Attribute("resolution", {"1200", "200"}))),
      ConfigureAction("feederRear", PixelFormat("gray8", Attribute("brightness", {"10"})) + "," +
                                        PixelFormat("bw1", Attribute("rotation", {"90"}))),
      ConfigureAction("any", PixelFormat("any", Attribute("discardBlankImages", {"on"}))),
      ConfigureAction("flatbed", PixelFormat("rgb24", Attribute("resolution", {"closest"}))),
      ConfigureAction("adf", PixelFormat("bw", Attribute("binarizationmode", {"atp"}) + "," +
                                                   Attribute("contrast", {"20"})),
                      strMaker),
      ConfigureAction("feeder", PixelFormat("rgb24", Attribute("noiseFilter", {"lonePixel"}))),
      R"({"action":"encryptionReport"})",
      ConfigureAction("feeder", PixelFormat("bw1") + "," + PixelFormat("rgb24", Attribute("invert", {"on"}))),
  };
  const size_t sizetActions = sizeof(aszAction) / sizeof(aszAction[0]);
  // Nine actions give 81 tasks of the form A, B, A. The third action repeats the first, so
  // anything B leaves behind shows up in its reply or in the final state. The two long tasks below
  // bring the number to 83.
  std::vector<std::string> vecTasks;
  // Every action after every other, then the whole list in two orders.
  for (size_t i = 0; i < sizetActions; i++)
    for (size_t k = 0; k < sizetActions; k++)
      vecTasks.push_back("{\"actions\":[" + aszAction[i] + "," + aszAction[k] + "," + aszAction[i] + "]}");
  // One order runs through the list as it stands, the other from its end; joined, they make a task
  // of 18 actions in which each action is met twice with different ones before it.
  std::string strAll, strBackwards;
  for (size_t i = 0; i < sizetActions; i++) {
    strAll += (i ? "," : "") + aszAction[i];
    strBackwards += (i ? "," : "") + aszAction[sizetActions - 1 - i];
  }
  vecTasks.push_back("{\"actions\":[" + strAll + "]}");
  vecTasks.push_back("{\"actions\":[" + strBackwards + "," + strAll + "]}");
  for (const std::string& strTask : vecTasks) {
    SCOPED_TRACE(strTask);
    // With the copies off each action does its own reset. This run gives the reference for the one
    // that follows.
    DrvTwainDirectSetResetCopies(false);
    const std::string strOwnReply = Run(strTask);
    // Has to be taken before the next Run, which works on the same database and would overwrite
    // it.
    const std::string strOwnState = DbStateText();
    // The same task again, now with the kept copy in use. The switch acts on runs to come, so it
    // has to be set before each of the two, and the loop leaves it on.
    DrvTwainDirectSetResetCopies(true);
    const std::string strReply = Run(strTask);
    EXPECT_EQ(strReply, strOwnReply);
    // Compares the settings as one text, so a difference is found even in a setting the reply does
    // not mention.
    EXPECT_EQ(DbStateText(), strOwnState);
    // Two runs that both failed would also be equal. This makes sure that at least one configure
    // action succeeded, except in the task made of encryption reports alone.
    if (strTask.find("configure") != std::string::npos) {
      EXPECT_NE(strReply.find(R"("action":"configure","results":{"success":true})"), std::string::npos) << strReply;
    }
  }
}

// The bench's task: one stream, a bitonal and a colour pixel format of ten
// attributes each, every attribute's value a_n times.
std::string BenchTask(int a_n) {
  // Exactly ten pairs of name and value, as in the colour list below: the loop in format counts to
  // 10 and does not look at the length of the list.
  static const char* const s_aszBitonal[][2] = {
      {"resolution", "300"}, {"threshold", "128"}, {"bitDepthReduction", "thresholding"}, {"contrast", "50"},
      {"brightness", "10"}, {"rotation", "90"}, {"noiseFilter", "off"}, {"automaticDeskew", "on"},
      {"cropping", "automatic"}, {"numberOfSheets", "25"}};
  static const char* const s_aszColor[][2] = {
      {"resolution", "300"}, {"compression", "jpeg"}, {"jpegQuality", "85"}, {"brightness", "10"},
      {"invert", "off"}, {"discardBlankImages", "off"}, {"doubleFeedDetection", "on"}, {"sheetHandling", "normal"},
      {"imageMerge", "off"}, {"continuousScan", "off"}};
  // Takes a list as a pointer to pairs and writes each value a_n times under its attribute.
  // Repeating a value adds blocks to the tree but nothing to the outcome, because the first usable
  // one is taken.
  auto format = [a_n](const char* a_szWord, const char* const (*a_asz)[2]) {
    std::string str;
    for (int i = 0; i < 10; i++)
      str += (i ? "," : "") + Attribute(a_asz[i][0], std::vector<std::string>((size_t)a_n, a_asz[i][1]));
    return PixelFormat(a_szWord, str);
  };
  // With ten values each, the tree has 20 attributes and 200 values. By the count used for
  // ManyActions that is 235 blocks with the levels above them, so it stays within the 512.
  return Configure("feeder", format("bw1", s_aszBitonal) + "," + format("rgb24", s_aszColor));
}

// Every reply byte of tasks that walk each level of the tree: the bench's
// task, a task at the bound, and tasks whose keys, types, vendors and texts
// take the reader's other ways.
TEST_F(TwainDirectTask, RepliesAreKeptByteForByte) {
  // Opens a task down to the inside of the pixelFormats array, and strEnd closes the same four
  // levels again. Rows put their pixel formats between the two. One row cuts the last 16
  // characters off, which is the pixelFormats key with its colon and bracket, to place another key
  // in the source before it.
  const std::string strOne = R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[)";
  const std::string strPf = R"({"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":[{"value":"300"}]}]})";
  const std::string strEnd = "]}]}]}]}";
  // One value or ten per attribute: the same reply.
  const char* const szBenchReply =
      R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
      R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","att)"
      R"(ributes":[{"attribute":"resolution","values":[{"value":300}]},{"attribute":"threshold","values":[{"v)"
      R"(alue":128}]},{"attribute":"bitDepthReduction","values":[{"value":"thresholding"}]},{"attribute":"bri)"
      R"(ghtness","values":[{"value":10}]},{"attribute":"rotation","values":[{"value":90}]},{"attribute":"noi)"
      R"(seFilter","values":[{"value":"off"}]},{"attribute":"automaticDeskew","values":[{"value":"on"}]},{"at)"
      R"(tribute":"cropping","values":[{"value":"automatic"}]},{"attribute":"numberOfSheets","values":[{"valu)"
      R"(e":25}]}]},{"pixelFormat":"rgb24","name":"pixelFormat1","attributes":[{"attribute":"resolution","val)"
      R"(ues":[{"value":300}]},{"attribute":"compression","values":[{"value":"jpeg"}]},{"attribute":"jpegQual)"
      R"(ity","values":[{"value":85}]},{"attribute":"brightness","values":[{"value":10}]},{"attribute":"inver)"
      R"(t","values":[{"value":"off"}]},{"attribute":"discardBlankImages","values":[{"value":"off"}]},{"attri)"
      R"(bute":"doubleFeedDetection","values":[{"value":"on"}]},{"attribute":"sheetHandling","values":[{"valu)"
      R"(e":"normal"}]},{"attribute":"imageMerge","values":[{"value":"off"}]},{"attribute":"continuousScan",")"
      R"(values":[{"value":"off"}]}]}]}]}]}]})";
  struct Case {
    // Some rows turn on what is skipped. Entries of streams that are no objects are passed over
    // without being counted, so the stream after four of them is still stream0. A stream with a
    // foreign vendor is dropped but counted, so the next one is stream1. Whatever a foreign entry
    // holds, even a misplaced key or a wrong type, is not reported.
    std::string strTask;
    // Compared whole, so it also pins what is missing. The contrast that the bench asks for with
    // bw1 is not in its reply. Of a key given twice the first counts: feeder, not flatbed. A name
    // of 70 characters is replaced by the default pixelFormat0, while one with a letter outside
    // ASCII is kept as it is. Values given as objects are passed over for the 300 after them.
    const char* szReply;
  } const acase[] = {
      {BenchTask(1), szBenchReply},
      {BenchTask(10), szBenchReply},
      {ManyActions(42), R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","att)"
         R"(ributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results)"
         R"(":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixe)"
         R"(lFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","value)"
         R"(s":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"str)"
         R"(eam0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pi)"
         R"(xelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"con)"
         R"(figure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name")"
         R"(:"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"re)"
         R"(solution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"stream)"
         R"(s":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":)"
         R"("bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}])"
         R"(},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source")"
         R"(:"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[)"
         R"({"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"succes)"
         R"(s":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":)"
         R"([{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"valu)"
         R"(e":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sou)"
         R"(rces":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0)"
         R"(","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","r)"
         R"(esults":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0")"
         R"(,"pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution",)"
         R"("values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name)"
         R"(":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","nam)"
         R"(e":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action)"
         R"(":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder",)"
         R"("name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribut)"
         R"(e":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},")"
         R"(streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFo)"
         R"(rmat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}])"
         R"(}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"s)"
         R"(ource":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attribu)"
         R"(tes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{")"
         R"(success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFor)"
         R"(mats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[)"
         R"({"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0)"
         R"(","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelF)"
         R"(ormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configu)"
         R"(re","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"so)"
         R"(urce0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolu)"
         R"(tion","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[)"
         R"({"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1)"
         R"(","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{")"
         R"(action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"fe)"
         R"(eder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"at)"
         R"(tribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":t)"
         R"(rue},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"p)"
         R"(ixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":3)"
         R"(00}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources)"
         R"(":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","a)"
         R"(ttributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","resul)"
         R"(ts":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pi)"
         R"(xelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","val)"
         R"(ues":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"s)"
         R"(tream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":")"
         R"(pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"c)"
         R"(onfigure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","nam)"
         R"(e":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":")"
         R"(resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"stre)"
         R"(ams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat)"
         R"(":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}])"
         R"(}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"sourc)"
         R"(e":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes")"
         R"(:[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"succ)"
         R"(ess":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats)"
         R"(":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"va)"
         R"(lue":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","s)"
         R"(ources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelForma)"
         R"(t0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure",)"
         R"("results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source)"
         R"(0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution)"
         R"(","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"na)"
         R"(me":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","n)"
         R"(ame":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"acti)"
         R"(on":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder)"
         R"(","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attrib)"
         R"(ute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true})"
         R"(,"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixel)"
         R"(Format":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}])"
         R"(}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{)"
         R"("source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attri)"
         R"(butes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":)"
         R"({"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelF)"
         R"(ormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values")"
         R"(:[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"strea)"
         R"(m0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixe)"
         R"(lFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"confi)"
         R"(gure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":")"
         R"(source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"reso)"
         R"(lution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams")"
         R"(:[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"b)"
         R"(w1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},)"
         R"({"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":")"
         R"(feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{")"
         R"(attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success")"
         R"(:true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{)"
         R"("pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value")"
         R"(:300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sourc)"
         R"(es":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0",)"
         R"("attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":"configure","res)"
         R"(ults":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","name":"source0",")"
         R"(pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute":"resolution","v)"
         R"(alues":[{"value":300}]}]}]}]}]},{"action":"configure","results":{"success":true},"streams":[{"name":)"
         R"("stream0","sources":[{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name")"
         R"(:"pixelFormat0","attributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]},{"action":)"
         R"("configure","results":{"success":true},"streams":[{"name":"stream0","sources":[{"source":"feeder","n)"
         R"(ame":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","attributes":[{"attribute")"
         R"(:"resolution","values":[{"value":300}]}]}]}]}]}]})"},
      {strOne + R"({"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":[{"value":"300","attributes":[]}]}]})" + strEnd, R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([0].streams[0].sources[0].pixelFormats[0].attributes[0].values[0].attributes"}}]})"},
      {strOne + R"({"pixelFormat":"bw1","values":[],"attributes":[]})" + strEnd, R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([0].streams[0].sources[0].pixelFormats[0].values"}}]})"},
      {strOne.substr(0, strOne.size() - 16) + R"("streams":[],"pixelFormats":[)" + strPf + strEnd, R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([0].streams[0].sources[0].streams"}}]})"},
      {R"({"actions":[{"action":"configure","sources":[],"streams":[]}]})", R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([0].sources"}}]})"},
      {R"({"actions":[{"action":"configure","streams":[{"vendor":"elsewhere","values":[],"sources":7},{"sources":[{"source":"x","vendor":"elsewhere","streams":1}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream1","sources":[]}]}]})"},
      {R"({"actions":[{"action":"configure","streams":"x"}]})", R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([0].streams"}}]})"},
      {R"({"actions":[{"action":"configure","streams":[1,"a",[],null,{"sources":[]}]}]})", R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[]}]}]})"},
      {R"({"actions":[{"action":"configure","action":"x","streams":[{"sources":[{"source":"feeder","source":"flatbed","pixelFormats":[]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[]}]}]}]})"},
      {R"({"actions":[{"\u0061ction":"configure","action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":[{"value":{"a":1}},{"value":300},{"value":true},{"value":null},{"value":[1]}]}]}]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","att)"
         R"(ributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]}]})"},
      {strOne + R"({"pixelFormat":"bw1","name":")" + std::string(70, 'n') + R"(","attributes":[{"attribute":"resolution","values":[{"value":")" + std::string(1100, '3') + R"("},{"value":")" + std::string(100, '3') + R"("}]}]})" + strEnd, R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","att)"
         R"(ributes":[]}]}]}]}]})"},
      {R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":"a","profile":"p1"},{"name":"b","streams":[]}]}]})", R"({"actions":[{"action":"encryptionProfiles","results":{"success":false,"code":"invalidTask","jsonKey")"
         R"(:"actions[0].encryptionProfiles[1].streams"}}]})"},
      {R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":"a","profile":"p1"},7,{"name":"b"}]},{"action":"encryptionReport"}]})", R"({"actions":[{"action":"encryptionProfiles","results":{"success":true}},{"action":"encryptionReport",)"
         R"("encryptionReport":{"encryptionPublicKeys":[]}}]})"},
      {R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":{}}]})", R"({"actions":[{"action":"encryptionProfiles","results":{"success":false,"code":"invalidTask","jsonKey")"
         R"(:"actions[0].encryptionProfiles"}}]})"},
      {R"([{"actions":[]}])", R"({"actions":[{"action":"","results":{"success":true}}]})"},
      {R"({actions:[{'action':'configure',streams:[{\"sources\":[{'source':'feeder','pixelFormats':[{'pixelFormat':'rgb24','attributes':[{'attribute':'brightness','values':[{'value':'10'}]}]}]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"rgb24","name":"pixelFormat0","a)"
         R"(ttributes":[{"attribute":"brightness","values":[{"value":10}]}]}]}]}]}]})"},
      {strOne + R"({"pixelFormat":"bw1","attributes":[{"attribute":"bogus","exception":"nextStream","values":[{"value":"1"}]},{"attribute":"resolution","exception":"fail","values":[{"value":"77777"}]}]})" + strEnd, R"({"actions":[{"action":"configure","results":{"success":true},"streams":[]}]})"},
      {R"({"actions":[{"action":"configure","streams":[{"sources":[]}]},{"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[{"pixelFormat":"bw1","streams":[]}]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([1].streams[0].sources[0].pixelFormats[0].streams"}}]})"},
      {strOne + "{\"pixelFormat\":\"bw1\",\"name\":\"caf\xc3\xa9\",\"attributes\":[{\"attribute\":\"resolution\",\"values\":[{\"value\":\"3\xc3\xa9\"}]}]}" + strEnd, R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"café","attributes")"
         R"(:[]}]}]}]}]})"},
      {R"({"actions":[{"action":"configure","vendor":")" DRV_TD_VENDOR_MAKER_GUID R"(","streams":[{"sources":[{"source":"flatbed","pixelFormats":[{"pixelFormat":"bw","attributes":[{"attribute":"resolution","values":[{"value":"200"}]},{"attribute":"nosuch","values":[{"value":"1"}]}]}]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidValue","jsonKey":"action)"
         R"(s[0].streams[0].sources[0].pixelFormats[0]"}}]})"},
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":"300"}]}]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions)"
         R"([0].streams[0].sources[0].pixelFormats[0].attributes[0].values"}}]})"},
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":[{"value":"300"},{"vendor":"elsewhere","value":"1","actions":[]},{"value":"200","vendor":7}]}]}]}]}]}]})", R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":)"
         R"([{"source":"feeder","name":"source0","pixelFormats":[{"pixelFormat":"bw1","name":"pixelFormat0","att)"
         R"(ributes":[{"attribute":"resolution","values":[{"value":300}]}]}]}]}]}]})"},
  };
  for (const Case& c : acase) {
    // Only the start of the task is shown with a failure, since some of the rows run to thousands
    // of characters.
    SCOPED_TRACE(c.strTask.substr(0, 200));
    // The run flag is not asked for: the reply alone is compared, and it has the error code where
    // a task was refused.
    const std::string str = Run(c.strTask);
    EXPECT_EQ(str, c.szReply);
  }
}

// Both forms of the writer, byte for byte: replies of every level, texts
// that need escaping and ones that keep their task's escapes, an error
// reply and the encryption report (pinned, since the compact comparisons
// above drop the pretty form's tabs and line feeds).
// A writer's text grows whole past what one block of the tree's region
// holds (64 KiB; beyond it the text is a heap block), writers side by side
// each keep their own text, and a writer ended gives its room back for the
// next ones.
TEST_F(TwainDirectTask, RepliesGrowWholePastABlockOfTheRegion) {
  // Collects what the large writer should hold; the last part of the test uses it again as one
  // long piece.
  std::string strExpected;
  {
    // Both writers live in this block, so they have ended and given up their room before the loop
    // at the end starts new ones.
    CSwordTaskResponse big(nullptr), small(nullptr);
    for (int i = 0; i < 4000; i++) {
      // Each piece holds its own number, so a lost, repeated or misplaced one would change the
      // text. The 4000 pieces come to 4000 x 42 characters and 14890 digits, 182890 bytes
      // together, which passes the 64 KiB of a block long before the end.
      const std::string str = "[" + std::to_string(i) + std::string(40, 'x') + "]";
      big.AppendTaskResponse(str.c_str());
      strExpected += str;
      // The small writer is fed in between, at 0, 100 and so on up to 3900, while the large one
      // keeps growing and has to move its text. If the two shared any room, one of them would show
      // the other's characters.
      if (i % 100 == 0) small.AppendTaskResponse("s");
    }
    EXPECT_EQ(big.GetTaskResponse(), strExpected);
    // 128 << 10 is 131072, twice the 64 KiB of a block. The check keeps the test meaningful:
    // shorter pieces or fewer of them would no longer get past the region.
    EXPECT_GT(big.GetTaskLength(), 128 << 10);
    // One s for each of the 40 times it was fed.
    EXPECT_EQ(std::string(small.GetTaskResponse()), std::string(40, 's'));
  }
  // Each round ends its writer before the next begins, so the room is taken and given back three
  // times.
  for (int k = 0; k < 3; k++) {
    CSwordTaskResponse again(nullptr);
    // Here the 182890 bytes arrive in a single append, where the large writer above grew by small
    // steps; the text has to get past one block at once.
    again.AppendTaskResponse(strExpected.c_str());
    EXPECT_EQ(again.GetTaskResponse(), strExpected);
  }
}

TEST_F(TwainDirectTask, BothFormsOfTheReplyArePinned) {
  // The literal is raw, so the backslashes belong to the task: an escaped quote, an escaped
  // backslash, a letter given by its code and a tab. They pass through the names of the stream and
  // the source into the reply.
  const std::string strEscapes =
      R"({"actions":[{"action":"configure","streams":[{"name":"a\"b\\c\u0041","sources":[{"source":"feeder",)"
      R"("name":"x\ty","pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":)"
      R"([{"value":"300"}]}]}]}]}]}]})";
  // The tasks are picked for the different ways a reply is written: full trees, more than one
  // action, escapes, a refused key, the encryption report, no actions and text that is no JSON.
  // Their order is part of the pinned file.
  const std::string astrTask[] = {
      BenchTask(1),
      ManyActions(2),
      strEscapes,
      R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[{"pixelFormat":"bw1","streams":[]}]}]}]}]})",
      R"({"actions":[{"action":"encryptionReport"}]})",
      R"({"actions":[]})",
      R"({"actions":[)",
  };
  std::string strAll;
  // The pretty form comes first, then the compact one. The key is read from the shared store, so
  // it has to be set before the tasks of its round are read.
  for (const char* szPack : {"0", "1"}) {
    ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCETWAINDIRECTPACKJSON, szPack), OS_STS_SUCCESS);
    for (const std::string& strTask : astrTask) {
      // Run is not used here, because it returns the reply through Compact and would remove the
      // very characters this test pins.
      COsJson json;
      CProcessSwordTask process(&m_db.Db());
      // The results are not checked: the last task cannot be read and another is refused, and
      // their replies belong in the file like the rest.
      if (process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json))
        process.ProcessAndRun(m_szProfile, sizeof(m_szProfile));
      // The heading line separates the replies and tells which form each was written in, so a
      // difference in the file can be traced to its round.
      strAll += std::string("== ForceTwainDirectPackJson=") + szPack + "\n" + process.GetTaskReply() + "\n";
    }
  }
  // One comparison covers all 14 replies, seven tasks in two forms. A new task in the list or
  // another order changes the whole text, and the pinned file then has to be recorded anew.
  EXPECT_TRUE(testpin::Matches("tests/driver/data/twaindirect/replyforms.txt", strAll, "QVM_RERECORD"));
}

}  // namespace
