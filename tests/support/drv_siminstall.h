// drv_siminstall.h: an installed model as a front end finds it, below a
// root: <root>/opt/zunar/simduplex1/lib holding driver.so, the simulated
// scanner as device.so and, when given, the device-event stand-in, with the
// override file that puts every folder of the services below the root.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// The lib folder made below a_strRoot, or "" when a file could not be placed.
inline std::string DrvInstallSimScanner(const std::string& a_strRoot, const char* a_szDriverSo,
                                        const char* a_szSimScanner, const char* a_szDeviceEvent = nullptr) {
  const std::string strLib = a_strRoot + "/opt/zunar/simduplex1/lib";
  std::error_code ec;
  std::filesystem::create_directories(strLib, ec);
  if (symlink(a_szDriverSo, (strLib + "/driver.so").c_str()) != 0) return "";
  // A copy: the scanner library must not be shared with another install.
  if (!std::filesystem::copy_file(a_szSimScanner, strLib + "/device.so", ec)) return "";
  if (a_szDeviceEvent && symlink(a_szDeviceEvent, (strLib + "/deviceevent.so").c_str()) != 0) return "";
  std::ofstream out(strLib + "/driver_override.ini", std::ios::trunc);
  out << "[main]\nroot=" << a_strRoot << "\n";
  return out ? strLib : "";
}
