// os_cosnetclass.cpp: network interface kinds from the interface's sysfs
// folder and udev's DEVTYPE.
#include "os_cosnetclass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "os_fs.h"

namespace {

// Link type of an Ethernet-type interface (ARPHRD_ETHER); Wi-Fi shares it.
constexpr long kArphrdEther = 1;
// Interface names hold at most 15 characters (IFNAMSIZ - 1).
constexpr size_t kInterfaceMax = 15;
// A sysfs attribute is at most one page.
constexpr size_t kNetAttributeMax = 4096;

bool Exists(int a_iDir, const char* a_szName) {
  struct stat st;
  return OsFsStatAt(a_iDir, a_szName, &st) == 0;
}

// The "type" of the interface whose sysfs folder is held at a_iDir (-1 when
// it cannot be read).
long LinkType(int a_iDir) {
  std::string str;
  if (OsFsReadAt(a_iDir, "type", 0, kNetAttributeMax, &str) <= 0) return -1;
  char* pszEnd = nullptr;
  const long l = strtol(str.c_str(), &pszEnd, 10);
  return pszEnd != str.c_str() ? l : -1;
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
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, szFolder, 0, 0);
  if (iDir < 0) return OS_USBWIRE_UNDEFINED;
  EOSUSBWIRE eosusbwire = OS_USBWIRE_UNDEFINED;
  for (const char* szMark : {"wireless", "phy80211"})
    if (Exists(iDir, szMark)) eosusbwire = OS_USBWIRE_WIFI;
  if (eosusbwire == OS_USBWIRE_UNDEFINED && LinkType(iDir) == kArphrdEther) eosusbwire = OS_USBWIRE_ETHER;
  close(iDir);
  return eosusbwire;
}
