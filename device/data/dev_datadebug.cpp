// dev_datadebug.cpp: the debug switches of the sibling components and the
// forced keys of their const.ini files.
#include "dev_datadebug.h"

#include <errno.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dev_datainifile.h"
#include "os_coscfg.h"
#include "os_cosresource.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

// The level keys of a const.ini are read and written in this section, its two image switches,
// devsave and appsave, in the section below.
const char* const kSection = "dsidentity";
const char* const kImages = "images";
// The RODA front end's configsettings.xml holds a few settings blocks; a
// larger one is no such file.
constexpr size_t kConfigSettingsMax = 1024 * 1024;
// The folders made for a const.ini: every user keeps his forced keys there.
constexpr mode_t kIniFolderMode = 01777;

// The folder a_str held through the chain of trust: the descriptor, or
// -1 when it is missing (or refused: logged).
int OpenExistingFolder(const std::string& a_str) {
  // Flags 0 leave out OS_FSDIR_MAKE, so a missing folder is not asked for. That case passes
  // without a log line, because callers take it as a front end that is not there.
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_str.c_str(), 0, 0);
  if (iFd < 0 && iFd != -ENOENT)
    OSLOG(OS_LOG_ERROR, "folder refused...<%s> %s <%s>", a_str.c_str(), OsFsRefusedWhy(), OsFsRefusedFolder());
  // The error code is flattened to -1. A descriptor of 0 or more belongs to the caller, who must
  // close it.
  return iFd < 0 ? -1 : iFd;
}

// The debug type names of the commands.
const struct {
  const char* szName;
  // One name can stand for two bits: "driver" and "connection" each switch a pair on together, and
  // Pair() later expects to find both or neither.
  uint32_t u32Types;
} kTypeNames[] = {{"twain", DEVDEBUG_TWAIN},
                  {"wia", DEVDEBUG_WIA},
                  {"roda", DEVDEBUG_RODA},
                  {"driver", DEVDEBUG_DRIVER | DEVDEBUG_DEVICEEVENT},
                  {"connection", DEVDEBUG_WIACONNECTION | DEVDEBUG_SCANNERSERVICE}};

// The components with a const.ini of their own, in the order they are
// handled; the RODA files come after "roda".
const struct DebugComponent {
  const char* szName;
  uint32_t u32Type;
  // Picks the root in DevDataConstIniPath: the model directory with the name once below it, or the
  // root path with the name twice.
  bool blModelSpecific;
} kDebugComponents[] = {{"twain", DEVDEBUG_TWAIN, true},
                   {"wia", DEVDEBUG_WIA, true},
                   {"roda", DEVDEBUG_RODA, true},
                   {"driver", DEVDEBUG_DRIVER, true},
                   {"deviceevent", DEVDEBUG_DEVICEEVENT, true},
                   {"zpscannerservice", DEVDEBUG_SCANNERSERVICE, false}};

// A missing configuration or value becomes "", which IniBelow refuses as a top folder, so no path
// starting at "/" is built by accident.
const char* MainConfigText(EOSCFGTAG a_e) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_e) : nullptr;
  return sz ? sz : "";
}

// The name must come through GetSafeName unchanged. The copy holds at most 63 characters, so a
// longer name cannot compare equal and is refused as well.
bool IsPlainName(const char* a_sz) {
  char szSafe[64];
  return a_sz && a_sz[0] && COsCfg::GetSafeName(szSafe, sizeof(szSafe), a_sz) && strcmp(szSafe, a_sz) == 0;
}

// a_szTop/a_szName(/a_szName)/const.ini, its folder made with a_blMake.
bool IniBelow(const char* a_szTop, const char* a_szName, bool a_blTwice, bool a_blMake, char* a_szOut,
              size_t a_sizetOut) {
  // Emptied before any check, so that a failure leaves "" and not an old path; callers skip an
  // empty path.
  a_szOut[0] = '\0';
  if (!a_szTop || !a_szTop[0]) return false;
  char szFolder[1024];
  // With top "/a" and name "twain" the folder is "/a/twain"; with a_blTwice it is
  // "/a/twain/twain". The shorter format ignores the third argument.
  if (COsString::SStrPrintf(szFolder, sizeof(szFolder), a_blTwice ? "%s/%s/%s" : "%s/%s", a_szTop, a_szName,
                            a_szName) <= 0)
    return false;
  if (a_blMake) {
    // Opened just to have the folder made. The descriptor is closed at once, since the ini file is
    // reached by its path afterwards.
    const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, szFolder, OS_FSDIR_MAKE, kIniFolderMode);
    if (iFd < 0) {
      OSLOG(OS_LOG_ERROR, "cannot create directory for const.ini <%s>", szFolder);
      return false;
    }
    close(iFd);
  }
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s/const.ini", szFolder) > 0;
}

