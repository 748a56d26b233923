// The label texts a session's replies carry, in the session's language,
// through the exported DriverEntry with the simulated scanner: the sheet
// label of scanend, the info page of the general log and the true/false
// items of the sort features. Each is compared with the label table's text
// for English and German.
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
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The texts of the label table (database/catalogue/db_labels.tsv) per language.
struct Language {
  const char* szCode;
  const char* szSheet;         // "sheet"
  const char* szBack;          // "images_back"
  const char* szSerialNumber;  // "about_serialnumber"
  const char* szTrue;          // "sort<feature>enable_true"
  const char* szFalse;         // "sort<feature>enable_false"
};
const Language kLanguages[] = {{"en_usa", "Sheet", "Back", "Serial number", "True", "False"},
                               {"de_deu", "Blatt", "R\xc3\xbc"
                                                   "ckseite",
                                "Seriennummer", "Wahr", "Falsch"}};

std::string Begin(const Language& a_language) {
  return Task(2, std::string("<sessionbegin><language>") + a_language.szCode + "</language></sessionbegin>");
}

// One duplex sheet: scanend names its last side by the sheet's labels.
TEST(DriverSessionLabels, ScanEndNamesTheSheetAndSideInTheSessionsLanguage) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.szCode);
    EntryProcess process(true, true);
    process.Scenario("pages 1\n");
    const std::string strOutput = "UNTILNOT:noimageready|" + Task(11, "<getoutput></getoutput>");
    const std::vector<std::string> replies =
        process.Run({kOpenStep, Begin(language), Task(10, "<scanbegin></scanbegin>"), strOutput, strOutput,
                     Task(30, "<scanend></scanend>"), kEndStep, kCloseStep});
    ASSERT_EQ(Status(replies[1]), "success") << replies[1];
    ASSERT_EQ(Status(replies[5]), "success") << replies[5];
    EXPECT_EQ(Element(replies[5], "sheetcount"), std::string(language.szSheet) + " 1 : " + language.szBack)
        << replies[5];
  }
}

// The info page of the general log labels each line by the table.
TEST(DriverSessionLabels, TheGeneralLogsInfoPageCarriesTheLabelTexts) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.szCode);
    EntryProcess process(true, true);
    process.Scenario("online\n");
    const std::vector<std::string> replies =
        process.Run({kOpenStep, Begin(language), Get(5, "loggeneral"), kEndStep, kCloseStep});
    ASSERT_EQ(Status(replies[2]), "success") << replies[2];
    const std::string strPage = testsupport::ReadFile(Element(replies[2], "filename"));
    EXPECT_EQ(strPage.find("E_EXCEEDSMAXIMUM"), std::string::npos) << strPage;
    EXPECT_NE(strPage.find(std::string(language.szSerialNumber) + " SIM1-"), std::string::npos) << strPage;
  }
}

// Every sort feature's enable list names true and false by the table.
TEST(DriverSessionLabels, TheSortFeaturesEnableItemsCarryTheLabelTexts) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.szCode);
    EntryProcess process(true, true);
    process.Scenario("online\n");
    const char* const aszFeature[] = {"multifeed", "patch", "size"};
    std::vector<std::string> steps = {kOpenStep, Begin(language)};
    for (const char* sz : aszFeature) steps.push_back(Get(5, std::string("sort") + sz + "config"));
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    const std::vector<std::string> replies = process.Run(steps);
    for (size_t i = 0; i < sizeof aszFeature / sizeof aszFeature[0]; i++) {
      const std::string& strReply = replies[2 + i];
      ASSERT_EQ(Status(strReply), "success") << strReply;
      std::string strEnable;
      for (const std::string& str : Elements(strReply, "reportenum"))
        if (Element(str, "id") == std::string("sort") + aszFeature[i] + "enable") strEnable = str;
      ASSERT_FALSE(strEnable.empty()) << strReply;
      std::vector<std::string> vecItems;
      for (const std::string& str : Elements(strEnable, "enumitem"))
        vecItems.push_back(Element(str, "value") + "=" + Element(str, "text"));
      EXPECT_EQ(vecItems, (std::vector<std::string>{std::string("false=") + language.szFalse,
                                                    std::string("true=") + language.szTrue}))
          << strEnable;
    }
  }
}

}  // namespace

#endif
