// Tests of the device configuration: the tasks MakeXmlAll hands to the
// device layer's callbacks (recorded here and judged by xmllint), their
// order and results, the forced firmware around the setconfig passes, the
// createcamera sub-commands, the window checks and the status reply.
#include "db_makexml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"
#include "os_cosxmltask.h"

namespace {

// A null pointer, as Find gives for a task that was not sent, answers false. That makes a positive
// check fail cleanly, but a negative check would pass for a missing task, so test the pointer
// first there.
bool Holds(const std::string* a_pstr, const char* a_szText) {
  return a_pstr && a_pstr->find(a_szText) != std::string::npos;
}

// Fixture for the device configuration. The helpers set up settings of window 0 directly in their
// slots, Run builds and sends the tasks, and the recorder keeps what the callbacks received.
// GoogleTest makes a new fixture for each test, so the database and the recorder start fresh.
class MakeXml : public ::testing::Test {
 protected:
  // Sets up a list setting with write access and with the same items and value as default and as
  // current. The value is not checked against the list, so a test may pass an empty list and add
  // items later. The cast is unchecked: the id must belong to a list setting.
  CDbEnum* Enum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent) {
    CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
    p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent,
                    a_iCurrent);
    for (int i : a_list) {
      p->AddDefaultItem(i);
      p->AddCurrentItem(i);
    }
    return p;
  }
  // The counterpart for a range from 0 to a_iMax in steps of 1, again with equal default and
  // current values. The id must belong to a range setting.
  CDbRange* Range(int a_iId, int a_iBin, int a_iCurrent, int a_iMax) {
    CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin));
    p->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, 0,
                     a_iMax, 1, a_iCurrent, 0, a_iMax, 1);
    return p;
  }
  // The arguments stand for bins 2 to 5 in order, and the value 2 means on, 1 off. Cameras(false,
  // false, true, false) switches on bin 4 alone.
  void Cameras(bool a_bl2, bool a_bl3, bool a_bl4, bool a_bl5) {
    const bool abl[4] = {a_bl2, a_bl3, a_bl4, a_bl5};
    for (int b = 2; b <= 5; b++) Enum(DB_ID_CAMERAENABLE, b, {1, 2}, abl[b - 2] ? 2 : 1);
  }
  // A scanner with a feeder and a flatbed, the front bitonal camera on.
  void FeederAndFlatbed() {
    Enum(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, {DB_ID_PAPERSOURCE_ENUM_ADF, DB_ID_PAPERSOURCE_ENUM_FLATBED},
         DB_ID_PAPERSOURCE_ENUM_ADF);
    // This entry is what brings the second setconfig pass. Tests that want a single pass delete it
    // again and leave the paper source as it is.
    db->ConfigAdd("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    db->ConfigEnumAdd("illumination", "normal", DB_CONFIGTARGET_ADF);
    Enum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1, 2, 3}, 3);
    Range(DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE, 30, 300);
    Cameras(true, false, false, false);
    Enum(DB_ID_COMPRESSION, DB_BIN_BITONAL_FRONT, {1, 2}, 2);
    Range(DB_ID_FRAMEWIDTH, DB_BIN_BITONAL_FRONT, 10200, 14400);
  }
  // The same recorder is handed over as context for both callbacks, so a test can compare what the
  // device and the image processor received.
  EOSSTS Run() { return db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec); }
  std::string Log() { return db.Services().Log().Text(); }

  DbTestDatabase db;
  Recorder rec;
};

}  // namespace

// ---- The whole configuration --------------------------------------------------------------

