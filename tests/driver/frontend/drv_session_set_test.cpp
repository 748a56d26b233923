// Changing settings through DriverEntry in a begun session over the
// simulated scanner: single sets of values, lists and ranges, regions and
// window lists, and setmany transactions that succeed whole or not at all.
// xmllint judges the replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
using drvsessionsteps::SetBody;
using drvsessionsteps::Task;

// a_strMore takes ready-made elements that belong in the same set, such as an enum that narrows
// the list or the camera and window type the value is meant for.
std::string Set(int a_iId, const std::string& a_strName, const std::string& a_strValue,
                const std::string& a_strMore = "") {
  return Task(a_iId, SetBody(a_strName, a_strValue, a_strMore));
}

// A bitonal contrast is writable only under atp or adaptive thresholding.
std::string ContrastUnderAtp(int a_iId, const std::string& a_strValue) {
  // Both sets travel in one task and the mode stands first, so that it is in place when the
  // contrast is checked. The caller gets a single reply for the pair.
  return Task(a_iId, "<setmany>" + SetBody("binarizationmode", "atp") + SetBody("contrast", a_strValue) + "</setmany>");
}

// The values are put in as they are, without escaping, so they must be plain words. Their order is
// kept, and an empty vector gives an empty enum element.
std::string Enum(const std::vector<std::string>& a_values) {
  std::string str = "<enum>";
  for (const std::string& s : a_values) str += "<value>" + s + "</value>";
  return str + "</enum>";
}
// A region of five values; with a_blRanges each value carries the model's
// range, the width's maximum a_iWidthMax.
std::string Region(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iSkew, bool a_blRanges = false,
                   int a_iWidthMax = 14400) {
  // Each row holds a name, its value, and the minimum, maximum and step used when ranges are asked
  // for. Values must lie on the step to be accepted as good input: a width of 1296 is 1200 plus 8
  // steps of 12, a height of 1404 is 1200 plus 17.
  const struct {
    const char* szName;
    int iValue, iMin, iMax, iStep;
  } avalue[] = {{"imageoffsetx", a_iX, 0, 14400, 12},
                {"imageoffsety", a_iY, 0, 40800, 12},
                {"imagewidth", a_iWidth, 1200, a_iWidthMax, 12},
                {"imageheight", a_iHeight, 1200, 40800, 12},
                {"imageskewangle", a_iSkew, -3600000, 3600000, 1}};
  std::string str = "<region>";
  for (const auto& value : avalue) {
    str += std::string("<") + value.szName + ">" + std::to_string(value.iValue) + "</" + value.szName + ">";
    // A range has no name of its own, so it goes directly behind the value it belongs to. A range
    // without a value before it is refused, as the first test below shows.
    if (a_blRanges)
      str += "<range><rangemin>" + std::to_string(value.iMin) + "</rangemin><rangemax>" + std::to_string(value.iMax) +
             "</rangemax><rangestep>" + std::to_string(value.iStep) + "</rangestep></range>";
  }
  return str + "</region>";
}

// The ids of the reports of a reply, in order (the first id of each report).
std::vector<std::string> ReportIds(const std::string& a_strReply) {
  std::vector<std::string> ids;
  for (size_t at = a_strReply.find("<report"); at != std::string::npos; at = a_strReply.find("<report", at + 1)) {
    // The search for "<report" also hits the status element, which is no setting's report. Its
    // name with the bracket is 13 characters long, hence the length compared. One setting can
    // appear twice in the result: a refused contrast gives "contrast", "contrast".
    if (a_strReply.compare(at, 13, "<reportstatus") == 0) continue;
    ids.push_back(Element(a_strReply, "id", at));
  }
  return ids;
}

// xmllint judges every reply at once (passes when it is absent).
void ExpectWellFormed(const std::vector<std::string>& a_replies) {
  // The tool is optional on the test machine. Returning here keeps the tests' own checks running
  // and drops only the check of the XML form.
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return;
  testsupport::TempDir tmp;
  std::vector<std::string> args = {"xmllint", "--noout"};
  for (size_t i = 0; i < a_replies.size(); i++) {
    // The number in the file name is the index of the reply, so a complaint from xmllint leads
    // straight to the step that caused it.
    const std::string strPath = tmp / ("reply" + std::to_string(i) + ".xml");
    testsupport::WriteFile(strPath, a_replies[i]);
    args.push_back(strPath);
  }
  std::string strOut;
  EXPECT_EQ(testsupport::RunArgv(args, &strOut), 0) << strOut;
}

// GoogleTest builds a new fixture object for each test, so each test has its own process object
// and root folder. Within one test Run may be called several times, and each call opens and closes
// a session of its own.
class SessionSet : public ::testing::Test {
 protected:
  // The replies of the steps between a begin and an end.
  std::vector<std::string> Run(const std::vector<std::string>& a_steps) {
    std::vector<std::string> steps = {kOpenStep, kBeginStep};
    steps.insert(steps.end(), a_steps.begin(), a_steps.end());
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    std::vector<std::string> replies = m_process.Run(steps);
    // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    // The replies to open, begin, end and close are cut off, so that replies[i] answers a_steps[i]
    // in the tests. With 3 steps there are 7 replies, and those at 2 to 4 are kept.
    replies = std::vector<std::string>(replies.begin() + 2, replies.end() - 2);
    ExpectWellFormed(replies);
    return replies;
  }
  EntryProcess m_process{true, true};
};

}  // namespace

