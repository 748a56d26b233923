// os_coscfg_folders.cpp: the folder layout of the installation and of the
// writable data (COsCfgImpl::SetDirectories), and the folder queries of
// COsCfg: special folders, per-user folders, the module's own path and
// handle, access modes, the TWAIN manager library and the console.
//
// Names that come from a caller (the unique name, a user name, SUDO_USER)
// become folder or file names only through COsCfg::GetSafeName, so they can
// never climb out of the folder they are put in. Outside programs are run
// with an argument vector, never through a shell.
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_coscfg_userdirs.h"

#include <dlfcn.h>
#include <limits.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include <atomic>
#include <string>
#include <vector>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_logfolder.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costime.h"
#include "os_fs.h"

extern char** environ;

// ---- Module hooks ---------------------------------------------------------
// Each module carries its own marker and locator; these weak defaults serve a
// module that defines none (test programs), which is then located through
// the marker of the OS layer linked into it.
extern "C" __attribute__((weak)) void MagicLocalCfgFunction_NotUnique() {}
__attribute__((weak)) void (*g_oscfglocatorfunction)() = MagicLocalCfgFunction_NotUnique;
const char* g_szApplicationPath = "OSCFG_APPLICATION_PATH";
const void* g_OsCfgHinstance = nullptr;

namespace {

constexpr size_t kPath = 512;
// The names of /opt looked through for a TWAIN data source manager, at most.
constexpr size_t kOptEntriesMax = 4096;

// Process statics: decided once, kept for the process.
char ms_szBinaryPath[kPath];
OsSpinLockWord s_lBinaryPathLock = 0;
int s_iUseUsersFolder = -1;
int s_iUseLocal = -1;
char s_szLoginName[256];
char s_szAdministratorName[256];
bool s_blHmoduleDecided = false;
bool s_blIsLibrary = false;
void* s_pvHmodule = nullptr;

const char* const s_aszPlatformFolders[] = {"winx86", "winx64", "arm", "arm64", "linuxx86",
                                            "linuxx64", "macosx", "mips64el"};

void LowerText(char* a_szText) {
  for (; *a_szText; a_szText++) *a_szText = (char)tolower((unsigned char)*a_szText);
}

// Path + one component (COsFile::PathAppend: one '/', no doubled
// separators); an empty component adds nothing, not even a '/'.
void Append(char* a_szPath, const char* a_szComponent) {
  if (a_szComponent && a_szComponent[0]) COsFile::PathAppend(a_szPath, kPath, a_szComponent);
}

// a_szDst = a_szBase + component(s).
void JoinFolder(char* a_szDst, const char* a_szBase, const char* a_szC1, const char* a_szC2 = nullptr,
                const char* a_szC3 = nullptr) {
  if (a_szDst != a_szBase) COsString::SStrCpy(a_szDst, kPath, a_szBase);
  if (a_szC1) Append(a_szDst, a_szC1);
  if (a_szC2) Append(a_szDst, a_szC2);
  if (a_szC3) Append(a_szDst, a_szC3);
}

// Cuts the last component off (and its '/'); false when there is no '/'.
bool CutLast(char* a_szPath) {
  char* slash = strrchr(a_szPath, '/');
  if (!slash) return false;
  *slash = '\0';
  return true;
}

const char* LastComponent(const char* a_szPath) {
  const char* slash = strrchr(a_szPath, '/');
  return slash ? slash + 1 : a_szPath;
}

// A number as the environment gives it ("0x10", "010", "16"); 0 when unset.
long EnvNumber(const char* a_szName) {
  const char* value = getenv(a_szName);
  return value && *value ? strtol(value, nullptr, 0) : 0;
}

void EnvCopy(const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = '\0';
  const char* value = getenv(a_szName);
  if (value && strlen(value) < a_sizetOut) strcpy(a_szOut, value);
}

bool FileExists(const char* a_szPath) { return OsCfgFilePresent(a_szPath); }

// Whether a_szPath names a folder, looked at through the folder holding it
// (a final link followed where the chain of trust allows it; a folder whose
// chain fails looked into all the same).
bool FolderPresent(const char* a_szPath) {
  std::string strPath = a_szPath;
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
  if (strPath == "/") return true;
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(strPath.c_str(), OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir) != 0) return false;
  struct stat st;
  const bool blFolder = OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && S_ISDIR(st.st_mode);
  close(dir.iDir);
  return blFolder;
}

// True when the configuration file a_szPath is there and trusted (a refusal
// logged once).
bool TrustedFileThere(const char* a_szPath) {
  const int iFd = OsCfgOpenTrusted(a_szPath);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

// The first value of a_szKey in the sections a_szSection of the trusted
// .ini file a_szPath (OsFsIniGetTrusted), with the count of its lines there:
// OS_STS_SUCCESS, OS_STS_FILENOTFOUND / OS_STS_ACCESSDENIED (no such trusted
// file; a refusal logged once), OS_STS_NOMEMORY (too long for a_szOut, or
// the file too large), another status (no such key, a failed read).
EOSSTS TrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                     size_t a_sizetOut, size_t* a_psizetLines = nullptr) {
  const int iRc = OsFsIniGetTrusted(a_szPath, a_szSection, a_szKey, a_szOut, a_sizetOut, a_psizetLines);
  if (iRc == -EACCES) OsTrustLogRefusal("configuration file ignored", a_szPath);
  return OsFsStatus(iRc);
}

// Makes the folder a_szPath and its missing parents as the file layer makes
// shared folders (01777, exactly): below the held log folder through it,
// elsewhere by the chain of trust. "", "/" and "." are always there.
void MakeSharedFolder(const char* a_szPath) {
  if (!a_szPath || !a_szPath[strspn(a_szPath, "./")]) return;
  const int iDir = OsLogFolderOpenDir(a_szPath, OS_FSDIR_MAKE, 01777);
  if (iDir >= 0) close(iDir);
}

// The home folder of the account this process runs as, from the password
// database (used where HOME is not set).
void HomeFromAccount(char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = '\0';
  struct passwd pw, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    COsString::SStrCpy(a_szOut, a_sizetOut, found->pw_dir);
}

// The loaded objects after the main program: the first whose full name
// satisfies the test, as its link-map entry (the loader's handle).
struct link_map* FindLoadedObject(bool (*a_pfnMatch)(const char*, const void*), const void* a_pvArg) {
  void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (!self) return nullptr;
  struct link_map* map = nullptr;
  struct link_map* found = nullptr;
  if (dlinfo(self, RTLD_DI_LINKMAP, &map) == 0 && map) {
    for (struct link_map* entry = map->l_next; entry && !found; entry = entry->l_next)
      if (entry->l_name && a_pfnMatch(entry->l_name, a_pvArg)) found = entry;
  }
  dlclose(self);
  return found;
}

bool ContainsPattern(const char* a_szFullName, const void* a_pvPattern) {
  return strstr(a_szFullName, (const char*)a_pvPattern) != nullptr;
}

bool EqualsName(const char* a_szFullName, const void* a_pvName) {
  return !strcmp(a_szFullName, (const char*)a_pvName);
}

// "zunar" when the short company name is empty, else the name itself.
const char* CompanyOrDefault(const char* a_szCompany) {
  return a_szCompany && a_szCompany[0] ? a_szCompany : "zunar";
}

