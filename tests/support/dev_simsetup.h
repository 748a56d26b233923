// dev_simsetup.h: an install tree with the simulated scanner (peers/
// simscanner, device.so) and the image-processing stand-in (peers/imageproc,
// tapir.so) in the lib folder of the model "simscanner1", the built-in
// settings, a trace file of every task the scanner was sent, a scenario file
// to script it, and the commands of the image-processing tasks read from the
// driver's protocol trace.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db_simmodel.h"
#include "dev_testdevice.h"
#include "os_coscfg_seam.h"
#include "testpaths.h"

// The command of a task text: the first element after the envelope.
inline std::string TaskCommand(const std::string& a_strTask) {
  size_t sizet = a_strTask.find("\n\t<");
  if (sizet == std::string::npos) return "";
  return a_strTask.substr(sizet + 3, a_strTask.find('>', sizet) - sizet - 3);
}

// One exchange of the simulated scanner's trace file: the task after ">>> "
// and its reply after "<<< ", each without the line end that closes it; the
// procedures it called ("!!! " lines) are not exchanges.
struct SimTraced {
  std::string strTask;
  std::string strReply;
};

inline std::vector<SimTraced> ReadSimTrace(const std::string& a_strPath) {
  std::vector<SimTraced> vec;
  const std::string str = testsupport::ReadFile(a_strPath);
  for (size_t at = str.find(">>> "); at != std::string::npos;) {
    const size_t sizetReply = str.find("\n<<< ", at);
    if (sizetReply == std::string::npos) break;
    const size_t sizetNext = str.find("\n>>> ", sizetReply);
    const size_t sizetCall = str.find("\n!!! ", sizetReply);
    const size_t sizetEnd = std::min(sizetNext == std::string::npos ? str.size() : sizetNext,
                                     sizetCall == std::string::npos ? str.size() : sizetCall);
    SimTraced traced;
    traced.strTask = str.substr(at + 4, sizetReply - at - 4);
    traced.strReply = str.substr(sizetReply + 5, sizetEnd - sizetReply - 5);
    vec.push_back(traced);
    at = sizetNext == std::string::npos ? sizetNext : sizetNext + 1;
  }
  return vec;
}

#if defined(QVM_HAVE_PEER_SIMSCANNER) && defined(QVM_HAVE_PEER_IMAGEPROC)
#define QVM_HAVE_SIMSETUP 1

class DevSimSetup {
 public:
  static constexpr const char* kModel = "simscanner1";

  DevSimSetup() {
    std::error_code ec;
    std::string strLib = m_install.LibFolder(kModel);
    std::filesystem::create_directories(strLib, ec);
    m_blOk = m_install.Ok() && std::filesystem::copy_file(testsupport::PeerSimscanner(), strLib + "/device.so", ec) &&
             symlink(testsupport::PeerImageproc(), (strLib + "/tapir.so").c_str()) == 0;
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, kModel);
    simmodel::BuiltInDatabase();
    Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    m_strTrace = m_tmp / "trace.txt";
    m_strScenario = m_tmp / "simscanner.scenario";
    Scenario("");
  }
  DevSimSetup(const DevSimSetup&) = delete;
  DevSimSetup& operator=(const DevSimSetup&) = delete;

  bool Ok() const { return m_blOk; }
  CDatabase* Db() { return m_install.Db(); }
  const OsLogCapture& Log() { return m_install.Log(); }
  // Replaces the scenario.
  void Scenario(const std::string& a_strLines) { testsupport::ReplaceFile(m_strScenario, a_strLines); }
  // The tasks the scanner was sent since the last Clear.
  std::vector<std::string> Tasks() const {
    std::vector<std::string> vec;
    for (const SimTraced& traced : ReadSimTrace(m_strTrace)) vec.push_back(traced.strTask + "\n");
    return vec;
  }
  // The exchanges (task and reply) since the last Clear.
  std::vector<SimTraced> Traced() const { return ReadSimTrace(m_strTrace); }
  std::vector<std::string> Commands() const {
    std::vector<std::string> vec;
    for (const std::string& str : Tasks()) vec.push_back(TaskCommand(str));
    return vec;
  }
  void Clear() { testsupport::WriteFile(m_strTrace, ""); }
  // The commands of the image-processing tasks in the driver's log since the
  // log offset given.
  std::vector<std::string> TapirCommands(size_t a_sizetFrom = 0) {
    std::vector<std::string> vec;
    const std::string strLog = Log().Text();
    const std::string strHead = "VP <DRV2TAP><task ";
    for (size_t sizet = strLog.find(strHead, a_sizetFrom); sizet != std::string::npos;
         sizet = strLog.find(strHead, sizet + 1)) {
      // The task's line breaks are written escaped ("\n" as two characters).
      size_t sizetLine = strLog.find("\\n\t<", sizet);
      if (sizetLine == std::string::npos) break;
      vec.push_back(strLog.substr(sizetLine + 4, strLog.find('>', sizetLine) - sizetLine - 4));
    }
    return vec;
  }
  // Sets a key of section dsIdentity that only the driver's own key table knows.
  void SetLocalKey(const char* a_szTag, const char* a_szValue) {
    m_aoscfglookupTag[0] = {a_szTag, 1001};
    m_aszLocal[3] = a_szValue;
    OsCfgTestSetLocalTable(g_poscfg, m_aoscfglookupSection, m_aoscfglookupTag, m_aszLocal);
  }
  ~DevSimSetup() {
    OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr);
  }

 private:
  DevTestInstall m_install;
  testsupport::TempDir m_tmp;
  std::string m_strTrace;
  std::string m_strScenario;
  testsupport::ScopedEnv m_envTrace{"QVM_SIMSCANNER_TRACE", (m_tmp / "trace.txt").c_str()};
  testsupport::ScopedEnv m_envScenario{"QVM_SIMSCANNER_SCENARIO", (m_tmp / "simscanner.scenario").c_str()};
  OsCfgLookup m_aoscfglookupSection[2] = {{"dsIdentity", 1001}, {nullptr, 1000}};
  OsCfgLookup m_aoscfglookupTag[2] = {{nullptr, 1001}, {nullptr, 1000}};
  const char* m_aszLocal[4] = {};
  bool m_blOk = false;
};

#endif