// Each row is a set that lacks a part, mixes parts or has them in the wrong order, with the status
// and log text expected. The number in the log follows the parts given: an id alone gives 1, a
// value alone 2, and all four parts together 15. A null log text means that only the status is
// checked.
TEST_F(SessionSet, SetsOfIncompleteOrMixedPartsAreRefused) {
  const struct {
    const char* szBody;
    const char* szStatus;
    const char* szLog;
  } acase[] = {
      {"<set><id>x</id></set>", "fail", "Unrecognized edriversettype 1..."},
      {"<set><valuecurrent>10</valuecurrent></set>", "fail", "Unrecognized edriversettype 2..."},
      {"<set><enum><value>atp</value></enum><id>binarizationmode</id></set>", "badvalue",
       "Unrecognized lexicon Id ..."},
      {"<set><id>binarizationmode</id><valuecurrent>atp</valuecurrent><enum><value>atp</value></enum>"
       "<range><rangemin>1</rangemin><rangemax>2</rangemax><rangestep>1</rangestep></range></set>",
       "fail", "Unrecognized edriversettype 15..."},
      {"<set><id>contrast</id><range><rangemin>1</rangemin></range></set>", "badvalue",
       "Missing argument(s) <rangemin>, <rangemax> or <rangestep> for <range> subcommand"},
      {"<set><region><imageoffsetx>0</imageoffsetx><range><rangemin>1</rangemin><rangemax>2</rangemax>"
       "<rangestep>1</rangestep></range><range><rangemin>1</rangemin></range></region></set>",
       "badvalue", "Must set the region values first before the range"},
      {"<set><id>outputimagecount</id><valuecurrent>3</valuecurrent></set>", "fail", nullptr},
      {"<set><id>nosuchsetting</id><valuecurrent>3</valuecurrent></set>", "fail", nullptr},
      // The optical resolution has a lexicon but no driver lexicon: the
      // protocol has no name for it, although the inquiry lists the
      // configuration entry of that name.
      {"<set><id>resolutionxoptical</id><valuecurrent>600_dpi</valuecurrent></set>", "fail", nullptr},
      {"<get><id>resolutionxoptical</id></get>", "fail", nullptr},
  };
  std::vector<std::string> steps;
  // All rows run in one session, so a refused set must also leave the driver able to judge the
  // next one.
  for (size_t i = 0; i < sizeof(acase) / sizeof(acase[0]); i++) steps.push_back(Task(3 + (int)i, acase[i].szBody));
  const std::vector<std::string> replies = Run(steps);
  // The logs are read once, after the session, and searched as a whole. A row's text therefore
  // only has to occur somewhere, and rows with a log text need one that no other row produces.
  const std::string strLog = m_process.FilesText();
  for (size_t i = 0; i < sizeof(acase) / sizeof(acase[0]); i++) {
    SCOPED_TRACE(acase[i].szBody);
    EXPECT_EQ(Status(replies[i]), acase[i].szStatus) << replies[i];
    if (acase[i].szLog) {
      EXPECT_NE(strLog.find(acase[i].szLog), std::string::npos);
    }
  }
}

TEST_F(SessionSet, AValueIsSetWithTheReportsOfWhatChanged) {
  const std::vector<std::string> replies =
      Run({Set(3, "binarizationmode", "atp"), Set(4, "contrast", "10"), Set(5, "contrast", "70"), Get(6, "contrast"),
           Set(7, "imageformat", "gray_8"),
           Set(8, "imageformat", "gray_8", "<cameratype>front</cameratype><windowtype>color</windowtype>"),
           Set(9, "autocoloramount", "1")});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  // Setting the contrast also reports the image format, and that report comes first. The reports
  // of a setting come in pairs with the same id, so the contrast is looked for at index 2. The
  // size check above the accesses keeps a short reply from being read past its end.
  const std::vector<std::string> ids = ReportIds(replies[1]);
  ASSERT_GE(ids.size(), 4u) << replies[1];
  EXPECT_EQ(ids[0], "imageformat");
  EXPECT_EQ(ids[2], "contrast");
  // The search starts at the contrast's id because the image format's report, with a current value
  // of its own, stands earlier in the reply.
  EXPECT_EQ(Element(replies[1], "valuecurrent", replies[1].find("<id>contrast</id>")), "10");
  // A refused value: the set setting's report alone, and nothing changed.
  EXPECT_EQ(Status(replies[2]), "badvalue") << replies[2];
  EXPECT_EQ(ReportIds(replies[2]), (std::vector<std::string>{"contrast", "contrast"})) << replies[2];
  EXPECT_EQ(Element(replies[3], "valuecurrent"), "10") << replies[3];
  // The same value is refused without an address and accepted in the next step, where the front
  // camera and the color window are named.
  EXPECT_EQ(Status(replies[4]), "badvalue") << replies[4];
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  EXPECT_EQ(Status(replies[6]), "notavailable") << replies[6];
}