// "TRUE" and "True" count as on; an empty or any other text is off.
bool IsTrueAnyCase(const std::string& a_str) { return strcasecmp(a_str.c_str(), "true") == 0; }

// Works on the caller's record through p. The same methods serve both directions: p->blSet decides
// whether the record is written to the files or gathered from them, and a_pu32Found collects the
// types while gathering.
struct Debug {
  DevDataDebugInfo* p;

  // A component in debug with these values: the first gives the record's
  // values, a later one must agree. True when its type may be added.
  bool Agrees(uint32_t a_u32Level, bool a_blFromScanner, bool a_blToApp) {
    // Example: twain at level 3 fills the record and is added. If wia then shows level 2,
    // blMismatch is set and wia is not added, while the record keeps level 3.
    if (p->blFirst) {
      p->blFirst = false;
      p->u32Level = a_u32Level;
      p->blImagesFromScanner = a_blFromScanner;
      p->blImagesToApp = a_blToApp;
      return true;
    }
    if (p->u32Level == a_u32Level && p->blImagesFromScanner == a_blFromScanner && p->blImagesToApp == a_blToApp)
      return true;
    p->blMismatch = true;
    return false;
  }

  // Called for the components that are off too, so their old debug values are cleared. With types
  // TWAIN and level 2, twain gets "2" and its chosen image switches, while wia gets "0" and
  // "false" twice.
  bool Set(DevDataIniFile* a_pini, const DebugComponent& a_c) {
    const bool blOn = (p->u32Types & a_c.u32Type) != 0;
    const std::string strLevel = std::to_string(blOn ? p->u32Level : 0);
    bool blOk = a_pini->Set(kSection, "Debug", strLevel.c_str());
    // Read() compares this second level with Debug and reports a mismatch when they differ, so
    // both must be written with the same text.
    if (a_c.u32Type == DEVDEBUG_WIA) blOk = blOk && a_pini->Set(kSection, "DebugWiaService", strLevel.c_str());
    // A filter beside a level other than 0 counts as a disagreement in Read(), so it has to go
    // when the level is written.
    a_pini->Delete(kSection, "DebugFilter");
    blOk = blOk && a_pini->Set(kImages, "devsave", blOn && p->blImagesFromScanner ? "true" : "false");
    blOk = blOk && a_pini->Set(kImages, "appsave", blOn && p->blImagesToApp ? "true" : "false");
    // Flush is reached only when each Set before it succeeded.
    return blOk && a_pini->Flush();
  }

  void Read(const DevDataIniFile& a_ini, const DebugComponent& a_c, uint32_t* a_pu32Found) {
    std::string str;
    a_ini.Get(kSection, "Debug", &str);
    // Text without leading digits gives 0, which means off.
    const uint32_t u32Level = (uint32_t)strtoul(str.c_str(), nullptr, 10);
    bool blDisagree = false;
    bool blConnection = false;
    if (a_c.u32Type == DEVDEBUG_WIA) {
      a_ini.Get(kSection, "DebugConnection", &str);
      // With DebugConnection 1 the levels in this file were written for the connection alone. The
      // component is then not counted here, and WiaConnection() reads the levels instead. With 3
      // both are on and wia counts as usual.
      blConnection = atoi(str.c_str()) == 1;
      a_ini.Get(kSection, "DebugWiaService", &str);
      blDisagree = (uint32_t)strtoul(str.c_str(), nullptr, 10) != u32Level;
    }
    // A leftover filter is tolerated while the level is 0.
    if (a_ini.Get(kSection, "DebugFilter", &str) && u32Level != 0) blDisagree = true;
    a_ini.Get(kImages, "devsave", &str);
    const bool blFromScanner = IsTrueAnyCase(str);
    a_ini.Get(kImages, "appsave", &str);
    const bool blToApp = IsTrueAnyCase(str);
    // Leaves before Agrees(), so that contradictory values cannot become the ones the other
    // components are measured against.
    if (blDisagree) {
      p->blMismatch = true;
      return;
    }
    // Level 0 alone is not enough to be off: with level 0 and devsave "true" the component is
    // still counted as in debug.
    if (blConnection || (u32Level == 0 && !blFromScanner && !blToApp)) return;
    if (Agrees(u32Level, blFromScanner, blToApp)) *a_pu32Found |= a_c.u32Type;
  }

