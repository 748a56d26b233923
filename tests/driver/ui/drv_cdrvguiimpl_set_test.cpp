// The UI program's setting changes on the simulated duplex model: setvalue
// and its refusals, the enum subcommand, setvaluelist, suspended reports,
// windows, and the stamp text memory.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbdatum.h"
#include "drv_cstamp.h"
#include "drv_guidbfixture.h"

namespace {

// Changes settings by command and checks both sides of each change: the reply the UI program would
// read and the value the database then holds. Three ids are registered before each test, and
// brightness and contrast are set back to 0 after it. Other state is put back by the test that
// alters it, such as the window tag, the suspended reports and the access of the stamp text, so a
// new test must do the same for whatever else it touches.
class UiSet : public DrvGuiDbFixture {
 protected:
  void SetUp() override {
    DrvGuiDbFixture::SetUp();
    Run(Task("<register><id>colorbrightness</id><id>contrast</id><id>windowenabled</id></register>"));
  }
  // The resets are commands themselves, so they run before the base class tears down. The
  // windowenabled id needs none, since no test here gets a value other than true accepted for it.
  void TearDown() override {
    // The next test starts from the model's values.
    Run(Task("<setvalue><id>colorbrightness</id><value>0</value></setvalue>"));
    Run(Task("<setvalue><id>contrast</id><value>0</value></setvalue>"));
    DrvGuiDbFixture::TearDown();
  }
  // Both texts go into the task as they are. An id or value with markup characters needs its own
  // CDATA section, as in the test of the unknown id.
  static std::string SetValue(const std::string& a_strId, const std::string& a_strValue) {
    return Task("<setvalue><id>" + a_strId + "</id><value>" + a_strValue + "</value></setvalue>");
  }
  // Reads the database and not the reply, so a reply that names one value while another is stored
  // is noticed.
  int Brightness() { return Db().GetCurrentLongFromId(DB_ID_BRIGHTNESS); }
};

}  // namespace

TEST_F(UiSet, ARefusedOrUnchangedValueReportsTheValueAsItStands) {
  // "12a" is refused as a whole and not read as 12, and "99" is refused although it is a number.
  // Setting windowenabled to the value it already has counts as success and is still reported.
  const struct {
    const char* szId;
    const char* szValue;
    const char* szStatus;
    const char* szValueLine;
  } acase[] = {
      {"colorbrightness", "12a", "badvalue", "<id>colorbrightness</id>\n\t\t<value>0</value>"},
      {"colorbrightness", "99", "badvalue", "<id>colorbrightness</id>\n\t\t<value>0</value>"},
      {"windowenabled", "true", "success", "<id>windowenabled</id>\n\t\t<value>true</value>"},
      {"windowenabled", "maybe", "badvalue", "<id>windowenabled</id>\n\t\t<value>true</value>"},
  };
  for (const auto& c : acase) {
    std::string strReply = Run(SetValue(c.szId, c.szValue));
    EXPECT_TRUE(WellFormed(strReply));
    EXPECT_TRUE(Has(strReply, std::string("<status>") + c.szStatus + "</status>")) << c.szValue << strReply;
    EXPECT_TRUE(Has(strReply, c.szValueLine)) << c.szValue << strReply;
    EXPECT_EQ(1, Count(strReply, "<reportvalues>")) << c.szValue;
  }
  // Checked after all rows, so neither refused number may have left anything behind.
  EXPECT_EQ(0, Brightness());
}

