// Fuzz target: arbitrary task texts sent to DriverEntry in an opened and
// begun session over the simulated scanner. driver.so (which carries the
// settings' resources) and the scanner are installed once, at the start, as
// a model's lib folder below a temporary root, and the library is loaded
// into this process from there. Every reply must answer its own task: a
// status, and the task's own id (its reply attribute, the id attribute of
// the event-list short-cut, or 0 for a task refused). A probe with an id of
// its own follows each task and tells whether the instance still lives.
// A close would end the only session a process can open, so an input whose
// command element is one (read as the driver reads it) is not sent; any
// other input must leave the instance alive, and one that ends it all the
// same must at least have been a close: from then on every task gets a
// canned reply of the entry point. The scanner library is held loaded, so
// that a close never unloads code whose coverage counters the fuzzer reads.
// An input that may have ended the session (session words) is followed by a
// new begin. Inputs naming files are not sent (they could write or delete
// any file of the machine).
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "drv_siminstall.h"
#include "os_cosxml.h"
#include "os_osservices.h"
#include "os_taskcommand.h"
#include "testpaths.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>fuzz</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
// The probe's id is one no task of the corpus uses.
const unsigned long kProbeId = 4242;
const char kProbe[] =
    "<task id='00000000000000004242' reply='00000000000000000000'><get><id>windowenabled</id></get></task>";
const char kClose[] = "<task id='00000000000000000091' reply='00000000000000000000'><interfaceclose></interfaceclose></task>";

DrvEntryProc s_pfnDriverEntry;
// The instance has ended (by a close).
bool s_blClosed;

const char* DriverEntry(const char* a_szTask) { return s_pfnDriverEntry(a_szTask); }

void Check(const char* a_szReply) {
  if (!a_szReply || !strstr(a_szReply, "<status>")) abort();
}

bool Succeeded(const char* a_szReply) { return a_szReply && strstr(a_szReply, "<status>success</status>"); }

// A head value of a reply (0 when it has none).
unsigned long HeadValue(const char* a_szReply, bool a_blReply) {
  unsigned long ul = 0;
  if (a_blReply)
    COsXml::GetTaskPropertyReply(a_szReply, &ul);
  else
    COsXml::GetTaskPropertyId(a_szReply, &ul);
  return ul;
}

// The reply answers the task: its reply attribute is the task's id, or 0
// for a task refused; the event-list short-cut carries the id as its own.
void CheckIds(const char* a_szTask, const char* a_szReply) {
  Check(a_szReply);
  const unsigned long ulReply = HeadValue(a_szReply, true);
  if (s_blClosed) {
    if (ulReply != 0) abort();
    return;
  }
  if (ulReply == 0) return;
  unsigned long ulTaskId = 0;
  if (COsXml::GetTaskPropertyId(a_szTask, &ulTaskId)) {
    if (ulReply == ulTaskId || HeadValue(a_szReply, false) == ulTaskId) return;
    // Another number: the reply of an earlier task (the probe's) or a cut id.
    abort();
  }
  // A head this reading does not take (a prolog, blanks, an id further in)
  // the parser may still read; the answer must at least not be the probe's.
  if (ulReply == kProbeId && !strstr(a_szTask, "4242")) abort();
}

// After each task: does the instance still answer? It may only have ended
// by a close; a closed entry point answers a close and refuses the rest.
void CheckInstance(const char* a_szTask) {
  if (s_blClosed) return;
  const char* szProbe = DriverEntry(kProbe);
  Check(szProbe);
  if (HeadValue(szProbe, true) == kProbeId) return;
  if (!strstr(a_szTask, "interfaceclose") || Succeeded(szProbe)) abort();
  s_blClosed = true;
  if (!Succeeded(DriverEntry(kClose)) || HeadValue(DriverEntry(kProbe), true) != 0) abort();
}

void SetUp() {
  s_pfnDriverEntry = DrvFuzzLoadDriver("qvmsessionfuzz", testsupport::FuzzDriverSo(), testsupport::PeerSimscanner(), nullptr);
  // Without a session there is nothing to fuzz here: stop at once.
  if (!Succeeded(DriverEntry(kOpen)) || !Succeeded(DriverEntry(kBegin))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  const char* szTask = strTask.c_str();
  OsTaskCommand ostaskcommand;
  if (OsTaskCommandReadTask(szTask, &ostaskcommand) && OsTaskCommandIs(ostaskcommand, "interfaceclose", SIZE_MAX))
    return 0;
  // Commands that write, copy or delete the files they name (exports,
  // imports, data files, which are deleted once read, stamp graphics) could
  // reach any path of the machine: not this target's.
  for (const char* sz : {"filename", "export", "import", "datafile", "stampgraphic"})
    if (strTask.find(sz) != std::string::npos) return 0;
  CheckIds(szTask, DriverEntry(szTask));
  if (!s_blClosed && strstr(szTask, "session")) Check(DriverEntry(kBegin));
  CheckInstance(szTask);
  return 0;
}