// The simulated duplex model settles a multifeed with the operator: its
// multifeed responses offer the interactive one, which can be set once a
// multifeed can be detected (by length on this model).
TEST_F(SessionSet, TheInteractiveMultifeedResponseIsOfferedAndSetOnceDetectionIsOn) {
  // The same set is sent twice, before and after detection by length is switched on, so the switch
  // is the only thing that can change the answer.
  const std::vector<std::string> replies =
      Run({Get(3, "multifeedresponse"), Set(4, "multifeedresponse", "interactiveholdpaperatexit"),
           Set(5, "multifeedlengthenabled", "true"), Set(6, "multifeedresponse", "interactiveholdpaperatexit"),
           Get(7, "multifeedresponse")});
  const std::vector<std::string> values = Elements(replies[0], "value");
  EXPECT_NE(std::find(values.begin(), values.end(), "interactiveholdpaperatexit"), values.end()) << replies[0];
  // The first get already lists the value, yet it cannot be set. Being in the list does not mean
  // that a value is available at the moment.
  EXPECT_EQ(Status(replies[1]), "notavailable") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Element(replies[4], "valuecurrent"), "interactiveholdpaperatexit") << replies[4];
}

TEST_F(SessionSet, ARefusedNewListLeavesTheListAsItWas) {
  // The new list is taken, then the value is not in it: the set is refused
  // and the list is the one from before.
  const std::vector<std::string> replies =
      Run({Get(3, "binarizationmode"), Set(4, "binarizationmode", "none", Enum({"atp", "fixed"})),
           Get(5, "binarizationmode"), Set(6, "binarizationmode", "fixed", Enum({"atp", "fixed"})),
           Get(7, "binarizationmode"), Set(8, "binarizationmode", "atp", Enum({"atp", "nosuchvalue"}))});
  // The number of entries serves as the measure of the list. It must be equal after the refused
  // set and smaller after the accepted one.
  const size_t sizetBefore = Elements(replies[0], "value").size();
  // The value "none" is the current one and valid in the old list, but missing from the new list
  // of "atp" and "fixed". The set is therefore judged against the list it brings along.
  EXPECT_EQ(Status(replies[1]), "badvalue") << replies[1];
  EXPECT_EQ(Element(replies[2], "valuecurrent"), "none") << replies[2];
  EXPECT_EQ(Elements(replies[2], "value").size(), sizetBefore) << replies[2];
  ASSERT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Element(replies[4], "valuecurrent"), "fixed") << replies[4];
  EXPECT_LT(Elements(replies[4], "value").size(), sizetBefore) << replies[4];
  // Here the value is in the new list, but the list itself holds a word the setting does not know.
  // One such word is enough to refuse the whole set.
  EXPECT_EQ(Status(replies[5]), "badvalue") << replies[5];
}

// The first setmany ends with a set that is refused, after one that changes a plain value and one
// that narrows a list. The gets around it show whether both were undone. The second setmany has
// only acceptable sets and must stay in effect.
TEST_F(SessionSet, ASetmanyTakesEffectWholeOrNotAtAll) {
  const std::vector<std::string> replies = Run(
      {Get(3, "contrast"), Get(4, "binarizationmode"),
       Task(5, "<setmany>" + SetBody("contrast", "20") +
                   SetBody("binarizationmode", "fixed", Enum({"fixed", "atp"})) +
                   SetBody("autocoloramount", "1") + "</setmany>"),
       Get(6, "contrast"), Get(7, "binarizationmode"),
       Task(8, "<setmany>" + SetBody("binarizationmode", "atp") + SetBody("contrast", "20") +
                   SetBody("colorbrightness", "10") + "</setmany>"),
       Get(9, "contrast")});
  // The third set is refused: only "badvalue", and the first two as before.
  EXPECT_EQ(replies[2].find("<report"), replies[2].find("<reportstatus")) << replies[2];
  // A set of autocoloramount on its own answers "notavailable", as an earlier test shows. Inside a
  // setmany the caller gets "badvalue" for the same refusal.
  EXPECT_EQ(Status(replies[2]), "badvalue") << replies[2];
  EXPECT_EQ(Element(replies[3], "valuecurrent"), Element(replies[0], "valuecurrent")) << replies[3];
  EXPECT_EQ(Element(replies[4], "valuecurrent"), Element(replies[1], "valuecurrent")) << replies[4];
  // The value alone would not show a list left narrowed to two entries, so the number of entries
  // is compared as well.
  EXPECT_EQ(Elements(replies[4], "value").size(), Elements(replies[1], "value").size()) << replies[4];
  // Plain values: their reports, then the image cropping region.
  ASSERT_EQ(Status(replies[5]), "success") << replies[5];
  const std::vector<std::string> ids = ReportIds(replies[5]);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "contrast"), ids.end()) << replies[5];
  EXPECT_NE(replies[5].find("<reportregion>"), std::string::npos) << replies[5];
  // The id is read from the region report onward, since the reports of the plain values come
  // before it with ids of their own.
  EXPECT_EQ(Element(replies[5], "id", replies[5].find("<reportregion>")), "imagecroppingregion");
  EXPECT_EQ(Element(replies[6], "valuecurrent"), "20") << replies[6];
}