TEST_F(UiSet, AChangeReportsWhatItTouchedAndAnEmptyNumberStoresZero) {
  std::string strReply = Run(SetValue("colorbrightness", "12"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_TRUE(Has(strReply, "<status>success</status>"));
  EXPECT_TRUE(Has(strReply, "<id>colorbrightness</id>\n\t\t<value>12</value>"));
  EXPECT_FALSE(Has(strReply, "<reportaccesses>\n\t</reportaccesses>")) << "a change report, not the full one";
  EXPECT_EQ(12, Brightness());

  // The value is 12 at this point, so reading 0 afterwards proves that the empty text was stored
  // as zero and not ignored.
  strReply = Run(SetValue("colorbrightness", ""));
  EXPECT_TRUE(Has(strReply, "<id>colorbrightness</id>\n\t\t<value>0</value>"));
  EXPECT_EQ(0, Brightness());

  // The window tag (outside preview) answers with the full state report.
  strReply = Run(SetValue("windowtag", "frontcolor_00"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_TRUE(Has(strReply, "<reportaccesses>")) << strReply;
  EXPECT_TRUE(Has(strReply, "<id>windowenabled</id>\n\t\t<access>"));
  Run(SetValue("windowtag", "frontbitonal_00"));
}

// An unknown id is no failure of the command: the status is success, and the name comes back in
// the list of undefined names with its markup escaped.
TEST_F(UiSet, AnUnknownIdIsReportedUndefinedAndEscaped) {
  std::string strReply = Run(Task("<setvalue><id><![CDATA[x<y]]></id><value>1</value></setvalue>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_TRUE(Has(strReply, "<status>success</status>"));
  EXPECT_TRUE(Has(strReply, "<reportundefines>\n\t\t<id>x&lt;y</id>\n\t</reportundefines>"));
}

TEST_F(UiSet, SuspendedChangesAnswerTheStatusAloneUntilResumed) {
  Run(Task("<updatesuspend/>"));
  // The change takes effect at once and only its report is held back. The resume then reports the
  // value 5, and the next change reports itself again.
  std::string strReply = Run(SetValue("colorbrightness", "5"));
  EXPECT_TRUE(Has(strReply, "<status>success</status>"));
  EXPECT_FALSE(Has(strReply, "reportvalues"));
  EXPECT_EQ(5, Brightness());
  strReply = Run(Task("<updateresume/>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_TRUE(Has(strReply, "<id>colorbrightness</id>\n\t\t<value>5</value>"));
  EXPECT_TRUE(Has(strReply, "<reportaccesses>"));
  strReply = Run(SetValue("colorbrightness", "6"));
  EXPECT_TRUE(Has(strReply, "<value>6</value>"));
}

// The second entry gives contrast a value without a windowtag of its own; the one from the first
// entry does not carry over. The whole list then fails, and brightness is back at 0 although its
// own entry was complete.
TEST_F(UiSet, ASetValueListWithAValueBeforeItsWindowFailsAndRestoresAll) {
  std::string strReply = Run(Task("<setvaluelist><id>colorbrightness</id><windowtag>frontbitonal_00</windowtag>"
                                  "<value>20</value><id>contrast</id><value>5</value></setvaluelist>"));
  EXPECT_TRUE(Has(strReply, "<status>fail</status>"));
  EXPECT_EQ(0, Brightness());
  EXPECT_TRUE(Log().Has("The <id> and <windowtag> are required for every set value"));

  // The first entry alone goes through, which shows that the failure above came from the second.
  strReply = Run(Task("<setvaluelist><id>colorbrightness</id><windowtag>frontbitonal_00</windowtag>"
                      "<value>20</value></setvaluelist>"));
  EXPECT_TRUE(WellFormed(strReply));
  EXPECT_TRUE(Has(strReply, "<status>success</status>"));
  EXPECT_TRUE(Has(strReply, "<id>colorbrightness</id>\n\t\t<value>20</value>"));
  EXPECT_EQ(20, Brightness());
}

// The plain value true would be accepted by itself, so the failure comes from the enum list: first
// from an item that is not allowed, then from a list with no items.
TEST_F(UiSet, TheEnumSubcommandTakesOnlyDefaultItems) {
  std::string strReply =
      Run(Task("<setvalue><id>windowenabled</id><value>true</value><enum><value>sometimes</value></enum></setvalue>"));
  EXPECT_TRUE(Has(strReply, "<status>fail</status>"));
  EXPECT_TRUE(Has(strReply, "<id>windowenabled</id>\n\t\t<value>true</value>"));
  strReply = Run(Task("<setvalue><id>windowenabled</id><value>true</value><enum></enum></setvalue>"));
  EXPECT_TRUE(Has(strReply, "<status>fail</status>"));
  EXPECT_TRUE(Log().Has("The caller passed in an empty <enum> list."));
}

// Nothing is prepared here, so the test relies on the model starting with no free window.
TEST_F(UiSet, WindowAddWithoutAFreeWindowFails) {
  std::string strReply = Run(Task("<windowadd/>"));
  EXPECT_TRUE(Has(strReply, "<status>fail</status>"));
}

TEST_F(UiSet, TheStampMemoryTellsAChangeAndPutsItBack) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_STAMPTEXTMESSAGE3, DB_BIN_MACHINE);
  p->SetAccessQuiet(DB_ACCESS_READWRITE);
  p->SetCurrentStringSimple("");
  CStamp cstamp(&Db());
  EXPECT_EQ(0, cstamp.RememberText());
  EXPECT_FALSE(cstamp.CheckIfValuesChanged());
  // Restoring with nothing changed is allowed and also returns 0.
  EXPECT_EQ(0, cstamp.RestoreText());
  p->SetCurrentStringSimple("x");
  EXPECT_TRUE(cstamp.CheckIfValuesChanged());
  EXPECT_EQ(0, cstamp.RestoreText());
  EXPECT_STREQ("", Db().GetCurrentStringFromId(DB_ID_STAMPTEXTMESSAGE3));
  // A second memory replaces the first.
  p->SetCurrentStringSimple("y");
  cstamp.RememberText();
  // The text goes back to what the first memory held. Had the second RememberText not replaced it,
  // no change would be seen and the restore would give an empty text instead of "y".
  p->SetCurrentStringSimple("");
  EXPECT_TRUE(cstamp.CheckIfValuesChanged());
  cstamp.RestoreText();
  EXPECT_STREQ("y", Db().GetCurrentStringFromId(DB_ID_STAMPTEXTMESSAGE3));
  p->SetAccessQuiet(DB_ACCESS_UNDEFINED);
}
