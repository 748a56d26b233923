// scanprobe_install.h: scanprobe installed beside the driver with the
// simulated scanner below a temporary root, as the program is shipped:
// <root>/opt/zunar/simduplex1/lib/scanprobe with its override file (root=
// and the sysfs tree the root holds), and the environment a run needs
// (home, temporary folder and the scanner's script below the root).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drv_siminstall.h"
#include "os_oschild.h"
#include "os_sysfstree.h"
#include "testpaths.h"
#include "testsupport.h"

class ScanprobeInstall {
 public:
  // Installs below a_strRoot; the scanner on the sysfs bus as 1-1 unless
  // a_blAttached is false.
  explicit ScanprobeInstall(const std::string& a_strRoot, bool a_blAttached = true)
      : m_strRoot(a_strRoot), m_sysfs(Folder(a_strRoot + "/sys")) {
    m_strLib = DrvInstallSimScanner(m_strRoot, testsupport::DriverSo(), testsupport::PeerSimscanner());
    if (a_blAttached) m_sysfs.Add("", "1-1", "7a50", "5d01", "SIM1-000042");
    mkdir((m_strRoot + "/tmp").c_str(), 0700);
    Place(m_strLib + "/scanprobe");
    testsupport::WriteFile(m_strRoot + "/sim.scenario", "online\n");
    for (const char* sz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                           "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_SIMSCANNER_TRACE", "QVM_OVERRIDEINI",
                           "QVM_SHGETFOLDERPATH", "XDG_CONFIG_HOME"})
      m_vpenv.emplace_back(new testsupport::ScopedEnv(sz, nullptr));
    m_vpenv.emplace_back(new testsupport::ScopedEnv("HOME", m_strRoot.c_str()));
    m_vpenv.emplace_back(new testsupport::ScopedEnv("TMPDIR", (m_strRoot + "/tmp").c_str()));
    m_vpenv.emplace_back(new testsupport::ScopedEnv("QVM_SIMSCANNER_SCENARIO", (m_strRoot + "/sim.scenario").c_str()));
  }
  // Copies the program to a_strPath (a copy: the program finds its model
  // from its own real path) with its override file beside it.
  void Place(const std::string& a_strPath) {
    std::error_code ec;
    std::filesystem::copy_file(testsupport::Scanprobe(), a_strPath, std::filesystem::copy_options::overwrite_existing, ec);
    const size_t sizetSlash = a_strPath.rfind('/');
    const size_t sizetDot = a_strPath.rfind('.');
    const std::string strBase =
        sizetDot != std::string::npos && sizetDot > sizetSlash ? a_strPath.substr(0, sizetDot) : a_strPath;
    testsupport::WriteFile(strBase + "_override.ini",
                           "[main]\nroot=" + m_strRoot + "\nsysfsusbdevices=" + m_sysfs.Devices() + "\n");
  }
  // Runs the program with the arguments: exit status and standard output.
  // Runs the program; its standard output (with a_blErrors its standard
  // error too) into *a_pstrOut; its exit code.
  int Run(const std::vector<std::string>& a_vstrArgs, std::string* a_pstrOut, const std::string& a_strProgram = "",
          bool a_blErrors = false) {
    std::vector<std::string> vstr{a_strProgram.empty() ? m_strLib + "/scanprobe" : a_strProgram};
    vstr.insert(vstr.end(), a_vstrArgs.begin(), a_vstrArgs.end());
    OsChild child(vstr, a_blErrors ? OsChild::kOutputAndErrorPipe : OsChild::kOutputPipe);
    child.CloseInput();
    *a_pstrOut = child.ReadAll();
    return child.Wait();
  }
  const std::string& Root() const { return m_strRoot; }
  const std::string& Lib() const { return m_strLib; }

 private:
  static std::string Folder(const std::string& a_str) {
    std::error_code ec;
    std::filesystem::create_directories(a_str, ec);
    return a_str;
  }
  std::string m_strRoot;
  SysfsTree m_sysfs;
  std::string m_strLib;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_vpenv;
};