TEST_F(MakeXml, AFeederAndFlatbedModelGetsTwoSetconfigPassesThenCameraWindowAndOrder) {
  // Runs the standard model from start to end and checks the order of the tasks, the firmware
  // forced during each one and the main values in their texts.
  FeederAndFlatbed();
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  EXPECT_EQ(rec.DeviceCommands(),
            (std::vector<std::string>{"setconfig", "setconfig", "createcamera", "windowadd", "setwindoworder"}));
  ASSERT_EQ(rec.vecDevice.size(), 5u);
  // The feeder's configuration first, then the flatbed's; then neither.
  EXPECT_EQ(rec.vecDevice[0].iFirmware, 1);
  // The recorder notes the forced firmware at the moment of each call, which is the only way to
  // see the 1 and the 2: after the run it is back at 0.
  EXPECT_EQ(rec.vecDevice[1].iFirmware, 2);
  EXPECT_EQ(db->GetEdbidFirmwareForceDownload(), 0);
  // The setting holds the number 3, and the task carries its lexicon "normal". A range is written
  // as a plain number, here under the name adftimeout and not under the setting's own name.
  EXPECT_TRUE(Holds(&rec.vecDevice[0].strTask, "<adfactivefeed>normal</adfactivefeed>"));
  EXPECT_TRUE(Holds(&rec.vecDevice[0].strTask, "<adftimeout>30</adftimeout>"));
  const std::string* pCamera = rec.Find("createcamera");
  EXPECT_TRUE(Holds(pCamera, "<cameratype>front</cameratype>"));
  EXPECT_TRUE(Holds(pCamera, "<cameraid>front</cameraid>"));
  EXPECT_TRUE(Holds(pCamera, "<illumination>normal</illumination>"));
  const std::string* pWindow = rec.Find("windowadd");
  EXPECT_TRUE(Holds(pWindow, "<cameraid>front</cameraid>"));
  EXPECT_TRUE(Holds(pWindow, "<windowtype>bitonal</windowtype>"));
  // The number in the window id is the bin: the bitonal front camera is bin 2.
  EXPECT_TRUE(Holds(pWindow, "<windowid>window_002</windowid>"));
  // Neither of these two values was set up by the fixture, so the task has to fill in "none" and
  // "off" by itself.
  EXPECT_TRUE(Holds(pWindow, "<findregions>none</findregions>"));
  EXPECT_TRUE(Holds(pWindow, "<patchtogglestate>off</patchtogglestate>"));
  EXPECT_TRUE(Holds(pWindow, "<imagewidth>10200</imagewidth>"));
  EXPECT_TRUE(Holds(rec.Find("setwindoworder"), "<windowid>window_002</windowid>"));
  // Every task but the sorter and stamp tasks also goes to the image processor.
  EXPECT_EQ(rec.vecTapir.size(), 5u);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
}

TEST_F(MakeXml, AFeederOnlyModelGetsOneSetconfigWithTheFirmwareUntouched) {
  FeederAndFlatbed();
  // Without the flatbed entry there is one pass, and the recorded firmware 0 shows that nothing is
  // forced for it.
  db->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  EXPECT_EQ(rec.DeviceCommands(),
            (std::vector<std::string>{"setconfig", "createcamera", "windowadd", "setwindoworder"}));
  EXPECT_EQ(rec.vecDevice[0].iFirmware, 0);
}