  // False stops the whole run. When gathering, a path that cannot be built means nothing to read
  // and counts as success; when setting, it is a failure.
  bool ConstIni(const DebugComponent& a_c, uint32_t* a_pu32Found) {
    char szPath1[1100], szPath2[1100];
    if (!DevDataConstIniPath(a_c.szName, a_c.blModelSpecific, p->szUserName, p->blSet, szPath1, sizeof(szPath1),
                             szPath2, sizeof(szPath2)))
      return !p->blSet;
    // Where there are two files, both are set alike. When gathering, the second goes through
    // Agrees() after the first, so differing levels show up as a mismatch.
    for (const char* szPath : {szPath1, szPath2}) {
      if (!szPath[0]) continue;
      DevDataIniFile ini(szPath);
      if (!ini.Ok()) return false;
      if (p->blSet) {
        if (!Set(&ini, a_c)) return false;
      } else if (ini.Exists()) {
        Read(ini, a_c, a_pu32Found);
      }
    }
    return true;
  }

  // The WIA connection keys in wia's const.ini.
  bool WiaConnection(uint32_t* a_pu32Found) {
    // For the model-specific "wia" no second path is built; szUnused just receives the terminator,
    // so eight bytes are enough.
    char szPath[1100], szUnused[8];
    if (!DevDataConstIniPath("wia", true, p->szUserName, p->blSet, szPath, sizeof(szPath), szUnused,
                             sizeof(szUnused)))
      return !p->blSet;
    DevDataIniFile ini(szPath);
    if (!ini.Ok()) return false;
    if (p->blSet) {
      if (p->u32Types & DEVDEBUG_WIACONNECTION) {
        bool blOk = true;
        // With wia on as well, ConstIni() has already written the levels to this file, and "3"
        // marks that they serve both.
        if (p->u32Types & DEVDEBUG_WIA) {
          blOk = ini.Set(kSection, "DebugConnection", "3");
        } else {
          // With wia off, ConstIni() has just written "0" to both level keys. They get the real
          // level back here, and "1" tells Read() not to count it as wia.
          const std::string strLevel = std::to_string(p->u32Level);
          blOk = ini.Set(kSection, "Debug", strLevel.c_str()) && ini.Set(kSection, "DebugWiaService", strLevel.c_str()) &&
                 ini.Set(kSection, "DebugConnection", "1");
          ini.Delete(kSection, "DebugFilter");
        }
        if (!blOk) return false;
      } else {
        ini.Delete(kSection, "DebugConnection");
      }
      return ini.Flush();
    }
    std::string str;
    ini.Get(kSection, "DebugConnection", &str);
    const int iConnection = atoi(str.c_str());
    // Other values, and a missing key, mean that the connection is not in debug.
    if (iConnection != 1 && iConnection != 3) return true;
    ini.Get(kSection, "Debug", &str);
    const uint32_t u32Level = (uint32_t)strtoul(str.c_str(), nullptr, 10);
    // The connection is marked on but has no level, which contradicts itself: a mismatch, and the
    // type is not added.
    if (u32Level == 0) {
      p->blMismatch = true;
    } else if (p->blFirst) {
      p->blFirst = false;
      p->u32Level = u32Level;
      *a_pu32Found |= DEVDEBUG_WIACONNECTION;
    } else if (p->u32Level != u32Level) {
      p->blMismatch = true;
    } else {
      *a_pu32Found |= DEVDEBUG_WIACONNECTION;
    }
    return true;
  }

