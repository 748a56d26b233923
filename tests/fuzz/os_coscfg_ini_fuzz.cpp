// Fuzz target: const.ini text of any shape read into the store's key table,
// with a caller's local key table installed, and masked as the diagnostic
// package stores it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const OsCfgLookup s_asection[] = {{"dsIdentity", 1001}, {"Images", 1002}, {nullptr, 1000}};
  static const OsCfgLookup s_atag[] = {{"LocalA", 1001}, {"ForceScanpanel", 1002}, {nullptr, 1000}};
  static const char* s_aszData[3 * 3];

  int fd = memfd_create("constini", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (a_sizetData && write(fd, a_pu8Data, a_sizetData) != (ssize_t)a_sizetData) {
    close(fd);
    return 0;
  }
  char szPath[64];
  snprintf(szPath, sizeof(szPath), "/proc/self/fd/%d", fd);
  COsCfgImpl* p = COsCfgImpl::Create(OS_CFGENTITY_APPLICATION, "fuzz");
  if (p) {
    p->SetLocalTable(s_asection, s_atag, s_aszData);
    p->LoadFile(szPath, p->m_szFileData);
    // Every key that was set must read as a terminated text inside the buffer.
    for (unsigned int s = 1; s < OS_CFG_SECTIONS; s++)
      for (unsigned int t = 1; t < OS_CFG_TAGS; t++) (void)p->Get(s, t)[0];
    (void)p->Get(1002u, 1002u)[0];
    COsCfgImpl::Destroy(p);
  }
  close(fd);
  const std::string strText(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  // Masking changes values only: every line break stays.
  const std::string strMasked = OsCfgMaskSecrets(strText);
  size_t sizetIn = 0, sizetOut = 0;
  for (char c : strText) sizetIn += c == '\n';
  for (char c : strMasked) sizetOut += c == '\n';
  if (sizetIn != sizetOut) __builtin_trap();
  return 0;
}
