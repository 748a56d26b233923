// The edge-fill, border, rotation and deskew settings of the simulated
// scanner's model as a session sees them through the exported DriverEntry
// (driver.so and the simulated scanner below a temporary root): the fill's
// list, the band widths disabled while the fill paints none, and the
// deskew, skew and rotation the model's automatic cropping gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;

TEST(DriverSessionEdge, TheEdgeAndRotationSettingsOfTheSimulatedModel) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  struct Case {
    const char* szName;
    const char* szStatus;
    const char* szValue;   // valuecurrent
    const char* szReadOnly;  // the readonly element
  };
  // The model offers every fill, none by default: the widths, all sides
  // and the charset selection (no automatic rotation) are disabled, which a
  // get answers as "notavailable", read-only; automatic cropping leaves deskew
  // readwrite and the skew and orientation readwritedisabled.
  const Case acase[] = {
      {"edgefill", "success", "none", "false"},
      {"edgefilltop", "notavailable", "0", "true"},
      {"edgefillbottom", "notavailable", "0", "true"},
      {"edgefillleft", "notavailable", "0", "true"},
      {"edgefillallsides", "notavailable", "true", "true"},
      {"addborder", "success", "false", "false"},
      {"imagedeskew", "success", "true", "false"},
      {"imageskewangle", "success", "0", "false"},
      {"imagerotateorthogonal", "success", "0_degrees", "false"},
  };
  std::vector<std::string> steps = {kOpenStep, kBeginStep};
  int iTask = 10;
  for (const Case& c : acase) steps.push_back(Get(iTask++, c.szName));
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies.size(), steps.size());
  for (size_t i = 0; i < sizeof acase / sizeof acase[0]; i++) {
    const Case& c = acase[i];
    const std::string& str = replies[i + 2];
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(Status(str), c.szStatus) << str;
    EXPECT_EQ(Element(str, "id"), c.szName) << str;
    EXPECT_EQ(Element(str, "valuecurrent"), c.szValue) << str;
    EXPECT_EQ(Element(str, "readonly"), c.szReadOnly) << str;
  }
  const std::string& strFill = replies[2];
  for (const char* sz : {"none", "white", "black", "automatic", "automaticwithtear"})
    EXPECT_NE(strFill.find(std::string(">") + sz + "<"), std::string::npos) << sz << "\n" << strFill;
}

}  // namespace

#endif
