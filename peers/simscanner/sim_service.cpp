// sim_service.cpp: the simulated scanner as the scanner service uses it.
//
// Opened with callername "zpscannerservice" (the service's button
// monitoring) the library keeps the operator-panel buttons the service sends
// with "setocpbuttons" (reported again by "getocpbuttons" as
// "reportocpbuttons"), and calls each registered procedure with two
// arguments: the callback text and a device record (OsUsbFind) naming the
// scanner: its model folder (the folder above the library's "lib" folder,
// else "simduplex1"), vendor and product id (0x7a50, 0x5d01), serial number
// and USB wire. Any other caller's procedures get the text alone. The
// registered pointers may come in the "0x" form the service prints. The
// scenario raises the service's callbacks as it raises any other:
// "raise buttonevent button=2", "offline".
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "os_cosusb_types.h"
#include "sim_state.h"

enum EOSSTS : int;

namespace {

typedef EOSSTS (*SimProc)(void*);
typedef EOSSTS (*SimServiceProc)(void*, void*);

// The model folder of this library: <folder>/lib/device.so.
void OwnFolder(char* a_szFolder, size_t a_sizetFolder) {
  snprintf(a_szFolder, a_sizetFolder, "%s", "simduplex1");
  Dl_info dlinfo;
  if (!dladdr((void*)&OwnFolder, &dlinfo) || !dlinfo.dli_fname) return;
  char szPath[1024];
  snprintf(szPath, sizeof(szPath), "%s", dlinfo.dli_fname);
  char* pszSlash = strrchr(szPath, '/');
  if (!pszSlash) return;
  *pszSlash = 0;
  pszSlash = strrchr(szPath, '/');
  if (!pszSlash || strcmp(pszSlash + 1, "lib") != 0) return;
  *pszSlash = 0;
  pszSlash = strrchr(szPath, '/');
  if (pszSlash && pszSlash[1] && strlen(pszSlash + 1) < a_sizetFolder)
    snprintf(a_szFolder, a_sizetFolder, "%s", pszSlash + 1);
}

}  // namespace

bool SimServiceCaller(const SimState& a_s) { return strcmp(a_s.m_szCallername, "zpscannerservice") == 0; }

void SimServiceRaise(bool a_blService, const char* a_szSerial, unsigned long long a_u64Function, char* a_szText) {
  if (!a_blService) {
    ((SimProc)(uintptr_t)a_u64Function)(a_szText);
    return;
  }
  std::unique_ptr<OsUsbFind> pdevice(new OsUsbFind());
  memset(pdevice.get(), 0, sizeof(OsUsbFind));
  pdevice->eosusbwire = (EOSUSBWIRE)1;
  pdevice->lVid = 0x7a50;
  pdevice->lPid = 0x5d01;
  snprintf(pdevice->szSerialNumber, sizeof(pdevice->szSerialNumber), "%s", a_szSerial);
  OwnFolder(pdevice->szFolder, sizeof(pdevice->szFolder));
  ((SimServiceProc)(uintptr_t)a_u64Function)(a_szText, pdevice.get());
}

bool SimServiceParsePtr(const SimState& a_s, const char* a_sz, unsigned long long* a_pu64) {
  if (peer::ParseHexPtr(a_sz, a_pu64)) return true;
  if (!SimServiceCaller(a_s) || a_sz[0] != '0' || a_sz[1] != 'x' || !a_sz[2] || strlen(a_sz + 2) > 16) return false;
  for (const char* p = a_sz + 2; *p; p++)
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
  *a_pu64 = strtoull(a_sz + 2, nullptr, 16);
  return true;
}

void SimSetOcpButtons(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  const char* szFrom = strstr(a_szTask, "<setocpbuttons>");
  const char* szEnd = szFrom ? strstr(szFrom, "</setocpbuttons>") : nullptr;
  if (!szFrom || !szEnd || (size_t)(szEnd - szFrom) + 16 >= sizeof(a_s.m_szPanel)) {
    a_reply.Status("fail");
    return;
  }
  const size_t n = (size_t)(szEnd - szFrom) + strlen("</setocpbuttons>");
  memcpy(a_s.m_szPanel, szFrom, n);
  a_s.m_szPanel[n] = 0;
  a_reply.Status("success");
}

void SimGetOcpButtons(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportocpbuttons>%s</reportocpbuttons>\n", a_s.m_szPanel);
}
