// os_cosfile_library.cpp: shared libraries of COsFile: loading, symbol
// look-up (with the mangled names of the XML and simulator handler
// forwarders), unloading, and the library extension of paths.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_impl.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

constexpr size_t LIBRARY_PATHSIZE = 512;

// The last component of a path.
const char* LibraryNameOf(const char* a_szPath) {
  const char* szSlash = strrchr(a_szPath, '/');
  return szSlash ? szSlash + 1 : a_szPath;
}

// Whether the file name already names its extension: ".so" anywhere in it (a
// versioned name such as "libx.so.1") or ".ds". Only the last component
// counts: a folder such as "/home/j.dsmith" or "x.sound" says nothing of the
// file, and judging the whole path left such libraries without their ".so".
bool HasLibraryExtension(const char* a_szName) {
  const char* szFile = LibraryNameOf(a_szName);
  return strstr(szFile, ".so") || strstr(szFile, ".ds");
}

// The path of the file whose mapping holds the address a_pv, as the kernel
// names it (absolute, its links resolved). False when none is found or it
// does not fit.
bool MappedPath(const void* a_pv, char* a_szPath, size_t a_sizetPath) {
  std::string strMaps;
  if (OsFsReadSystem("/proc/self/maps", 64u << 20, &strMaps) <= 0) return false;
  const uintptr_t uAddress = reinterpret_cast<uintptr_t>(a_pv);
  size_t sizetLine = 0;
  while (sizetLine < strMaps.size()) {
    size_t sizetEnd = strMaps.find('\n', sizetLine);
    if (sizetEnd == std::string::npos) sizetEnd = strMaps.size();
    const std::string strLine = strMaps.substr(sizetLine, sizetEnd - sizetLine);
    sizetLine = sizetEnd + 1;
    unsigned long long ullStart = 0, ullEnd = 0;
    int iPath = 0;
    // start-end perms offset device inode, then the path.
    if (sscanf(strLine.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &ullStart, &ullEnd, &iPath) < 2 || !iPath) continue;
    if (uAddress < ullStart || uAddress >= ullEnd) continue;
    const char* szPath = strLine.c_str() + iPath;
    if (szPath[0] != '/' || strlen(szPath) >= a_sizetPath) return false;
    COsString::SStrCpy(a_szPath, a_sizetPath, szPath);
    return true;
  }
  return false;
}

// Folder of the loaded object that holds this code (driver.so, or the program
// the layer is linked into). Relative library names are taken from there, so
// that the current folder, which anyone may choose, never decides what code
// is loaded.
bool ModuleFolder(char* a_szFolder, size_t a_sizetFolder) {
  Dl_info dlinfo;
  struct link_map* plinkmap = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&ModuleFolder), &dlinfo, reinterpret_cast<void**>(&plinkmap),
               RTLD_DL_LINKMAP))
    return false;
  char szModule[PATH_MAX];
  const char* szName = plinkmap ? plinkmap->l_name : dlinfo.dli_fname;
  if (!szName || !szName[0]) {
    // The main program: the loader only knows the name it was started by.
    std::string strExe;
    if (OsFsReadSystem("/proc/self/exe", sizeof(szModule) - 1, &strExe, OS_FSSYS_LINK) <= 0) return false;
    COsString::SStrCpy(szModule, sizeof(szModule), strExe.c_str());
  } else if (szName[0] != '/') {
    // Loaded by a relative name: the kernel's name of the file mapped.
    if (!MappedPath(reinterpret_cast<void*>(&ModuleFolder), szModule, sizeof(szModule))) return false;
  } else {
    COsString::SStrCpy(szModule, sizeof(szModule), szName);
  }
  char* szSlash = strrchr(szModule, '/');
  if (!szSlash) return false;
  szSlash[szSlash == szModule ? 1 : 0] = 0;
  if (strlen(szModule) + 1 > a_sizetFolder) return false;
  COsString::SStrCpy(a_szFolder, a_sizetFolder, szModule);
  return true;
}

