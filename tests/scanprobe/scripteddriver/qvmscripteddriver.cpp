// qvmscripteddriver.cpp: the scripted driver library (see CMakeLists.txt).
// State: the script read at each call, the count of progress polls, the
// reply buffer of the last call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// Plays a driver whose behaviour a test scripts in a text file. DriverEntry takes one task in XML,
// traces it, works out its command and key, and looks up the scripted answer. That answer becomes
// a reply in XML or an exception. The script is opened anew for each call, so a test can change it
// between calls; only the reply text and the poll count carry over.
#define SCRIPTED_EXPORT __attribute__((visibility("default")))

namespace {

// Owns the text DriverEntry returns: the caller's pointer holds only until the next call that
// builds a reply.
std::string g_strReply;
// One count for all progress answers, whatever their key; a run dropped halfway leaves its count
// to the next.
int g_iPolls = 0;

// The text of the first <a_strName> element, "" when none.
std::string Element(const std::string& a_strTask, const std::string& a_strName) {
  const size_t sizetOpen = a_strTask.find("<" + a_strName + ">");
  if (sizetOpen == std::string::npos) return "";
  const size_t sizetFrom = sizetOpen + a_strName.size() + 2;
  const size_t sizetClose = a_strTask.find("</" + a_strName + ">", sizetFrom);
  // A missing end tag gives length 0, so the result is empty.
  std::string str = a_strTask.substr(sizetFrom, sizetClose == std::string::npos ? 0 : sizetClose - sizetFrom);
  // 9 characters open the CDATA wrapper and 3 close it: a text of 14 keeps 2. The check for 12
  // keeps the subtraction from wrapping.
  if (str.rfind("<![CDATA[", 0) == 0 && str.size() >= 12) str = str.substr(9, str.size() - 12);
  return str;
}

// The command: the first element of the task after its head.
std::string Command(const std::string& a_strTask) {
  const size_t sizetHead = a_strTask.find('>');
  // Searching from the head's '>' skips the head itself: "<task><get>" gives "get".
  const size_t sizetOpen = a_strTask.find('<', sizetHead == std::string::npos ? 0 : sizetHead);
  if (sizetOpen == std::string::npos) return "";
  const size_t sizetEnd = a_strTask.find_first_of("> ", sizetOpen);
  return a_strTask.substr(sizetOpen + 1, sizetEnd == std::string::npos ? 0 : sizetEnd - sizetOpen - 1);
}

// The scripted answer of "<command>:<id>" or "<command>" ("success" when none).
std::string Answer(const std::string& a_strKey, const std::string& a_strCommand) {
  const char* szScript = getenv("QVM_SCRIPTEDDRIVER");
  std::ifstream in(szScript ? szScript : "");
  std::string strLine, strAnswer = "success";
  // Once a line matches the full key, command lines no longer count, whatever their order; among
  // equal names the last wins.
  bool blExact = false;
  while (std::getline(in, strLine)) {
    const size_t sizetSpace = strLine.find(' ');
    // A line without a space holds no answer and is skipped.
    if (sizetSpace == std::string::npos) continue;
    const std::string strName = strLine.substr(0, sizetSpace);
    if (strName == a_strKey) {
      strAnswer = strLine.substr(sizetSpace + 1);
      blExact = true;
    } else if (!blExact && strName == a_strCommand) {
      strAnswer = strLine.substr(sizetSpace + 1);
    }
  }
  return strAnswer;
}

void Trace(const std::string& a_strTask) {
  const char* szTrace = getenv("QVM_SCRIPTEDDRIVER_TRACE");
  if (!szTrace) return;
  std::ofstream out(szTrace, std::ios::app);
  out << a_strTask << "~~~\n";
}

std::string Reply(const std::string& a_strStatus, const std::string& a_strReports) {
  std::string str = "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000000'>\n";
  // An empty status leaves the whole block out, which is how "nostatus" is answered.
  if (!a_strStatus.empty()) str += "\t<reportstatus>\n\t\t<status>" + a_strStatus + "</status>\n\t</reportstatus>\n";
  return str + a_strReports + "</task>\n";
}

std::string Progress(const std::string& a_strStatus, int a_iStep) {
  std::ostringstream ss;
  ss << "\t<reportdzlogprogress>\n\t\t<proressstatus>" << a_strStatus << "</proressstatus>\n\t\t<proressstep>step"
     << a_iStep << "</proressstep>\n\t\t<proressstepstotal>3</proressstepstotal>\n\t\t<progressstepssofar>"
     << a_iStep << "</progressstepssofar>\n\t\t<progressitemsizetotal>300</progressitemsizetotal>\n"
     << "\t\t<progressitemsizesofar>" << a_iStep * 100 << "</progressitemsizesofar>\n\t</reportdzlogprogress>\n";
  return ss.str();
}

}  // namespace

extern "C" SCRIPTED_EXPORT const char* DriverEntry(const char* a_szTask) {
  const std::string strTask = a_szTask ? a_szTask : "";
  // Traced before the answer is chosen, so a task that ends in "throw" is recorded too.
  Trace(strTask);
  const std::string strCommand = Command(strTask);
  const std::string strId = Element(strTask, "id");
  const std::string strAction = Element(strTask, "action");
  // With an action the key is "command:id.action"; without id and action it ends in the colon.
  const std::string strKey = strCommand + ":" + (strAction.empty() ? strId : strId + "." + strAction);
  const std::string strAnswer = Answer(strKey, strCommand);
  if (strAnswer == "throw") throw std::runtime_error("scripted");
  if (strAnswer == "nostatus") return (g_strReply = Reply("", "")).c_str();
  if (strAnswer.rfind("progress ", 0) == 0) {
    // n polls "notcomplete", then the word after the count (success by default).
    int iSteps = 0;
    char szFinal[64] = "success";
    // "progress 2 fail" answers "notcomplete" at counts 0 and 1, then "fail" at 2, and the count
    // restarts. Without a number, the first poll is final.
    sscanf(strAnswer.c_str() + 9, "%d %63s", &iSteps, szFinal);
    const bool blDone = g_iPolls >= iSteps;
    // The task's own status stays "success"; the scripted outcome travels in the progress report.
    g_strReply = Reply("success", Progress(blDone ? szFinal : "notcomplete", g_iPolls));
    g_iPolls = blDone ? 0 : g_iPolls + 1;
    return g_strReply.c_str();
  }
  std::string strReports;
  if (strCommand == "interfaceopen")
    strReports = "\t<reportversionuser>\n\t\t<versiondriver>15110000</versiondriver>\n"
                 "\t\t<versiondriversimple>15110000</versiondriversimple>\n\t</reportversionuser>\n";
  // Added whatever the answer: with "get fail" the value is still there, and only the status tells
  // of the failure.
  if (strCommand == "get" && strId == "serialnumber")
    strReports = "\t<reportstring>\n\t\t<id>serialnumber</id>\n\t\t<valuecurrent>SCRIPTED-0123456789-ABCDEF</valuecurrent>\n"
                 "\t</reportstring>\n";
  return (g_strReply = Reply(strAnswer, strReports)).c_str();
}
