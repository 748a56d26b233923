// os_udevadmstandin.h: the udevadm stand-in of peers/usbtools installed in a
// test's temporary folder and made the watchers' udevadm for the life of the
// object; Play appends event blocks to its scenario, which the running
// stand-in hands on at once.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include "os_cosprogrampath.h"
#include "testpaths.h"
#include "testsupport.h"

class UdevadmStandIn {
 public:
  explicit UdevadmStandIn(const std::string& a_strFolder) : m_strProgram(a_strFolder + "/udevadm") {
    m_blReady = testsupport::RunCommand("cp '" + std::string(testsupport::SourceDir()) + "/peers/usbtools/udevadm' '" +
                                        m_strProgram + "'") == 0;
    COsProgramPath::Set(OS_PROGRAMPATH_UDEVADM, m_strProgram.c_str());
    Play("");  // the scenario exists before any start
  }
  ~UdevadmStandIn() { COsProgramPath::Set(OS_PROGRAMPATH_UDEVADM, nullptr); }
  UdevadmStandIn(const UdevadmStandIn&) = delete;
  UdevadmStandIn& operator=(const UdevadmStandIn&) = delete;

  bool Ready() const { return m_blReady; }
  // Appended, never rewritten: the stand-in follows the file as it grows and
  // would play a rewritten file again from its start.
  void Play(const std::string& a_strBlocks) {
    std::ofstream out(m_strProgram + ".scenario", std::ios::binary | std::ios::app);
    out << a_strBlocks;
  }
  // Each start's argument vector, one "<argument>" per argument, a line each.
  std::string Trace() const { return testsupport::ReadFile(m_strProgram + ".scenario.trace"); }

  // A udevadm event block of a USB device.
  static std::string UsbEvent(const char* a_szAction, const char* a_szVid, const char* a_szPid,
                              const char* a_szSerial, const char* a_szDevType = "usb_device") {
    return std::string("UDEV  [4711.000001] ") + a_szAction + "      /devices/pci0000:00/usb1/1-1 (usb)\nACTION=" +
           a_szAction + "\nSUBSYSTEM=usb\nDEVTYPE=" + a_szDevType + "\nID_VENDOR_ID=" + a_szVid + "\nID_MODEL_ID=" +
           a_szPid + "\nID_REVISION=0102\nID_SERIAL_SHORT=" + a_szSerial + "\n\n";
  }

 private:
  std::string m_strProgram;
  bool m_blReady = false;
};
