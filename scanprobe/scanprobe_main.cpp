// scanprobe_main.cpp: the program's entry and its module identity: the
// services' identity block, the module marker, and the mark that makes the
// configuration layer treat this module as an application.
#include <new>

#include "os_coscfg.h"
#include "os_osservices.h"
#include "scanprobe.h"

const char* g_szOsXml =
    "<arguments>\n\t<uniquename>scanprobe</uniquename>\n\t<entity>application</entity>\n\t<loglevel>0</loglevel>\n"
    "</arguments>";

extern "C" void MagicLocalCfgFunction_NotUnique() {}
void (*g_oscfglocatorfunction)() = MagicLocalCfgFunction_NotUnique;

namespace {

struct ScanprobeApplicationMark {
  ScanprobeApplicationMark() { g_OsCfgHinstance = g_szApplicationPath; }
};
const ScanprobeApplicationMark s_scanprobeapplicationmark;

}  // namespace

int main(int argc, char** argv) {
  CScanprobe* pscanprobe = new (std::nothrow) CScanprobe();
  if (!pscanprobe) return SCANPROBE_EXIT_NOOBJECT;
  int iResult = pscanprobe->ParseArguments(argc, argv);
  if (iResult == 0) {
    OsServicesStart(nullptr);
    iResult = pscanprobe->Process();
    OsServicesStop();
  }
  delete pscanprobe;
  return iResult;
}
