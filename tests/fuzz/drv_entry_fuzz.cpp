// Fuzz target: arbitrary task texts sent to the entry points DriverEntry,
// DataEntry and DeviceEvent, and to a device-event forwarder without a
// library (which still copies an open and applies its end rules). The first
// input meets DataEntry before its open; from then on DataEntry is open
// (inputs that would close it are not sent to it, so the services keep
// running) and DriverEntry refuses to open. Every root of the services lies
// in a temporary folder.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drv_cdrvdeviceevent.h"
#include "drv_entry.h"
#include "os_osservices.h"
#include "tempdir.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

std::string s_strTop;
bool s_blOpened;

void RemoveTop() {
  nftw(s_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void SetUp() {
  // Below a memory-backed file system where there is one.
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  if (s_tempdir.path().empty()) abort();
  std::string strTemplate = s_tempdir / "qvmentryfuzz.XXXXXX";
  if (!mkdtemp(&strTemplate[0])) abort();
  s_strTop = strTemplate;
  atexit(RemoveTop);
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS",
                          "QVM_OSSERVICESARGUMENTSUNICODE", "QVM_OSSERVICESARGUMENTSDISABLED"})
    unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, s_strTop.c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  setenv("QVM_NOLOGGING", "1", 1);
  if (chdir(s_strTop.c_str()) != 0) abort();
}

void Check(const char* a_szReply) {
  if (!a_szReply || !strstr(a_szReply, "<status>")) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  const char* szTask = strTask.c_str();
  Check(DriverEntry(szTask));
  Check(DeviceEvent(szTask));
  // DataEntry writes files where a task names them: only names without a
  // folder reach it, and those land in the temporary folder (the working one).
  // The diagnostic-log package runs shell scripts for seconds: not fuzzed.
  if (!strstr(szTask, "<interfaceclose>") && !strpbrk(szTask, "/\\") && !strstr(szTask, "dzlog"))
    Check(DataEntry(szTask));
  if (!s_blOpened) {
    s_blOpened = true;
    Check(DataEntry("<task><interfaceopen><callername>fuzz</callername></interfaceopen></task>"));
  }
  CDrvDeviceEvent drvdeviceevent;
  const char* szReply = nullptr;
  drvdeviceevent.DeviceEvent(szTask, &szReply);
  Check(szReply);
  return 0;
}
