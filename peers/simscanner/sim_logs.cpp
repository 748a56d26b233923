// sim_logs.cpp: the simulated scanner's logs. It keeps an activity list
// (session begin and end, scan begin and end, failure words a scenario
// gave) and writes the log a getlog asks for as a file: the activity (also
// for "operator", "service", "eol" and "trace"), the meters ("meter") or its
// identity ("version"). The reply is a reportlog naming the file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "peer_blocks.h"
#include "sim_state.h"

namespace {

// The commands that leave an activity line when they are answered.
const char* const kActivityCommands[] = {"sessionbegin", "sessionend", "scanbegin", "scanend", "eolreset"};

void AddActivity(SimState& a_s, const char* a_szLine) {
  const size_t sizetCapacity = sizeof(a_s.m_szActivity);
  const size_t n = strlen(a_szLine);
  if (a_s.m_sizetActivity + n + 2 > sizetCapacity) return;
  memcpy(a_s.m_szActivity + a_s.m_sizetActivity, a_szLine, n);
  a_s.m_sizetActivity += n;
  a_s.m_szActivity[a_s.m_sizetActivity++] = '\n';
  a_s.m_szActivity[a_s.m_sizetActivity] = '\0';
}

// The folder of the log files: "simlogs" beside the scenario or trace file
// ("" when neither is named).
std::string LogFolder() {
  const char* szEnv = nullptr;
  for (const char* szName : {"QVM_SIMSCANNER_SCENARIO", "QVM_SIMSCANNER_TRACE"}) {
    szEnv = getenv(szName);
    if (szEnv && peer::PlainPath(szEnv) && strrchr(szEnv, '/')) break;
    szEnv = nullptr;
  }
  if (!szEnv) return "";
  std::string str(szEnv, (size_t)(strrchr(szEnv, '/') - szEnv));
  str += "/simlogs";
  mkdir(str.c_str(), 0700);
  return str;
}

// Writes the text as <folder>/<serial>_<name>.log; its path, "" on failure.
std::string WriteLog(SimState& a_s, const char* a_szName, const std::string& a_strText) {
  const std::string strFolder = LogFolder();
  if (strFolder.empty()) return "";
  std::string strPath = strFolder + "/" + a_s.m_szSerialNumber + "_" + a_szName + ".log";
  if (!peer::PlainPath(strPath.c_str())) return "";
  FILE* pfile = fopen(strPath.c_str(), "wb");
  if (!pfile) return "";
  const bool blOk = fwrite(a_strText.data(), 1, a_strText.size(), pfile) == a_strText.size();
  return fclose(pfile) == 0 && blOk ? strPath : "";
}

std::string LogText(SimState& a_s, const char* a_szType) {
  char sz[512];
  if (strcmp(a_szType, "meter") == 0) {
    std::string str;
    snprintf(sz, sizeof(sz), "meterfirstscan %s\n", a_s.m_szMeterFirstScan);
    str += sz;
    for (int i = 0; i < SIM_METERS; i++) {
      snprintf(sz, sizeof(sz), "%s %llu\n", g_aszSimMeterNames[i], a_s.m_au64Meters[i]);
      str += sz;
    }
    return str;
  }
  if (strcmp(a_szType, "version") == 0) {
    snprintf(sz, sizeof(sz), "model %s\nserialnumber %s\nfirmware 1.0.0.0\n", a_s.m_szModel, a_s.m_szSerialNumber);
    return sz;
  }
  return std::string(a_s.m_szActivity, a_s.m_sizetActivity);
}

void ReportLog(peer::Reply& a_reply, const char* a_szType, const std::string& a_strPath, size_t a_sizet) {
  a_reply.Status("success");
  a_reply.Append("\t<reportlog>\n\t\t<logtype>%s</logtype>\n\t\t<filename>%s</filename>\n"
                 "\t\t<datafile>\n\t\t\t<filename>%s</filename>\n\t\t\t<datasize>%zu</datasize>\n"
                 "\t\t\t<dataoffset>0</dataoffset>\n\t\t</datafile>\n\t</reportlog>\n",
                 a_szType, a_strPath.c_str(), a_strPath.c_str(), a_sizet);
}

}  // namespace

void SimLogActivity(SimState& a_s, const char* a_szCommand, const char* a_szWord) {
  bool blKept = a_szWord != nullptr;
  for (const char* sz : kActivityCommands) blKept = blKept || strcmp(sz, a_szCommand) == 0;
  if (!blKept) return;
  char sz[256];
  snprintf(sz, sizeof(sz), "%lld %s %s", (long long)time(nullptr), a_szCommand, a_szWord ? a_szWord : "success");
  AddActivity(a_s, sz);
}

void SimGetLog(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szType[SIM_NAME] = "";
  peer::Element(a_szTask, "logtype", szType, sizeof(szType));
  // Only the log names a driver asks for reach a file name.
  for (const char* sz = szType; *sz; sz++)
    if (!(*sz >= 'a' && *sz <= 'z') && *sz != '_') szType[0] = '\0';
  if (!szType[0]) {
    a_reply.Status("fail");
    return;
  }
  const std::string strText = LogText(a_s, szType);
  const std::string strPath = WriteLog(a_s, szType, strText);
  if (strPath.empty()) {
    a_reply.Status("fail");
    return;
  }
  ReportLog(a_reply, szType, strPath, strText.size());
}

void SimGetDebugLog(SimState& a_s, const char*, peer::Reply& a_reply) {
  const std::string strPath = WriteLog(a_s, "debug", "debug log of the simulated scanner\n");
  if (strPath.empty()) {
    a_reply.Status("fail");
    return;
  }
  a_reply.Status("success");
  a_reply.Append("\t<reportdebuglog>\n\t\t<logfilename>%s</logfilename>\n\t</reportdebuglog>\n", strPath.c_str());
}

void SimClearLog(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szType[SIM_NAME] = "";
  peer::Element(a_szTask, "logtype", szType, sizeof(szType));
  if (strcmp(szType, "activity") == 0) {
    a_s.m_sizetActivity = 0;
    a_s.m_szActivity[0] = '\0';
  }
  a_reply.Status(strcmp(szType, "activity") == 0 || strcmp(szType, "debug") == 0 ? "success" : "fail");
}

void SimEolReset(SimState& a_s, const char*, peer::Reply& a_reply) {
  for (unsigned long long& u : a_s.m_au64Meters) u = 0;
  a_s.m_szMeterFirstScan[0] = '\0';
  a_s.m_sizetActivity = 0;
  a_s.m_szActivity[0] = '\0';
  a_reply.Status("success");
}
