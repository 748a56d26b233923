// Fuzz target: arbitrary text as the device list (and, split at its first
// NUL, the options) registered with the legacy probe; then a simulated
// probe and the walks of both lists, which never pass their 128 records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosmem.h"
#include "os_cosusbprobelegacy.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizet) {
  if (a_sizet > (1u << 18)) return 0;
  const std::string str((const char*)a_pu8Data, a_sizet);
  const size_t sizetNul = str.find('\0');
  const std::string strList = str.substr(0, sizetNul);
  const std::string strOptions = sizetNul == std::string::npos ? "<simulation>once</simulation>" : str.substr(sizetNul + 1);
  COsUsbProbeLegacy probe(nullptr, nullptr);
  probe.RegisterDevicesForProbe(strList.c_str(), strOptions.c_str());
  int iCount = 0;
  for (OsUsbInfo* p = probe.GetFirstFilter(); p; p = probe.GetNextFilter())
    if (++iCount > 128 || strnlen(p->osusbfind.szModelName, sizeof(p->osusbfind.szModelName)) >= 32) abort();
  probe.Probe();
  iCount = 0;
  for (OsUsbInfo* p = probe.GetFirst(); p; p = probe.GetNext())
    if (++iCount > 128) abort();
  return 0;
}