TEST_F(SessionSet, ARefusedSetmanyPutsBackANarrowedList) {
  // The settings' access rules run when the values come back; the list a
  // set narrowed before the setmany must still be the one after it.
  const std::vector<std::string> replies =
      Run({Set(3, "binarizationmode", "fixed", Enum({"atp", "fixed"})), Get(4, "binarizationmode"),
           Task(5, "<setmany>" + SetBody("binarizationmode", "atp", Enum({"atp", "fixed", "none"})) +
                       SetBody("autocoloramount", "1") + "</setmany>"),
           Get(6, "binarizationmode")});
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(Status(replies[2]), "badvalue") << replies[2];
  // Everything up to the first '>' is the task element's opening tag, whose id differs between the
  // two gets. The rest must match to the character, which covers the value, the access and the
  // order of the list.
  EXPECT_EQ(replies[3].substr(replies[3].find('>')), replies[1].substr(replies[1].find('>')));
}

// Every setting's report (value, access, list or range) after a refused
// setmany is the one from before it, whatever the session changed first and
// wherever in the setmany the refused set stands. A report that differs
// between two readings before the setmany (a clock) is not compared.
TEST_F(SessionSet, ARefusedSetmanyLeavesEverySettingAsItWas) {
  // The ids come from a session of their own, so reading them does not disturb the sessions
  // compared below.
  const std::vector<std::string> ids = Elements(Run({Get(3, "idlist")})[0], "id");
  // With an empty id list the loops below would compare nothing and pass. This check rules that
  // out.
  ASSERT_GT(ids.size(), 50u);
  // A value far out of range makes the set fail on its value. The first shape uses autocoloramount
  // instead, so that a refusal for availability is covered too.
  const std::string strRefused = SetBody("colorbrightness", "99999");
  const std::string strFrontColor = "<cameratype>front</cameratype><windowtype>color</windowtype>";
  // The changes are single sets that must succeed and form the state to be kept. The setmany text
  // holds set bodies, one of which is refused. Each shape also moves something away from that
  // state, as with the batch count of 7 that must not become 8.
  const struct {
    const char* szName;
    std::vector<std::string> changes;
    std::string strSetmany;
  } ashape[] = {
      {"fresh session", {}, SetBody("contrast", "20") + SetBody("autocoloramount", "1")},
      {"after a value", {Set(4, "imageformat", "gray_8", strFrontColor)},
       SetBody("binarizationmode", "atp") + SetBody("contrast", "30") +
           SetBody("imageformat", "color_24", strFrontColor) + strRefused},
      {"after a narrowed list",
       {Set(4, "binarizationmode", "fixed", Enum({"atp", "fixed"})), Set(5, "batchcountenabled", "true")},
       SetBody("binarizationmode", "atp", Enum({"atp", "fixed", "none"})) + SetBody("batchcount", "9") + strRefused},
      {"refused first", {Set(4, "batchcountenabled", "true"), Set(5, "batchcount", "7")},
       strRefused + SetBody("batchcount", "8")},
      {"after a region", {Task(4, "<set><id>imagecroppingregion</id>" + Region(0, 0, 1200, 1500, 0) + "</set>")},
       "<set>" + Region(12, 24, 1296, 1404, 0, true) + "</set>" + SetBody("imageformat", "gray_8", strFrontColor) +
           strRefused},
  };
  for (const auto& shape : ashape) {
    SCOPED_TRACE(shape.szName);
    std::vector<std::string> steps = shape.changes;
    // Readings 0 and 1 come before the setmany and reading 2 after it. With 2 changes and 100 ids,
    // the readings start at replies 2 and 102, the setmany is reply 202 and the last reading
    // starts at 203.
    for (int iReading = 0; iReading < 3; iReading++) {
      if (iReading == 2) steps.push_back(Task(20, "<setmany>" + shape.strSetmany + "</setmany>"));
      for (const std::string& strId : ids) steps.push_back(Get(30, strId));
    }
    std::vector<std::string> replies = Run(steps);
    // The task element carries the reply's own number.
    for (std::string& str : replies) str.erase(0, str.find('>'));
    const size_t sizetFirst = shape.changes.size();
    const size_t sizetN = ids.size();
    for (size_t i = 0; i < sizetFirst; i++) ASSERT_EQ(Status(replies[i]), "success") << replies[i];
    EXPECT_EQ(Status(replies[sizetFirst + 2 * sizetN]), "badvalue") << replies[sizetFirst + 2 * sizetN];
    size_t sizetCompared = 0;
    for (size_t i = 0; i < sizetN; i++) {
      const std::string& strBefore = replies[sizetFirst + i];
      // The first two readings have nothing but gets between them, so a difference comes from the
      // setting itself and says nothing about the setmany.
      if (strBefore != replies[sizetFirst + sizetN + i]) continue;
      sizetCompared++;
      EXPECT_EQ(replies[sizetFirst + 2 * sizetN + 1 + i], strBefore) << ids[i];
    }
    // At most 4 settings may drop out as moving: with 100 ids at least 96 must have been compared.
    // The subtraction cannot wrap around, because more than 50 ids were asserted above.
    EXPECT_GT(sizetCompared, sizetN - 5);
  }
}

