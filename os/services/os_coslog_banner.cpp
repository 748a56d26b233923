// os_coslog_banner.cpp: the banner at the top of each new log: the start
// line, the machine, the operating system, the program and (in a shared
// library) the library itself.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coslog_impl.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_fs.h"

namespace {

const char* const kBannerVersion = "17.11.0.0";

// A process's command line: its arguments and environment together are
// bounded by the system far below this.
constexpr size_t kCommandLineMax = 16u << 20;

// The first argument of the process's command line (at most 511 bytes).
void ProgramPath(char* a_szPath, size_t a_sizetPath) {
  a_szPath[0] = '\0';
  char szProc[64];
  snprintf(szProc, sizeof(szProc), "/proc/%llu/cmdline", (unsigned long long)getpid());
  std::string str;
  if (OsFsReadSystem(szProc, kCommandLineMax, &str) < 0) return;
  const size_t n = std::min(str.size(), a_sizetPath - 1);
  memcpy(a_szPath, str.data(), n);
  a_szPath[n] = '\0';
}

// The configuration store once it can answer: the first line may come
// while the store is still being made.
COsCfg* Store() { return g_poscfg && g_poscfg->GetImpl() ? g_poscfg : nullptr; }

// The version built from the four Version.* keys ("" without configuration).
void VersionFromConfig(char* a_szVersion, size_t a_sizetVersion) {
  a_szVersion[0] = '\0';
  if (!Store()) return;
  int aiField[4];
  static const unsigned int s_auTag[4] = {OS_CFGTAG_VERSION_MAJORNUM, OS_CFGTAG_VERSION_MINORNUM,
                                          OS_CFGTAG_VERSION_PATCHNUM, OS_CFGTAG_VERSION_BUILDNUM};
  for (int i = 0; i < 4; i++) {
    const char* psz = g_poscfg->Get(OS_CFGSECTION_MAIN, s_auTag[i]);
    aiField[i] = psz ? (int)strtol(psz, nullptr, 0) : 0;
  }
  COsString::StrConvertVersionFromFields(a_szVersion, a_sizetVersion, true, aiField[0], aiField[1], aiField[2],
                                         aiField[3]);
}

const char* OrText(const char* a_sz, const char* a_szEmpty) { return a_sz && a_sz[0] ? a_sz : a_szEmpty; }

}  // namespace

