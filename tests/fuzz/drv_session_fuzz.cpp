// Fuzz target: arbitrary task texts sent to DriverEntry in an opened and
// begun session over the simulated scanner. driver.so (which carries the
// settings' resources) and the scanner are installed once, at the start, as
// a model's lib folder below a temporary root, and the library is loaded
// into this process from there. A close would end the only session a
// process can open, so inputs holding one are not sent; an input that may
// have ended the session (session words) is followed by a new begin.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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
DrvEntryProc s_pfnDriverEntry;

const char* DriverEntry(const char* a_szTask) { return s_pfnDriverEntry(a_szTask); }

void RemoveTop() { DrvRemoveTree(s_strTop); }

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
  // Quiet: a log line per fuzzed task would be all the run does.
  setenv("QVM_NOLOGGING", "1", 1);
  s_pfnDriverEntry = DrvLoadInstalledDriver(s_strTop, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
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
