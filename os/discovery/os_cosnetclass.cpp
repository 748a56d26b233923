// os_cosnetclass.cpp: network interface kinds from the interface's sysfs
// folder and udev's DEVTYPE.
#include "os_cosnetclass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Link type of an Ethernet-type interface (ARPHRD_ETHER); Wi-Fi shares it.
constexpr long kArphrdEther = 1;
// Interface names hold at most 15 characters (IFNAMSIZ - 1).
constexpr size_t kInterfaceMax = 15;

bool Exists(const char* a_szPath) {
  struct stat st;
  return lstat(a_szPath, &st) == 0;
}

// The interface's sysfs "type" (-1 when it cannot be read).
long LinkType(const char* a_szFolder) {
  char szPath[1024];
  snprintf(szPath, sizeof(szPath), "%s/type", a_szFolder);
  const int iFd = open(szPath, O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return -1;
  char sz[16] = "";
  const ssize_t s = read(iFd, sz, sizeof(sz) - 1);
  close(iFd);
  if (s <= 0) return -1;
  sz[s] = 0;
  char* pszEnd = nullptr;
  const long l = strtol(sz, &pszEnd, 10);
  return pszEnd != sz ? l : -1;
}

}  // namespace

const char* COsNetClass::s_szSysfsNet = "/sys/class/net";

bool COsNetClass::IsPlainInterfaceName(const char* a_szInterface) {
  if (!a_szInterface || !a_szInterface[0] || strlen(a_szInterface) > kInterfaceMax) return false;
  // A leading '-' would read as an option to the programs it is handed to.
  if (a_szInterface[0] == '-') return false;
  if (!strcmp(a_szInterface, ".") || !strcmp(a_szInterface, "..")) return false;
  for (const char* p = a_szInterface; *p; p++)
    if (!isalnum((unsigned char)*p) && !strchr("-_.:@", *p)) return false;
  return true;
}

EOSUSBWIRE COsNetClass::Classify(const char* a_szInterface, const char* a_szDevType) {
  if (!IsPlainInterfaceName(a_szInterface)) return OS_USBWIRE_UNDEFINED;
  if (a_szDevType && !strcmp(a_szDevType, "wlan")) return OS_USBWIRE_WIFI;
  char szFolder[768];
  if (!s_szSysfsNet || snprintf(szFolder, sizeof(szFolder), "%s/%s", s_szSysfsNet, a_szInterface) >=
                           (int)sizeof(szFolder))
    return OS_USBWIRE_UNDEFINED;
  char szPath[1024];
  for (const char* szMark : {"wireless", "phy80211"}) {
    snprintf(szPath, sizeof(szPath), "%s/%s", szFolder, szMark);
    if (Exists(szPath)) return OS_USBWIRE_WIFI;
  }
  return LinkType(szFolder) == kArphrdEther ? OS_USBWIRE_ETHER : OS_USBWIRE_UNDEFINED;
}