// A forced firmware set before the call (a download aimed at one device)
// is still in force afterwards; the two passes still use 1 and 2.
TEST_F(MakeXml, AForcedFirmwareSetBeforeTheCallIsKept) {
  FeederAndFlatbed();
  for (int iPasses = 1; iPasses <= 2; iPasses++) {
    // The first round has one setconfig pass and the second has two, so both ways through the
    // function must keep the value set by the caller.
    if (iPasses == 1)
      db->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    else
      db->ConfigAdd("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    // A new recorder per round makes entry 0 the first task of this run and not of the one before.
    rec = Recorder();
    db->SetEdbidFirmwareForceDownload(2);
    EXPECT_EQ(Run(), OS_STS_SUCCESS);
    EXPECT_EQ(db->GetEdbidFirmwareForceDownload(), 2) << iPasses;
    // With a single pass the caller's 2 stays in force during the task. With two passes the first
    // one uses 1 whatever the caller had set.
    EXPECT_EQ(rec.vecDevice[0].iFirmware, iPasses == 2 ? 1 : 2);
    // The forced flatbed names the front camera "flatbed" and leaves out the rear.
    EXPECT_TRUE(Holds(rec.Find("createcamera"), "<cameraid>flatbed</cameraid>"));
  }
  // Also after a failed pass.
  rec = Recorder();
  // The second device task is the flatbed pass, so the failure comes while the function has its
  // own firmware in force. The caller's value must be put back on this way out as well.
  rec.iFailAt = 2;
  rec.iFailCode = 7;
  EXPECT_EQ(Run(), DB_STS_OFFLINE);
  EXPECT_EQ(db->GetEdbidFirmwareForceDownload(), 2);
}

TEST_F(MakeXml, MachineOnlyEndsAfterSetconfig) {
  FeederAndFlatbed();
  // With this state set the run ends successfully after the setconfig tasks, although a camera is
  // on and could be configured.
  db->SetDbState((EDBSTATE)8);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  db->ClearDbState((EDBSTATE)8);
  EXPECT_EQ(rec.DeviceCommands(), (std::vector<std::string>{"setconfig", "setconfig"}));
}

// ---- Failures ---------------------------------------------------------------------------------

TEST_F(MakeXml, CallbackFailuresStopAtTheTaskAndAnswer15OnlyForMachineTasks) {
  // iFailAt counts device tasks from 1, and 0 means that the device never fails. sizetSent
  // includes the task that failed, since the recorder has seen it by then.
  struct Case {
    int iFailAt, iFailCode;
    bool blTapirFails;
    EOSSTS eossts;
    size_t sizetSent;
    const char* szLog;
  } acase[] = {
      {1, 7, false, DB_STS_OFFLINE, 1, "setconfig for Device DLL failed...offline"},
      {2, 9, false, OS_STS_FAIL, 2, "setconfig for Device DLL failed...9"},
      {0, 0, true, OS_STS_FAIL, 1, "setconfig for Tapir DLL failed..."},
      {3, 7, false, OS_STS_FAIL, 3, "createcamera for Device DLL failed..."},
      {4, 7, false, OS_STS_FAIL, 4, "windowadd for Device DLL failed..."},
      {5, 1, false, OS_STS_FAIL, 5, "setwindoworder for Device DLL failed..."},
  };
  // Code 7 means offline for setconfig, while any other code, here 9, gives a plain failure with
  // the number in the log. From createcamera on even 7 is a plain failure. When the image
  // processor fails, one device task is already recorded, so the device is served first.
  FeederAndFlatbed();
  for (const Case& c : acase) {
    rec = Recorder();
    rec.iFailAt = c.iFailAt;
    rec.iFailCode = c.iFailCode;
    rec.blTapirFails = c.blTapirFails;
    EXPECT_EQ(Run(), c.eossts) << c.szLog;
    EXPECT_EQ(rec.vecDevice.size(), c.sizetSent) << c.szLog;
    EXPECT_NE(Log().find(c.szLog), std::string::npos) << c.szLog;
    // The forced firmware has to be back at 0 after each kind of failure, including those in the
    // middle of the two passes.
    EXPECT_EQ(db->GetEdbidFirmwareForceDownload(), 0);
  }
}

// Stamps go to the device library only, and a disconnected device answers 15 there too.
TEST_F(MakeXml, StampConfigGoesToTheDeviceOnly) {
  FeederAndFlatbed();
  db->ConfigAdd("stamp", DB_CONFIGTARGET_COMMON);
  // The stamp entry in the configuration asks for the task, and this setting supplies its content:
  // value 2 is written as "front".
  Enum(DB_ID_STAMPSIDE, DB_BIN_MACHINE, {1, 2, 3}, 2);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  EXPECT_EQ(rec.DeviceCommands(), (std::vector<std::string>{"setconfig", "setconfig", "stampconfig", "createcamera",
                                                            "windowadd", "setwindoworder"}));
  EXPECT_TRUE(Holds(rec.Find("stampconfig"), "<stampside>front</stampside>"));
  // Six tasks go to the device but only five to the image processor, the missing one being
  // stampconfig.
  EXPECT_EQ(rec.vecTapir.size(), 5u);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  rec = Recorder();
  // The third device task is stampconfig, as it follows the two setconfig passes.
  rec.iFailAt = 3;
  rec.iFailCode = 7;
  EXPECT_EQ(Run(), DB_STS_OFFLINE);
  EXPECT_NE(Log().find("stampconfig for Device DLL failed...offline"), std::string::npos);
}

TEST_F(MakeXml, WithEveryCameraOffNoCameraOrWindowIsSent) {
  FeederAndFlatbed();
  // The machine tasks have gone out by the time the cameras are looked at, so they are still
  // recorded. The run then fails, because a configuration without a single window is of no use.
  Cameras(false, false, false, false);
  EXPECT_EQ(Run(), OS_STS_FAIL);
  EXPECT_EQ(rec.DeviceCommands(), (std::vector<std::string>{"setconfig", "setconfig"}));
  EXPECT_NE(Log().find("windowadd failed, none were enabled..."), std::string::npos);
}

// ---- Cameras and windows -------------------------------------------------------------------------

TEST_F(MakeXml, AutomaticColourSendsTheBitonalWindowOfAnEnabledColourCamera) {
  FeederAndFlatbed();
  // Only the colour front camera, bin 4, is on. Automatic colour on bin 2 then also needs the
  // bitonal window of the same side, although that camera is off.
  Cameras(false, false, true, false);
  Enum(DB_ID_AUTOCOLORCONTENT, DB_BIN_BITONAL_FRONT, {1, 2}, 2);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  // Takes the window id from each windowadd task: "window_" and three digits make the 10
  // characters. The windows are sent by rising bin, so 002 comes before 004.
  std::vector<std::string> vecIds;
  for (const Sent& s : rec.vecDevice)
    if (s.strTask.find("<windowadd>") != std::string::npos)
      vecIds.push_back(s.strTask.substr(s.strTask.find("window_"), 10));
  // Colour first in the order, as no window bin is configured.
  EXPECT_EQ(vecIds, (std::vector<std::string>{"window_002", "window_004"}));
  const std::string* pOrder = rec.Find("setwindoworder");
  ASSERT_TRUE(pOrder);
  // The order task lists the two the other way round, which is checked by their positions in the
  // text.
  EXPECT_LT(pOrder->find("window_004"), pOrder->find("window_002"));
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
}

TEST_F(MakeXml, ASinglePreviewImageSendsOnlyTheCurrentWindowBin) {
  FeederAndFlatbed();
  db->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  // Three cameras are on, so the single windowadd below comes from the preview settings and not
  // from the cameras.
  Cameras(true, true, true, false);
  Enum(DB_ID_PREVIEWMODE, DB_BIN_MACHINE, {1, 2}, 2);
  Enum(DB_ID_PREVIEWIMAGEACQUIRE, DB_BIN_MACHINE, {1, 2}, 1);
  // The value 2 is the item "frontcolor_00", as values count four kinds per window. That is bin 4,
  // hence window_004 in both tasks.
  Enum(DB_ID_WINDOWBIN, DB_BIN_MACHINE, {0, 1, 2, 3}, 2);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  EXPECT_EQ(rec.DeviceCommands(),
            (std::vector<std::string>{"setconfig", "createcamera", "windowadd", "setwindoworder"}));
  EXPECT_TRUE(Holds(rec.Find("windowadd"), "window_004"));
  EXPECT_TRUE(Holds(rec.Find("setwindoworder"), "window_004"));
  EXPECT_FALSE(Holds(rec.Find("setwindoworder"), "window_002"));
}

// Without a configured illumination the argument is left out, never sent without a value.
TEST_F(MakeXml, NoIlluminationIsLeftOutWhole) {
  FeederAndFlatbed();
  // Takes away the illumination that FeederAndFlatbed has set up, so there is no value to send.
  db->ConfigEnumDelete("illumination", "normal", DB_CONFIGTARGET_ADF);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  const std::string* pCamera = rec.Find("createcamera");
  ASSERT_TRUE(pCamera);
  EXPECT_FALSE(Holds(pCamera, "illumination"));
  // The log is checked too: an argument added with a null value would leave this message even if
  // the text came out right.
  EXPECT_EQ(Log().find("a_pszName or a_pszValue is null"), std::string::npos) << Log();
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
}

TEST_F(MakeXml, TheBarcodeSubCommandFollowsTheSettingsAndCanBeSwitchedOff) {
  FeederAndFlatbed();
  Enum(DB_ID_BARCODEENABLE, DB_BIN_BITONAL_FRONT, {1, 2}, 2);
  // The list starts empty because the valid numbers are not written down here. They are taken from
  // the lookup record a few lines below.
  Enum(DB_ID_BARCODETYPE, DB_BIN_BITONAL_FRONT, {}, 0);
  CDbEnum* pType = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_BARCODETYPE, DB_BIN_BITONAL_FRONT));
  const DbLookup2* pdblookup2 = pType->GetLookup();
  ASSERT_TRUE(pdblookup2 && pdblookup2->i32EnumCount >= 2);
  // Two types are added so that the check for the second one shows that the whole list is written,
  // not just its first entry.
  pType->AddCurrentItem((int)pdblookup2->pdblookup2enum[0].u32Value);
  pType->AddCurrentItem((int)pdblookup2->pdblookup2enum[1].u32Value);
  Enum(DB_ID_BARCODESEARCHAREA, DB_BIN_BITONAL_FRONT, {1, 2}, 2);
  Range(DB_ID_BARCODESEARCHREGIONWIDTH, DB_BIN_BITONAL_FRONT, 600, 14400);
  // The sub-command is tried on its own task first. It writes into a command that is already open,
  // so the task and the command must be started before it and finalized after it.
  COsXmlTask task(nullptr, 0);
  task.StartTask(0, 0, nullptr);
  task.StartCommand("createcamera", 1);
  EXPECT_EQ(db->MakeXmlBarCodeSubCommand(&task, "front"), OS_STS_SUCCESS);
  task.FinalizeCommand("createcamera");
  task.FinalizeTask(false);
  std::string str = task.GetTaskBuffer();
  EXPECT_NE(str.find(std::string("<barcodetype>") + pdblookup2->pdblookup2enum[1].szLexicon), std::string::npos);
  // The exact tabs matter: region stands three levels deep and its width four, and the region must
  // be closed at its own level.
  EXPECT_NE(str.find("\t\t\t<region>\n\t\t\t\t<imagewidth>600</imagewidth>\n\t\t\t</region>"), std::string::npos)
      << str;
  EXPECT_TRUE(AllWellFormed({{str, 0}}));

  // A value without an entry: 1, the message, and every element closed.
  CDbDatum::Slot(0, DB_ID_BARCODESEARCHAREA, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(99);
  // A failed sub-command does not stop the run. It is logged, the camera is still sent, and its
  // text must stay well formed. The 22 in the message is the id of the search area setting.
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  EXPECT_NE(Log().find("pdblookupenum is NULL for the Id = 22; Value = 99"), std::string::npos);
  EXPECT_NE(Log().find("MakeXmlBarCodeSubCommand() failed..."), std::string::npos);
  EXPECT_TRUE(Holds(rec.Find("createcamera"), "</barcode>"));
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));

  // Switched off by configuration (a number in C notation).
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_BARCODESUBCOMMANDOFF, "0x1");
  // Starts a new recording, as otherwise Find could return the camera task of the run before,
  // which does contain a barcode element.
  rec = Recorder();
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  EXPECT_FALSE(Holds(rec.Find("createcamera"), "<barcode>"));
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_BARCODESUBCOMMANDOFF, "");
}