// Loads with the loader's flags; an exception escaping a library's
// initialisers counts as a failed load.
void* LoaderOpen(const char* a_szPath, int a_iFlags) {
  try {
    return dlopen(a_szPath, a_iFlags);
  } catch (...) {
    OSLOG(OS_LOG_ERROR, "dlopen threw an exception...%s", a_szPath);
    return nullptr;
  }
}

}  // namespace

EOSSTS COsFile::SharedLibraryLoad(const char* a_szLibrary, EOSFILEOPEN a_eosfileopen, const char* a_szAlternate,
                                  unsigned a_uFlags) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  OsFileState* pstate = m_posfileimpl->m_pstate;
  OSLOG(OS_LOG_DEBUG, "SharedLibraryLoad(%s,%d,%s,0x%x)", a_szLibrary ? a_szLibrary : "(null)", (int)a_eosfileopen,
        a_szAlternate ? a_szAlternate : "", a_uFlags);
  if (g_poslog) g_poslog->LogMemoryUsage();
  if (a_szAlternate && a_szAlternate[0] != '+') {
    OSLOG(OS_LOG_ASSERT, "Alternate library must started with + sign");
    return OS_STS_FAIL;
  }
  if (!a_szLibrary) {
    OSLOG(OS_LOG_ASSERT, "a_szLibrary is NULL...");
    return OS_STS_BADARG;
  }

  // The path: absolute names as given, relative ones beside this module;
  // ".so" unless the name already names an extension.
  char szPath[LIBRARY_PATHSIZE];
  const char* szExtension = HasLibraryExtension(a_szLibrary) ? "" : ".so";
  bool bAbsolute = a_szLibrary[0] == '/';
  int iLen;
  if (bAbsolute) {
    iLen = COsString::SStrPrintf(szPath, sizeof(szPath), "%s%s", a_szLibrary, szExtension);
  } else {
    char szFolder[LIBRARY_PATHSIZE];
    if (!ModuleFolder(szFolder, sizeof(szFolder))) {
      OSLOG(OS_LOG_ERROR, "dladdr failed...<%s>", a_szLibrary);
      return OS_STS_FAIL;
    }
    iLen = COsString::SStrPrintf(szPath, sizeof(szPath), "%s/%s%s", szFolder, a_szLibrary, szExtension);
  }
  if (iLen < 0) return OS_STS_FAIL;  // too long: logged by the formatter
  PathNormalize(szPath, '/');

  // The alternate search puts the library's own folder in the search path.
  char szSearchFolder[LIBRARY_PATHSIZE] = "";
  char szSavedSearch[1024] = "";
  if (a_uFlags & OS_SHAREFLAG_ALTSEARCH) {
    if (bAbsolute) {
      size_t sizetFolder = 0;
      PathSet(szSearchFolder, sizeof(szSearchFolder), szPath);
      PathSplit(szSearchFolder, &sizetFolder, nullptr);
      if (sizetFolder > 0) {
        szSearchFolder[sizetFolder] = 0;
        COsCfg::GetEnv("LD_LIBRARY_PATH", "", sizeof(szSavedSearch), szSavedSearch, false);
      } else {
        szSearchFolder[0] = 0;
      }
    } else {
      OSLOG(OS_LOG_ERROR, "Can't apply OS_SHAREFLAG_ALTSEARCH to a relative pathname...<%s>", a_szLibrary);
    }
  }

  void* pvHandle = nullptr;
  if (a_eosfileopen == OS_FILEOPEN_CREATE) {
    // Published arguments are seen by the library's load-time code; loads
    // are serialised by the same lock.
    COsCfg::ServicesArgumentsSetAndLock(true);
    OSLOG(OS_LOG_DEBUG, "dlopen(%s) - new", szPath);
    pvHandle = LoaderOpen(szPath, RTLD_LAZY | ((a_uFlags & OS_SHAREFLAG_NODELETE) ? RTLD_NODELETE : 0));
    COsCfg::ServicesArgumentsSetAndLock(false);
  } else if (a_eosfileopen == OS_FILEOPEN_EXISTING) {
    OSLOG(OS_LOG_DEBUG, "dlopen(%s) - existing", szPath);
    pvHandle = LoaderOpen(szPath, RTLD_LAZY | RTLD_NOLOAD);
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized a_eosfileopen...%d", (int)a_eosfileopen);
    return OS_STS_BADARG;
  }
  pstate->pvLibrary = pvHandle;

  if (pvHandle) {
    OSLOG(OS_LOG_DEBUG, "dlopen succeeded...<%s>", szPath);
    OSLOG(OS_LOG_DEBUG, "SharedLibrary: load %p <%s>", pvHandle, szPath);
    return OS_STS_SUCCESS;
  }
  const char* szError = dlerror();

  if (a_szAlternate) {
    char szAlternate[LIBRARY_PATHSIZE];
    if (COsString::SStrPrintf(szAlternate, sizeof(szAlternate), "%s%s", a_szLibrary, a_szAlternate + 1) < 0)
      return OS_STS_FAIL;
    bool bSearch = a_eosfileopen == OS_FILEOPEN_CREATE && szSearchFolder[0];
    if (bSearch) setenv("LD_LIBRARY_PATH", szSearchFolder, 1);
    EOSSTS eossts = SharedLibraryLoad(szAlternate, a_eosfileopen, nullptr, 0);
    if (bSearch) setenv("LD_LIBRARY_PATH", szSavedSearch, 1);
    return eossts;
  }

  if (a_eosfileopen == OS_FILEOPEN_CREATE) {
    OSLOG(OS_LOG_DEBUG, "dlopen failed...<%s>", szPath);
    OSLOG(OS_LOG_DEBUG, "<%s>", szError ? szError : "");
  }
  errno = 0;
  return OS_STS_FAIL;
}

