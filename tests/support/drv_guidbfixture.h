// drv_guidbfixture.h: a UI bridge over the configured simulated duplex model
// for the tests of the UI program's commands. The model is configured once
// per suite (the slow part); each test gets a fresh bridge. Run() hands one
// task text to the bridge's dispatcher walk and answers the reply text last
// built; xmllint judges replies.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db_cdatabase.h"
#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "os_cosxml.h"
#include "testsupport.h"

class DrvGuiDbFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pdb = new DbTestDatabase(0, true);
    s_blConfigured = DbRulesConfigure(s_pdb->Db(), DbRulesModel{});
  }
  static void TearDownTestSuite() {
    delete s_pdb;
    s_pdb = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_blConfigured);
    m_pbridge = new CDrvGuiImpl(&s_pdb->Db(), nullptr, nullptr, "/nonexistent/scanpanel");
  }
  void TearDown() override { delete m_pbridge; }

  CDatabase& Db() { return s_pdb->Db(); }
  const OsLogCapture& Log() { return s_pdb->Services().Log(); }

  // Runs one task text through the dispatcher; the reply of its last command.
  std::string Run(const std::string& a_strTask) {
    COsXml osxml;
    EXPECT_EQ(OS_STS_SUCCESS, osxml.DocumentLoad(a_strTask.c_str()));
    EXPECT_TRUE(m_pbridge->DispatchTask(&osxml));
    return m_pbridge->GetDispatcherReply();
  }
  static std::string Task(const std::string& a_strCommands) {
    return "<task id='7' reply='0'>" + a_strCommands + "</task>";
  }
  static bool HaveXmllint() { return testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") == 0; }
  // xmllint's verdict on a reply (true when xmllint is absent).
  static bool WellFormed(const std::string& a_strReply) {
    if (!HaveXmllint()) return true;
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp / "reply.xml", a_strReply);
    std::string strOut;
    int iSts = testsupport::RunArgv({"xmllint", "--noout", tmp / "reply.xml"}, &strOut);
    if (iSts) ADD_FAILURE() << strOut << "\n" << a_strReply;
    return iSts == 0;
  }
  // The text of an XPath over a reply, as xmllint reads it.
  static std::string XPath(const std::string& a_strReply, const std::string& a_strPath) {
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp / "reply.xml", a_strReply);
    std::string strOut;
    testsupport::RunArgv({"xmllint", "--xpath", a_strPath, tmp / "reply.xml"}, &strOut);
    return strOut;
  }
  static int Count(const std::string& a_str, const std::string& a_strPart) {
    int n = 0;
    for (size_t i = a_str.find(a_strPart); i != std::string::npos; i = a_str.find(a_strPart, i + 1)) n++;
    return n;
  }
  static bool Has(const std::string& a_str, const std::string& a_strPart) {
    return a_str.find(a_strPart) != std::string::npos;
  }

  static DbTestDatabase* s_pdb;
  static bool s_blConfigured;
  CDrvGuiImpl* m_pbridge = nullptr;
};
inline DbTestDatabase* DrvGuiDbFixture::s_pdb = nullptr;
inline bool DrvGuiDbFixture::s_blConfigured = false;