TEST_F(SessionSet, ARegionIsCheckedAndReported) {
  // The first region breaks several limits at once: its width and height of 1000 are below 1200,
  // and its skew of 3600001 is one above the maximum. The fourth has a width of 20004, which fits
  // the step of 12 but is beyond 14400, and asks for a wider range to allow it.
  const std::vector<std::string> replies = Run(
      {Task(3, "<set>" + Region(0, 0, 1000, 1000, 3600001) + "</set>"),
       Task(4, "<set><id>imagecroppingregion</id>" + Region(0, 0, 1200, 1500, 0) + "</set>"),
       Task(5, "<set>" + Region(12, 24, 1296, 1404, 0, true) + "</set>"),
       Task(6, "<set>" + Region(0, 0, 20004, 1404, 0, true, 100000) + "</set>"),
       Task(7, "<set><id>barcodesearchregion</id>" + Region(1, 2, 300, 400, 0) + "</set>")});
  EXPECT_EQ(Status(replies[0]), "badvalue") << replies[0];
  // One of these regions has an id and no ranges, the other has ranges and no id. Both must be
  // reported in the same form, under the id of the image cropping region.
  for (size_t i : {1u, 2u}) {
    const std::string& str = replies[i];
    ASSERT_EQ(Status(str), "success") << str;
    const size_t at = str.find("<reportregion>");
    ASSERT_NE(at, std::string::npos) << str;
    // The region now in effect is reported before the default. The closing bracket in the search
    // above keeps it from matching the default's longer name.
    EXPECT_LT(at, str.find("<reportregiondefault>"));
    EXPECT_EQ(Element(str, "id", at), "imagecroppingregion");
    const std::string strRegion = Element(str, "region", at);
    // A region's numbers stand in its region element, so its report has no text under the current
    // value that plain settings use.
    EXPECT_EQ(Element(str, "valuecurrent", at).size(), 0u) << str.substr(at, 200);
    // All five values are reported with a range, even for the region that was sent without any.
    EXPECT_EQ(Elements(strRegion, "range").size(), 5u) << strRegion;
  }
  EXPECT_EQ(Element(Element(replies[2], "region"), "imageoffsetx"), "12") << replies[2];
  // Ranges narrow the page, never widen it.
  EXPECT_EQ(Status(replies[3]), "badvalue") << replies[3];
  // The model has no barcode reader: its search region is not there to set.
  EXPECT_EQ(Status(replies[4]), "fail") << replies[4];
}

TEST_F(SessionSet, AWindowListEnablesOnlyItsWindows) {
  std::string strLong;
  // Every entry is a tag that the first step accepts, so the refusal of this list is due to the
  // list as a whole and not to an unknown window.
  for (int i = 0; i < 1025; i++) strLong += "<value>frontcolor_00</value>";
  const std::vector<std::string> replies =
      Run({Task(3, "<set><id>windowenabledlist</id><list><value>frontcolor_00</value></list></set>"),
           Task(4, "<get><id>windowlist</id></get>"),
           Task(5, "<set><id>windowenabledlist</id><list><value>frontcolor_99</value></list></set>"),
           Task(6, "<set><id>somethingelse</id><list><value>frontcolor_00</value></list></set>"),
           Task(7, "<set><id>windowenabledlist</id><list>" + strLong + "</list></set>")});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  // The list names the enabled windows: that one alone.
  std::vector<std::string> enabled;
  // Each window item is visited in turn, and its enabled flag and tag are read from the item's own
  // position. Without that position each pass would read the first window again.
  for (size_t at = replies[1].find("<windowitem>"); at != std::string::npos;
       at = replies[1].find("<windowitem>", at + 1))
    if (Element(replies[1], "windowenabled", at) == "true") enabled.push_back(Element(replies[1], "windowtag", at));
  EXPECT_EQ(enabled, std::vector<std::string>{"frontcolor_00"}) << replies[1];
  // A tag that names no window is a bad value, while a list under an id that takes no window list
  // fails outright.
  EXPECT_EQ(Status(replies[2]), "badvalue") << replies[2];
  EXPECT_EQ(Status(replies[3]), "fail") << replies[3];
  EXPECT_EQ(Status(replies[4]), "badvalue") << replies[4].substr(0, 300);
}