// The log writer's file name; empty without a log.
void LogFilename(char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = '\0';
  if (g_poslog) g_poslog->GetFilename(a_szOut, a_sizetOut);
}

// The short company name of the BRAND entry of this module's resources: the
// empty text when the entry has no such element, "zunar" when it cannot be
// read (os_coscfg_brand.cpp).
void BrandCompanyNameShort(char* a_szOut, size_t a_sizetOut) { OsCfgBrandCompanyNameShort(a_szOut, a_sizetOut); }

const char* SectionKey(unsigned a_uSection, unsigned a_uTag) {
  const char* value = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : "";
  return value ? value : "";
}

}  // namespace

// ---- Safe names -------------------------------------------------------------

bool COsCfg::GetSafeName(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return false;
  a_szDst[0] = '\0';
  if (!a_szSrc || !a_szSrc[0] || strlen(a_szSrc) >= a_sizetDst) return false;
  size_t i = 0;
  for (; a_szSrc[i]; i++) {
    unsigned char c = (unsigned char)a_szSrc[i];
    bool bad = c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
    // A leading dot (hidden, "." or "..") and any dot after a dot ("..")
    // never reach the file system.
    if (c == '.' && (i == 0 || a_szSrc[i - 1] == '.')) bad = true;
    a_szDst[i] = bad ? '_' : (char)c;
  }
  a_szDst[i] = '\0';
  return true;
}

// ---- The module's own path and handle ---------------------------------------

EOSSTS COsCfg::GetModuleName(const void* a_pvAddress, char* a_szOut, size_t a_sizetOut, bool a_blLog) {
  if (!a_szOut || !a_sizetOut) return OS_STS_BADARG;
  a_szOut[0] = '\0';
  Dl_info info;
  if (!a_pvAddress || !dladdr(a_pvAddress, &info) || !info.dli_fname) {
    if (a_blLog) OSLOG(OS_LOG_ASSERT, "dladdr failed...");
    return OS_STS_FAIL;
  }
  // A name that does not fit is refused, never cut to another path.
  if (snprintf(a_szOut, a_sizetOut, "%s", info.dli_fname) >= (int)a_sizetOut) {
    a_szOut[0] = '\0';
    return OS_STS_NOMEMORY;
  }
  if (a_szOut[0] != '/' && a_szOut[0]) {
    char pattern[kPath];
    if (snprintf(pattern, sizeof pattern, "/%s.", a_szOut) < (int)sizeof pattern) {
      struct link_map* map = FindLoadedObject(ContainsPattern, pattern);
      if (map && snprintf(a_szOut, a_sizetOut, "%s", map->l_name) >= (int)a_sizetOut) {
        a_szOut[0] = '\0';
        return OS_STS_NOMEMORY;
      }
    }
  }
  return OS_STS_SUCCESS;
}

namespace {

// The folder of the file a_szPath made absolute with its links resolved:
// held (through the chain of trust, or where that fails without following
// a link) and named as the system names the held folder. False when it
// cannot be held.
bool ResolvedFolderOf(const char* a_szPath, std::string* a_pstrFolder) {
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_UNTRUSTEDOK, &dir) != 0) return false;
  const bool blNamed = OsFsReadSystem(("/proc/self/fd/" + std::to_string(dir.iDir)).c_str(), PATH_MAX, a_pstrFolder,
                                      OS_FSSYS_LINK) > 0 &&
                       (*a_pstrFolder)[0] == '/';
  close(dir.iDir);
  return blNamed;
}

}  // namespace

EOSSTS COsCfg::GetCurrentBinaryPath(char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return OS_STS_BADARG;
  COsSync::SpinLock(&s_lBinaryPathLock);
  EOSSTS eosstsName = OS_STS_SUCCESS;
  if (!ms_szBinaryPath[0]) {
    char name[kPath];
    eosstsName = GetModuleName((const void*)g_oscfglocatorfunction, name, sizeof name, true);
    if (eosstsName == OS_STS_SUCCESS && name[0]) {
      // The folder part made absolute with its links resolved, the file name
      // kept; resolved in place, without changing the current folder, since
      // threads may already run.
      char absolute[kPath] = "";
      std::string folder;
      const char* slash = strrchr(name, '/');
      const char* file = slash ? slash + 1 : name;
      bool resolved = ResolvedFolderOf(name, &folder) &&
                      snprintf(absolute, sizeof absolute, "%s/%s", folder != "/" ? folder.c_str() : "", file) <
                          (int)sizeof absolute;
      if (resolved) COsString::SStrCpy(ms_szBinaryPath, sizeof ms_szBinaryPath, absolute);
      if (!ms_szBinaryPath[0]) COsString::SStrCpy(ms_szBinaryPath, sizeof ms_szBinaryPath, name);
    }
  }
  COsSync::SpinUnlock(&s_lBinaryPathLock);
  a_szOut[0] = '\0';
  if (eosstsName == OS_STS_NOMEMORY || strlen(ms_szBinaryPath) >= a_sizetOut) return OS_STS_NOMEMORY;
  strcpy(a_szOut, ms_szBinaryPath);
  return ms_szBinaryPath[0] ? OS_STS_SUCCESS : OS_STS_FAIL;
}

void* COsCfg::GetHmodule() {
  if (s_blHmoduleDecided) return s_pvHmodule;
  if (g_OsCfgHinstance == (const void*)g_szApplicationPath) {
    s_pvHmodule = nullptr;
    s_blIsLibrary = false;
  } else {
    s_blIsLibrary = true;
    Dl_info info;
    if (!dladdr((const void*)g_oscfglocatorfunction, &info) || !info.dli_fname) {
      OSLOG(OS_LOG_ASSERT, "dladdr failed...");
      COsLog::Assert();
      s_pvHmodule = nullptr;
    } else {
      s_pvHmodule = FindLoadedObject(EqualsName, info.dli_fname);
    }
  }
  s_blHmoduleDecided = true;
  return s_pvHmodule;
}

bool COsCfg::IsLibrary() {
  GetHmodule();
  return s_blIsLibrary;
}

// ---- The user ------------------------------------------------------------------

const char* COsCfg::GetUsername(char** a_pszAdministrator) {
  char name[sizeof s_szLoginName] = "";
  struct passwd pw, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    snprintf(name, sizeof name, "%s", found->pw_name);
  else
    EnvCopy("USER", name, sizeof name);
  memcpy(s_szLoginName, name, sizeof name);
  s_szAdministratorName[0] = '\0';
  if (a_pszAdministrator) *a_pszAdministrator = s_szAdministratorName;
  return s_szLoginName;
}