void COsLogImpl::GeneralInfo(OsLogSlot* a_poslogslot) {
  long lPrevious = COsLog::SetHopeless(1);
  long lSequence = 0;
  int iFile = a_poslogslot->iFile;
  // A new log begins empty, unless another writer (a process that logs to
  // the same file) holds it: its lines stay and the banner follows them.
  HoldLogFile(iFile, !m_iPreserve);
  char szHead[OSLOG_HEADBYTES];
  bool blLibrary = COsCfg::IsLibrary();

  // Each line is written with one write; a line that does not fit is left out.
  auto emit = [&](bool a_blExtended, const char* a_szFormat, auto... a_args) {
    FormatHead(a_poslogslot, szHead, sizeof(szHead), lSequence, a_blExtended);
    m_szBanner[0] = '\0';
    if (COsLog::LogSStrPrintf(m_szBanner, sizeof(m_szBanner), "%s", szHead) >= 0 &&
        COsLog::LogSStrCatf(m_szBanner, sizeof(m_szBanner), a_szFormat, a_args...) >= 0) {
      ssize_t n = write(iFile, m_szBanner, strlen(m_szBanner));
      (void)n;
      if (m_iFlushing) fsync(iFile);
    }
    lSequence++;
  };

  // 1. Start line.
  const OsTimeRecord& t = a_poslogslot->ostimerecord;
  emit(false, "### (%04d/%02d/%02d %02d:%02d:%02d.%03d) Debug=%ld DebugFilter=<%s> Version=~%s\r\n", t.u16Year,
       t.u16Month, t.u16Day, t.u16Hour, t.u16Minute, t.u16Second, t.u16Millisecond, (long)m_iDebugGiven,
       m_szFilterGiven, kBannerVersion);

  // 2. Machine.
  unsigned long ulMachineBits = COsCfg::InfoGetLong(OS_CFGINFO_CPU_MACHINEBITS, 0, false);
  EOSTHREADINTEGRITY eIntegrity = COsThread::GetProcessIntegrity();
  const char* pszIntegrity =
      eIntegrity <= OS_THREADINTEGRITY_HIGH ? COsThread::s_aszIntegrity[eIntegrity] : "undefined";
  emit(false,
       "### systemInfo <arch:%d ps:%d pmask:0x%08lx ncpu:%d cputype:%d cpulevel:%d cpurev:%d bits:proc-%d/mach-%d "
       "spd:~%d pid:%llu pmem:%lld/%lld vmem:%lld/%lld memload:%d integrity:%s>\r\n",
       ulMachineBits == 64 ? 9 : 0, (int)sysconf(_SC_PAGESIZE), 0UL,
       (int)COsCfg::InfoGetLong(OS_CFGINFO_CPU_TOTAL, 0, false),
       (int)COsCfg::InfoGetLong(OS_CFGINFO_CPU_MODEL, 0, false),
       (int)COsCfg::InfoGetLong(OS_CFGINFO_CPU_LEVEL, 0, false), 0,
       (int)COsCfg::InfoGetLong(OS_CFGINFO_CPU_PROCESSBITS, 0, false), (int)ulMachineBits,
       (int)COsCfg::InfoGetLong(OS_CFGINFO_CPU_MHZ, 0, false), (unsigned long long)getpid(),
       (long long)COsCfg::InfoGetLongLong(OS_CFGINFO_MEM_TOTALPHYSICAL, 0, false),
       (long long)COsCfg::InfoGetLongLong(OS_CFGINFO_MEM_AVAILABLEPHYSICAL, 0, false),
       (long long)COsCfg::InfoGetLongLong(OS_CFGINFO_MEM_TOTALVIRTUAL, 0, false),
       (long long)COsCfg::InfoGetLongLong(OS_CFGINFO_MEM_AVAILABLEVIRTUAL, 0, false),
       (int)COsCfg::InfoGetLong(OS_CFGINFO_MEM_LOAD, 0, false), pszIntegrity);

  // 3. Operating system, with the extended head.
  emit(true, "### osInfo <Os:%s Kernel:%s>\r\n", COsCfg::InfoGetString(OS_CFGINFO_OS_NAMESTRING, 0, false),
       COsCfg::InfoGetString(OS_CFGINFO_OS_KERNELVERSIONSTRING, 0, false));

  // 4. Program.
  char szCd[65] = "";
  if (g_poslog && Store()) {
    char szSetup[512];
    // (a path that does not fit is not read: cut, it names another file)
    OsFsCallerDir dirSetup;
    bool blSetup = snprintf(szSetup, sizeof(szSetup), "%s/%s/lib/setup.txt",
                            g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY),
                            g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY)) < (int)sizeof(szSetup) &&
                   OsFsOpenCallerDir(szSetup, OS_FSDIR_LASTLINK, &dirSetup) == 0;
    if (blSetup) {
      // Looked at in its folder held by the chain of trust.
      struct stat stSetup;
      blSetup = OsFsStatAt(dirSetup.iDir, dirSetup.szName, &stSetup) == 0;
      close(dirSetup.iDir);
    }
    if (blSetup) g_poscfg->ProfileGet(szSetup, "versions", "CD", szCd, sizeof(szCd), true);
  }
  char szProgram[512];
  ProgramPath(szProgram, sizeof(szProgram));
  char szVersionCfg[64] = "";
  char szVersionResource[32] = "";
  char szVersionSimple[32] = "";
  if (blLibrary) {
    COsResource::GetVersion(szProgram, szVersionResource, sizeof(szVersionResource), "VERSION", true);
    COsResource::GetVersion(szProgram, szVersionSimple, sizeof(szVersionSimple), "VERSIONSIMPLE", true);
  } else {
    VersionFromConfig(szVersionCfg, sizeof(szVersionCfg));
    COsResource::GetVersion("OsResourceGetLocal", szVersionResource, sizeof(szVersionResource), "VERSION", true);
    COsResource::GetVersion("OsResourceGetLocal", szVersionSimple, sizeof(szVersionSimple), "VERSIONSIMPLE", true);
  }
  emit(false, "### appInfo <%s> cd=%s versioncfg=%s versionresource=%s versionsimple=%s\r\n", szProgram,
       OrText(szCd, "(n/a)"), OrText(szVersionCfg, "(n/a)"), OrText(szVersionResource, "(none)"),
       OrText(szVersionSimple, "(none)"));

  // 5. The library holding this code.
  if (blLibrary) {
    Dl_info dlinfo;
    memset(&dlinfo, 0, sizeof(dlinfo));
    dladdr(reinterpret_cast<void*>(&ProgramPath), &dlinfo);
    const char* pszLibrary = dlinfo.dli_fname ? dlinfo.dli_fname : "";
    char szVersion[64];
    VersionFromConfig(szVersion, sizeof(szVersion));
    char szLibResource[32] = "";
    char szLibSimple[32] = "";
    COsResource::GetVersion(pszLibrary, szLibResource, sizeof(szLibResource), "VERSION", true);
    COsResource::GetVersion(pszLibrary, szLibSimple, sizeof(szLibSimple), "VERSIONSIMPLE", true);
    emit(false, "### dllInfo <%s> %p cd=%s versioncfg=%s versionresource=%s versionsimple=%s\r\n", pszLibrary,
         dlinfo.dli_fbase, OrText(szCd, "(n/a)"), szVersion, OrText(szLibResource, "(none)"),
         OrText(szLibSimple, "(none)"));
  }

  m_iSequence = (int)(lSequence - 1);
  COsLog::SetHopeless(lPrevious);
}
