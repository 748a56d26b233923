// dev_testdevice.h: an install tree for the device-layer tests: a database
// over the test services, SystemDirectory in a temporary root, the scripted
// device library copied in as <model>/lib/device.so (and, when asked, a
// flatbed's as <flatbed>/lib/device.so), and the library's controls reached
// through the test's own handle of each copy.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "db_def.h"
#include "dev_devicesettings.h"
#include "db_testdb.h"
#include "os_coscfg_keys.h"
#include "testpaths.h"

// True when the log holds a protocol trace (level 128, letter P) under the
// tag whose text's first command is a_szCommand (after the first line break,
// which the log writes escaped).
inline bool HasTrace(const std::string& a_strLog, const std::string& a_strTag, const std::string& a_strCommand) {
  std::string strHead = "VP <" + a_strTag + "><task ";
  for (size_t sizet = a_strLog.find(strHead); sizet != std::string::npos; sizet = a_strLog.find(strHead, sizet + 1)) {
    // The task's line breaks are written escaped: the trace is one log line.
    size_t sizetBreak = a_strLog.find("\\n", sizet);
    if (sizetBreak != std::string::npos && sizetBreak < a_strLog.find('\n', sizet) &&
        a_strLog.compare(sizetBreak + 2, a_strCommand.size() + 2, "\t<" + a_strCommand) == 0)
      return true;
  }
  return false;
}

// A pointer as the tasks carry it: 16 lower-case hexadecimal digits.
inline std::string HexPtr(const void* a_pv) {
  char sz[32];
  snprintf(sz, sizeof(sz), "%016llx", (unsigned long long)(uintptr_t)a_pv);
  return sz;
}

// The controls of one copy of the scripted device library.
class TestDeviceLib {
 public:
  TestDeviceLib() = default;
  ~TestDeviceLib() {
    if (m_pvHandle) {
      m_pfnReset();
      dlclose(m_pvHandle);
    }
  }
  TestDeviceLib(const TestDeviceLib&) = delete;
  TestDeviceLib& operator=(const TestDeviceLib&) = delete;

  bool Open(const std::string& a_strPath) {
    m_pvHandle = dlopen(a_strPath.c_str(), RTLD_NOW);
    if (!m_pvHandle) return false;
    m_pfnReset = (void (*)())dlsym(m_pvHandle, "TestDeviceReset");
    m_pfnScript = (void (*)(const char*, const char*, const char*))dlsym(m_pvHandle, "TestDeviceScript");
    m_pfnCount = (int (*)())dlsym(m_pvHandle, "TestDeviceTaskCount");
    m_pfnTask = (void (*)(int, char*, size_t))dlsym(m_pvHandle, "TestDeviceTask");
    m_pfnRaise = (int (*)(const char*, const char*, const char*))dlsym(m_pvHandle, "TestDeviceRaise");
    m_pfnRaiseOnThread = (void (*)(const char*, const char*, int))dlsym(m_pvHandle, "TestDeviceRaiseOnThread");
    m_pfnEntry = (const char* (*)(const char*))dlsym(m_pvHandle, "ScannerEntry");
    if (!m_pfnReset || !m_pfnScript || !m_pfnCount || !m_pfnTask || !m_pfnRaise || !m_pfnRaiseOnThread) return false;
    m_pfnReset();
    return true;
  }
  void Script(const char* a_szCommand, const char* a_szStatus, const char* a_szReport = nullptr) {
    m_pfnScript(a_szCommand, a_szStatus, a_szReport);
  }
  int Count() { return m_pfnCount(); }
  std::string Task(int a_i) {
    std::string str(65536, '\0');
    m_pfnTask(a_i, &str[0], str.size());
    str.resize(strlen(str.c_str()));
    return str;
  }
  std::string Last() { return Task(Count() - 1); }
  int Raise(const char* a_szName, const char* a_szBody, const char* a_szUser = nullptr) {
    return m_pfnRaise(a_szName, a_szBody, a_szUser);
  }
  void RaiseOnThread(const char* a_szName, const char* a_szBody, int a_iCount) {
    m_pfnRaiseOnThread(a_szName, a_szBody, a_iCount);
  }
  void Reset() { m_pfnReset(); }
  const char* (*Entry())(const char*) { return m_pfnEntry; }