  // setscan.ini of the RODA front end, only where its folder exists.
  bool SetScanIni(uint32_t* a_pu32Found) {
    char szAppData[512];
    if (COsCfg::GetEnv("APPDATA", nullptr, sizeof(szAppData), szAppData) != OS_STS_SUCCESS || !szAppData[0])
      return true;
    const std::string strFolder = std::string(szAppData) + "/RODA Drivers";
    // The folder is opened to learn whether it is there and accepted, then closed. Without it
    // there is nothing to do, and that is a success.
    const int iFolder = OpenExistingFolder(strFolder);
    if (iFolder < 0) return true;
    close(iFolder);
    DevDataIniFile ini(strFolder + "/setscan.ini");
    if (!ini.Ok()) return false;
    // When gathering, u32Types already holds the types found up to roda, stored by
    // DevDataSetGetDebug just before this call.
    const bool blOn = (p->u32Types & DEVDEBUG_RODA) && p->u32Level != 0;
    const bool blImages = p->blImagesFromScanner || p->blImagesToApp;
    static const char* const s_aszKeys[] = {"SDKDebug", "SDKDebugFile", "SDKDebugAppend", "QVMDebug"};
    if (p->blSet) {
      if (blOn) {
        // The log lies below the model directory. DevDataSetScanIniLogFile relies on that to tell
        // this file from one somebody else has set.
        const std::string strLog = std::string(MainConfigText(OS_CFGTAG_ROOTMODELDIRECTORY)) + "/roda/dbg.log";
        if (!ini.Set("Scanner", "SDKDebug", "-1") || !ini.Set("Scanner", "SDKDebugFile", strLog.c_str()) ||
            !ini.Set("Scanner", "SDKDebugAppend", "1"))
          return false;
        if (blImages) {
          if (!ini.Set("Scanner", "QVMDebug", "4")) return false;
        } else {
          ini.Delete("Scanner", "QVMDebug");
        }
      } else {
        // Switching off does not create a file merely to delete keys from it.
        if (!ini.Exists()) return true;
        for (const char* sz : s_aszKeys) ini.Delete("Scanner", sz);
      }
      return ini.Flush();
    }
    std::string astr[4];
    for (int i = 0; i < 4; i++) ini.Get("Scanner", s_aszKeys[i], &astr[i]);
    // SDKDebug must be "-1" exactly when roda was found with a level other than 0.
    bool blAgree = (astr[0] == "-1") == blOn;
    // A running log also needs a file name and append mode, the state the set branch leaves
    // behind.
    if (astr[0] == "-1") blAgree = blAgree && !astr[1].empty() && astr[2] == "1";
    // "4" is expected with images on. Otherwise the key may be missing or "0"; any other value is
    // a disagreement.
    if (blOn && blImages)
      blAgree = blAgree && astr[3] == "4";
    else
      blAgree = blAgree && (astr[3].empty() || astr[3] == "0");
    // A disagreement takes roda out of the found types, even though its const.ini had put it
    // there.
    if (!blAgree) {
      *a_pu32Found &= ~(uint32_t)DEVDEBUG_RODA;
      p->blMismatch = true;
    }
    return true;
  }
};

// The RODA front end's configsettings.xml: the driver's settings element
// inside config, with its three switches.
struct RodaConfig {
  DevDataDebugInfo* p;
  // Used for the log messages; reading and writing go through the held folder.
  std::string strPath;

  // A plain text search, not an XML parser: the first opening tag and the first closing tag after
  // it. In "<a>xy</a>" the result is begin 3 and end 5, the text without its tags. The outputs
  // stay untouched on failure.
  static bool Between(const std::string& a_str, const std::string& a_strOpen, const std::string& a_strClose,
                      size_t* a_pbegin, size_t* a_pend) {
    const size_t b = a_str.find(a_strOpen);
    if (b == std::string::npos) return false;
    const size_t e = a_str.find(a_strClose, b + a_strOpen.size());
    if (e == std::string::npos) return false;
    *a_pbegin = b + a_strOpen.size();
    *a_pend = e;
    return true;
  }
  // The value of an element inside the block; "" without one.
  static std::string Value(const std::string& a_strBlock, const std::string& a_strName) {
    size_t b = 0, e = 0;
    return Between(a_strBlock, "<" + a_strName + ">", "</" + a_strName + ">", &b, &e) ? a_strBlock.substr(b, e - b)
                                                                                        : "";
  }
  // Replaces the text of an existing element or appends a new one. An appended element ends with a
  // line break and a tab: the next one adds its own tab and stands two deep, while the closing
  // settings tag stands one deep. The value goes in unescaped, so it must hold no markup.
  static void SetValue(std::string* a_pstrBlock, const std::string& a_strName, const char* a_szValue) {
    size_t b = 0, e = 0;
    if (Between(*a_pstrBlock, "<" + a_strName + ">", "</" + a_strName + ">", &b, &e))
      a_pstrBlock->replace(b, e - b, a_szValue);
    else
      *a_pstrBlock += "\t<" + a_strName + ">" + a_szValue + "</" + a_strName + ">\n\t";
  }

