// Tests of the log and diagnostic reports: the files a reply names in the
// DeviceLog record, the list of further files and its bounds, and the
// diagnostic settings a diagnostic run reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dev_devicelog.h"
#include "dev_reportsfixture.h"
#include "os_cosmem.h"

namespace {

const std::string kSuccess = "<reportstatus><status>success</status></reportstatus>";

std::string Datafile(const std::string& a_strName, int a_iSize = -1) {
  return "<datafile><filename>" + a_strName + "</filename>" +
         (a_iSize >= 0 ? "<datasize>" + std::to_string(a_iSize) + "</datasize>" : std::string()) +
         "<dataoffset>0</dataoffset></datafile>";
}

// A zeroed record, as the log requests keep them, that frees its buffer.
struct Record {
  DeviceLog devicelog{};
  Record() {
    for (int32_t& i : devicelog.ai32FileOffset) i = 1234;
  }
  ~Record() {
    if (devicelog.szBuffer) g_posmem->Free(devicelog.szBuffer, __FILE__, __LINE__, OS_LOG_MEM, true);
  }
  std::string Name(int a_i) const {
    const int32_t i = devicelog.ai32FileOffset[a_i];
    return i < 0 ? "<none>" : std::string(devicelog.szBuffer + i);
  }
};

}  // namespace

using DevReportLog = ReportsFixture;

TEST_F(DevReportLog, OneDataFileNamesTheMainFile) {
  Record record;
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog><logtype>activity</logtype>" + Datafile("/tmp/a.log", 321) +
                          "</reportlog>",
                      &record.devicelog),
            0);
  EXPECT_STREQ(record.devicelog.szFilePath, "/tmp/a.log");
  EXPECT_STREQ(record.devicelog.szLogType, "activity");
  EXPECT_EQ(record.devicelog.i32DataSize, 321);
  for (int32_t i : record.devicelog.ai32FileOffset) ASSERT_EQ(i, DEVICELOG_NOFILE);
  // A plain file name sets the path and clears the size.
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog><filename>/tmp/b.log</filename></reportlog>", &record.devicelog), 0);
  EXPECT_STREQ(record.devicelog.szFilePath, "/tmp/b.log");
  EXPECT_EQ(record.devicelog.i32DataSize, 0);
}

// Later data files go to the list; a smaller buffer is replaced by one of
// 65,536 bytes at the second data file.
TEST_F(DevReportLog, FurtherFilesGoToTheList) {
  Record record;
  record.devicelog.szBuffer = (char*)g_posmem->Alloc(100, __FILE__, __LINE__, OS_LOG_MEM, true, "test");
  record.devicelog.u32BufferSize = 100;
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog>" + Datafile("/tmp/main.log") + Datafile("second.bin", 7) +
                          Datafile("third.bin", 9) + "</reportlog>",
                      &record.devicelog),
            0);
  EXPECT_STREQ(record.devicelog.szFilePath, "/tmp/main.log");
  EXPECT_EQ(record.devicelog.u32BufferSize, DEVICELOG_LISTSIZE);
  EXPECT_EQ(record.devicelog.ai32FileOffset[0], 0);
  EXPECT_EQ(record.devicelog.ai32FileOffset[1], (int32_t)strlen("second.bin") + 1);
  EXPECT_EQ(record.devicelog.ai32FileOffset[2], DEVICELOG_NOFILE);
  EXPECT_EQ(record.Name(0), "second.bin");
  EXPECT_EQ(record.Name(1), "third.bin");
  EXPECT_EQ(record.devicelog.i32DataSize, 9);
  // The next report starts again: list cleared, the buffer kept.
  char* szBuffer = record.devicelog.szBuffer;
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog>" + Datafile("m2") + Datafile("x") + "</reportlog>", &record.devicelog),
            0);
  EXPECT_EQ(record.devicelog.szBuffer, szBuffer);
  EXPECT_EQ(record.Name(0), "x");
  EXPECT_EQ(record.devicelog.ai32FileOffset[1], DEVICELOG_NOFILE);
  EXPECT_EQ(record.devicelog.szBuffer[2], '\0');
}

// 256 further files fit; the 258th data file stops the reply; so do names
// that fill the buffer. What was stored before stays.
TEST_F(DevReportLog, TheListHasItsBounds) {
  Record record;
  std::string strFiles;
  for (int i = 0; i < 258; i++) strFiles += Datafile("f" + std::to_string(i));
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog>" + strFiles + "</reportlog>", &record.devicelog), 1);
  EXPECT_TRUE(Log().Has("Array overflow for the enumeration 256...", "dp_creportlog"));
  EXPECT_EQ(record.Name(0), "f1");
  EXPECT_EQ(record.Name(255), "f256");
  Record record2;
  const std::string strName(500, 'n');
  strFiles = Datafile("main");
  for (int i = 0; i < 140; i++) strFiles += Datafile(strName);
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog>" + strFiles + "</reportlog>", &record2.devicelog), 1);
  EXPECT_TRUE(Log().Has("File name Array overflow for the enumeration 130...", "dp_creportlog"));
  EXPECT_EQ(record2.Name(129), strName);
  EXPECT_EQ(record2.devicelog.ai32FileOffset[130], DEVICELOG_NOFILE);
  // An overlong path leaves the field as it was; the reply goes on.
  EXPECT_EQ(ReplyWith(kSuccess + "<reportlog><filename>" + std::string(600, 'p') + "</filename></reportlog>",
                      &record2.devicelog),
            0);
  EXPECT_STREQ(record2.devicelog.szFilePath, "main");
}

