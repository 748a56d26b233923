// dev_simmultifeed_test.cpp: the simulated scanner's interactive multifeed
// through the device library front: with multifeedresponse
// interactiveholdpaperatexit the multifeed sheet is shown (useraction with
// its image), ended and proposed, held until the device manager's
// userinput, then continued or ended as chosen; shown images are ended like
// any image. Without the setting the multifeed ends the scan as before.
#include <string>
#include <vector>

#include "db_cdbdatum.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice.h"
#include "dev_simsetup.h"

namespace {

#ifdef QVM_HAVE_SIMSETUP

const EDBID_FIRMWARE kAdf = DB_ID_FIRMWARE_ENUM_ADF;

std::string Field(const std::string& a_str, const std::string& a_strName) {
  const size_t sizet = a_str.find("<" + a_strName + ">");
  if (sizet == std::string::npos) return "";
  const size_t sizetFrom = sizet + a_strName.size() + 2;
  std::string str = a_str.substr(sizetFrom, a_str.find("</" + a_strName + ">", sizetFrom) - sizetFrom);
  if (str.compare(0, 9, "<![CDATA[") == 0) str = str.substr(9, str.size() - 12);
  return str;
}

class DevSimMultifeed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.Ok());
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.Load(kAdf, false));
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(kAdf));
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.SessionBegin(nullptr, kAdf, nullptr, nullptr));
  }
  void TearDown() override {
    m_device.ScanEnd(kAdf, false);
    m_device.InterfaceClose(kAdf);
    m_device.Unload(DB_ID_FIRMWARE_ENUM_BOTH, nullptr);
  }
  void Response(int a_iValue) {
    ASSERT_EQ(OS_STS_SUCCESS, m_sim.Db()->Find(DB_ID_MULTIFEEDRESPONSE)->SetCurrentLong(a_iValue));
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.SetConfig(kAdf, DB_ID_MULTIFEEDRESPONSE));
  }
  // The statuses getoutput answers until the scan waits or ends: each
  // image ended once taken, the shown ones kept (their names) and the
  // useraction of each report.
  std::vector<std::string> Drain(std::vector<std::string>* a_pvstrShown) {
    static const struct {
      EDEVSTS edevsts;
      const char* szName;
    } s_aname[] = {{DEV_STS_SUCCESS, "image"},         {DEV_STS_ENDOFSHEET, "endofsheet"},
                   {DEV_STS_ENDOFJOB, "endofoutput"},  {DEV_STS_NOIMAGEAVAILABLE, "noimageready"},
                   {DEV_STS_USERACTION, "useraction"}, {DEV_STS_DOUBLEDOCUMENT, "multifeed"}};
    std::vector<std::string> vstr;
    for (int i = 0; i < 32; i++) {
      char sz[8192];
      const EDEVSTS edevsts = m_device.GetOutput(kAdf, sz, sizeof(sz));
      std::string str = "status " + std::to_string((int)edevsts);
      for (const auto& name : s_aname)
        if (name.edevsts == edevsts) str = name.szName;
      const std::string strAction = Field(sz, "useraction");
      if (!strAction.empty()) str += " " + strAction;
      const std::string strImage = Field(sz, "imagefilename");
      if (!strImage.empty()) {
        str += " sheet " + Field(sz, "sheetnumber");
        if (edevsts == DEV_STS_USERACTION)
          a_pvstrShown->push_back(strImage);
        else
          EXPECT_EQ(DEV_STS_SUCCESS, m_device.ImageEnd(kAdf, strImage.c_str()));
      }
      vstr.push_back(str);
      if (edevsts != DEV_STS_SUCCESS && edevsts != DEV_STS_ENDOFSHEET && edevsts != DEV_STS_USERACTION) break;
    }
    return vstr;
  }
  // The device manager's task, as the scan thread passes it through.
  EDEVSTS UserInput(const std::string& a_strAction) {
    return m_device.SetSortingFeature(0, ("\t<userinput>\n\t\t<useraction>" + a_strAction +
                                          "</useraction>\n\t</userinput>\n").c_str());
  }

  DevSimSetup m_sim;
  CDev m_dev{m_sim.Db(), nullptr, nullptr, nullptr, nullptr};
  CDevDevice m_device{m_sim.Db(), &m_dev};
};

TEST_F(DevSimMultifeed, TheOperatorSettlesTheHeldSheet) {
  const struct {
    const char* szScenario;
    int iResponse;
    const char* szAnswer;  // null: nothing is held
    std::vector<std::string> vstrBefore, vstrAfter;
  } acase[] = {
      {"sheets 3\nmultifeed 2\n",
       9,
       "continue",
       {"image sheet 1", "endofsheet", "useraction show sheet 2", "endofsheet", "useraction continue", "noimageready"},
       {"image sheet 2", "endofsheet", "image sheet 3", "endofsheet", "endofoutput"}},
      {"sheets 3\nmultifeed 1 endofjob\n",
       9,
       "endofjob",
       {"useraction show sheet 1", "endofsheet", "useraction endofjob", "noimageready"},
       {"endofoutput"}},
      {"sheets 3\nmultifeed 2\n", 1, nullptr, {"image sheet 1", "endofsheet", "image sheet 2", "multifeed"}, {}},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szScenario);
    m_sim.Scenario(std::string(c.szScenario) + "page bw 100 1200 1200\n");
    Response(c.iResponse);
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.ScanBegin(kAdf, 8, false));
    std::vector<std::string> vstrShown;
    EXPECT_EQ(c.vstrBefore, Drain(&vstrShown));
    if (c.szAnswer) {
      ASSERT_EQ(1u, vstrShown.size());
      EXPECT_NE(DEV_STS_SUCCESS, UserInput("pause"));
      m_sim.Clear();
      EXPECT_EQ(DEV_STS_SUCCESS, m_device.ImageEnd(kAdf, vstrShown[0].c_str()));
      EXPECT_EQ(DEV_STS_SUCCESS, UserInput(c.szAnswer));
      // The shown image is given back; the answer passes through the device manager.
      const std::vector<SimTraced> vtraced = m_sim.Traced();
      ASSERT_EQ(2u, vtraced.size());
      EXPECT_NE(std::string::npos, vtraced[0].strTask.find(vstrShown[0])) << vtraced[0].strTask;
      EXPECT_NE(std::string::npos, vtraced[0].strReply.find("<status>success</status>")) << vtraced[0].strReply;
      EXPECT_NE(std::string::npos, vtraced[1].strTask.find(std::string("<userinput>\n\t\t\t<useraction>") + c.szAnswer))
          << vtraced[1].strTask;
      EXPECT_NE(std::string::npos, vtraced[1].strReply.find("<status>success</status>")) << vtraced[1].strReply;
      EXPECT_EQ(c.vstrAfter, Drain(&vstrShown));
      EXPECT_NE(DEV_STS_SUCCESS, UserInput(c.szAnswer));
    }
    EXPECT_EQ(DEV_STS_SUCCESS, m_device.ScanEnd(kAdf, false));
  }
}

#endif

}  // namespace
