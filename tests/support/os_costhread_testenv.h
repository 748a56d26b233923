// os_costhread_testenv.h: the process-wide objects the thread, process and
// sync tests (and their child helper) need: the memory manager and a
// configuration store whose common folder points into a temporary folder.
#pragma once

#include <cstdlib>
#include <string>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace testenv {

// Keeps the folder texts alive: the store keeps pointers, not copies.
inline std::string& CommonFolder() {
  static std::string s_str;
  return s_str;
}
inline std::string& LogFolder() {
  static std::string s_str;
  return s_str;
}

// The log of the process (errors and assertions only), in a folder that
// lives as long as the process.
inline testsupport::TempDir& LogHome() {
  static testsupport::TempDir s_tmp;
  return s_tmp;
}

// Everything logged so far: the first log file and the one the log moved to
// once the store loaded.
inline std::string LogText() { return OsLogCapture::Read(LogHome() / "test.log", g_poslog); }
inline bool Logged(const std::string& a_strText) { return LogText().find(a_strText) != std::string::npos; }

// Creates g_posmem (of a_eosmemmethod), g_poslog and g_poscfg once, for the
// life of the process.
inline void StartObjects(EOSMEMMETHOD a_eosmemmethod = OS_MEMMETHOD_GLOBALALLOC) {
  if (!g_posmem) new COsMem(a_eosmemmethod, 1);
  if (!g_poslog) {
    unsetenv("QVM_NOLOGGING");
    g_poslog = new COsLog("qvmtest", (LogHome() / "test.log").c_str(), 0, "");
  }
  if (!g_poscfg) {
    // Keep the store's own folder computation inside a temporary folder.
    setenv("QVM_SHGETFOLDERPATH", LogHome().path().c_str(), 1);
    new COsCfg("qvmtest", OS_CFGENTITY_APPLICATION, nullptr, nullptr, false, nullptr);
  }
}

// The objects of StartObjects; points RootCommonDirectory at a_strCommon
// and LogDirectory at a_strLog (both must exist or be creatable).
inline void Start(const std::string& a_strCommon, const std::string& a_strLog) {
  StartObjects();
  CommonFolder() = a_strCommon;
  LogFolder() = a_strLog;
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, CommonFolder().c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, LogFolder().c_str());
}

inline std::string HelperPath() { return std::string(testsupport::TestBinDir()) + "/os_costhread_helper"; }

}  // namespace testenv
