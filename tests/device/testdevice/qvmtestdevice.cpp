// qvmtestdevice.cpp: the scripted device library of the device-layer tests
// (see CMakeLists.txt for what it does).
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_def.h"

#define TESTDEVICE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The type the driver's procedures have (a call through another type is undefined).
typedef EOSSTS (*PfnCallback)(void*);

struct Callback {
  PfnCallback pfn = nullptr;
  std::string strUser;  // the userargumentptr text as registered
};

std::mutex s_mutex;
std::vector<std::string> s_vecTasks;
std::map<std::string, std::string> s_mapStatus;  // command -> status word ("-": no reply)
std::map<std::string, std::string> s_mapReport;  // command -> extra report elements
std::map<std::string, Callback> s_mapCallback;   // callbackname -> registration
std::vector<std::thread> s_vecThreads;
std::atomic<bool> s_blStop{false};
int s_iReplyId = 0;
// The reply of each calling thread, kept until that thread's next call (no
// thread_local objects: they would keep the library from being unloaded).
std::map<std::thread::id, std::string> s_mapReply;

std::string Between(const std::string& a_str, const std::string& a_strOpen, const std::string& a_strClose) {
  size_t sizetStart = a_str.find(a_strOpen);
  if (sizetStart == std::string::npos) return "";
  sizetStart += a_strOpen.size();
  size_t sizetEnd = a_str.find(a_strClose, sizetStart);
  return sizetEnd == std::string::npos ? "" : a_str.substr(sizetStart, sizetEnd - sizetStart);
}

// The command of a task: the first element inside the envelope (inside a
// "passthroughdevicemanager" wrapper when there is one).
std::string CommandOf(const std::string& a_strTask) {
  size_t sizetAt = a_strTask.find("'>");
  while (sizetAt != std::string::npos) {
    sizetAt = a_strTask.find('<', sizetAt);
    if (sizetAt == std::string::npos) return "";
    size_t sizetEnd = a_strTask.find_first_of("> ", sizetAt);
    std::string strName = a_strTask.substr(sizetAt + 1, sizetEnd - sizetAt - 1);
    if (strName != "passthroughdevicemanager") return strName;
    sizetAt = sizetEnd;
  }
  return "";
}

void StopThreads() {
  s_blStop = true;
  std::vector<std::thread> vec;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    vec.swap(s_vecThreads);
  }
  for (std::thread& thread : vec) thread.join();
  s_blStop = false;
}

int Raise(const std::string& a_strName, const std::string& a_strBody, const char* a_szUser) {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_mapCallback.find(a_strName);
    if (it == s_mapCallback.end()) return -1;
    callback = it->second;
  }
  std::string strText = "<callbackname>" + a_strName + "</callbackname><userargumentptr>" +
                        (a_szUser ? std::string(a_szUser) : callback.strUser) + "</userargumentptr>" + a_strBody;
  return callback.pfn(&strText[0]);
}

// The status word QVM_TESTDEVICE_FAIL ("<model folder>:<command>") asks this
// copy to answer with "fail", for a copy that no test holds a handle of.
bool FailedByEnvironment(const std::string& a_strCommand) {
  const char* szFail = getenv("QVM_TESTDEVICE_FAIL");
  if (!szFail) return false;
  std::string strFail = szFail;
  size_t sizetColon = strFail.find(':');
  if (sizetColon == std::string::npos || strFail.substr(sizetColon + 1) != a_strCommand) return false;
  Dl_info dlinfo;
  if (!dladdr((void*)&FailedByEnvironment, &dlinfo) || !dlinfo.dli_fname) return false;
  return std::string(dlinfo.dli_fname).find("/" + strFail.substr(0, sizetColon) + "/") != std::string::npos;
}

}  // namespace

TESTDEVICE_EXPORT const char* ScannerEntry(const char* a_szTask) {
  std::string strTask = a_szTask ? a_szTask : "";
  std::string strCommand = CommandOf(strTask);
  std::string strStatus = "success", strReport;
  int iReplyId = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_vecTasks.push_back(strTask);
    auto it = s_mapStatus.find(strCommand);
    if (it != s_mapStatus.end()) strStatus = it->second;
    auto itReport = s_mapReport.find(strCommand);
    if (itReport != s_mapReport.end()) strReport = itReport->second;
    if (strCommand == "registercallback") {
      Callback callback;
      callback.pfn = (PfnCallback)(uintptr_t)strtoull(Between(strTask, "<functionptr>", "</functionptr>").c_str(),
                                                      nullptr, 16);
      callback.strUser = Between(strTask, "<userargumentptr>", "</userargumentptr>");
      s_mapCallback[Between(strTask, "<callbackname>", "</callbackname>")] = callback;
    }
    iReplyId = ++s_iReplyId;
  }
  if (FailedByEnvironment(strCommand)) strStatus = "fail";
  if (strCommand == "interfaceclose") StopThreads();
  if (strStatus == "-") return nullptr;
  char szHead[128];
  snprintf(szHead, sizeof(szHead), "<task bytes='00000000000000000000' id='%020d' reply='%s'>\n", iReplyId,
           Between(strTask, "id='", "'").c_str());
  std::lock_guard<std::mutex> lock(s_mutex);
  std::string& strReply = s_mapReply[std::this_thread::get_id()];
  strReply = szHead;
  strReply += "\t<reportstatus>\n\t\t<status>" + strStatus + "</status>\n\t</reportstatus>\n" + strReport + "</task>\n";
  return strReply.c_str();
}

// Forgets everything (tasks, scripts, callbacks); stops raising threads.
TESTDEVICE_EXPORT void TestDeviceReset() {
  StopThreads();
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vecTasks.clear();
  s_mapStatus.clear();
  s_mapReport.clear();
  s_mapCallback.clear();
}

// The status word the command is answered with ("-": no reply at all) and
// report elements added after the reportstatus.
TESTDEVICE_EXPORT void TestDeviceScript(const char* a_szCommand, const char* a_szStatus, const char* a_szReport) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_mapStatus[a_szCommand] = a_szStatus ? a_szStatus : "success";
  s_mapReport[a_szCommand] = a_szReport ? a_szReport : "";
}

TESTDEVICE_EXPORT int TestDeviceTaskCount() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return (int)s_vecTasks.size();
}

// A copy of task a_i into the caller's buffer (empty when there is none).
TESTDEVICE_EXPORT void TestDeviceTask(int a_i, char* a_szOut, size_t a_sizetOut) {
  std::lock_guard<std::mutex> lock(s_mutex);
  std::string str = a_i >= 0 && a_i < (int)s_vecTasks.size() ? s_vecTasks[a_i] : "";
  snprintf(a_szOut, a_sizetOut, "%s", str.c_str());
}

// Calls the procedure registered under a_szName with the callback text
// (a_szUser replaces the registered userargumentptr when given); -1 when
// nothing is registered under that name.
TESTDEVICE_EXPORT int TestDeviceRaise(const char* a_szName, const char* a_szBody, const char* a_szUser) {
  return Raise(a_szName, a_szBody ? a_szBody : "", a_szUser);
}

// The same a_iCount times from a thread of the library's own (until
// interfaceclose or TestDeviceReset stops it).
TESTDEVICE_EXPORT void TestDeviceRaiseOnThread(const char* a_szName, const char* a_szBody, int a_iCount) {
  std::string strName = a_szName, strBody = a_szBody ? a_szBody : "";
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vecThreads.emplace_back([strName, strBody, a_iCount] {
    for (int i = 0; i < a_iCount && !s_blStop; i++) Raise(strName, strBody, nullptr);
  });
}
