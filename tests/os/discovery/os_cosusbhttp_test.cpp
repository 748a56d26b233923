// os_cosusbhttp_test.cpp: this PC's identity: a GUID text kept in pcid.txt
// below the configured root, made when missing, replaced when damaged and
// read back by the next object.
#include <gtest/gtest.h>

#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusbhttp.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

TEST(OsUsbHttp, ThePcIdentityIsKeptInItsFile) {
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  {
    OsLogCapture log(1);
    BareCfg cfg;
    testsupport::TempDir tmp;
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, tmp.path().c_str());
    const std::string strFile = tmp / "zpscannerservice/filters/pcid.txt";
    EXPECT_EQ(COsUsb::GetPcidFilePath(), strFile);
    char szFirst[64] = "", szSecond[64] = "";
    COsUsbHttp(~0ull, nullptr, nullptr, false, szFirst, false);
    GUID guid;
    EXPECT_TRUE(COsString::StrToGuid(&guid, szFirst, false)) << szFirst;
    EXPECT_EQ(testsupport::ReadFile(strFile), szFirst);
    COsUsbHttp(~0ull, nullptr, nullptr, false, szSecond, false);
    EXPECT_STREQ(szSecond, szFirst);
    // A damaged file is replaced by a new identity.
    testsupport::WriteFile(strFile, "not a guid");
    COsUsbHttp(~0ull, nullptr, nullptr, false, szSecond, false);
    EXPECT_TRUE(COsString::StrToGuid(&guid, szSecond, false)) << szSecond;
    EXPECT_EQ(testsupport::ReadFile(strFile), szSecond);
    EXPECT_TRUE(log.Has("Bad pcid (we'll try to make a new one)...<not a guid>"));
  }
  delete posmem;
}