TEST_F(SessionSet, AResetPutsBackWhatItNames) {
  // Replies follow the steps, so replies[i] answers the task with id 3 + i. The contrast is set
  // twice: first to be reset by name, then again after the profile reset, to see whether the later
  // resets leave it alone.
  const std::vector<std::string> replies = Run(
      {Set(3, "batchcountenabled", "true"), Set(4, "batchcount", "7"),
       Task(5, "<reset><id>batchcountenabled</id></reset>"), Get(6, "batchcount"),
       Task(7, "<reset><id>outputimagecount</id></reset>"), ContrastUnderAtp(8, "15"),
       Task(9, "<reset><id>contrast</id></reset>"), Task(10, "<reset><id>autocoloramount</id></reset>"),
       Task(11, "<reset><id>profile</id></reset>"), ContrastUnderAtp(12, "15"),
       Task(13, "<reset><id>imagecroppingregion</id></reset>"), Task(14, "<reset><id>customoverride</id></reset>"),
       Task(15, "<reset><id>nosuchword</id></reset>"), Get(16, "contrast"),
       Task(17, "<reset><id>profilelist</id></reset>")});
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  // The switch and the value it switches, both reported.
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  const std::vector<std::string> ids = ReportIds(replies[2]);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "batchcountenabled"), ids.end()) << replies[2];
  EXPECT_NE(std::find(ids.begin(), ids.end(), "batchcount"), ids.end()) << replies[2];
  // The batch count was never named in a reset. It loses its 7 because the reset of its switch
  // covers it.
  EXPECT_NE(Element(replies[3], "valuecurrent"), "7") << replies[3];
  // The image count is not a setting the caller may change: it can be neither set nor reset.
  EXPECT_EQ(Status(replies[4]), "fail") << replies[4];
  ASSERT_EQ(Status(replies[6]), "success") << replies[6];
  // The contrast was 15 before this reset. The value is read behind the contrast's own id because
  // other reports may stand before it.
  EXPECT_EQ(Element(replies[6], "valuecurrent", replies[6].find("<id>contrast</id>")), "0") << replies[6];
  // A setting that is not available answers a reset with the same word as a set.
  EXPECT_EQ(Status(replies[7]), "notavailable") << replies[7];
  EXPECT_EQ(Status(replies[8]), "success") << replies[8].substr(0, 300);
  ASSERT_EQ(Status(replies[10]), "success") << replies[10];
  EXPECT_EQ(Element(replies[10], "id", replies[10].find("<reportregion>")), "imagecroppingregion");
  EXPECT_EQ(Status(replies[11]), "success") << replies[11];
  EXPECT_EQ(Status(replies[12]), "fail") << replies[12];
  // Between the second set to 15 and this get lie the resets of the region and the override and
  // one of an unknown word. None of them may touch the contrast.
  EXPECT_EQ(Element(replies[13], "valuecurrent"), "15") << replies[13];
  // The installed profiles are not restored over a modified profile.
  EXPECT_EQ(Status(replies[14]), "notavailable") << replies[14];
}

TEST_F(SessionSet, WindowsAndProfilesAreCreatedDestroyedAndRenamed) {
  const std::string strCreate = "<create><id>window</id><cameratype>rear</cameratype><imageformat>gray_8</imageformat></create>";
  std::vector<std::string> steps = {Task(3, strCreate), Get(4, "windowlist")};
  // With the create above, this makes twelve windows asked for.
  for (int i = 0; i < 11; i++) steps.push_back(Task(5 + i, strCreate));
  // Profile B is created last and is therefore the one the rename applies to, as the rename gives
  // only the new name. The set of profile A has to come after it, or A would be renamed instead.
  steps.insert(steps.end(),
               {Task(20, "<create><id>thing</id></create>"), Task(21, "<destroy><id>window</id><windowtag></windowtag></destroy>"),
                Task(22, "<create><id>profile</id><profileitem><text>A</text></profileitem></create>"),
                Task(23, "<create><id>profile</id><profileitem><text>B</text></profileitem></create>"),
                Task(24, "<create><id>profile</id><profileitem><text>A</text></profileitem></create>"),
                Task(25, "<rename><id>profile</id><profileitem><text>C</text></profileitem></rename>"),
                Task(26, "<set><id>profile</id><profileitem><value>A</value></profileitem></set>"),
                Task(27, "<set><id>profile</id><profileitem><value>NoSuch</value></profileitem></set>"),
                Task(28, "<rename><id>thing</id></rename>")});
  const std::vector<std::string> replies = Run(steps);
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_NE(replies[1].find("<cameratype>rear</cameratype>"), std::string::npos) << replies[1];
  std::string strLast;
  // Only the status of the last create is kept. The test requires that the twelfth is refused for
  // lack of room, but leaves open which create is the first to be refused.
  for (int i = 2; i < 13; i++) strLast = Status(replies[i]);
  EXPECT_EQ(strLast, "nomemory");
  EXPECT_EQ(Status(replies[13]), "fail") << replies[13];
  EXPECT_EQ(Status(replies[14]), "badvalue") << replies[14];
  EXPECT_EQ(Status(replies[15]), "success") << replies[15];
  EXPECT_EQ(Status(replies[16]), "success") << replies[16];
  // A profile named A exists already, so the second create of that name is refused.
  EXPECT_EQ(Status(replies[17]), "badvalue") << replies[17];
  EXPECT_EQ(Status(replies[18]), "success") << replies[18];
  ASSERT_EQ(Status(replies[19]), "success") << replies[19];
  EXPECT_NE(replies[19].find("<reportprofilelist>"), std::string::npos) << replies[19].substr(0, 400);
  EXPECT_EQ(Status(replies[20]), "fail") << replies[20];
  EXPECT_EQ(Status(replies[21]), "fail") << replies[21];
  // The renamed profile keeps its file: "C" names the file "B" had, no other.
  const std::string& strList = replies[19];
  EXPECT_EQ(strList.find("<![CDATA[B]]>"), std::string::npos) << strList;
  // The value element is part of the search text, so that the profile's name is found as a whole.
  // The id read from this position further down is then that of C.
  const size_t atC = strList.find("<value><![CDATA[C]]></value>");
  ASSERT_NE(atC, std::string::npos) << strList;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_process.Root()))
    if (entry.path().extension() == ".profile") files.push_back(entry.path().stem().string());
  // One file for A and one for the renamed profile. The refused second A must leave no file, and
  // the rename must not add one.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_NE(std::find(files.begin(), files.end(), Element(strList, "profileid", atC)), files.end()) << strList;
}

