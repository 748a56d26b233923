// drv_siminstall.h: an installed model as a front end finds it, below a
// root: <root>/opt/zunar/simduplex1/lib holding driver.so, the simulated
// scanner as device.so and, when given, the device-event stand-in (and its
// pdfras folder the PDF/raster libraries), with the
// override file that puts every folder of the services below the root.
#pragma once

#include <dlfcn.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// Installs the profiles supplied with the simulated model (a_strSource/peers/
// simscanner/profiles/*.profile, a_strSource the source tree) into
// a_strLib/profiles. False when one could not be copied.
inline bool DrvInstallSimProfiles(const std::string& a_strSource, const std::string& a_strLib) {
  const std::filesystem::path src = std::filesystem::path(a_strSource) / "peers/simscanner/profiles";
  std::error_code ec;
  std::filesystem::create_directories(a_strLib + "/profiles", ec);
  for (const auto& entry : std::filesystem::directory_iterator(src, ec)) {
    if (entry.path().extension() != ".profile" || !entry.is_regular_file()) continue;
    if (!std::filesystem::copy_file(entry.path(), a_strLib + "/profiles/" + entry.path().filename().string(),
                                    std::filesystem::copy_options::overwrite_existing, ec))
      return false;
  }
  return !ec;
}

// Places two small PNG graphics (1 x 1 pixel, "stampa.png" and "stampb.png")
// in the installed stamps of the simulated model: a_strLib/profiles/stamps.
// False when one could not be written.
inline bool DrvInstallSimStamps(const std::string& a_strLib) {
  static const char s_achPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
      "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
      "\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  std::error_code ec;
  std::filesystem::create_directories(a_strLib + "/profiles/stamps", ec);
  for (const char* sz : {"stampa.png", "stampb.png"}) {
    std::ofstream out(a_strLib + "/profiles/stamps/" + sz, std::ios::binary | std::ios::trunc);
    out.write(s_achPng, sizeof s_achPng - 1);
    if (!out) return false;
  }
  return true;
}

// Places the PDF/raster libraries where the image code of an installed model
// looks for them: the "pdfras" folder of its lib folder. False when a file
// could not be placed.
inline bool DrvInstallPdfras(const std::string& a_strLib, const char* a_szWriter, const char* a_szReader) {
  const std::string strFolder = a_strLib + "/pdfras";
  std::error_code ec;
  std::filesystem::create_directories(strFolder, ec);
  return symlink(a_szWriter, (strFolder + "/libpdfras_writer.so").c_str()) == 0 &&
         symlink(a_szReader, (strFolder + "/libpdfras_reader.so").c_str()) == 0;
}

// Removes a folder and everything below it, links never followed.
inline void DrvRemoveTree(const std::string& a_strTop) {
  nftw(a_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

using DrvEntryProc = const char* (*)(const char*);

// For a program that drives the installed driver in its own process (a
// benchmark, a fuzz target): installs the model below a_strTop + "/root",
// scripts the scanner on line, moves the user's folders below the root,
// drops inherited debug, trace and override settings and loads driver.so.
// Its DriverEntry, or null when a step failed.
inline DrvEntryProc DrvLoadInstalledDriver(const std::string& a_strTop, const char* a_szDriverSo,
                                           const char* a_szSimScanner) {
  const std::string strRoot = a_strTop + "/root";
  const std::string strLib = DrvInstallSimScanner(strRoot, a_szDriverSo, a_szSimScanner);
  if (strLib.empty()) return nullptr;
  const std::string strScenario = a_strTop + "/simscanner.scenario";
  {
    std::ofstream out(strScenario, std::ios::binary | std::ios::trunc);
    out << "online\n";
    if (!out) return nullptr;
  }
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                          "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_SIMSCANNER_TRACE", "QVM_OVERRIDEINI"})
    unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, strRoot.c_str(), 1);
  setenv("QVM_SIMSCANNER_SCENARIO", strScenario.c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  void* pvLibrary = dlopen((strLib + "/driver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return pvLibrary ? (DrvEntryProc)dlsym(pvLibrary, "DriverEntry") : nullptr;
}

// For a fuzz target's one-time set-up: a fresh folder "<a_szName>.XXXXXX"
// in TMPDIR (removed at exit) as the top, quiet logging, the installed
// driver loaded and the model's device library kept loaded across sessions.
// Its DriverEntry, and the model's lib folder in *a_pstrLib when given;
// aborts when a step fails.
inline DrvEntryProc DrvFuzzLoadDriver(const char* a_szName, const char* a_szDriverSo, const char* a_szSimScanner,
                                      std::string* a_pstrLib) {
  static std::string s_strTop;
  const char* szBase = getenv("TMPDIR");
  std::string strTemplate = std::string(szBase && *szBase ? szBase : "/tmp") + "/" + a_szName + ".XXXXXX";
  if (!mkdtemp(&strTemplate[0])) abort();
  s_strTop = strTemplate;
  atexit([] { DrvRemoveTree(s_strTop); });
  // Quiet: a log line per fuzzed task would be all the run does.
  setenv("QVM_NOLOGGING", "1", 1);
  DrvEntryProc pfn = DrvLoadInstalledDriver(s_strTop, a_szDriverSo, a_szSimScanner);
  if (!pfn) abort();
  const std::string strLib = s_strTop + "/root/opt/zunar/simduplex1/lib";
  if (!dlopen((strLib + "/device.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) abort();
  if (a_pstrLib) *a_pstrLib = strLib;
  return pfn;
}
