// Tests of the TIFF writers of COsImage.
#include "os_cosimage_fixture.h"

namespace {

using imagetest::ImageTest;

TEST_F(ImageTest, FixtureMakesANamedBlock) {
  std::string strBlock = MakeBlock("src.raw", "abcd");
  EXPECT_EQ(testsupport::ReadFile(strBlock), "abcd");
  imagetest::ReportImage ri = MakeImage("img.raw", "gray_8", 101, 3);
  EXPECT_EQ(Size(ri.strSource), 303);
  EXPECT_NE(ri.Text().find("<imagewidth>404</imagewidth>"), std::string::npos) << ri.Text();
}

}  // namespace
