// peer_services.cpp: the OS services of a stand-in program the driver starts.
#include "peer_services.h"

#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_osservices.h"

namespace peer {

namespace {

// A program, not a shared library: set before anything asks.
struct ProgramMark {
  ProgramMark() { g_OsCfgHinstance = g_szApplicationPath; }
};
const ProgramMark s_programmark;

}  // namespace

bool ServicesStart() {
  char szBlock[2048];
  COsCfg::OsCfgServicesArgumentsGet(szBlock, sizeof(szBlock), false);
  if (!szBlock[0]) {
    // The sockets keep their private records in the memory manager's blocks.
    new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
    return false;
  }
  OsServicesStart(nullptr);
  return true;
}

void ServicesStop(bool a_blStarted) {
  if (a_blStarted) OsServicesStop();
}

}  // namespace peer