EOSSTS COsCfg::GetSpecialFolder(char* a_szOut, size_t a_sizetOut, EOSSPECIALFOLDER a_eosspecialfolder) {
  if (!a_szOut || !a_sizetOut) return OS_STS_BADARG;
  a_szOut[0] = '\0';
  char sudoUser[64];
  EnvCopy("SUDO_USER", sudoUser, sizeof sudoUser);

  bool desktop = a_eosspecialfolder == OS_SPECIALFOLDER_DESKTOP ||
                 a_eosspecialfolder == OS_SPECIALFOLDER_COMMONDESKTOP;
  bool home = a_eosspecialfolder == OS_SPECIALFOLDER_HOME || a_eosspecialfolder == OS_SPECIALFOLDER_COMMONHOME;
  if (!desktop && !home) {
    OSLOG(OS_LOG_ERROR, "unrecognized eosspecialfolder...%d", (int)a_eosspecialfolder);
    return OS_STS_FAIL;
  }
  char base[kPath];
  EnvCopy("HOME", base, sizeof base);
  if (!base[0]) HomeFromAccount(base, sizeof base);
  // The user-dirs file counts where the desktop's user-dir tool is
  // installed; it is read here as that tool reads it.
  if (FileExists("/usr/bin/xdg-user-dir") && OsCfgUserDirsDesktop(base, a_szOut, a_sizetOut) && home) {
    char* slash = strrchr(a_szOut, '/');
    if (slash) *slash = '\0';
    else a_szOut[0] = '\0';
  }
  if (!a_szOut[0]) {
    if (base[0]) {
      if (desktop) Append(base, "Desktop");
      COsString::SStrCpy(a_szOut, a_sizetOut, base);
    }
  }
  if (sudoUser[0] && a_szOut[0]) {
    char safe[64], replacement[96];
    if (GetSafeName(safe, sizeof safe, sudoUser)) {
      snprintf(replacement, sizeof replacement, "/home/%s", safe);
      COsString::SStrReplace(a_szOut, a_sizetOut, "/root", replacement, false);
    }
  }
  return a_szOut[0] ? OS_STS_SUCCESS : OS_STS_FAIL;
}

int COsCfg::UseUsersFolder(bool a_blRaw, int* a_piLocal) {
  if (s_iUseUsersFolder < 0) {
    int service = IsService(true) ? 2 : 0;
    int local = s_iUseLocal;
    char value[16];
    if (getenv("QVM_USEUSERSFOLDERLOCAL")) {
      EnvCopy("QVM_USEUSERSFOLDERLOCAL", value, sizeof value);
      local = (int)strtol(value, nullptr, 0);
    }
    int decision = service;
    if (getenv("QVM_USEUSERSFOLDER")) {
      decision = service | (int)EnvNumber("QVM_USEUSERSFOLDER");
    } else {
      // The brand's common const.ini under /opt decides.
      char company[128];
      BrandCompanyNameShort(company, sizeof company);
      if (!strcasecmp(company, "zunar")) LowerText(company);
      char path[kPath] = "/opt";
      Append(path, company);
      Append(path, "common");
      Append(path, "const.ini");
      char text[1024] = "";
      int fd = OsCfgOpenTrusted(path);
      if (fd >= 0) {
        ssize_t n = read(fd, text, sizeof text - 1);
        text[n > 0 ? n : 0] = '\0';
        close(fd);
      }
      LowerText(text);
      if (strstr(text, "\nuselocal=")) local = strstr(text, "\nuselocal=1") ? 1 : 0;
      if (strstr(text, "\nuseusersfolder=")) decision = service | (strstr(text, "\nuseusersfolder=1") ? 1 : 0);
    }
    s_iUseLocal = local;
    s_iUseUsersFolder = decision;
  }
  if (a_piLocal) *a_piLocal = s_iUseLocal < 0 ? 0 : s_iUseLocal;
  return a_blRaw ? s_iUseUsersFolder : (s_iUseUsersFolder == 1 ? 1 : 0);
}

bool COsCfg::GetUsersFolder(const char* a_szUser, char* a_szOut, size_t a_sizetOut, bool a_blWithModel,
                            bool a_blBranded) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  char out[kPath] = "";
  char user[256] = "";
  bool named = a_szUser && a_szUser[0];
  // A user name that cannot be a single folder name names nobody's folder.
  if (named && !GetSafeName(user, sizeof user, a_szUser)) return false;
  bool perUser = UseUsersFolder(false) != 0;
  if (named) {
    COsString::SStrCpy(out, sizeof out, SectionKey(OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORY));
    if (CutLast(out) && !perUser) CutLast(out);
    if (!perUser) Append(out, user);
  }
  char company[128] = "";
  if (a_blBranded) {
    COsString::SStrCpy(company, sizeof company, SectionKey(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT));
    if (!strcasecmp(company, "zunar")) strcpy(company, "zunar");
  }
  if (named) Append(out, user);
  else GetSpecialFolder(out, sizeof out, OS_SPECIALFOLDER_HOME);
  if (a_blBranded) {
    char hidden[160];
    snprintf(hidden, sizeof hidden, ".%s", CompanyOrDefault(company));
    Append(out, hidden);
  }
  if (a_blWithModel && a_blBranded) Append(out, SectionKey(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL));
  COsString::SStrCpy(a_szOut, a_sizetOut, out);
  return FileExists(a_szOut);
}

// ---- Access modes ----------------------------------------------------------------

