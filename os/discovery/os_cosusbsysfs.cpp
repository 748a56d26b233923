// os_cosusbsysfs.cpp: the walk of the sysfs USB device tree.
#include "os_cosusbsysfs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "os_cosstring.h"
#include "os_fs.h"

namespace {

constexpr int kSysfsDepth = 128;
// A sysfs attribute is at most one page.
constexpr size_t kUsbAttributeMax = 4096;
// The entries of one folder of the tree looked at: far more than a bus has.
constexpr size_t kUsbTreeEntriesMax = 65536;

typedef bool (*PfnVisit)(uint32_t, uint32_t, const char*, void*);

// Up to a_sizet - 1 bytes of a small attribute file of the folder held at
// a_iDir, cut at the first line feed ("" when it cannot be read).
std::string SysfsAttribute(int a_iDir, const char* a_szName, size_t a_sizet) {
  std::string str;
  if (OsFsReadAt(a_iDir, a_szName, 0, kUsbAttributeMax, &str) < 0) return "";
  str.resize(std::min(str.size(), a_sizet - 1));
  str.resize(std::min(str.find('\n'), str.size()));
  return str;
}

// False once the visitor asked to stop. Each folder is reached by its whole
// path: the tree's entries are links that lead up and across it.
bool Walk(const std::string& a_strFolder, int a_iDepth, PfnVisit a_pfnVisit, void* a_pv) {
  if (a_iDepth >= kSysfsDepth) return true;
  const int iFolder = OsFsOpenDir(OS_FSBASE_CALLER, a_strFolder.c_str(), 0, 0);
  if (iFolder < 0) return true;
  std::vector<OsFsEntry> vEntries;
  OsFsListAt(iFolder, kUsbTreeEntriesMax, &vEntries);
  close(iFolder);
  std::vector<std::string> vNames;
  for (const OsFsEntry& entry : vEntries)
    if (isdigit((unsigned char)entry.strName[0])) vNames.push_back(entry.strName);
  std::sort(vNames.begin(), vNames.end());
  for (const std::string& strName : vNames) {
    const std::string strPath = a_strFolder + "/" + strName;
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strPath.c_str(), 0, 0);
    if (iDir < 0) continue;
    const std::string strProduct = SysfsAttribute(iDir, "idProduct", 16);
    const std::string strVendor = SysfsAttribute(iDir, "idVendor", 16);
    const std::string strSerial = SysfsAttribute(iDir, "serial", 64);
    close(iDir);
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
