// The frame and page size of the simulated scanner's model through the
// exported DriverEntry after a session begin (one child process per case):
// the preset list and its default, the frame of US letter on the 12-inch
// feeder, and snap to size absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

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

bool Has(const std::vector<std::string>& a_vec, const std::string& a_str) {
  for (const std::string& str : a_vec)
    if (str == a_str) return true;
  return false;
}

// US letter is the page: the preset list holds it and not what the 12-inch
// sheet cannot take nor the unconfigured user sizes; the frame is letter at
// the left edge of a 14400 wide page; the model has no snap to size.
TEST(DriverSessionFrame, TheSessionShowsTheModelsPresetAndFrame) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Get(5, "imagepreset"), Get(6, "imagewidth"), Get(7, "imageheight"),
                   Get(8, "imageoffsetx"), Get(9, "snaptosizeenabled"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string& strPreset = replies[2];
  ASSERT_EQ(Status(strPreset), "success") << strPreset;
  const std::string strEnum = Element(strPreset, "reportenum");
  EXPECT_EQ(Element(strEnum, "valuecurrent"), "usletter") << strPreset;
  const std::vector<std::string> vecPresets = Elements(Element(strEnum, "enum"), "value");
  EXPECT_TRUE(Has(vecPresets, "usletter")) << strPreset;
  EXPECT_FALSE(Has(vecPresets, "user0")) << strPreset;
  EXPECT_FALSE(Has(vecPresets, "a2")) << strPreset;
  struct Case {
    size_t sizetReply;
    const char* szId;
    const char* szValue;
  };
  const Case acase[] = {{3, "imagewidth", "10200"}, {4, "imageheight", "13200"}, {5, "imageoffsetx", "0"}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szId);
    const std::string& str = replies[c.sizetReply];
    ASSERT_EQ(Status(str), "success") << str;
    const std::string strRange = Element(str, "reportrange");
    EXPECT_EQ(Element(strRange, "id"), c.szId) << str;
    EXPECT_EQ(Element(strRange, "valuecurrent"), c.szValue) << str;
  }
  EXPECT_EQ(Element(Element(replies[5], "reportrange"), "rangemax"), "14400") << replies[5];
  EXPECT_EQ(Status(replies[6]), "fail") << replies[6];
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
