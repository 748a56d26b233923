// The digital stamp settings as a session through the exported DriverEntry
// shows them, with the simulated scanner installed below a temporary root
// (one child process per case): missing on the duplex model, present on the
// printing model SIMPRINT1, whose installed stamp graphics are listed by
// full path from value 2; so are its print string and dual stacking. The
// checks of the stamp text, its count and the imprinter's fields answer a
// `set` as the database decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "drv_siminstall.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Elements;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

std::vector<std::string> Session(EntryProcess& a_process) {
  return a_process.Run({kOpenStep, kBeginStep, Get(3, "stamptext"), Get(4, "stampgraphicfilename"),
                        Get(5, "printerwritesequencestring"), Get(6, "dualstackingenabled"), kEndStep, kCloseStep});
}

TEST(DriverSessionStamp, TheDuplexModelHasNoStamps) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies = Session(process);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  // As for every setting a model lacks: no report.
  for (int i : {2, 3, 4, 5}) {
    EXPECT_EQ(Status(replies[i]), "fail") << replies[i];
    EXPECT_EQ(Element(replies[i], "reportenum"), "") << replies[i];
  }
}

TEST(DriverSessionStamp, ThePrintingModelListsItsInstalledGraphics) {
  EntryProcess process(true, true);
  ASSERT_TRUE(DrvInstallSimStamps(process.Lib()));
  process.Scenario("model SIMPRINT1\nonline\n");
  const std::vector<std::string> replies = Session(process);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Element(replies[2], "valuecurrent"), "off") << replies[2];
  // Reported, disabled while the graphic stamp is off.
  ASSERT_EQ(Status(replies[3]), "notavailable") << replies[3];
  std::vector<std::string> vecValues = Elements(Element(Element(replies[3], "reportenum"), "enum"), "value");
  std::sort(vecValues.begin(), vecValues.end());
  const std::string strStamps = process.Lib() + "/profiles/stamps/";
  EXPECT_EQ(vecValues, (std::vector<std::string>{strStamps + "stampa.png", strStamps + "stampb.png"})) << replies[3];
  // The print string (disabled while the imprinter is off) and dual stacking are reported.
  EXPECT_NE(Element(replies[4], "reportstring"), "") << replies[4];
  ASSERT_EQ(Status(replies[5]), "success") << replies[5];
  EXPECT_EQ(Element(replies[5], "valuecurrent"), "false") << replies[5];
}

std::string Set(int a_iId, const std::string& a_strName, const std::string& a_strValue) {
  return Task(a_iId, "<set><id>" + a_strName + "</id><valuecurrent>" + a_strValue + "</valuecurrent></set>");
}

// Each set (or get) in order in one session: its status, the value a get
// reports and what a refusal logs.
TEST(DriverSessionStamp, SetsOfTheStampTextAndTheImprinterFieldsAreChecked) {
  const std::string str20(20, 'a');
  const std::string str40 = "1Y2T" + std::string(36, '#');  // fits a printed line
  const struct {
    std::string strName;  // "" for a get of the setting of the step before
    std::string strValue;
    const char* szStatus;
    const char* szLog;
  } acase[] = {
      {"stamptexttemplate", "1n2N3n4", "notavailable", nullptr},  // the stamp text is off
      {"stamptext", "on", "success", nullptr},
      {"stamptexttemplate", "1n2N3n4", "success", nullptr},
      {"", "1N2N34Z", "success", nullptr},
      {"stamptexttemplate", "1Q", "badvalue", "Invalid Stamp Text template character found: Q"},
      {"stamptexttemplate", "1N2N3", "success", nullptr},
      {"stamptextmessage1", str20, "success", nullptr},
      {"stamptextmessage2", str20, "success", nullptr},
      {"stamptextmessage3", str20, "success", nullptr},
      {"stamptexttemplate", "123", "badvalue", "Stamp Text string 0 exceeds maximum length 40."},
      {"", "1N2N3", "success", nullptr},
      {"stamptextindexdigits", "3", "success", nullptr},
      {"", "3", "success", nullptr},
      // The count is the driver's own; its digits are checked against the index digits.
      {"stampcount", "999", "success", nullptr},
      {"", "999", "success", nullptr},
      {"stampcount", "1000", "badvalue", "Length of Stamp Count exceeds the maximum number of digits"},
      {"", "999", "success", nullptr},
      {"printerenabled", "true", "success", nullptr},
      {"printerdate", "2024/02/29", "success", nullptr},
      {"printerdate", "2023/02/29", "badvalue", nullptr},
      {"printerdate", "2000/02/29", "success", nullptr},
      {"printerdate", "1900/02/29", "badvalue", nullptr},
      {"printertime", "23:59", "success", nullptr},
      {"printertime", "24:00", "badvalue", nullptr},
      {"printertime", "12:60", "badvalue", nullptr},
      {"printerwritesequencestring", str40, "success", nullptr},
      // Past the maximum of 160 the text is cut and its first 160 stored.
      {"printerwritesequencestring", std::string(120, 'Z') + str40 + std::string(40, 'Q'), "success", nullptr},
      {"", std::string(120, 'Z') + str40, "success", nullptr},
  };
  EntryProcess process(true, true);
  process.Scenario("model SIMPRINT1\nonline\n");
  std::vector<std::string> steps = {kOpenStep, kBeginStep};
  std::string strLast;
  for (size_t i = 0; i < std::size(acase); i++) {
    if (!acase[i].strName.empty()) strLast = acase[i].strName;
    steps.push_back(acase[i].strName.empty() ? Get(3 + (int)i, strLast) : Set(3 + (int)i, strLast, acase[i].strValue));
  }
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string strLog = process.FilesText();
  for (size_t i = 0; i < std::size(acase); i++) {
    const std::string& strReply = replies[2 + i];
    SCOPED_TRACE(steps[2 + i]);
    EXPECT_EQ(Status(strReply), acase[i].szStatus) << strReply;
    if (acase[i].strName.empty()) {
      EXPECT_EQ(Element(strReply, "valuecurrent"), acase[i].strValue) << strReply;
    }
    if (acase[i].szLog) {
      EXPECT_NE(strLog.find(acase[i].szLog), std::string::npos);
    }
  }
}

}  // namespace

#endif