TEST_F(SessionSet, ADestroyChecksItsSecondWindowTagAndDropsAThird) {
  // The model has one window per bin: the destroy of a tag that passes its
  // checks is refused as the last window of its bin.
  const std::vector<std::string> replies =
      Run({Task(3, "<destroy><id>window</id><windowtag>frontbitonal_00</windowtag><windowtag>nosuchwindow</windowtag>"
                   "</destroy>"),
           Task(4, "<destroy><id>window</id><windowtag>frontbitonal_00</windowtag><windowtag>frontbitonal_00</windowtag>"
                   "<windowtag>nosuchwindow</windowtag></destroy>")});
  // The second tag is checked although the first is good, and an unknown one refuses the whole
  // command.
  EXPECT_EQ(Status(replies[0]), "badvalue") << replies[0];
  // The unknown tag now stands third. The answer comes from the rule about the last window and not
  // from a bad tag, which shows that the third tag is dropped before the checks.
  EXPECT_EQ(Status(replies[1]), "notavailable") << replies[1];
  EXPECT_TRUE(m_process.FilesText().find("ignoring extra windowtag...<nosuchwindow>") != std::string::npos);
}

TEST_F(SessionSet, TheProfileListIsExportedAndImported) {
  // The import reads the very file the export wrote, so the order of these steps matters.
  const std::string strPackage = m_process.Root() + "/profiles.package";
  const std::vector<std::string> replies =
      Run({Task(3, "<create><id>profile</id><profileitem><text>A</text></profileitem></create>"),
           Task(4, "<export><id>profilelist</id><filename>" + strPackage + "</filename></export>"),
           Task(5, "<import><id>profilelist</id><filename>" + strPackage + "</filename></import>"),
           Task(6, "<import><id>profilelist</id><filename>" + m_process.Root() + "/missing</filename></import>"),
           Task(7, "<export><id>profile</id><filename>" + strPackage + "</filename></export>"),
           Task(8, "<import><id>profile</id><filename>" + strPackage + "</filename></import>")});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_TRUE(std::filesystem::exists(strPackage));
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[3]), "badvalue") << replies[3];
  EXPECT_EQ(Status(replies[4]), "fail") << replies[4];
  // The package exists by now, so this import is refused for its id: only the profile list can be
  // exported and imported, not a single profile.
  EXPECT_EQ(Status(replies[5]), "fail") << replies[5];
}

// The size is passed separately from the file, so that a test can claim more or fewer bytes than
// the file holds. The offset is fixed at the file's start.
std::string DataFile(int a_iId, const std::string& a_strName, const std::string& a_strFile, long a_lSize) {
  return Task(a_iId, "<set><id>" + a_strName + "</id><datafile><filename>" + a_strFile + "</filename><datasize>" +
                         std::to_string(a_lSize) + "</datasize><dataoffset>0</dataoffset></datafile></set>");
}

