// Fuzz target: arbitrary task texts sent to DriverEntry in an opened and
// begun session over the simulated scanner. driver.so (which carries the
// settings' resources) and the scanner are installed once, at the start, as
// a model's lib folder below a temporary root, and the library is loaded
// into this process from there. A close would end the only session a
// process can open, so inputs holding one are not sent; an input that may
// have ended the session (session words) is followed by a new begin.
#include <dlfcn.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "drv_siminstall.h"
#include "os_osservices.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>fuzz</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";

std::string s_strTop;
const char* (*s_pfnDriverEntry)(const char*);

const char* DriverEntry(const char* a_szTask) { return s_pfnDriverEntry(a_szTask); }

void RemoveTop() {
  nftw(s_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void WriteText(const std::string& a_strPath, const std::string& a_strText) {
  std::ofstream out(a_strPath, std::ios::binary | std::ios::trunc);
  out << a_strText;
  if (!out) abort();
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
  const std::string strLib = DrvInstallSimScanner(strRoot, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
  if (strLib.empty()) abort();
  WriteText(s_strTop + "/simscanner.scenario", "online\n");
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                          "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_SIMSCANNER_TRACE", "QVM_OVERRIDEINI"})
    unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, strRoot.c_str(), 1);
  setenv("QVM_SIMSCANNER_SCENARIO", (s_strTop + "/simscanner.scenario").c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  setenv("QVM_NOLOGGING", "1", 1);
  void* pvLibrary = dlopen((strLib + "/driver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  s_pfnDriverEntry = pvLibrary ? (const char* (*)(const char*))dlsym(pvLibrary, "DriverEntry") : nullptr;
  if (!s_pfnDriverEntry) abort();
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
