// The digital stamp settings as a session through the exported DriverEntry
// shows them, with the simulated scanner installed below a temporary root
// (one child process per case): missing on the duplex model, present on the
// printing model SIMPRINT1, whose installed stamp graphics are listed by
// full path from value 2; so are its print string and dual stacking.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "drv_siminstall.h"
#include "testsupport.h"

#ifdef QVM_PEER_SIMSCANNER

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

}  // namespace

#endif
