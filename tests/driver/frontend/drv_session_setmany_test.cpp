// A refused setmany through DriverEntry in a begun session over the
// simulated scanner takes back every change of its sets: a table of
// refusals, each pairing a valid change with an invalid value, for every
// setting with inverted words or in the device's state (which the device
// moves too, so a plain restore leaves them alone), a setting whose change
// moves a device-state one, and a plain one. After each refusal a get of
// every setting reads what it read before.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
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

// The invalid half of every refusal.
const std::string kInvalid = SetBody("colorbrightness", "99999");

// The reply without its task element's line (its ids differ from task to task).
std::string Body(const std::string& a_strReply) {
  const size_t at = a_strReply.find('>');
  return at == std::string::npos ? a_strReply : a_strReply.substr(at + 1);
}

// The protocol names (the id list's) of the settings that the catalogue
// puts in the meters or the device state, or whose value words are
// inverted (the word "true" for the value named FALSE).
std::vector<std::string> DeviceStateOrInverted() {
  std::ifstream file(std::string(testsupport::SourceDir()) + "/database/catalogue/db_settings.tsv");
  std::vector<std::string> names;
  for (std::string strLine; std::getline(file, strLine);) {
    if (strLine.empty() || strLine[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(strLine);
    for (std::string str; std::getline(ss, str, '\t');) fields.push_back(str);
    if (fields.size() < 14 || fields[5] == "-") continue;
    const bool blInverted = fields[13].find("=true=FALSE") != std::string::npos ||
                            fields[13].find("=false=TRUE") != std::string::npos;
    if (fields[6] == "DEVICESTATE" || fields[6] == "METER" || blInverted) names.push_back(fields[5]);
  }
  return names;
}

// A value of a setting's report other than its current one ("" when the
// report offers none): another word of its list, a range end, or a text.
std::string OtherValue(const std::string& a_strReport) {
  const std::string strCurrent = Element(a_strReport, "valuecurrent");
  if (a_strReport.find("<reportenum>") != std::string::npos) {
    for (const std::string& str : Elements(Element(a_strReport, "enum"), "value"))
      if (str != strCurrent) return str;
    return "";
  }
  if (a_strReport.find("<reportrange>") != std::string::npos) {
    for (const char* sz : {"rangemax", "rangemin"}) {
      const std::string str = Element(a_strReport, sz);
      if (!str.empty() && str != strCurrent) return str;
    }
    return "";
  }
  if (a_strReport.find("<reportstring>") != std::string::npos) return strCurrent == "A.2.0" ? "A.3.0" : "A.2.0";
  return "";
}

struct Change {
  std::string strName, strValue;
};

class SessionSetmany : public ::testing::Test {
 protected:
  std::vector<std::string> Run(const std::vector<std::string>& a_steps) {
    std::vector<std::string> steps = {kOpenStep, kBeginStep};
    steps.insert(steps.end(), a_steps.begin(), a_steps.end());
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    std::vector<std::string> replies = m_process.Run(steps);
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    return std::vector<std::string>(replies.begin() + 2, replies.end() - 2);
  }
  std::vector<std::string> Gets(const std::vector<std::string>& a_ids) {
    std::vector<std::string> steps;
    for (size_t i = 0; i < a_ids.size(); i++) steps.push_back(Get(1000 + (int)i, a_ids[i]));
    return steps;
  }
  EntryProcess m_process{true, true};
};

TEST_F(SessionSetmany, ARefusedSetmanyLeavesEverySettingAsItWas) {
  const std::vector<std::string> ids = Elements(Run({Get(3, "idlist")})[0], "id");
  ASSERT_GT(ids.size(), 100u);
  // The device-state and inverted settings the model lets a caller change,
  // each with a valid new value; then a plain setting, and one whose change
  // moves a device-state setting (a stock address template sets the
  // starting address).
  const std::vector<std::string> reports = Run(Gets(ids));
  std::map<std::string, std::string> mapreport;
  for (size_t i = 0; i < ids.size(); i++) mapreport[ids[i]] = reports[i];
  std::vector<Change> changes;
  for (const std::string& strName : DeviceStateOrInverted()) {
    auto it = mapreport.find(strName);
    if (it == mapreport.end() || Status(it->second) != "success" || Element(it->second, "readonly") != "false")
      continue;
    const std::string strValue = OtherValue(it->second);
    if (!strValue.empty()) changes.push_back({strName, strValue});
  }
  // Only the changes the model takes alone (a starting address, say, needs
  // its format).
  std::vector<std::string> vecSingles;
  for (size_t i = 0; i < changes.size(); i++)
    vecSingles.push_back(Task(500 + (int)i, SetBody(changes[i].strName, changes[i].strValue)));
  const std::vector<std::string> vecTaken = Run(vecSingles);
  std::vector<Change> vecchange;
  for (size_t i = 0; i < changes.size(); i++)
    if (Status(vecTaken[i]) == "success") vecchange.push_back(changes[i]);
  changes.swap(vecchange);
  const size_t sizetDeviceState = changes.size();
  changes.push_back({"addborder", "true"});
  changes.push_back({"iatemplate", "2"});
  // paperondemand is the one with inverted words; the indicator switches
  // and the language are among the device state.
  for (const char* sz : {"paperondemand", "uiprogress", "language", "uimessage"})
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [sz](const Change& c) { return c.strName == sz; })) << sz;

  // Every setting read, then each refusal followed by every setting read
  // again; last, each change alone, which must be taken (so that no
  // refusal above was refused for its valid half).
  std::vector<std::string> steps = Gets(ids);
  for (size_t i = 0; i < changes.size(); i++) {
    steps.push_back(Task(10 + (int)i, "<setmany>" + SetBody(changes[i].strName, changes[i].strValue) + kInvalid +
                                          "</setmany>"));
    const std::vector<std::string> gets = Gets(ids);
    steps.insert(steps.end(), gets.begin(), gets.end());
  }
  for (size_t i = 0; i < changes.size(); i++)
    steps.push_back(Task(500 + (int)i, SetBody(changes[i].strName, changes[i].strValue)));
  const std::vector<std::string> replies = Run(steps);
  const size_t sizetIds = ids.size();
  for (size_t i = 0; i < changes.size(); i++) {
    SCOPED_TRACE(changes[i].strName + " " + changes[i].strValue);
    const size_t at = sizetIds + i * (sizetIds + 1);
    EXPECT_EQ(Status(replies[at]), "badvalue") << replies[at];
    for (size_t j = 0; j < sizetIds; j++) EXPECT_EQ(Body(replies[at + 1 + j]), Body(replies[j])) << ids[j];
    const std::string& strAlone = replies[sizetIds + changes.size() * (sizetIds + 1) + i];
    EXPECT_EQ(Status(strAlone), "success") << strAlone;
  }
  EXPECT_GE(sizetDeviceState, 4u);
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
