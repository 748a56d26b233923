// Fuzz target: pnp.list bytes. The input, cut at the first "\n--\n", is the
// file one object reads when it is made and then the file its next Poll
// compares with; the questions run on the second. Nothing may read or write
// outside the images, and a change report always fits its buffer.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusbpnplist.h"
#include "tempdir.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// A folder of this process for the file (kept for the run).
// The run's own folder, removed at its exit.
const std::string& Root() {
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  return s_tempdir.path();
}

void Write(const std::string& a_strPath, const std::string& a_str) {
  const int iFd = open(a_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (iFd < 0) return;
  if (write(iFd, a_str.data(), a_str.size()) < 0) {
  }
  close(iFd);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  static BareCfg* s_pcfg = nullptr;
  if (!s_pcfg) {
    s_pcfg = new BareCfg();
    s_pcfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, Root().c_str());
  }
  const std::string strAll(reinterpret_cast<const char*>(a_pu8), a_sizet);
  const size_t sizetCut = strAll.find("\n--\n");
  const std::string strPath = Root() + "/pnp.list";
  Write(strPath, strAll.substr(0, sizetCut));
  COsUsbPnpList* p = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  if (!p) return 0;
  if (sizetCut != std::string::npos) Write(strPath, strAll.substr(sizetCut + 4));
  static char s_szText[65536];
  if (p->Poll(s_szText, 65535) == OS_STS_SUCCESS && strlen(s_szText) >= 65535) abort();
  p->IsResourceAvailable("1-1");
  char szSerials[512];
  p->PnpGetSerialNumbers(szSerials, sizeof(szSerials));
  delete p;
  return 0;
}
