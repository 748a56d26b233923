// Fuzz target: an arbitrary callback text from a device library handed to
// the image and button procedures (the first byte chooses which), then the
// pending driver events collected into an event list. Every "@@" in the
// input becomes the number of a live device object, so the paths past the
// object lookup run too; any other number must reach nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db_cdatabase.h"
#include "dev_cdevdevice_state.h"
#include "dev_cdevimpl.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

struct Target {
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  CDatabase* pdatabase;
  CDevImpl* pdevimpl;
  COsXmlTask* posxmltask;
  std::string strUser;
  Target() {
    g_posmem = posmem;
    pdatabase = new CDatabase();
    pdevimpl = new CDevImpl(pdatabase, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!pdevimpl->IsValid() || !DevRegistryAdd(pdevimpl)) __builtin_trap();
    posxmltask = new COsXmlTask(nullptr, DEV_TASKSIZE);
    char sz[32];
    snprintf(sz, sizeof(sz), "%016llx", (unsigned long long)(uintptr_t)pdevimpl);
    strUser = sz;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Target* s_ptarget = new Target();
  if (a_sizetData < 1) return 0;
  std::string strText((const char*)a_pu8Data + 1, a_sizetData - 1);
  for (size_t sizet = strText.find("@@"); sizet != std::string::npos; sizet = strText.find("@@", sizet))
    strText.replace(sizet, 2, s_ptarget->strUser);
  static const PFNDEVCALLBACK s_apfn[] = {CDevImpl::CallBackImageAvailable, CDevImpl::CallBackButtonEventAdf,
                                          CDevImpl::CallBackButtonEventFlatbed};
  s_apfn[a_pu8Data[0] % 3](&strText[0]);
  EDEVSTS edevsts = s_ptarget->pdevimpl->GetDriverEvent(s_ptarget->posxmltask);
  if (edevsts != DEV_STS_SUCCESS && edevsts != DEV_STS_FAIL) __builtin_trap();
  return 0;
}