 private:
  void* m_pvHandle = nullptr;
  void (*m_pfnReset)() = nullptr;
  void (*m_pfnScript)(const char*, const char*, const char*) = nullptr;
  int (*m_pfnCount)() = nullptr;
  void (*m_pfnTask)(int, char*, size_t) = nullptr;
  int (*m_pfnRaise)(const char*, const char*, const char*) = nullptr;
  void (*m_pfnRaiseOnThread)(const char*, const char*, int) = nullptr;
  const char* (*m_pfnEntry)(const char*) = nullptr;
};

// The install tree with the scanner's library, and the flatbed's when asked.
class DevTestInstall {
 public:
  static constexpr const char* kModel = "simduplex1";
  static constexpr const char* kFlatbed = "simflatbed1";

  // a_iFlatbed: 0 none, 1 a flatbed held by the test, 2 a flatbed library
  // that only the driver loads (scripted through QVM_TESTDEVICE_FAIL).
  // a_blScripted false: no scanner library is installed (the test brings its own).
  explicit DevTestInstall(int a_iFlatbed = 0, int a_iDebug = 0x80, bool a_blScripted = true) : m_db(a_iDebug) {
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_root.path().c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, kModel);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, kModel);
    m_strCommon = m_root / "common";
    std::filesystem::create_directories(m_strCommon);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, m_strCommon.c_str());
    DevMakeDeviceSettingsUsable(&m_db.Db(), kModel);
    m_blOk = !a_blScripted || Install(kModel, &m_scanner);
    if (a_iFlatbed) {
      m_blOk = m_blOk && (a_iFlatbed == 2 ? CopyLibrary(kFlatbed, "device.so") : Install(kFlatbed, &m_flatbed));
      m_db->ConfigSetString("modeldirectoryflatbed", kFlatbed, DB_CONFIGTARGET_COMMON);
    }
  }
  DevTestInstall(const DevTestInstall&) = delete;
  DevTestInstall& operator=(const DevTestInstall&) = delete;

  bool Ok() const { return m_blOk; }
  CDatabase* Db() { return &m_db.Db(); }
  const OsLogCapture& Log() { return m_db.Services().Log(); }
  TestDeviceLib& Scanner() { return m_scanner; }
  TestDeviceLib& Flatbed() { return m_flatbed; }
  std::string Root() const { return m_root.path(); }
  // Sets a configuration key; the store keeps a pointer, so the text is kept here.
  void SetKey(unsigned a_uTag, const std::string& a_strValue) {
    m_astrKey[m_iKeys % 8] = a_strValue;
    g_poscfg->Set(OS_CFGSECTION_MAIN, a_uTag, m_astrKey[m_iKeys++ % 8].c_str());
  }
  std::string LibFolder(const char* a_szModel) const { return m_root / (std::string(a_szModel) + "/lib"); }

  // Copies the scripted library to <model>/lib/<name>.
  bool CopyLibrary(const char* a_szModel, const std::string& a_strName) {
    std::error_code ec;
    std::filesystem::create_directories(LibFolder(a_szModel), ec);
    return std::filesystem::copy_file(std::string(testsupport::TestBinDir()) + "/qvmtestdevice.so",
                                      LibFolder(a_szModel) + "/" + a_strName,
                                      std::filesystem::copy_options::overwrite_existing, ec);
  }

 private:
  bool Install(const char* a_szModel, TestDeviceLib* a_plib) {
    return CopyLibrary(a_szModel, "device.so") && a_plib->Open(LibFolder(a_szModel) + "/device.so");
  }

  testsupport::TempDir m_root;
  std::string m_strCommon;  // the store keeps the pointer
  DbTestDatabase m_db;
  TestDeviceLib m_scanner;
  TestDeviceLib m_flatbed;
  bool m_blOk = false;
  std::string m_astrKey[8];
  int m_iKeys = 0;
};