void* COsFile::SharedLibraryGetProc(const char* a_szProcedure, void* a_pvHandle, EOSFILEMANGLE a_eosfilemangle) {
  FILE_IMPL_OR(OS_LOG_ERROR, nullptr);
  if (!a_szProcedure) {
    OSLOG(OS_LOG_ERROR, "a_szProcedure is NULL...");
    return nullptr;
  }
  void* pvHandle = a_pvHandle;
  if (pvHandle == OS_SHAREDLIBRARY_OWNHANDLE) {
    pvHandle = m_posfileimpl->m_pstate->pvLibrary;
    if (!pvHandle) {
      OSLOG(OS_LOG_ERROR, "Must open a library first...");
      return nullptr;
    }
  }

  char szSymbol[LIBRARY_PATHSIZE];
  if (a_eosfilemangle == OS_FILEMANGLE_NONE) {
    if (strlen(a_szProcedure) + 1 > sizeof(szSymbol)) {
      COsString::SStrCpy(szSymbol, sizeof(szSymbol), a_szProcedure);  // logs the refusal
      return nullptr;
    }
    COsString::SStrCpy(szSymbol, sizeof(szSymbol), a_szProcedure);
    return dlsym(pvHandle, szSymbol);
  }
  if (a_eosfilemangle != OS_FILEMANGLE_XMLCALLBACK && a_eosfilemangle != OS_FILEMANGLE_SIMCALLBACK) {
    OSLOG(OS_LOG_ERROR, "Unrecognized a_eosfilemangle...%d", (int)a_eosfilemangle);
    return nullptr;
  }

  // "Scope::Class_Handler": the scope is optional; the class is the text of
  // the function name before its first '_'.
  char szScope[LIBRARY_PATHSIZE] = "";
  char szFunction[LIBRARY_PATHSIZE] = "";
  const char* szColons = strstr(a_szProcedure, "::");
  const char* szName = szColons ? szColons + 2 : a_szProcedure;
  size_t sizetScope = szColons ? (size_t)(szColons - a_szProcedure) : 0;
  if (sizetScope + 1 > sizeof(szScope) || strlen(szName) + 1 > sizeof(szFunction)) {
    OSLOG(OS_LOG_ASSERT, "Badly constructed szProcedure...<%s>", a_szProcedure);
    return nullptr;
  }
  memcpy(szScope, a_szProcedure, sizetScope);
  szScope[sizetScope] = 0;
  COsString::SStrCpy(szFunction, sizeof(szFunction), szName);
  const char* szUnderscore = strchr(szFunction, '_');
  if (!szUnderscore) {
    OSLOG(OS_LOG_ASSERT, "Badly constructed szProcedure...<%s>", a_szProcedure);
    return nullptr;
  }
  int iClass = (int)(szUnderscore - szFunction);
  int iFunction = (int)strlen(szFunction);
  bool bXml = a_eosfilemangle == OS_FILEMANGLE_XMLCALLBACK;
  const char* szArgument = bXml ? "EP13OsXmlCallback" : "EP11SimCallback";

  int iLen;
  if (!bXml && !strcmp(szUnderscore, "_Create")) {
    iLen = COsString::SStrPrintf(szSymbol, sizeof(szSymbol), "%s", "_Z18CSimGrouper_CreateP11SimCallback");
  } else if (!bXml && !strcmp(szUnderscore, "_Destroy")) {
    iLen = COsString::SStrPrintf(szSymbol, sizeof(szSymbol), "%s", "_Z19CSimGrouper_DestroyP11SimCallback");
  } else if (!szScope[0]) {
    iLen = COsString::SStrPrintf(szSymbol, sizeof(szSymbol), "_ZN%d%.*s%d%s%s", iClass, iClass, szFunction,
                                 iFunction, szFunction, szArgument);
  } else {
    iLen = COsString::SStrPrintf(szSymbol, sizeof(szSymbol), "_ZN%d%s%d%.*s%d%s%s", (int)strlen(szScope), szScope,
                                 iClass, iClass, szFunction, iFunction, szFunction, szArgument);
  }
  if (iLen < 0) return nullptr;  // too long: logged by the formatter
  void* pvProc = dlsym(pvHandle, szSymbol);
  if (!pvProc) OSLOG(OS_LOG_ASSERT, "dlsym failed...<%s>", szSymbol);
  return pvProc;
}