namespace {

// COsCfg::SetAccess's work (the folder set-up calls it too).
EOSSTS SetAccessOf(const char* a_szPath, EOSFILEACCESS a_eosfileaccess) {
  // The file or folder is reached through its folder held by the chain of
  // trust (a final link followed where the chain allows it) and given its
  // mode through its own descriptor, never by its path.
  OsFsCallerDir dir;
  struct stat st;
  int iFd = a_szPath ? OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) : -EINVAL;
  if (iFd >= 0) {
    iFd = OsFsStatAt(dir.iDir, dir.szName, &st) != 0 ? -ENOENT
          : S_ISDIR(st.st_mode)                      ? OsFsOpenDir(dir.iDir, dir.szName, OS_FSDIR_BELOW, 0)
                                                     : OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, 0);
    close(dir.iDir);
  }
  if (iFd < 0 || fstat(iFd, &st) != 0) {
    if (iFd >= 0) close(iFd);
    OSLOG(OS_LOG_DEBUG, "file not found...<%s>", a_szPath ? a_szPath : "(null)");
    return OS_STS_FAIL;
  }
  mode_t mode = st.st_mode & 07777;
  switch (a_eosfileaccess) {
    case OS_FILEACCESS_READ:
      mode = (mode | S_IRUSR | S_IRGRP) & ~(mode_t)(S_IWUSR | S_IWGRP);
      break;
    case OS_FILEACCESS_WRITE:
      mode = (mode | S_IWUSR | S_IWGRP) & ~(mode_t)(S_IRUSR | S_IRGRP);
      break;
    case OS_FILEACCESS_READWRITE:
      mode |= S_IRUSR | S_IRGRP | S_IWUSR | S_IWGRP;
      break;
    case OS_FILEACCESS_EXECUTE:
      mode |= S_IXUSR | S_IXGRP;
      break;
    default:
      close(iFd);
      OSLOG(OS_LOG_ASSERT, "unrecognized a_eosfileaccess...%d", (int)a_eosfileaccess);
      return OS_STS_FAIL;
  }
  const bool blChanged = fchmod(iFd, mode) == 0;
  close(iFd);
  if (!blChanged) {
    OSLOG(OS_LOG_DEBUG, "chmod failed...<%s>", a_szPath);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS COsCfg::SetAccess(const char* a_szPath, EOSFILEACCESS a_eosfileaccess) {
  return SetAccessOf(a_szPath, a_eosfileaccess);
}

// ---- TWAIN data source manager -------------------------------------------------

bool COsCfg::GetTwainDsm(char* a_szOut, size_t a_sizetOut, bool /*a_blUnused*/) {
  if (!a_szOut || !a_sizetOut) return false;
  char path[kPath] = "";
  auto found = [&](const char* a_szCandidate) {
    if (!FileExists(a_szCandidate) || strlen(a_szCandidate) >= a_sizetOut) return false;
    strcpy(a_szOut, a_szCandidate);
    return true;
  };
  EnvCopy("QVM_ALTERNATEDSM", path, sizeof path);
  if (found(path)) return true;

  char company[32];
  snprintf(company, sizeof company, "%s", SectionKey(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT));
  if (!strcmp(company, "Zunar")) strcpy(company, "zunar");
  char opt[kPath] = "/opt";
  Append(opt, company);
  JoinFolder(path, opt, SectionKey(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY), "lib", "libtwaindsm.so");
  if (found(path)) return true;

  const int iOpt = OsFsOpenDir(OS_FSBASE_CALLER, opt, 0, 0);
  if (iOpt >= 0) {
    std::vector<OsFsEntry> vecEntry;
    const int iListed = OsFsListAt(iOpt, kOptEntriesMax, &vecEntry);
    close(iOpt);
    for (size_t u = 0; (iListed >= 0 || iListed == -E2BIG) && u < vecEntry.size(); u++) {
      if (vecEntry[u].strName[0] == '.') continue;
      JoinFolder(path, opt, vecEntry[u].strName.c_str(), "lib");
      JoinFolder(path, path, "twaindsm", "libtwaindsm.so");
      if (found(path)) return true;
    }
  }
  if (found("/usr/local/lib/libtwaindsm.so") || found("/usr/local/lib64/libtwaindsm.so")) return true;
  a_szOut[0] = '\0';
  return false;
}

// ---- Console -----------------------------------------------------------------------

bool COsCfg::CreateConsole(int a_iArgc, char** a_aszArgv, bool a_blSudo, bool a_blForce) {
  if (a_iArgc <= 1 || !a_aszArgv || (isatty(STDOUT_FILENO) && !a_blForce)) return false;
  static const char* const s_aszTerminals[] = {"/usr/bin/mate-terminal", "/usr/bin/gnome-terminal",
                                               "/usr/bin/konsole", "/usr/bin/xterm"};
  const char* terminal = nullptr;
  for (const char* candidate : s_aszTerminals) {
    if (FileExists(candidate)) {
      terminal = candidate;
      break;
    }
  }
  if (!terminal) return false;
  // 64 entries with the terminating null; further arguments are dropped.
  const char* argv[64];
  int n = 0;
  argv[n++] = terminal;
  argv[n++] = "-e";
  if (a_blSudo) argv[n++] = "sudo";
  for (int i = 1; i < a_iArgc && n < 63 && a_aszArgv[i]; i++) argv[n++] = a_aszArgv[i];
  argv[n] = nullptr;
  // posix_spawn either runs the terminal or fails: the child never goes on
  // as a second copy of the caller.
  pid_t pid = 0;
  return posix_spawnp(&pid, terminal, nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0;
}

// ---- The folder computation ------------------------------------------------------------

namespace {

bool IsPlatformFolder(const char* a_szName) {
  for (const char* p : s_aszPlatformFolders)
    if (!strcasecmp(p, a_szName)) return true;
  return false;
}

}  // namespace

// Root of the writable data from the override root and writable override
// (load steps 6 to 10), into m_szRootWriteableDirectory and its copies.
namespace {

void ComputeRoot(COsCfgImpl& a_impl, const char* a_szRoot, const char* a_szWriteable) {
  char* root = a_impl.m_szRootWriteableDirectory;
  if (s_szWriteableRootPath[0]) {
    JoinFolder(root, "/", a_szRoot);
  } else if (a_szRoot[0]) {
    COsFile::PathSet(root, kPath, a_szRoot);
  } else if (a_szWriteable[0] && FileExists(a_szWriteable)) {
    COsFile::PathSet(root, kPath, a_szWriteable);
  } else {
    strcpy(root, "/");
  }
  bool homeRoot = false;
  if ((!root[0] || !strcmp(root, "/")) && COsCfg::UseUsersFolder(false)) {
    char home[kPath];
    COsCfg::GetSpecialFolder(home, sizeof home, OS_SPECIALFOLDER_HOME);
    if (home[0]) {
      JoinFolder(root, home, ".scannerlogs");
      homeRoot = true;
    }
  }
  if (!homeRoot) Append(root, "var");
  Append(root, a_impl.m_szRootDirectory);
  COsString::SStrCpy(a_impl.m_szSharedRootWriteableDirectory, kPath, root);
  COsString::SStrCpy(a_impl.m_szLegacyRootWriteableDirectory, kPath, root);
  COsString::SStrCpy(a_impl.m_szUserRootWriteableDirectory, kPath, root);
}

}  // namespace

namespace {

EOSSTS SetDirectoriesQuery(COsCfgImpl& a_impl, const char* a_szBinaryDir, const char* a_szBinaryName,
                           const char* a_szOverrideRoot, const char* a_szOverrideWriteable, char* a_szRoot,
                           size_t a_sizetRoot, char* a_szPlatform, size_t a_sizetPlatform, char* a_szBrand,
                           size_t a_sizetBrand, char* a_szData, size_t a_sizetData, char* a_szModule,
                           size_t a_sizetModule) {
  // Step 2: a module in ".../<model>/lib" is a lib layout.
  COsString::SStrCpy(a_impl.m_szTmp, kPath, a_szBinaryDir);
  size_t len = strlen(a_impl.m_szTmp);
  if (len > 1 && a_impl.m_szTmp[len - 1] == '/') a_impl.m_szTmp[--len] = '\0';
  char* slash = strrchr(a_impl.m_szTmp, '/');
  if (!slash || slash == a_impl.m_szTmp) {
    OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", a_impl.m_szTmp);
    return OS_STS_FAIL;
  }
  bool lib = !strcasecmp(slash + 1, "lib");
  if (lib) *slash = '\0';

  // Step 3: the model name, empty for a platform folder.
  char model[64];
  OsCopyCut(model, sizeof model, LastComponent(a_impl.m_szTmp));
  if (!lib || IsPlatformFolder(model)) {
    model[0] = '\0';
    if (a_szModule && a_sizetModule) {
      COsString::SStrCpy(a_szModule, a_sizetModule, a_szBinaryName);
      char* dot = strrchr(a_szModule, '.');
      if (dot) *dot = '\0';
    }
  }
  if (a_szPlatform && a_sizetPlatform) COsString::SStrCpy(a_szPlatform, a_sizetPlatform, model);

  // Step 4: the brand, and the company folder.
  if (a_impl.m_szCompanyNameShort[0]) {
    if (a_szBrand && a_sizetBrand)
      COsString::SStrCpy(a_szBrand, a_sizetBrand,
                         strcasecmp(a_impl.m_szCompanyNameShort, "zunar") ? a_impl.m_szCompanyNameShort : "zunar");
    a_impl.m_szRootDirectory[0] = '\0';
  } else {
    CutLast(a_impl.m_szTmp);
    COsString::SStrCpy(a_impl.m_szRootDirectory, kPath, LastComponent(a_impl.m_szTmp));
    if (a_szBrand && a_sizetBrand) COsString::SStrCpy(a_szBrand, a_sizetBrand, a_impl.m_szRootDirectory);
  }

  // Step 5: the root. An override file that moves this module's folders
  // moves the ones it names for a caller too: nothing may land outside it.
  ComputeRoot(a_impl, a_szOverrideRoot, a_szOverrideWriteable);
  char* root = a_impl.m_szRootWriteableDirectory;
  if (a_szData && a_sizetData) {
    char data[kPath];
    JoinFolder(data, root, "zunar");
    COsString::SStrCpy(a_szData, a_sizetData, data);
  }

  // Step 6: a lib layout keeps its data below the company folder.
  if (lib) {
    if (!strcasecmp(a_impl.m_szRootDirectory, "zunar")) strcpy(a_impl.m_szRootDirectory, "qvm_zunar");
    char lowerRoot[kPath], lowerCompany[kPath];
    COsString::SStrCpy(lowerRoot, sizeof lowerRoot, root);
    COsString::SStrCpy(lowerCompany, sizeof lowerCompany, a_impl.m_szRootDirectory);
    LowerText(lowerRoot);
    LowerText(lowerCompany);
    if (!strstr(lowerRoot, lowerCompany)) Append(root, a_impl.m_szRootDirectory);
  }
  COsString::SStrCpy(a_szRoot, a_sizetRoot, root);
  return OS_STS_SUCCESS;
}

}  // namespace

namespace {

// What the steps of one folder computation hand on to each other.
struct FolderRun {
  char binary[kPath];
  char binaryDir[kPath];
  char binaryName[kPath];
  EOSCFGENTITY entity;
  bool appLike;
  bool utilLike;
  char fudge[128];      // the unique name as one safe folder or file name component
  char root[kPath];     // override root ("" for none)
  char writeable[kPath];
  bool sharedFolders;   // one folder set for every variant
  char model[64];
  char logFolder[kPath];
  char logBase[kPath];
};

// An override root takes at most half the path limit: the folders below it
// (var/<company>/<model>/<caller>/log.<stamp>/<name>/<name>_<model>.log)
// need the other half.
constexpr size_t kRootMax = kPath / 2 - 1;

// Set once an override file names a root (accepted or refused): nothing may
// then be written outside it, not even by a fallback.
std::atomic<bool> s_blOverrideRoot{false};

enum ERootFound { ROOT_NONE, ROOT_ACCEPTED, ROOT_REFUSED };

constexpr size_t kRefusalLine = kPath + 256;

// Says a refusal on standard error, where the caller sees it while there is
// no log yet (once per text: the folders are computed more than once per
// start).
void SayRefusal(const char* a_szLine) {
  static char s_szLast[kRefusalLine];
  if (strcmp(a_szLine, s_szLast) == 0) return;
  COsString::SStrCpy(s_szLast, sizeof s_szLast, a_szLine);
  fputs(a_szLine, stderr);
  fflush(stderr);
}

// Says on standard error why an override root is refused.
ERootFound RefuseRoot(const char* a_szIni, const char* a_szWhy, const char* a_szRoot) {
  char szLine[kRefusalLine];
  snprintf(szLine, sizeof szLine, "%.400s: root refused, %s: <%.96s%s>\n", a_szIni, a_szWhy, a_szRoot,
           strlen(a_szRoot) > 96 ? "..." : "");
  SayRefusal(szLine);
  return ROOT_REFUSED;
}

// Says on standard error that the module's own path is too long for its
// folders to be computed (nothing is opened, so nothing can be logged).
EOSSTS RefuseModulePath() {
  char szModule[PATH_MAX];
  COsCfg::GetModuleName((const void*)g_oscfglocatorfunction, szModule, sizeof szModule, false);
  const size_t sizet = strlen(szModule);
  char szLine[kRefusalLine];
  snprintf(szLine, sizeof szLine, "<%.96s...%.64s>: installation refused, its path is longer than %d characters\n",
           szModule, sizet > 64 ? szModule + sizet - 64 : "", (int)kPath - 1);
  SayRefusal(szLine);
  return OS_STS_FAIL;
}

// The key "root" of [main] of an override file: given once, an absolute path
// (separators normalised to '/') of an existing folder of at most kRootMax
// characters. An override file moves every folder: it counts only when
// nobody but root and this user could have written it or put it there, and
// its key is read from the very file that was checked; another is refused
// (nothing is then written anywhere, not even below the system's folders).
ERootFound TrustedOverrideRoot(const char* a_szIni, char* a_szRoot, size_t a_sizetRoot) {
  a_szRoot[0] = '\0';
  char szRoot[kRootMax + 1];
  size_t sizetLines = 0;
  EOSSTS eossts = TrustedIniGet(a_szIni, "main", "root", szRoot, sizeof szRoot, &sizetLines);
  if (eossts == OS_STS_ACCESSDENIED || eossts == OS_STS_FILENOTFOUND)
    return RefuseRoot(a_szIni, "the file or a folder above it may be written by another user", "");
  if (sizetLines > 1) return RefuseRoot(a_szIni, "more than one root= line in [main] (ambiguous)", "");
  if (eossts == OS_STS_NOMEMORY) {
    char szWhy[64];
    snprintf(szWhy, sizeof szWhy, "longer than %d characters", (int)kRootMax);
    return RefuseRoot(a_szIni, szWhy, "");
  }
  if (eossts != OS_STS_SUCCESS || !szRoot[0]) return ROOT_NONE;
  COsFile::PathNormalize(szRoot, '/');
  if (szRoot[0] != '/') return RefuseRoot(a_szIni, "not an absolute path", szRoot);
  if (!FolderPresent(szRoot)) return RefuseRoot(a_szIni, "not an existing folder", szRoot);
  COsString::SStrCpy(a_szRoot, a_sizetRoot, szRoot);
  return ROOT_ACCEPTED;
}

// Step 2: overrides beside the module, or from the parent process. False
// when an override root is refused: then no folder is computed at all.
bool ReadOverrides(FolderRun& a_run) {
  a_run.root[0] = a_run.writeable[0] = '\0';
  a_run.sharedFolders = false;
  char override[kPath];
  COsString::SStrCpy(override, sizeof override, a_run.binary);
  char* dot = strrchr(override, '.');
  if (dot && dot > strrchr(override, '/')) *dot = '\0';
  COsString::SStrCat(override, sizeof override, "_override.ini");
  bool haveOverride = a_run.binary[0] && FileExists(override);
  ERootFound found = haveOverride ? TrustedOverrideRoot(override, a_run.root, sizeof a_run.root) : ROOT_NONE;
  if (found == ROOT_ACCEPTED) {
    // Children find the same root through this file.
    COsCfg::SetEnv("QVM_OVERRIDEINI", override);
  } else if (found == ROOT_NONE) {
    char inherited[kPath];
    EnvCopy("QVM_OVERRIDEINI", inherited, sizeof inherited);
    if (inherited[0] && FileExists(inherited))
      found = TrustedOverrideRoot(inherited, a_run.root, sizeof a_run.root);
  }
  if (found != ROOT_NONE) s_blOverrideRoot = true;
  if (found == ROOT_REFUSED) return false;
  if (!a_run.root[0] && haveOverride)
    TrustedIniGet(override, "main", "writeable", a_run.writeable, sizeof a_run.writeable);
  if (!a_run.root[0] && !a_run.writeable[0]) {
    char shared[511];
    EnvCopy("QVM_SHGETFOLDERPATH", shared, sizeof shared);
    COsString::SStrCpy(a_run.writeable, sizeof a_run.writeable, shared);
    a_run.sharedFolders = a_run.writeable[0] != '\0';
  }
  return true;
}

// Step 3: the model name, by the kind of module.
EOSSTS FindModel(COsCfgImpl& a_impl, FolderRun& a_run) {
  a_run.model[0] = '\0';
  if (a_run.entity == OS_CFGENTITY_APPLICATION || a_run.entity == OS_CFGENTITY_DLL) {
    OsCopyCut(a_run.model, sizeof a_run.model, a_run.fudge);
  } else if (a_run.entity == OS_CFGENTITY_DRIVER) {
    OsCopyCut(a_run.model, sizeof a_run.model, LastComponent(a_run.binaryDir));
  } else if (a_run.utilLike) {
    LogFilename(a_impl.m_szTmp, sizeof a_impl.m_szTmp);
    for (int i = 0; i < 4; i++) {
      if (!CutLast(a_impl.m_szTmp)) {
        OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", a_impl.m_szTmp);
        return OS_STS_FAIL;
      }
    }
    OsCopyCut(a_run.model, sizeof a_run.model, LastComponent(a_impl.m_szTmp));
  } else {
    OSLOG(OS_LOG_ASSERT, "Unsupported m_eoscfgentity...%d", (int)a_run.entity);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Steps 4 to 5: the time of this computation and the installation folder.
void StampAndInstallFolder(COsCfgImpl& a_impl, const FolderRun& a_run) {
  OsTimeRecord now;
  uint64_t extra = 0;
  COsTime::GetSystemTime(&now, &extra);
  COsTime::GetStringTimeEx(&now, extra, a_impl.m_szLogTimeStamp, sizeof a_impl.m_szLogTimeStamp);
  char companyLower[128];
  COsString::SStrCpy(companyLower, sizeof companyLower, CompanyOrDefault(a_impl.m_szCompanyNameShort));
  LowerText(companyLower);
  JoinFolder(a_impl.m_szSystemDirectory, a_run.root[0] ? a_run.root : "/", "opt", companyLower);
}

// Steps 11 to 12: the desktop, the module's folder and name.
void ModuleFolders(COsCfgImpl& a_impl, const FolderRun& a_run) {
  COsCfg::GetSpecialFolder(a_impl.m_szDesktopDirectory, sizeof a_impl.m_szDesktopDirectory, OS_SPECIALFOLDER_DESKTOP);
  COsString::SStrCpy(a_impl.m_szSharedDesktopDirectory, kPath, a_impl.m_szDesktopDirectory);
  COsString::SStrCpy(a_impl.m_szHomeDirectory, kPath, a_run.binaryDir);
  COsString::SStrCpy(a_impl.m_szProgramFileName, kPath, a_run.binaryName);
}

// Steps 13 to 18: the common, device, user and model folders below each
// writable root.
EOSSTS DataFolders(COsCfgImpl& a_impl, FolderRun& a_run) {
  const char* rootw = a_impl.m_szRootWriteableDirectory;
  const char* model = a_run.model;
  JoinFolder(a_impl.m_szRootCommonDirectory, rootw, "common");
  JoinFolder(a_impl.m_szSharedRootCommonDirectory, a_impl.m_szSharedRootWriteableDirectory, "common");
  JoinFolder(a_impl.m_szLegacyRootCommonDirectory, a_impl.m_szLegacyRootWriteableDirectory, "common");
  JoinFolder(a_impl.m_szUserRootCommonDirectory, a_impl.m_szUserRootWriteableDirectory, "common");

  char fudgeHead[128];
  COsString::SStrCpy(fudgeHead, sizeof fudgeHead, a_run.fudge);
  fudgeHead[strcspn(fudgeHead, "_")] = '\0';
  const char* commonLeaf = a_run.appLike ? "common" : fudgeHead;
  if (!a_run.appLike && !a_run.utilLike) {
    OSLOG(OS_LOG_ASSERT, "Unsupported m_eoscfgentity...%d", (int)a_run.entity);
    return OS_STS_FAIL;
  }
  JoinFolder(a_impl.m_szCommonDirectory, rootw, model, commonLeaf);
  JoinFolder(a_impl.m_szSharedCommonDirectory, a_impl.m_szSharedRootWriteableDirectory, model, commonLeaf);
  JoinFolder(a_impl.m_szLegacyCommonDirectory, a_impl.m_szLegacyRootWriteableDirectory, model, commonLeaf);

  JoinFolder(a_impl.m_szSharedDeviceDirectory, a_impl.m_szSharedRootWriteableDirectory, model, "device");
  JoinFolder(a_impl.m_szLegacyDeviceDirectory, a_impl.m_szLegacyRootWriteableDirectory, model, "device");

  a_run.logFolder[0] = '\0';
  if (a_run.utilLike) {
    LogFilename(a_run.logFolder, sizeof a_run.logFolder);
    CutLast(a_run.logFolder);
  }
  if (a_run.appLike) {
    const char* leaf = !strcmp(a_impl.m_szFudge, "qvm") ? "twain" : a_run.fudge;
    JoinFolder(a_impl.m_szUserDirectory, rootw, model, leaf);
    JoinFolder(a_impl.m_szSharedUserDirectory, a_impl.m_szSharedRootWriteableDirectory, model, leaf);
    JoinFolder(a_impl.m_szLegacyUserDirectory, a_impl.m_szLegacyRootWriteableDirectory, model, leaf);
  } else {
    COsString::SStrCpy(a_impl.m_szUserDirectory, kPath, a_run.logFolder);
    COsString::SStrCpy(a_impl.m_szSharedUserDirectory, kPath, "(not valid)");
    COsString::SStrCpy(a_impl.m_szLegacyUserDirectory, kPath, "(not valid)");
  }

  JoinFolder(a_impl.m_szRootModelDirectory, rootw, model);
  JoinFolder(a_impl.m_szSharedRootModelDirectory, a_impl.m_szSharedRootWriteableDirectory, model);
  JoinFolder(a_impl.m_szLegacyRootModelDirectory, a_impl.m_szLegacyRootWriteableDirectory, model);
  JoinFolder(a_impl.m_szUserRootModelDirectory, a_impl.m_szUserRootWriteableDirectory, model);

  JoinFolder(a_impl.m_szUsernameDirectoryLegacy, a_impl.m_szLegacyRootWriteableDirectory, "common", "zpscannerservice",
             "users");
  return OS_STS_SUCCESS;
}

// Steps 19 to 21: the user, the model names, sounds and the library.
void Names(COsCfgImpl& a_impl, const FolderRun& a_run) {
  snprintf(a_impl.m_szUsername, sizeof a_impl.m_szUsername, "%s", COsCfg::GetUsername());
  COsString::SStrCpy(a_impl.m_szModelDirectory, kPath, a_run.model);
  if (a_run.entity == OS_CFGENTITY_DRIVER) {
    COsString::SStrCpy(a_impl.m_szModelDirectoryReal, kPath, LastComponent(a_run.binaryDir));
  } else if (a_run.utilLike) {
    COsString::SStrCpy(a_impl.m_szTmp, kPath, a_run.binaryDir);
    CutLast(a_impl.m_szTmp);
    COsString::SStrCpy(a_impl.m_szModelDirectoryReal, kPath, LastComponent(a_impl.m_szTmp));
  } else {
    COsString::SStrCpy(a_impl.m_szModelDirectoryReal, kPath, a_run.model);
  }
  JoinFolder(a_impl.m_szMultimediaDirectory, a_impl.m_szSystemDirectory, a_run.model, "sounds");
  COsString::SStrCpy(a_impl.m_szLibraryPath, kPath, a_run.binary);
  a_impl.m_szLibraryName = LastComponent(a_impl.m_szLibraryPath);
}

// The log folder of an application-like process: the one it holds already
// (its interface open made it), else, when it logs, one made here new,
// owner-only and held below a_szParent (whose owner may rename what is in
// it; a_szParent is made as shared folders are, where its chain of trust
// passes), or in the user's home place where that chain fails: never a
// folder another user made or can write. Otherwise the name
// a_szParent/log.<stamp>, nothing made.
void HeldLogFolder(COsCfgImpl& a_impl, const char* a_szParent) {
  if (OsLogFolderName(a_impl.m_szLogDirectory, kPath)) return;
  if (EnvNumber("QVM_NOLOGGING") == 0) {
    const int iParent = OsFsOpenDir(OS_FSBASE_CALLER, a_szParent, OS_FSDIR_MAKE, 01777);
    if (iParent >= 0) close(iParent);
    const int iLog = OsFsMakeLogDir(a_szParent, a_impl.m_szLogTimeStamp, a_impl.m_szLogDirectory, kPath);
    if (iLog >= 0) {
      OsLogFolderHold(iLog, a_impl.m_szLogDirectory, a_szParent);
      OsLogFolderLogPassedOver();
      return;
    }
    OSLOG(OS_LOG_ERROR, "no log folder of this user's own could be made...<%s>", a_szParent);
  }
  COsString::SStrCpy(a_impl.m_szLogDirectory, kPath, a_szParent);
  char stamped[kPath];
  COsString::SStrPrintf(stamped, sizeof stamped, "log.%s", a_impl.m_szLogTimeStamp);
  Append(a_impl.m_szLogDirectory, stamped);
}

// Steps 22 to 23: the log folder of this run and its neighbours.
void LogFolders(COsCfgImpl& a_impl, FolderRun& a_run) {
  char* logBase = a_run.logBase;
  if (a_run.appLike) {
    char logdir[kPath];
    EnvCopy("QVM_LOGDIR", logdir, sizeof logdir);
    char parent[kPath];
    if (logdir[0]) {
      COsString::SStrReplace(logdir, sizeof logdir, "@@@BRAND@@@", CompanyOrDefault(a_impl.m_szCompanyNameShort),
                             true);
      LowerText(logdir);
      COsFile::PathSet(parent, kPath, logdir);
    } else {
      COsString::SStrCpy(parent, kPath, a_impl.m_szUserDirectory);
    }
    HeldLogFolder(a_impl, parent);
    COsString::SStrCpy(logBase, kPath, a_impl.m_szLogDirectory);
  } else {
    COsString::SStrCpy(a_impl.m_szLogDirectory, kPath, a_run.logFolder);
    COsString::SStrCpy(logBase, kPath, a_run.logFolder);
    CutLast(logBase);
  }
  JoinFolder(a_impl.m_szTmpDirectory, a_impl.m_szLogDirectory, "tmp");
  JoinFolder(a_impl.m_szFwDirectory, logBase, "firmware");
  JoinFolder(a_impl.m_szTapirDirectory, logBase, "tapir");
  JoinFolder(a_impl.m_szUiDirectory, logBase, "ui");
  COsString::SStrCpy(a_impl.m_szDriverDirectory, kPath, a_impl.m_szUserDirectory);
}

// Steps 24 to 26: const.ini (with ".txt" where only that form exists), the
// log file, the set-up and simulator files. A name that fails the chain of
// trust counts as absent (logged once): another user's const.ini beside
// root's const.ini.txt must not hide it.
void FileNames(COsCfgImpl& a_impl, const FolderRun& a_run) {
  const bool appLike = a_run.appLike;
  struct {
    char* name;
    const char* folder;
  } constInis[] = {
      {a_impl.m_szConfigFilenameConstIni, appLike ? a_impl.m_szUserDirectory : a_impl.m_szCommonDirectory},
      {a_impl.m_szSharedConfigFilenameConstIni,
       appLike ? a_impl.m_szSharedUserDirectory : a_impl.m_szSharedCommonDirectory},
      {a_impl.m_szLegacyConfigFilenameConstIni,
       appLike ? a_impl.m_szLegacyUserDirectory : a_impl.m_szLegacyCommonDirectory}};
  for (auto& ci : constInis) {
    JoinFolder(ci.name, ci.folder, "const.ini");
    if (!TrustedFileThere(ci.name)) {
      COsString::SStrCat(ci.name, kPath, ".txt");
      if (!TrustedFileThere(ci.name)) COsString::SStrReplace(ci.name, kPath, ".txt", "", true);
    }
  }
  if (appLike) {
    char logName[160];
    snprintf(logName, sizeof logName, "%s.log", a_run.fudge);
    JoinFolder(a_impl.m_szLogFilename, a_run.logBase, logName);
  } else {
    LogFilename(a_impl.m_szLogFilename, kPath);
  }
  JoinFolder(a_impl.m_szGuiFilename, a_impl.m_szUserDirectory, "setup001.ini");
  JoinFolder(a_impl.m_szSimulatorFilename, a_impl.m_szCommonDirectory, "ramscan.txt");
}

// Step 27: one shared folder set for every variant.
void ShareOneFolderSet(COsCfgImpl& a_impl) {
  char* const roots[] = {a_impl.m_szSharedRootWriteableDirectory, a_impl.m_szLegacyRootWriteableDirectory,
                         a_impl.m_szUserRootWriteableDirectory};
  char* const commonRoots[] = {a_impl.m_szSharedRootCommonDirectory, a_impl.m_szLegacyRootCommonDirectory,
                               a_impl.m_szUserRootCommonDirectory};
  char* const modelRoots[] = {a_impl.m_szSharedRootModelDirectory, a_impl.m_szLegacyRootModelDirectory,
                              a_impl.m_szUserRootModelDirectory};
  for (int i = 0; i < 3; i++) {
    COsString::SStrCpy(roots[i], kPath, a_impl.m_szRootWriteableDirectory);
    COsString::SStrCpy(commonRoots[i], kPath, a_impl.m_szRootCommonDirectory);
    COsString::SStrCpy(modelRoots[i], kPath, a_impl.m_szRootModelDirectory);
  }
  COsString::SStrCpy(a_impl.m_szSharedCommonDirectory, kPath, a_impl.m_szCommonDirectory);
  COsString::SStrCpy(a_impl.m_szLegacyCommonDirectory, kPath, a_impl.m_szCommonDirectory);
  COsString::SStrCpy(a_impl.m_szSharedUserDirectory, kPath, a_impl.m_szUserDirectory);
  COsString::SStrCpy(a_impl.m_szLegacyUserDirectory, kPath, a_impl.m_szUserDirectory);
  COsString::SStrCpy(a_impl.m_szSharedDeviceDirectory, kPath, a_impl.m_szCommonDirectory);
  COsString::SStrCpy(a_impl.m_szLegacyDeviceDirectory, kPath, a_impl.m_szCommonDirectory);
  COsString::SStrCpy(a_impl.m_szSharedConfigFilenameConstIni, kPath, a_impl.m_szConfigFilenameConstIni);
  COsString::SStrCpy(a_impl.m_szSharedDesktopDirectory, kPath, a_impl.m_szDesktopDirectory);
}

// Step 28: the keys that show these texts.
void PublishKeys(COsCfgImpl& a_impl) {
  const struct {
    unsigned tag;
    const char* text;
  } keys[] = {
      {OS_CFGTAG_DRIVERDIRECTORY, a_impl.m_szDriverDirectory},
      {OS_CFGTAG_HOMEDIRECTORY, a_impl.m_szHomeDirectory},
      {OS_CFGTAG_HOMENAME, a_impl.m_szProgramFileName},
      {OS_CFGTAG_ROOTPATH, a_impl.m_szRootWriteableDirectory},
      {OS_CFGTAG_ROOTPATHSHARED, a_impl.m_szSharedRootWriteableDirectory},
      {OS_CFGTAG_ROOTPATHLEGACY, a_impl.m_szLegacyRootWriteableDirectory},
      {OS_CFGTAG_ROOTPATHUSER, a_impl.m_szUserRootWriteableDirectory},
      {OS_CFGTAG_LOGDIRECTORY, a_impl.m_szLogDirectory},
      {OS_CFGTAG_MODELDIRECTORY, a_impl.m_szModelDirectory},
      {OS_CFGTAG_USERDIRECTORY, a_impl.m_szUserDirectory},
      {OS_CFGTAG_ROOTMODELDIRECTORY, a_impl.m_szRootModelDirectory},
      {OS_CFGTAG_ROOTMODELDIRECTORYSHARED, a_impl.m_szSharedRootModelDirectory},
      {OS_CFGTAG_ROOTMODELDIRECTORYLEGACY, a_impl.m_szLegacyRootModelDirectory},
      {OS_CFGTAG_USERNAMEDIRECTORYLEGACY, a_impl.m_szUsernameDirectoryLegacy},
      {OS_CFGTAG_TMPDIRECTORY, a_impl.m_szTmpDirectory},
      {OS_CFGTAG_LOCALLOWDIRECTORY, a_impl.m_szLocalLowDirectory},
      {OS_CFGTAG_USERNAME, a_impl.m_szUsername},
  };
  for (const auto& k : keys) a_impl.Set(OS_CFGSECTION_MAIN, k.tag, k.text);
}

// Steps 29 to 33: the folders themselves, unless logging is switched off.
void CreateFolders(COsCfgImpl& a_impl, const FolderRun& a_run) {
  const bool create = EnvNumber("QVM_NOLOGGING") == 0;
  if (create) {
    MakeSharedFolder(a_impl.m_szLegacyRootWriteableDirectory);
    MakeSharedFolder(a_impl.m_szRootWriteableDirectory);
  }
  const char* force = getenv("QVM_FORCESETACCESS");
  if ((force && force[0] == '1') || a_impl.m_blForceSetAccess)
    SetAccessOf(a_impl.m_szLegacyRootWriteableDirectory, OS_FILEACCESS_READWRITE);
  if (create) {
    MakeSharedFolder(a_impl.m_szRootCommonDirectory);
    MakeSharedFolder(a_impl.m_szCommonDirectory);
    MakeSharedFolder(a_impl.m_szUserDirectory);
  }
  if (a_run.root[0] || !a_impl.m_szDesktopDirectory[0]) {
    JoinFolder(a_impl.m_szDesktopDirectory, a_impl.m_szRootModelDirectory, "userfiles");
    if (create) MakeSharedFolder(a_impl.m_szDesktopDirectory);
  }
  // An application's log folder is made (and held) with its name; a
  // utility's lies in the log path it was given.
  if (create && !a_run.appLike) MakeSharedFolder(a_impl.m_szLogDirectory);
}

}  // namespace

EOSSTS COsCfgImpl::SetDirectories(char* a_szRoot, size_t a_sizetRoot, char* a_szPlatform, size_t a_sizetPlatform,
                                  char* a_szBrand, size_t a_sizetBrand, char* a_szData, size_t a_sizetData,
                                  char* a_szModule, size_t a_sizetModule) {
  struct {
    char* sz;
    size_t size;
  } outputs[] = {{a_szRoot, a_sizetRoot},
                 {a_szPlatform, a_sizetPlatform},
                 {a_szBrand, a_sizetBrand},
                 {a_szData, a_sizetData},
                 {a_szModule, a_sizetModule}};
  for (auto& o : outputs)
    if (o.sz && o.size) o.sz[0] = '\0';

  FolderRun run;
  run.binary[0] = run.binaryDir[0] = run.binaryName[0] = '\0';
  if (COsCfg::GetCurrentBinaryPath(run.binary, sizeof run.binary) == OS_STS_NOMEMORY) return RefuseModulePath();
  COsString::SStrCpy(run.binaryDir, sizeof run.binaryDir, run.binary);
  CutLast(run.binaryDir);
  COsString::SStrCpy(run.binaryName, sizeof run.binaryName, LastComponent(run.binary));
  LowerText(run.binaryName);

  if (a_szRoot) {
    if (!ReadOverrides(run)) return OS_STS_FAIL;
    return SetDirectoriesQuery(*this, run.binaryDir, run.binaryName, run.root, run.writeable, a_szRoot, a_sizetRoot,
                               a_szPlatform, a_sizetPlatform, a_szBrand, a_sizetBrand, a_szData, a_sizetData,
                               a_szModule, a_sizetModule);
  }

  run.entity = m_eoscfgentity;
  run.appLike = run.entity == OS_CFGENTITY_APPLICATION || run.entity == OS_CFGENTITY_DRIVER ||
                run.entity == OS_CFGENTITY_DLL;
  run.utilLike = run.entity == OS_CFGENTITY_UTILITY || run.entity == OS_CFGENTITY_APPUTILITY;
  run.fudge[0] = '\0';
  COsCfg::GetSafeName(run.fudge, sizeof run.fudge, m_szFudge);

  if (!ReadOverrides(run)) return OS_STS_FAIL;
  if (FindModel(*this, run) != OS_STS_SUCCESS) return OS_STS_FAIL;
  StampAndInstallFolder(*this, run);
  ComputeRoot(*this, run.root, run.writeable);  // steps 6 to 10
  ModuleFolders(*this, run);
  if (DataFolders(*this, run) != OS_STS_SUCCESS) return OS_STS_FAIL;
  Names(*this, run);
  LogFolders(*this, run);
  FileNames(*this, run);
  if (run.sharedFolders) ShareOneFolderSet(*this);
  PublishKeys(*this);
  CreateFolders(*this, run);

  // Step 34: the configuration dump of a debugging run.
  if (EnvNumber("QVM_DEBUG") != 0 && g_poscfg) g_poscfg->Dump(m_szLogDirectory);
  return OS_STS_SUCCESS;
}

bool COsCfg::HasOverrideRoot() { return s_blOverrideRoot.load(); }
