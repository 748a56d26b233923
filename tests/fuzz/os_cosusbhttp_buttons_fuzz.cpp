// Fuzz target: a buttons file through the operator-panel handlers into the
// registration body, which must always be valid JSON (every text of the file
// reaches it encoded or escaped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os_barecfg.h"
#include "os_cosjson.h"
#include "os_cosmem.h"
#include "os_cosusbhttp.h"
#include "os_cosusbhttp_state.h"
#include "testsupport.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// One object for the whole run, over a test folder.
COsUsbHttp* Channel() {
  // (an object, not a pointer: its folder goes at the run's exit)
  static const testsupport::TempDir s_tmp{testsupport::TempDir::InMemory{}};
  static const testsupport::TempDir* const s_ptmp = &s_tmp;
  static BareCfg* s_pcfg = new BareCfg();
  static COsUsbHttp* s_p = new COsUsbHttp(31, s_ptmp->path().c_str(), nullptr, true, nullptr, 0, false);
  (void)s_pcfg;
  return s_p;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  COsUsbHttp* posusbhttp = Channel();
  OsUsbHttpState* p = posusbhttp->State();
  const std::string strText(reinterpret_cast<const char*>(a_pu8), a_sizet);
  if (p->posxmlButtons) p->posxmlButtons->DocumentLoadAndDispatch(strText.c_str(), nullptr);
  char* szBody = OsUsbHttpRegistrationBody(p, true, "pair\"id");
  if (!szBody) return 0;
  COsJson osjson;
  if (!osjson.Load(szBody, nullptr, false)) abort();
  OSMEMFREE(szBody);
  return 0;
}
