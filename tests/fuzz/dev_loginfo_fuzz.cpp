// Fuzz target: any device.xml, accumulators.xml and const.ini of a scanner
// folder (the input split at its NULs). The first two are read into the
// device list's information of that scanner, once as the list reads the
// texts and once as the device information log reads the folder; both
// outputs must load whole as XML. The third is read as a component's
// const.ini, changed and written back: a key set must read back as set.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "dev_cdevdatalog.h"
#include "dev_datainifile.h"
#include "dev_deviceinfo.h"
#include "fuzz_files.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "testsupport.h"

namespace {

std::string Part(const std::string& a_str, int a_iPart) {
  size_t at = 0;
  for (int i = 0; i < a_iPart; i++) {
    at = a_str.find('\0', at);
    if (at == std::string::npos) return "";
    at++;
  }
  const size_t end = a_str.find('\0', at);
  return a_str.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void Put(const std::string& a_strPath, const std::string& a_str) {
  testsupport::WriteWhole(a_strPath, a_str.data(), a_str.size());
}

void MustLoad(const std::string& a_str) {
  COsXml osxml;
  if (osxml.DocumentLoad(a_str.c_str(), (int)a_str.size() + 1) != OS_STS_SUCCESS) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  // (an object, not a pointer: its folder goes at the run's exit)
  static const testsupport::TempDir s_tmp{testsupport::TempDir::InMemory{}};
  static const testsupport::TempDir* const s_ptmp = &s_tmp;
  (void)s_posmem;
  const std::string str(reinterpret_cast<const char*>(a_pu8), a_sizet);
  const std::string strDevice = Part(str, 0);
  const std::string strAccumulators = Part(str, 1);
  MustLoad(DevDataDeviceInfoFromTexts("S1", strDevice.c_str(), strAccumulators.c_str()));

  static const std::string s_strFolder = [] {
    const std::string str = s_ptmp->path() + "/S1";
    mkdir(str.c_str(), 0700);
    return str;
  }();
  const std::string& strFolder = s_strFolder;
  Put(strFolder + "/device.xml", strDevice);
  Put(strFolder + "/accumulators.xml", strAccumulators);
  // One record for the run (its text alone is 64 KiB), set back to a new
  // one's state after each input.
  static LogInfo* const s_plog = CDevDataLog::AllocLogInfo(nullptr, nullptr);
  LogInfo* const plog = s_plog;
  const int iFolder = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (plog && iFolder >= 0) {
    CDevDataLog::GatherInfo(plog, GLI_DEVICELIST, iFolder, "S1", DB_ID_FIRMWARE_ENUM_ADF);
    MustLoad(std::string(plog->szText, plog->sizetText));
  }
  if (iFolder >= 0) close(iFolder);
  CDevDataLog::InitLogInfo(plog);

  const std::string strIni = strFolder + "/const.ini";
  Put(strIni, Part(str, 2));
  DevDataIniFile ini(strIni);
  std::string strValue;
  ini.Get("dsidentity", "Debug", &strValue);
  ini.Delete("dsidentity", "DebugFilter");
  if (!ini.Set("dsidentity", "Debug", "3") || !ini.Flush()) return 0;
  DevDataIniFile back(strIni);
  if (!back.Get("dsidentity", "Debug", &strValue) || strValue != "3") __builtin_trap();
  return 0;
}
