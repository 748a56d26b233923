// Fuzz target: arbitrary task texts sent to DriverEntry in an opened and
// begun session over the simulated scanner. The scanner is installed once,
// at the start, into a temporary root that an override file hands to the
// services; the model folder is the one the services find for this program
// (the name of the folder it runs from). A close would end the only session
// a process can open, so inputs holding one are not sent; an input that may
// have ended the session (session words) is followed by a new begin.
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drv_entry.h"
#include "os_osservices.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>fuzz</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";

std::string s_strTop;

void RemoveTop() {
  nftw(s_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void WriteText(const std::string& a_strPath, const std::string& a_strText) {
  std::ofstream out(a_strPath, std::ios::binary | std::ios::trunc);
  out << a_strText;
  if (!out) abort();
}

// The folder this program runs from names its model.
std::string ModelName() {
  char szPath[PATH_MAX] = "";
  ssize_t sizet = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
  if (sizet <= 0) abort();
  szPath[sizet] = '\0';
  return std::filesystem::path(szPath).parent_path().filename().string();
}

void Check(const char* a_szReply) {
  if (!a_szReply || !strstr(a_szReply, "<status>")) abort();
}

bool Succeeded(const char* a_szReply) { return a_szReply && strstr(a_szReply, "<status>success</status>"); }

void SetUp() {
  const char* szBase = getenv("TMPDIR");
  std::string strTemplate = std::string(szBase && *szBase ? szBase : "/tmp") + "/qvmsessionfuzz.XXXXXX";
  if (!mkdtemp(&strTemplate[0])) abort();
  s_strTop = strTemplate;
  atexit(RemoveTop);
  const std::string strRoot = s_strTop + "/root";
  const std::string strLib = strRoot + "/opt/zunar/" + ModelName() + "/lib";
  std::error_code ec;
  std::filesystem::create_directories(strLib, ec);
#ifdef QVM_PEER_SIMSCANNER
  if (!std::filesystem::copy_file(QVM_PEER_SIMSCANNER, strLib + "/device.so", ec)) abort();
#endif
  WriteText(s_strTop + "/override.ini", "[main]\nroot=" + strRoot + "\n");
  WriteText(s_strTop + "/simscanner.scenario", "online\n");
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                          "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_SIMSCANNER_TRACE"})
    unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, strRoot.c_str(), 1);
  setenv("QVM_OVERRIDEINI", (s_strTop + "/override.ini").c_str(), 1);
  setenv("QVM_SIMSCANNER_SCENARIO", (s_strTop + "/simscanner.scenario").c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  setenv("QVM_NOLOGGING", "1", 1);
  // Without a session there is nothing to fuzz here: stop at once.
  if (!Succeeded(DriverEntry(kOpen)) || !Succeeded(DriverEntry(kBegin))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  const char* szTask = strTask.c_str();
  if (strstr(szTask, "<interfaceclose>")) return 0;
  Check(DriverEntry(szTask));
  if (strstr(szTask, "session")) Check(DriverEntry(kBegin));
  return 0;
}
