// drv_entryfixture.h: runs a driver library's entry points in a child
// process (the services start once per process, so every case gets a fresh
// one): a library folder with driver.so and, when asked, the stand-in
// deviceevent.so beside it, every root of the services in a temporary folder,
// and the replies read back step by step. With the simulated scanner the
// library folder is an installed model's "lib" folder below the root
// (opt/zunar/simduplex1/lib) holding driver.so, device.so, deviceevent.so and
// the override file that puts every folder of the services below the root;
// the scanner is scripted by a scenario file and traces what it is sent.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "drv_siminstall.h"
#include "testpaths.h"
#include "testsupport.h"

namespace drventrytest {

const char* const kOpen = "<task><interfaceopen><callername>entrytest</callername></interfaceopen></task>";
const char* const kClose = "<task><interfaceclose></interfaceclose></task>";

class EntryProcess {
 public:
  explicit EntryProcess(bool a_blDeviceEvent = true, bool a_blSimScanner = false) {
    mkdir(Root().c_str(), 0755);
    m_strLib = m_tmp / "lib";
    if (a_blSimScanner) {
      InstallSimScanner();
    } else {
      mkdir(Lib().c_str(), 0755);
      if (symlink(testsupport::DriverSo(), (Lib() + "/driver.so").c_str()) != 0) ADD_FAILURE() << "symlink driver.so";
    }
#ifdef QVM_HAVE_PEER_DEVICEEVENT
    if (a_blDeviceEvent && symlink(testsupport::PeerDeviceevent(), (Lib() + "/deviceevent.so").c_str()) != 0)
      ADD_FAILURE() << "symlink deviceevent.so";
#else
    (void)a_blDeviceEvent;
#endif
    for (const char* psz : {"QVM_DEBUG", "QVM_NOLOGGING", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_DEBUGDIR",
                            "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                            "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_USEUSERSFOLDERLOCAL", "QVM_ASSERT",
                            "QVM_DEVICEEVENT_OPEN"})
      m_env.emplace_back(new testsupport::ScopedEnv(psz, nullptr));
    for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"})
      m_env.emplace_back(new testsupport::ScopedEnv(psz, Root().c_str()));
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_USEUSERSFOLDER", "1"));
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_DEVICEEVENT_TRACE", Trace().c_str()));
  }

  std::string Root() const { return m_tmp / "root"; }
  std::string Lib() const { return m_strLib; }
  std::string Trace() const { return m_tmp / "deviceevent.trace"; }
  std::string TraceText() const { return testsupport::ReadFile(Trace()); }
  // Makes a folder below the root and its parents (what an installation has).
  void MakeFolders(const std::string& a_strRelative) {
    std::string strPath = Root();
    size_t i = 0;
    while (i <= a_strRelative.size()) {
      size_t j = a_strRelative.find('/', i);
      if (j == std::string::npos) j = a_strRelative.size();
      strPath += "/" + a_strRelative.substr(i, j - i);
      mkdir(strPath.c_str(), 0755);
      i = j + 1;
    }
  }
  // The simulated scanner's scenario (replaced whole) and its trace.
  void Scenario(const std::string& a_strLines) { testsupport::ReplaceFile(ScenarioPath(), a_strLines); }
  std::string ScenarioPath() const { return m_tmp / "simscanner.scenario"; }
  std::string ScannerTracePath() const { return m_tmp / "simscanner.trace"; }
  std::string ScannerTraceText() const { return testsupport::ReadFile(ScannerTracePath()); }
  // Adds lines to the override file (an installed model only), e.g. a
  // section of configuration keys.
  void AppendOverride(const std::string& a_strLines) {
    testsupport::WriteFile(Lib() + "/driver_override.ini", testsupport::ReadFile(Lib() + "/driver_override.ini") + a_strLines);
  }
  void SetEnv(const char* a_szName, const char* a_szValue) {
    m_env.emplace_back(new testsupport::ScopedEnv(a_szName, a_szValue));
  }

  // Runs the steps (see drv_entry_helper) in one new process; the replies in
  // order. A process that fails adds a test failure.
  std::vector<std::string> Run(const std::vector<std::string>& a_steps) {
    std::vector<std::string> args = {std::string(testsupport::TestBinDir()) + "/drv_entry_helper", Lib() + "/driver.so"};
    args.insert(args.end(), a_steps.begin(), a_steps.end());
    std::string strOut;
    OsChild child(args);
    child.CloseInput();
    strOut = child.ReadAll();
    int iStatus = child.Wait();
    EXPECT_EQ(iStatus, 0) << strOut;
    std::vector<std::string> replies;
    size_t i = 0;
    while (i < strOut.size()) {
      int iStep = 0;
      size_t sizetLength = 0;
      if (sscanf(strOut.c_str() + i, "reply %d %zu\n", &iStep, &sizetLength) != 2) break;
      i = strOut.find('\n', i) + 1;
      replies.push_back(strOut.substr(i, sizetLength));
      i += sizetLength + 1;
    }
    EXPECT_EQ(replies.size(), a_steps.size()) << strOut;
    replies.resize(a_steps.size());
    return replies;
  }

  // Everything the runs wrote below the root (the log files among them).
  std::string FilesText() const {
    static std::string* s_pstr;
    std::string str;
    s_pstr = &str;
    nftw(Root().c_str(),
         [](const char* a_szPath, const struct stat* a_pstat, int a_iType, struct FTW*) {
           if (a_iType == FTW_F && S_ISREG(a_pstat->st_mode)) *s_pstr += testsupport::ReadFile(a_szPath);
           return 0;
         },
         16, FTW_PHYS);
    return str;
  }
  // How many entries the root holds, at any depth.
  int RootEntries() const {
    static int s_i;
    s_i = 0;
    nftw(Root().c_str(), [](const char*, const struct stat*, int, struct FTW*) { return s_i++, 0; }, 16, FTW_PHYS);
    return s_i - 1;
  }

 private:
  void InstallSimScanner() {
#ifdef QVM_HAVE_PEER_SIMSCANNER
    m_strLib = DrvInstallSimScanner(Root(), testsupport::DriverSo(), testsupport::PeerSimscanner());
    if (m_strLib.empty()) ADD_FAILURE() << "install the simulated scanner";
    Scenario("");
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_SIMSCANNER_SCENARIO", ScenarioPath().c_str()));
    m_env.emplace_back(new testsupport::ScopedEnv("QVM_SIMSCANNER_TRACE", ScannerTracePath().c_str()));
#else
    ADD_FAILURE() << "the simulated scanner was not built";
#endif
  }

  testsupport::TempDir m_tmp;
  std::string m_strLib;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_env;
};

}  // namespace drventrytest
