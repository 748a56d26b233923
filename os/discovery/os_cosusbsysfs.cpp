// os_cosusbsysfs.cpp: the walk of the sysfs USB device tree.
#include "os_cosusbsysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "os_cosstring.h"

namespace {

constexpr int kSysfsDepth = 128;

typedef bool (*PfnVisit)(uint32_t, uint32_t, const char*, void*);

// Up to a_sizet - 1 bytes of a small attribute file, cut at the first line
// feed ("" when it cannot be read).
std::string SysfsAttribute(const std::string& a_strFolder, const char* a_szName, size_t a_sizet) {
  const int iFd = open((a_strFolder + "/" + a_szName).c_str(), O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return "";
  std::string str(a_sizet, '\0');
  const ssize_t s = read(iFd, &str[0], a_sizet - 1);
  close(iFd);
  str.resize(s > 0 ? (size_t)s : 0);
  str.resize(std::min(str.find('\n'), str.size()));
  return str;
}

bool IsDirectory(const std::string& a_str) {
  struct stat st;
  return stat(a_str.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False once the visitor asked to stop.
bool Walk(const std::string& a_strFolder, int a_iDepth, PfnVisit a_pfnVisit, void* a_pv) {
  if (a_iDepth >= kSysfsDepth) return true;
  DIR* pdir = opendir(a_strFolder.c_str());
  if (!pdir) return true;
  std::vector<std::string> vNames;
  while (struct dirent* pent = readdir(pdir))
    if (isdigit((unsigned char)pent->d_name[0])) vNames.push_back(pent->d_name);
  closedir(pdir);
  std::sort(vNames.begin(), vNames.end());
  for (const std::string& strName : vNames) {
    const std::string strPath = a_strFolder + "/" + strName;
    if (!IsDirectory(strPath)) continue;
    const std::string strProduct = SysfsAttribute(strPath, "idProduct", 16);
    const std::string strVendor = SysfsAttribute(strPath, "idVendor", 16);
    const std::string strSerial = SysfsAttribute(strPath, "serial", 64);
    if (!strProduct.empty() && !strVendor.empty() && !strSerial.empty()) {
      const uint32_t u32Vid = COsString::StrToFastHex(strVendor.c_str());
      const uint32_t u32Pid = COsString::StrToFastHex(strProduct.c_str());
      if (u32Vid && u32Pid && !a_pfnVisit(u32Vid, u32Pid, strSerial.c_str(), a_pv)) return false;
    }
    if (!Walk(strPath, a_iDepth + 1, a_pfnVisit, a_pv)) return false;
  }
  return true;
}

}  // namespace

void OsUsbSysfsWalk(const char* a_szFolder, PfnVisit a_pfnVisit, void* a_pv) {
  if (a_szFolder && a_pfnVisit) Walk(a_szFolder, 0, a_pfnVisit, a_pv);
}