  // Without a driver name, a PROGRAMDATA folder or the driver's own folder there is nothing to set
  // or compare, which counts as success.
  bool Run(const char* a_szRodaName, uint32_t* a_pu32Found) {
    char szProgramData[512];
    if (!a_szRodaName || !a_szRodaName[0] ||
        COsCfg::GetEnv("PROGRAMDATA", nullptr, sizeof(szProgramData), szProgramData) != OS_STS_SUCCESS ||
        !szProgramData[0])
      return true;
    const std::string strFolder = std::string(szProgramData) + "/RODA Drivers/" + a_szRodaName;
    const int iFolder = OpenExistingFolder(strFolder);
    if (iFolder < 0) return true;
    // The folder stays open for the whole call, so that the file is read from and replaced in the
    // same folder.
    const bool blOk = RunIn(iFolder, strFolder + "/configsettings.xml", a_szRodaName, a_pu32Found);
    close(iFolder);
    return blOk;
  }

  // The same in the held folder a_iFolder.
  bool RunIn(int a_iFolder, const std::string& a_strPath, const char* a_szRodaName, uint32_t* a_pu32Found) {
    static const char s_szName[] = "configsettings.xml";
    strPath = a_strPath;
    std::string strFile;
    const long lRead = OsFsReadAt(a_iFolder, s_szName, OS_FSFILE_TRUSTED, kConfigSettingsMax, &strFile);
    // A missing file starts as the bare XML header. When setting, the blocks are appended to it;
    // when gathering, all values are then "", which agrees with roda being off.
    if (lRead == -ENOENT) {
      strFile = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    } else if (lRead < 0) {
      OSLOG(OS_LOG_ASSERT, "Unable to read file contents...<%s>", strPath.c_str());
      return false;
    }
    // Must match the file's text exactly, quotes and spacing included, for the block to be found.
    const std::string strOpen = std::string("<settings driver=\"") + a_szRodaName + "\">";
    size_t cb = 0, ce = 0, sb = 0, se = 0;
    // Two nested ranges: cb and ce count within strFile, sb and se within strConfig. The inner
    // text must therefore be put back into strConfig before strConfig goes back into strFile.
    const bool blConfig = Between(strFile, "<config>", "</config>", &cb, &ce);
    std::string strConfig = blConfig ? strFile.substr(cb, ce - cb) : "";
    const bool blSettings = Between(strConfig, strOpen, "</settings>", &sb, &se);
    std::string strBlock = blSettings ? strConfig.substr(sb, se - sb) : "";
    // Gives the first appended element its indentation.
    if (strBlock.empty()) strBlock = "\t";
    const bool blRoda = (p->u32Types & DEVDEBUG_RODA) != 0;
    if (!p->blSet) {
      // With roda found, each switch must equal the record; without it, none may be "true". The
      // element names must be spelled as in the SetValue calls below, or a file just written would
      // not agree with itself.
      const bool blAgree = blRoda ? (Value(strBlock, "logging") == "true") == (p->u32Level != 0) &&
                                        (Value(strBlock, "logimagefromscanner") == "true") == p->blImagesFromScanner &&
                                        (Value(strBlock, "logmagetoapp") == "true") == p->blImagesToApp
                                  : Value(strBlock, "logging") != "true" &&
                                        Value(strBlock, "logimagefromscanner") != "true" &&
                                        Value(strBlock, "logmagetoapp") != "true";
      if (!blAgree) {
        *a_pu32Found &= ~(uint32_t)DEVDEBUG_RODA;
        p->blMismatch = true;
      }
      return true;
    }
    // With roda off, all three elements are written as "false" rather than removed.
    SetValue(&strBlock, "logging", blRoda && p->u32Level != 0 ? "true" : "false");
    SetValue(&strBlock, "logimagefromscanner", blRoda && p->blImagesFromScanner ? "true" : "false");
    SetValue(&strBlock, "logmagetoapp", blRoda && p->blImagesToApp ? "true" : "false");
    // An existing block is exchanged in place, so the settings of other drivers in the same config
    // element are kept. A missing one is added at the end.
    if (blSettings)
      strConfig.replace(sb, se - sb, strBlock);
    else
      strConfig += "\t" + strOpen + "\n" + strBlock + "</settings>\n";
    if (blConfig)
      strFile.replace(cb, ce - cb, strConfig);
    else
      strFile += "<config>\n" + strConfig + "</config>\n";
    // The whole text is handed over as the new content, so everything not changed above has to be
    // in strFile.
    if (OsFsReplaceAt(a_iFolder, s_szName, strFile.data(), strFile.size()) != 0) {
      OSLOG(OS_LOG_ERROR, "Unable to write file contents...<%s>", strPath.c_str());
      return false;
    }
    return true;
  }
};