void COsFile::SharedLibraryFree() {
  FILE_IMPL_OR(OS_LOG_ERROR, );
  OsFileState* pstate = m_posfileimpl->m_pstate;
  if (!pstate->pvLibrary) return;
  OSLOG(OS_LOG_DEBUG, "SharedLibrary: free %p", pstate->pvLibrary);
  dlclose(pstate->pvLibrary);
  pstate->pvLibrary = nullptr;
}

bool COsFile::SharedLibraryInUse() {
  FILE_IMPL_OR(OS_LOG_ERROR, false);
  return m_posfileimpl->m_pstate->pvLibrary != nullptr;
}

void COsFile::PathAppendDll(char* a_szPath, size_t a_sizetPath) {
  if (!a_szPath) {
    OSLOG(OS_LOG_ASSERT, "a_szPath is null...");
    return;
  }
  if (strlen(a_szPath) <= 2 || !COsString::StrEndsWith(a_szPath, ".so", true))
    COsString::SStrCat(a_szPath, a_sizetPath, ".so");
  PathNormalize(a_szPath, '/');
}

void COsFile::PathAppendExe(char* a_szPath, size_t) {
  if (!a_szPath) {
    OSLOG(OS_LOG_ASSERT, "a_szPath is null...");
    return;
  }
  PathNormalize(a_szPath, '/');
}
