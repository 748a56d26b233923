// os_coslinuxiwlist.cpp: Wi-Fi networks of an interface through iwgetid and iwlist.
#include "os_coslinuxiwlist.h"

#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosnetclass.h"
#include "os_cosprogrampath.h"
#include "os_costhread.h"
#include "os_cosxmltask.h"

namespace {

const char kMarker[] = "ESSID:\"";
constexpr size_t kNameMax = 255;
constexpr size_t kLineMax = 524;
// Pieces of the waits, so that a program that has ended (its output pipe
// never reads as closed here) is noticed at once.
constexpr int kSliceMs = 20;

// Copies at most the destination's room, cut (never refused).
void IwlistCut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  const size_t sizetCopy = strnlen(a_szSrc, a_sizetDst - 1);
  memcpy(a_szDst, a_szSrc, sizetCopy);
  a_szDst[sizetCopy] = 0;
}

// One output line (cut to kLineMax) within the time: OS_STS_SUCCESS, or the
// read's failure; a program that ended with nothing more to read: OS_STS_GONE.
EOSSTS ReadLine(COsThread* a_posthread, char* a_szLine, int a_iMilliseconds) {
  char szRead[4096];
  for (int iWaited = 0;; iWaited += kSliceMs) {
    size_t sizetLine = 0;
    EOSSTS eossts = a_posthread->SpawnReadLine(szRead, sizeof(szRead), &sizetLine, kSliceMs);
    if (eossts == OS_STS_TIMEOUT && !a_posthread->SpawnIsRunning())
      eossts = a_posthread->SpawnReadLine(szRead, sizeof(szRead), &sizetLine, 0) == OS_STS_SUCCESS ? OS_STS_SUCCESS
                                                                                                    : OS_STS_GONE;
    if (eossts == OS_STS_SUCCESS) {
      IwlistCut(a_szLine, kLineMax + 1, szRead);
      return OS_STS_SUCCESS;
    }
    if (eossts != OS_STS_TIMEOUT || iWaited + kSliceMs >= a_iMilliseconds) return eossts;
  }
}

// Starts the program found for a_eosprogrampath through stdbuf, with the
// interface as one argument (and "scanning last" for a scan).
bool Start(COsThread* a_posthread, EOSPROGRAMPATH a_eosprogrampath, const char* a_szInterface, bool a_blScan) {
  char szStdbuf[512], szProgram[512];
  EOSSTS eossts = OS_STS_FAIL;
  if (COsProgramPath::Get(OS_PROGRAMPATH_STDBUF, szStdbuf, sizeof(szStdbuf)) &&
      COsProgramPath::Get(a_eosprogrampath, szProgram, sizeof(szProgram)))
    eossts = a_blScan ? a_posthread->Spawn(0x601, szStdbuf, szStdbuf, "-oL", "-eL", szProgram, a_szInterface,
                                           "scanning", "last", nullptr)
                      : a_posthread->Spawn(0x601, szStdbuf, szStdbuf, "-oL", "-eL", szProgram, a_szInterface, nullptr);
  if (eossts == OS_STS_SUCCESS) return true;
  OSLOG(OS_LOG_ERROR, "Spawn failed...");
  return false;
}

}  // namespace

int COsLinuxIwlist::s_iIwgetidWaitMs = 100;
int COsLinuxIwlist::s_iIwlistWaitMs = 1000;

bool COsLinuxIwlist::EssidOfLine(const char* a_szLine, char* a_szName, size_t a_sizetName) {
  if (!a_szLine || !a_szName || !a_sizetName) return false;
  a_szName[0] = 0;
  const char* psz = strstr(a_szLine, kMarker);
  if (!psz) return false;
  psz += sizeof(kMarker) - 1;
  char szName[kNameMax + 1];
  IwlistCut(szName, sizeof(szName), psz);
  char* pszQuote = strrchr(szName, '"');
  if (pszQuote) *pszQuote = 0;
  IwlistCut(a_szName, a_sizetName, szName);
  return true;
}

void COsLinuxIwlist::HexOfName(const char* a_szName, char* a_szHex, size_t a_sizetHex) {
  if (!a_szHex || !a_sizetHex) return;
  a_szHex[0] = 0;
  size_t sizetAt = 0;
  for (const unsigned char* p = (const unsigned char*)a_szName; p && *p && sizetAt + 2 < a_sizetHex; p++, sizetAt += 2)
    snprintf(a_szHex + sizetAt, 3, "%02x", *p);
}

void COsLinuxIwlist::LinuxIwlistSsidScan(const char* a_szInterface, COsXmlTask* a_posxmltask) {
  if (!a_posxmltask) return;
  // Only a name an interface can have reaches the programs, and as one argument.
  if (!COsNetClass::IsPlainInterfaceName(a_szInterface)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> not an interface name...");
    return;
  }
  char szLine[kLineMax + 1];
  char szCurrent[kNameMax + 1] = "";
  {
    COsThread osthread;
    if (!Start(&osthread, OS_PROGRAMPATH_IWGETID, a_szInterface, false)) return;
    if (ReadLine(&osthread, szLine, s_iIwgetidWaitMs) == OS_STS_SUCCESS)
      EssidOfLine(szLine, szCurrent, sizeof(szCurrent));
    osthread.SpawnStop(0);
  }
  COsThread osthread;
  if (!Start(&osthread, OS_PROGRAMPATH_IWLIST, a_szInterface, true)) return;
  char szName[kNameMax + 1];
  char szHex[kLineMax];
  while (ReadLine(&osthread, szLine, s_iIwlistWaitMs) == OS_STS_SUCCESS) {
    if (!EssidOfLine(szLine, szName, sizeof(szName))) continue;
    HexOfName(szName, szHex, sizeof(szHex));
    a_posxmltask->StartCommand("ssid", 2);
    a_posxmltask->AddArgumentSafe("ssidname", szName);
    a_posxmltask->AddArgumentSafe("ssidnamehex", szHex);
    a_posxmltask->AddArgumentSafe("ssidprofile", szName);
    a_posxmltask->AddArgument("connected", strcmp(szName, szCurrent) ? "false" : "true", false);
    a_posxmltask->FinalizeCommand("ssid");
  }
  osthread.SpawnStop(0);
}