// Both bits of a pair, or neither (a half is a disagreement).
void Pair(uint32_t* a_pu32, uint32_t a_u32Pair, bool* a_pblMismatch) {
  // Example: the driver bit without the device event bit clears both and reports a mismatch. When
  // setting, no types are gathered, so u is 0 and nothing happens.
  const uint32_t u = *a_pu32 & a_u32Pair;
  if (u == 0 || u == a_u32Pair) return;
  *a_pu32 &= ~a_u32Pair;
  *a_pblMismatch = true;
}

// A line break within a section, key or value would begin a new line in the ini file and be read
// as an entry of its own.
bool HasNoLineBreak(const char* a_sz) { return !strpbrk(a_sz, "\r\n"); }

}  // namespace

// Case does not matter. Null and unknown names give 0, so results can be joined with | without a
// check.
uint32_t DevDataDebugType(const char* a_szName) {
  for (const auto& row : kTypeNames)
    if (a_szName && strcasecmp(a_szName, row.szName) == 0) return row.u32Types;
  return 0;
}

// Finds one or two const.ini paths for a component; a_szPath2 stays "" unless there is a second.
// With a_blMake the folders are created as well. False means that the first path could not be
// built.
bool DevDataConstIniPath(const char* a_szName, bool a_blModelSpecific, const char* a_szUser, bool a_blMake,
                         char* a_szPath1, size_t a_sizet1, char* a_szPath2, size_t a_sizet2) {
  a_szPath1[0] = a_szPath2[0] = '\0';
  if (!IsPlainName(a_szName)) return false;
  const bool blUser = a_szUser && a_szUser[0];
  char szUser[1024] = "";
  // Decided before the user is looked at: wia's file lies below the legacy model directory
  // whichever user is given.
  if (a_blModelSpecific && !strcmp(a_szName, "wia"))
    return IniBelow(MainConfigText(OS_CFGTAG_ROOTMODELDIRECTORYLEGACY), a_szName, false, a_blMake, a_szPath1, a_sizet1);
  // A failed lookup is fatal only when it left no folder name; with a name in szUser the path is
  // still built.
  if (blUser && !COsCfg::GetUsersFolder(a_szUser, szUser, sizeof(szUser), a_blModelSpecific, true)) {
    if (!szUser[0]) return false;
  }
  if (a_blModelSpecific)
    return IniBelow(blUser ? szUser : MainConfigText(OS_CFGTAG_ROOTMODELDIRECTORY), a_szName, false, a_blMake, a_szPath1,
                    a_sizet1);
  if (!IniBelow(blUser ? szUser : MainConfigText(OS_CFGTAG_ROOTPATH), a_szName, true, a_blMake, a_szPath1, a_sizet1))
    return false;
  // The scanner service has a second file below the legacy root. It is optional: if its path or
  // folder fails, the first path is still returned with true.
  if (!strcmp(a_szName, "zpscannerservice") &&
      !IniBelow(MainConfigText(OS_CFGTAG_ROOTPATHLEGACY), a_szName, true, a_blMake, a_szPath2, a_sizet2))
    a_szPath2[0] = '\0';
  return true;
}