// An override file is deleted after use only when it lies in the driver's own
// folders of this process: the caller's files (and a shared folder's) are left.
TEST_F(SessionSet, DataFilesAreReadWithinThemselvesAndTheCallersOverridesAreLeftInPlace) {
  const std::string strPhoto = m_process.Root() + "/photo.override";
  const std::string strBad = m_process.Root() + "/bad.override";
  const std::string strKept = m_process.Root() + "/kept.override";
  const std::string strText = "<override><documenttype>photo</documenttype></override>";
  // The files must exist before Run, because the driver opens them while the session is going on.
  testsupport::WriteFile(strPhoto, strText);
  testsupport::WriteFile(strBad, "<override><documenttype>Photo</documenttype></override>");
  testsupport::WriteFile(strKept, strText);
  // One in the folder of the model that users share: not the driver's own.
  m_process.MakeFolders("var/zunar/simduplex1/entrytest");
  const std::string strShared = m_process.Root() + "/var/zunar/simduplex1/entrytest/shared.override";
  testsupport::WriteFile(strShared, strText);
  // The text is 55 bytes long. The steps claim the exact size, 75 bytes, 12 bytes and none, so
  // each way a size can be wrong has its own reply.
  const std::vector<std::string> replies =
      Run({DataFile(3, "customoverride", strPhoto, (long)strText.size()),
           DataFile(4, "customoverride", strBad, 20 + (long)strText.size()),
           DataFile(5, "customoverride", strBad, 12), DataFile(6, "customoverride", strKept, 0),
           DataFile(7, "customoverride", m_process.Root() + "/missing", 10),
           DataFile(8, "profileall", strKept, 0), DataFile(9, "profileall", strKept, 1 << 20),
           DataFile(10, "nosuchgroup", strKept, 10), Task(11, "<reset><id>customoverride</id></reset>"),
           DataFile(12, "customoverride", strShared, (long)strText.size())});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  // The caller's files (outside the driver's folders) are read and left.
  EXPECT_TRUE(std::filesystem::exists(strPhoto));
  // Past the file's end: refused before it is read, and the file stays.
  EXPECT_EQ(Status(replies[1]), "badvalue") << replies[1];
  // Twelve bytes end inside the second tag, right after "<override><d". The size fits the file, so
  // the file is read, and the cut text fails as an override.
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_TRUE(std::filesystem::exists(strBad));
  // A size of zero is a bad value even though the file exists and holds a whole override.
  EXPECT_EQ(Status(replies[3]), "badvalue") << replies[3];
  EXPECT_TRUE(std::filesystem::exists(strKept));
  // A missing file fails, whereas a wrong size for an existing one is a bad value.
  EXPECT_EQ(Status(replies[4]), "fail") << replies[4];
  EXPECT_EQ(Status(replies[5]), "badvalue") << replies[5];
  // The claim of 1048576 bytes is far beyond the file's end. The size is checked for this group
  // just as for the overrides.
  EXPECT_EQ(Status(replies[6]), "badvalue") << replies[6];
  EXPECT_EQ(Status(replies[7]), "fail") << replies[7];
  EXPECT_EQ(Status(replies[8]), "success") << replies[8];
  EXPECT_EQ(Status(replies[9]), "success") << replies[9];
  EXPECT_TRUE(std::filesystem::exists(strShared));
}

TEST_F(SessionSet, AnOverridesDocumentTypeIsWhatTheScannerIsSent) {
  const std::string strPhoto = m_process.Root() + "/photo.override";
  const std::string strText = "<override><documenttype>photo</documenttype></override>";
  testsupport::WriteFile(strPhoto, strText);
  const std::vector<std::string> replies =
      Run({Set(3, "documenttype", "text"), DataFile(4, "customoverride", strPhoto, (long)strText.size()),
           Task(5, "<scanbegin></scanbegin>"), Task(6, "<scanend></scanend>")});
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  // The setting keeps its own value; the configuration sent carries the override's.
  const std::string strTrace = m_process.ScannerTraceText();
  // The search runs from the end of the trace, so it finds the document type sent last.
  const size_t at = strTrace.rfind("<documenttype>");
  ASSERT_NE(at, std::string::npos) << strTrace;
  EXPECT_EQ(Element(strTrace, "documenttype", at), "photo");
  // This covers the whole trace: "text" must not have been sent at any time, not even before the
  // override was loaded.
  EXPECT_EQ(strTrace.find("<documenttype>text</documenttype>"), std::string::npos);
}

TEST_F(SessionSet, StampGraphicsAnswerForTheStampList) {
  const std::vector<std::string> replies = Run(
      {Get(3, "stampgraphicfilename"),
       Task(4, "<stampgraphicadd><stampgraphicfilename>" + m_process.Root() +
                   "/missing.bmp</stampgraphicfilename></stampgraphicadd>"),
       Task(5, "<stampgraphicdelete><stampgraphicfilename>missing.bmp</stampgraphicfilename></stampgraphicdelete>")});
  // Without a stamp list to change: "notavailable"; with one, a missing file is refused.
  const char* szWord = Status(replies[0]) == "success" ? "fail" : "notavailable";
  EXPECT_EQ(Status(replies[1]), szWord) << replies[0];
  EXPECT_EQ(Status(replies[2]), szWord) << replies[2];
}

TEST_F(SessionSet, ResourceSessionsAnswerTheScannersWordAtBothEnds) {
  // Each line makes the scanner give that status once, and the lines for one command are used up
  // in order. The first two begins therefore fail in different ways and the third succeeds, and
  // only the first end fails.
  m_process.Scenario("status resourcebegin busy 1\nstatus resourcebegin notowner 1\nstatus resourceend fail 1\n");
  const std::vector<std::string> replies =
      Run({Task(3, "<resourcebegin></resourcebegin>"), Task(4, "<resourcebegin></resourcebegin>"),
           Task(5, "<resourcebegin></resourcebegin>"), Task(6, "<resourceend></resourceend>"),
           Task(7, "<resourcebegin></resourcebegin>"), Task(8, "<resourceend></resourceend>"),
           Task(9, "<resourceend></resourceend>")});
  // The last end has no session to end.
  const char* aszWord[] = {"busy", "notowner", "success", "fail", "success", "success", "success"};
  for (size_t i = 0; i < std::size(aszWord); i++) EXPECT_EQ(Status(replies[i]), aszWord[i]) << i << replies[i];
}

#endif