TEST_F(DevReportLog, DebugLogAndDiagnosticFiles) {
  Record record;
  EXPECT_EQ(ReplyWith(kSuccess + "<reportdebuglog><logfilename>/tmp/debug.log</logfilename></reportdebuglog>",
                      &record.devicelog),
            0);
  EXPECT_STREQ(record.devicelog.szFilePath, "/tmp/debug.log");
  EXPECT_EQ(ReplyWith(kSuccess + "<reportdiagnostic>" + Datafile("/tmp/diag.bin", 55) + "</reportdiagnostic>",
                      &record.devicelog),
            0);
  EXPECT_STREQ(record.devicelog.szFilePath, "/tmp/diag.bin");
  EXPECT_EQ(record.devicelog.i32DataSize, 55);
  EXPECT_EQ(ReplyWith(kSuccess + "<reportdiagnostic><filename>/tmp/d2</filename></reportdiagnostic>",
                      &record.devicelog),
            0);
  EXPECT_STREQ(record.devicelog.szFilePath, "/tmp/d2");
  EXPECT_EQ(record.devicelog.i32DataSize, 0);
}

// A diagnostic value sets the setting the type names, unless it is at
// "cycle"; an unknown type or word stops the reply and changes nothing.
TEST_F(DevReportLog, DiagnosticState) {
  ASSERT_TRUE(MakeSetting(DB_ID_DIAGCOOLINGFAN));
  const int iOn = WordValue(DB_ID_DIAGCOOLINGFAN, "on");
  const int iOff = WordValue(DB_ID_DIAGCOOLINGFAN, "off");
  ASSERT_GT(iOn, 0);
  ASSERT_GT(iOff, 0);
  ASSERT_EQ(Db()->SetCurrentLongFromId(DB_ID_DIAGCOOLINGFAN, iOff, false), OS_STS_SUCCESS);
  EXPECT_EQ(Reply(kSuccess + "<reportdiagnostic><diagnostictype>diagcoolingfan</diagnostictype>"
                             "<diagnosticvalue>on</diagnosticvalue><diagruntimeout>30</diagruntimeout>"
                             "<diagendtime>1700</diagendtime></reportdiagnostic>"),
            0);
  EXPECT_EQ(Current(DB_ID_DIAGCOOLINGFAN), iOn);
  EXPECT_EQ(Db()->ConfigGetNumber("diagruntimeout", DB_CONFIGTARGET_COMMON), 30u);
  EXPECT_EQ(Db()->ConfigGetNumber("diagendtime", DB_CONFIGTARGET_COMMON), 1700u);
  EXPECT_FALSE(Db()->TestDbState(DB_STATE_DEVICE));
  // The type stays from the reply before; an unknown word fails.
  EXPECT_EQ(Reply(kSuccess + "<reportdiagnostic><diagnosticvalue>sideways</diagnosticvalue></reportdiagnostic>"), 1);
  EXPECT_TRUE(Log().Has("pdblookupenum is NULL sideways", "dp_creportdiagnostic"));
  EXPECT_EQ(Current(DB_ID_DIAGCOOLINGFAN), iOn);
  // At "cycle" any value leaves it.
  const int iCycle = WordValue(DB_ID_DIAGCOOLINGFAN, "cycle");
  if (iCycle > 0) {
    ASSERT_EQ(Db()->SetCurrentLongFromId(DB_ID_DIAGCOOLINGFAN, iCycle, false), OS_STS_SUCCESS);
    EXPECT_EQ(Reply(kSuccess + "<reportdiagnostic><diagnosticvalue>off</diagnosticvalue></reportdiagnostic>"), 0);
    EXPECT_EQ(Current(DB_ID_DIAGCOOLINGFAN), iCycle);
  }
  EXPECT_EQ(Reply(kSuccess + "<reportdiagnostic><diagnostictype>diagnothing</diagnostictype>"
                             "<diagnosticvalue>on</diagnosticvalue></reportdiagnostic>"),
            1);
  EXPECT_TRUE(Log().Has("pdblookup2 is NULL diagnothing", "dp_creportdiagnostic"));
}

// Before any diagnostic type the empty type is not found.
TEST_F(DevReportLog, DiagnosticValueWithoutAType) {
  EXPECT_EQ(Reply(kSuccess + "<reportdiagnostic><diagnosticvalue>on</diagnosticvalue></reportdiagnostic>"), 1);
  EXPECT_TRUE(Log().Has("pdblookup2 is NULL ", "dp_creportdiagnostic"));
}