// Returns 0 with the name, 1 for a missing or zero-sized buffer and 14 when no plain name is
// found, with a_szName then empty.
long DevDataRodaName(char* a_szName, size_t a_sizetName) {
  if (!a_szName || !a_sizetName) return 1;
  a_szName[0] = '\0';
  COsResource osresource;
  if (osresource.Open("OsResourceGetLocal", "DBCONFIG", OS_RESOURCETYPE_DATA) == OS_STS_SUCCESS) {
    const char* pb = static_cast<const char*>(osresource.GetPointer());
    // Built from pointer and size, so the data need not end in a zero byte; a null pointer gives
    // an empty string.
    const std::string str(pb ? pb : "", pb ? (size_t)osresource.GetSize() : 0);
    const size_t at = str.find("<id>rodadrivername</id>");
    // A failed search hands npos on to the next step, so the one test of e covers all three.
    const size_t b = at == std::string::npos ? at : str.find("<value>", at);
    const size_t e = b == std::string::npos ? b : str.find("</value>", b);
    // The 7 below is the length of "<value>", so the name starts right after the tag.
    if (e != std::string::npos) {
      // At most 31 characters, cut at the first '.'.
      std::string strName = str.substr(b + 7, e - b - 7).substr(0, 31);
      // "abc.ds" becomes "abc". Without a '.' find gives npos, and substr keeps the whole name.
      strName = strName.substr(0, strName.find('.'));
      // The name becomes a folder name: only a plain one is kept.
      if (IsPlainName(strName.c_str())) COsString::SStrCpy(a_szName, a_sizetName, strName.c_str());
    }
    osresource.Close();
  }
  if (a_szName[0]) return 0;
  OSLOG(OS_LOG_DEBUG, "rodadrivername not found in dbconfig.bintag");
  return 14;
}

// Reports the log file in setscan.ini when logging is on and the file lies outside the model
// directory. The path stays empty for each result other than 0.
long DevDataSetScanIniLogFile(char* a_szPath, size_t a_sizetPath) {
  if (!a_szPath || !a_sizetPath) return 1;
  a_szPath[0] = '\0';
  char szAppData[512];
  if (COsCfg::GetEnv("APPDATA", nullptr, sizeof(szAppData), szAppData) != OS_STS_SUCCESS || !szAppData[0]) return 14;
  const std::string strIni = std::string(szAppData) + "/RODA Drivers/setscan.ini";
  DevDataIniFile ini(strIni);
  if (!ini.Ok()) return 1;
  if (!ini.Exists()) return 14;
  std::string strOn, strFile;
  ini.Get("Scanner", "SDKDebug", &strOn);
  ini.Get("Scanner", "SDKDebugFile", &strFile);
  // The closing slash keeps a sibling such as "/m2" from matching the model directory "/m".
  const std::string strModel = std::string(MainConfigText(OS_CFGTAG_ROOTMODELDIRECTORY)) + "/";
  // With model directory "/m", "/m/roda/dbg.log" gives 14 and "/tmp/x.log" is returned. An empty
  // model directory leaves just "/", which would match every absolute path, so the size test skips
  // the comparison then.
  if (strOn != "-1" || strFile.empty() || (strModel.size() > 1 && strFile.rfind(strModel, 0) == 0)) return 14;
  COsString::SStrCpy(a_szPath, a_sizetPath, strFile.c_str());
  return 0;
}

