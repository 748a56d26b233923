// Fuzz target: any task text sent to an opened DataEntry (the open is the
// first call). Every answer carries a status. Tasks that would close the
// instance are not sent, so the services keep running; tasks naming a
// folder are not sent either, so that every file a command writes lands in
// the temporary folder, the working one, where every root of the services
// lies too.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drv_entry.h"
#include "os_osservices.h"
#include "tempdir.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

std::string s_strTop;

void RemoveTop() {
  nftw(s_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void Check(const char* a_szReply) {
  if (!a_szReply || !strstr(a_szReply, "<status>")) abort();
}

void SetUp() {
  // Below a memory-backed file system where there is one.
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  if (s_tempdir.path().empty()) abort();
  std::string strTemplate = s_tempdir / "qvmdataentryfuzz.XXXXXX";
  if (!mkdtemp(&strTemplate[0])) abort();
  s_strTop = strTemplate;
  atexit(RemoveTop);
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS",
                          "QVM_OSSERVICESARGUMENTSUNICODE", "QVM_OSSERVICESARGUMENTSDISABLED",
                          "APPDATA", "PROGRAMDATA"})
    unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, s_strTop.c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  setenv("QVM_NOLOGGING", "1", 1);
  if (chdir(s_strTop.c_str()) != 0) abort();
  Check(DataEntry("<task><interfaceopen><callername>fuzz</callername></interfaceopen></task>"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  const char* szTask = strTask.c_str();
  // The diagnostic-log package runs shell scripts for seconds: not fuzzed.
  if (strstr(szTask, "interfaceclose") || strstr(szTask, "interfaceopen") || strpbrk(szTask, "/\\") ||
      strstr(szTask, "dzlog"))
    return 0;
  Check(DataEntry(szTask));
  return 0;
}