TEST_F(MakeXml, TheCharacterSetListNamesEachEntry) {
  FeederAndFlatbed();
  // As with the barcode types, the list starts empty and takes its first two numbers from the
  // lookup record, so the test does not depend on particular character sets.
  CDbEnum* p = Enum(DB_ID_IMAGEROTATEORTHOGONALCHARSET, DB_BIN_BITONAL_FRONT, {}, 0);
  const DbLookup2* pdblookup2 = p->GetLookup();
  ASSERT_TRUE(pdblookup2 && pdblookup2->i32EnumCount >= 2);
  p->AddCurrentItem((int)pdblookup2->pdblookup2enum[0].u32Value);
  p->AddCurrentItem((int)pdblookup2->pdblookup2enum[1].u32Value);
  EXPECT_EQ(Run(), OS_STS_SUCCESS);
  const std::string* pCamera = rec.Find("createcamera");
  // The entries stand one level deeper than the list element around them, three tabs against two.
  const std::string strFirst = std::string("\t\t\t<imagerotateorthogonalcharset>") +
                               pdblookup2->pdblookup2enum[0].szLexicon + "</imagerotateorthogonalcharset>";
  EXPECT_TRUE(Holds(pCamera, "\t\t<imagerotateorthogonalcharsetlist>\n"));
  EXPECT_TRUE(Holds(pCamera, strFirst.c_str()));
  // No camera on that side: nothing.
  COsXmlTask task(nullptr, 0);
  // The setting was made for the front side only. Asking for the rear succeeds and writes nothing,
  // not even an empty list element.
  task.StartTask(0, 0, nullptr);
  task.StartCommand("createcamera", 1);
  EXPECT_EQ(db->MakeXmlImageRotateOrthogonalCharSetSubCommand(&task, "rear"), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(task.GetTaskBuffer()).find("charset"), std::string::npos);
}

