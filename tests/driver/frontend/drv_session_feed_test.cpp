// The paper source and feeder settings a session shows through the exported
// DriverEntry, with the simulated scanner installed below a temporary root
// (one child process per case): the model's own lists after the session
// begins, for SIMDUPLEX1 and for a model its inquiry file presents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "testpaths.h"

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

std::string Inquiry(const char* a_szName) {
  return std::string(testsupport::SourceDir()) + "/tests/database/data/inquiry/" + a_szName;
}

TEST(DriverSessionFeed, TheSessionOffersTheModelsSourcesAndDestinations) {
  struct Case {
    std::string strScenario;
    const char* szId;
    std::vector<std::string> vecValues;
  };
  const std::string strSimplex = "inquiry " + Inquiry("simplexbitonal_device.xml") + "\nmodel SIMINQUIRY1\n";
  const Case acase[] = {
      {"", "papersource", {"adf"}},
      {"", "paperdestination", {"uppertray"}},
      {strSimplex, "papersource", {"adf"}},
      {strSimplex, "paperdestination", {"uppertray"}},
      // The inquiry file reached the model configuration: bitonal only.
      {strSimplex, "imageformat", {"bw"}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strScenario + c.szId);
    EntryProcess process(true, true);
    process.Scenario("online\n" + c.strScenario);
    const std::vector<std::string> replies =
        process.Run({kOpenStep, kBeginStep, Get(5, c.szId), kEndStep, kCloseStep});
    ASSERT_EQ(Status(replies[1]), "success") << replies[1];
    ASSERT_EQ(Status(replies[2]), "success") << replies[2];
    const std::string strReport = Element(replies[2], "reportenum");
    EXPECT_EQ(Element(strReport, "id"), c.szId) << replies[2];
    EXPECT_EQ(Elements(Element(strReport, "enum"), "value"), c.vecValues) << replies[2];
  }
}

}  // namespace

#endif
