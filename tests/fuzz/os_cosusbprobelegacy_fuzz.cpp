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
  // Two probes for the run, as the product keeps its probe across the lists
  // it registers: a new one zeroed its lists (1.8 MB) for every input, nearly
  // all of the target's time. A probe's simulation, once an input's options
  // set it, stays set; so the inputs whose options set it and those whose
  // options do not each have a probe, which then meets them as a new one
  // would (its lists are emptied as each list is registered).
  static COsUsbProbeLegacy* const s_pprobeSimulated = new COsUsbProbeLegacy(nullptr, nullptr);
  static COsUsbProbeLegacy* const s_pprobeDevices = new COsUsbProbeLegacy(nullptr, nullptr);
  const bool blSimulated = strstr(strOptions.c_str(), "<simulation>true</simulation>") ||
                           strstr(strOptions.c_str(), "<simulation>once</simulation>");
  COsUsbProbeLegacy& probe = blSimulated ? *s_pprobeSimulated : *s_pprobeDevices;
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