TEST_F(MakeXml, AddArgumentNamesByLexiconOrByTheGivenName) {
  Enum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1, 2, 3}, 2);
  Range(DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE, 45, 300);
  // The text setting gets access and nothing more. Without access it would count as missing and
  // answer success, and the check of the container type would never be reached.
  CDbString* pText = static_cast<CDbString*>(CDbDatum::Slot(0, DB_ID_PRINTERDATE, DB_BIN_MACHINE));
  pText->SetAccessQuiet(DB_ACCESS_READWRITE);
  COsXmlTask task(nullptr, 0);
  task.StartTask(0, 0, nullptr);
  task.StartCommand("c", 1);
  // A null name takes the element name from the setting's lexicon, while "t" in the next call
  // replaces it. In both cases the value comes from the setting: 2 is written as "gentle" and the
  // range as 45.
  EXPECT_EQ(db->MakeXmlAddArgument(&task, DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(db->MakeXmlAddArgument(&task, DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE, "t"), OS_STS_SUCCESS);
  // Missing or without access: nothing, and success.
  EXPECT_EQ(db->MakeXmlAddArgument(&task, DB_ID_BATCHCOUNT, DB_BIN_MACHINE, nullptr), OS_STS_SUCCESS);
  // A text is neither a list nor a range.
  EXPECT_EQ(db->MakeXmlAddArgument(&task, DB_ID_PRINTERDATE, DB_BIN_MACHINE, nullptr), OS_STS_FAIL);
  EXPECT_EQ(db->MakeXmlAddArgument(&task, 400, DB_BIN_MACHINE, nullptr), OS_STS_FAIL);
  // The first 90 characters are the head of the task. What follows must hold exactly the two good
  // arguments, so the missing setting and the two failed calls have left no trace.
  EXPECT_EQ(std::string(task.GetTaskBuffer()).substr(90),
            "\n\t<c>\n\t\t<adfactivefeed>gentle</adfactivefeed>\n\t\t<t>45</t>\n");
  EXPECT_NE(Log().find("Unrecognized container type..."), std::string::npos);
}

// ---- Sorter texts ----------------------------------------------------------------------------------

// A sorter text goes into its task whole; one too large for the task is
// refused with a log line instead of being cut.
TEST_F(MakeXml, ASorterTextGoesWholeOrNotAtAll) {
  // This is the task object the configuration itself uses, with its limited buffer, and not a free
  // one as in the tests above.
  COsXmlTask* ptask = CDbDatum::GetDbMakeXml()->GetTask();
  const std::string strSmall = "<sortbarcodeconfig>\n\t<rule>a</rule>\n</sortbarcodeconfig>\n";
  EXPECT_EQ(DbXmlPassThroughTask(ptask, strSmall.c_str(), "barcode"), OS_STS_SUCCESS);
  std::string strTask = ptask->GetTaskBuffer();
  // The text must be followed directly by the end of the task, which shows that nothing was added,
  // changed or cut.
  EXPECT_NE(strTask.find(strSmall + "</task>\n"), std::string::npos);
  EXPECT_TRUE(AllWellFormed({{strTask, 0}}));
  EXPECT_FALSE(ptask->IsError(true));

  // The loop makes the text alone at least as long as the whole buffer, so it cannot fit whatever
  // the size of the head.
  std::string strLarge = "<sortbarcodeconfig>";
  while (strLarge.size() < DB_MAKEXMLTASKSIZE) strLarge += "<rule>0123456789</rule>";
  strLarge += "</sortbarcodeconfig>";
  EXPECT_EQ(DbXmlPassThroughTask(ptask, strLarge.c_str(), "barcode"), DB_STS_REFUSED);
  // After a refusal the task is empty, so no half-written text can be sent by mistake.
  EXPECT_EQ(ptask->Size(), 0u);
  EXPECT_NE(Log().find("<barcode> is too large for the device task"), std::string::npos);
  // The largest that fits still goes whole.
  const size_t sizetHead = 90 + 1;
  const std::string strFits(DB_MAKEXMLTASKSIZE - sizetHead - sizeof "</task>\n", 'x');
  EXPECT_EQ(DbXmlPassThroughTask(ptask, strFits.c_str(), "size"), OS_STS_SUCCESS);
  EXPECT_FALSE(ptask->IsError(true));
  // 91 for the head, the text of the size minus 100 and 8 for the end add up to the size minus 1.
  // The NUL takes the last place, so one more character would not fit.
  EXPECT_EQ(ptask->Size(), DB_MAKEXMLTASKSIZE - 1);
}

// ---- Window check, status reply, device data ----------------------------------------------------------

TEST_F(MakeXml, NeedSendWindowAddFollowsCamerasSourceAndPartners) {
  FeederAndFlatbed();
  db->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  // Bins 3 and 4 are on, 2 and 5 are off. Together with automatic colour on bin 2 this decides the
  // expected values below.
  Cameras(false, true, true, false);
  Enum(DB_ID_AUTOCOLORCONTENT, DB_BIN_BITONAL_FRONT, {1, 2}, 2);
  struct Case {
    int iBin, iWindow, iNeed;
  } acase[] = {{3, 0, 1}, {5, 0, 0}, {4, 0, 1}, {2, 0, 1}, {1, 0, 0}, {6, 0, 0}, {2, 11, 0}};
  // Bins 3 and 4 are needed for their own cameras and bin 5 is off. Bin 2 is off too but needed as
  // the partner of colour bin 4. Bins 1 and 6 are no camera bins, and window 11 lies past the last
  // window, 10.
  for (const Case& c : acase)
    EXPECT_EQ(db->GetNeedSendWindowAdd(c.iBin, c.iWindow, DB_DEVICEDATA_NONE, nullptr, 0), c.iNeed) << c.iBin;
  EXPECT_NE(Log().find("Unrecognized bin 6..."), std::string::npos);
  // The flatbed as paper source drops the rear.
  static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_PAPERSOURCE, DB_BIN_MACHINE))->SetCurrentLongSimple(3);
  // The camera of bin 3 is still on, so the 0 comes from the paper source alone.
  EXPECT_EQ(db->GetNeedSendWindowAdd(3, 0, DB_DEVICEDATA_NONE, nullptr, 0), 0);
  // Automatic colour off and no toggle patch: the bitonal front follows its own camera.
  static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_AUTOCOLORCONTENT, 2))->SetCurrentLongSimple(1);
  EXPECT_EQ(db->GetNeedSendWindowAdd(2, 0, DB_DEVICEDATA_NONE, nullptr, 0), 0);
  // A toggle patch makes the bitonal front necessary again, with automatic colour still off and
  // its own camera still off.
  Enum(DB_ID_TOGGLEPATCH, DB_BIN_MACHINE, {1, 2, 5}, 2);
  EXPECT_EQ(db->GetNeedSendWindowAdd(2, 0, DB_DEVICEDATA_NONE, nullptr, 0), 1);
}