// Setting takes types, level and image switches from the record; getting fills them in. Szusername
// is input both ways. A return of 1 stops at once, and files written before that stay changed.
long DevDataSetGetDebug(bool a_blSet, DevDataDebugInfo* a_pdebug, const char* a_szRodaName) {
  if (!a_pdebug) return 1;
  a_pdebug->blSet = a_blSet;
  // Clears the results of an earlier call. With blFirst true, the first component found in debug
  // supplies the level and image switches.
  if (!a_blSet) {
    a_pdebug->blMismatch = false;
    a_pdebug->blFirst = true;
    a_pdebug->u32Level = 0;
    a_pdebug->blImagesFromScanner = a_pdebug->blImagesToApp = false;
  }
  Debug d{a_pdebug};
  uint32_t u32Found = 0;
  for (const DebugComponent& c : kDebugComponents) {
    // This row must stay behind driver and deviceevent: checked between those two, a complete pair
    // would look like a half and be dropped.
    if (c.u32Type == DEVDEBUG_SCANNERSERVICE) {
      Pair(&u32Found, DEVDEBUG_DRIVER | DEVDEBUG_DEVICEEVENT, &a_pdebug->blMismatch);
    }
    if (!d.ConstIni(c, &u32Found)) return 1;
    if (c.u32Type == DEVDEBUG_RODA) {
      // Read back, the RODA files are judged against the types found so far.
      if (!a_blSet) a_pdebug->u32Types = u32Found;
      if (!d.SetScanIni(&u32Found)) return 1;
      RodaConfig rodaconfig{a_pdebug, std::string()};
      if (!rodaconfig.Run(a_szRodaName, &u32Found)) return 1;
    }
  }
  // Must follow the loop, since it rewrites keys in the const.ini of wia that ConstIni() has set.
  // The other way round, a level for the connection alone would be overwritten with "0".
  if (!d.WiaConnection(&u32Found)) return 1;
  Pair(&u32Found, DEVDEBUG_WIACONNECTION | DEVDEBUG_SCANNERSERVICE, &a_pdebug->blMismatch);
  // Replaces the interim types stored for the RODA checks, now that the later components and both
  // pairs are settled.
  if (!a_blSet) a_pdebug->u32Types = u32Found;
  return 0;
}

// Finishes the entry being filled at index u32Count. It counts once it has a dll, a section and a
// key; an empty value is allowed.
void DevDataForceClose(DevDataForceInfo* a_pforce) {
  if (!a_pforce || a_pforce->u32Count >= DEVDATA_FORCES) return;
  const uint32_t i = a_pforce->u32Count;
  if (a_pforce->aszDll[i][0] && a_pforce->aszSection[i][0] && a_pforce->aszKey[i][0]) {
    a_pforce->u32Count++;
    return;
  }
  // An incomplete entry is wiped and its slot used again, so nothing of it leaks into the next
  // one.
  a_pforce->aszDll[i][0] = a_pforce->aszSection[i][0] = a_pforce->aszKey[i][0] = a_pforce->aszValue[i][0] = '\0';
  a_pforce->ablModelSpecific[i] = a_pforce->ablValue[i] = false;
}

// Entries are applied in order and the first failure returns 1; the entries before it stay
// written.
long DevDataSetForce(const DevDataForceInfo* a_pforce) {
  if (!a_pforce) return 1;
  // The second bound keeps the index inside the arrays even when the count is larger.
  for (uint32_t i = 0; i < a_pforce->u32Count && i < (uint32_t)DEVDATA_FORCES; i++) {
    const char* szDll = a_pforce->aszDll[i];
    const char* szSection = a_pforce->aszSection[i];
    const char* szKey = a_pforce->aszKey[i];
    const char* szValue = a_pforce->aszValue[i];
    // The value is checked even when the entry deletes its key and does not use it.
    if (!IsPlainName(szDll) || !HasNoLineBreak(szSection) || !HasNoLineBreak(szKey) || !HasNoLineBreak(szValue)) {
      OSLOG(OS_LOG_ERROR, "force entry refused <%s>", szDll);
      return 1;
    }
    char szPath1[1100], szPath2[1100];
    if (!DevDataConstIniPath(szDll, a_pforce->ablModelSpecific[i], a_pforce->szUserName, true, szPath1,
                             sizeof(szPath1), szPath2, sizeof(szPath2)))
      return 1;
    for (const char* szPath : {szPath1, szPath2}) {
      if (!szPath[0]) continue;
      DevDataIniFile ini(szPath);
      // An empty value with this flag set is written as an empty value; without the flag the key
      // is removed.
      if (a_pforce->ablValue[i]) {
        if (!ini.Set(szSection, szKey, szValue)) return 1;
      } else {
        ini.Delete(szSection, szKey);
      }
      if (!ini.Flush()) return 1;
    }
  }
  return 0;
}
