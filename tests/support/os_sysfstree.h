// os_sysfstree.h: a sysfs-like USB device tree in a temporary folder: device
// folders below devices/ (a device's children nested in it, as the kernel
// nests them below their hub), each with idVendor, idProduct and serial, and
// the flat folder bus/usb/devices/ of links to every one, root hubs included.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testsupport.h"

class SysfsTree {
 public:
  explicit SysfsTree(const std::string& a_strTop) : m_strTop(a_strTop) {
    for (const char* sz : {"/devices", "/devices/usb1", "/bus", "/bus/usb", "/bus/usb/devices"})
      mkdir((m_strTop + sz).c_str(), 0755);
    Link("usb1", "usb1");
  }
  // Adds a device below a_strParent ("" for the root hub): its folder and
  // its link. An empty serial writes no serial file.
  void Add(const std::string& a_strParent, const std::string& a_strName, const char* a_szVid, const char* a_szPid,
           const char* a_szSerial) {
    const std::string strRelative = (a_strParent.empty() ? std::string("usb1") : Relative(a_strParent)) + "/" + a_strName;
    const std::string strFolder = m_strTop + "/devices/" + strRelative;
    mkdir(strFolder.c_str(), 0755);
    testsupport::WriteFile(strFolder + "/idVendor", std::string(a_szVid) + "\n");
    testsupport::WriteFile(strFolder + "/idProduct", std::string(a_szPid) + "\n");
    if (a_szSerial[0]) testsupport::WriteFile(strFolder + "/serial", std::string(a_szSerial) + "\n");
    Link(a_strName, strRelative);
  }
  // The folder of links (what the enumeration walks).
  std::string Devices() const { return m_strTop + "/bus/usb/devices"; }

 private:
  std::string Relative(const std::string& a_strName) const {
    char sz[1024];
    const ssize_t s = readlink((Devices() + "/" + a_strName).c_str(), sz, sizeof(sz) - 1);
    const std::string str(sz, s > 0 ? (size_t)s : 0);
    return str.substr(str.find("devices/") + 8);
  }
  void Link(const std::string& a_strName, const std::string& a_strRelative) {
    if (symlink(("../../../devices/" + a_strRelative).c_str(), (Devices() + "/" + a_strName).c_str()) != 0) {
    }
  }
  std::string m_strTop;
};