TEST_F(MakeXml, TheStatusReplyCarriesTheParkedIds) {
  // The two ids are stored in the database first and picked up when the reply is built, so they
  // have to be set before the call.
  db->SetTaskId(5);
  db->SetReplyId(9);
  // With a null task the reply is built in the database's own task, which is read back below. The
  // last argument asks for it to be finalized.
  EXPECT_EQ(db->CreateTaskReportStatus("success", nullptr, true), OS_STS_SUCCESS);
  const std::string str = db->GetXmlTask()->GetTaskBuffer();
  // Both ids are padded with zeros to 20 digits, so 5 becomes nineteen zeros and a 5.
  EXPECT_NE(str.find("id='00000000000000000005' reply='00000000000000000009'"), std::string::npos) << str;
  EXPECT_NE(str.find("<reportstatus>"), std::string::npos);
  EXPECT_TRUE(AllWellFormed({{str, 0}}));
  // Not finalized: the caller goes on adding.
  COsXmlTask task(nullptr, 0);
  // Here the caller brings the task and keeps it open, so the closing tag must be missing until
  // the caller finalizes it.
  EXPECT_EQ(db->CreateTaskReportStatus("fail", &task, false), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(task.GetTaskBuffer()).find("</task>"), std::string::npos);
}

// The callback is registered with a null context, so it counts in this variable. The test sets it
// to 0 before the update.
int s_iUpdates = 0;
EOSSTS CountUpdate(void*) {
  s_iUpdates++;
  return OS_STS_SUCCESS;
}

TEST_F(MakeXml, DeviceDataAndDeviceUpdate) {
  // Enum gives the setting device data and write access, and GetDeviceData needs both to answer
  // with the stored value.
  CDbEnum* p = Enum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1, 2}, 1);
  EXPECT_EQ(db->GetDeviceData(p), DB_DEVICEDATA_FWADFFLATBED);
  EXPECT_EQ(db->GetDeviceData(nullptr), DB_DEVICEDATA_NONE);
  EXPECT_NE(Log().find("Bad a_hdbdatum..."), std::string::npos);
  p->RegisterCallback(DB_CALLBACK_SETLONG, CountUpdate, nullptr);
  // This setting differs from the first one in its device data, which is none. It has the same
  // callback, so a call for it would raise the count to 2.
  CDbEnum* pQuiet = Enum(DB_ID_ADFSEPARATION, DB_BIN_MACHINE, {1, 2}, 1);
  pQuiet->SetDeviceData(DB_DEVICEDATA_NONE);
  pQuiet->RegisterCallback(DB_CALLBACK_SETLONG, CountUpdate, nullptr);
  s_iUpdates = 0;
  // Runs the registered callback of settings that have device data. The count of 1 shows that the
  // first setting was reported once and the quiet one left out.
  db->DeviceUpdateAll();
  EXPECT_EQ(s_iUpdates, 1);
  // The device data is still stored in the setting. Without access it is not reported, and the
  // answer is the same as for a null setting.
  p->SetAccess(DB_ACCESS_UNDEFINED);
  EXPECT_EQ(db->GetDeviceData(p), DB_DEVICEDATA_NONE);
}
