// os_coscfg_info.cpp: facts about the machine (processor count, word sizes,
// memory, kernel version) and the configuration dump. Only the items that
// the log banner and the services use are gathered so far; the others answer
// "(nodata)" / 0.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"

namespace {

// Answers questions about the host from uname, /proc/meminfo and sysconf. The kernel version and
// memory figures are gathered once, on the first query that needs them, and kept in one static
// record, so free memory and load stay as they were at that moment. The processor count is asked
// of the system on each call, and every string or number query checks its processor index against
// it first. The narrower number queries go through InfoGetLongLong, and an item without a case
// yields "(nodata)" or 0.
struct OsCfgSystemInfoLite {
  char szKernel[64];
  long long llTotalPhysical, llFreePhysical, llTotalSwap, llFreeSwap;
  unsigned long ulLoad;
};

// Kernel release "5.15.0-91-generic": each dotted part's leading number as
// "%02d", joined, padded with zeros, cut to 8 digits.
void KernelVersion(char* a_szOut, size_t a_sizetOut) {
  struct utsname un;
  char szDigits[64] = "";
  if (uname(&un) == 0) {
    char* pszState = nullptr;
    for (char* psz = strtok_r(un.release, ".", &pszState); psz; psz = strtok_r(nullptr, ".", &pszState)) {
      size_t n = strlen(szDigits);
      // Room is needed for two more digits and the terminating null; a longer release text is
      // simply cut here.
      if (n + 3 >= sizeof(szDigits)) break;
      // atoi stops at the first non-digit, so "5.15.0-91-generic" gives 05, 15 and 00, that is
      // "051500", which the padding below turns into "05150000".
      snprintf(szDigits + n, sizeof(szDigits) - n, "%02d", atoi(psz) % 100);
    }
  }
  char szPadded[80];
  // Padding before the cut guarantees eight digits, even when uname failed and no digits were
  // collected.
  snprintf(szPadded, sizeof(szPadded), "%s00000000", szDigits);
  snprintf(a_szOut, a_sizetOut, "%.8s", szPadded);
}

void LoadMemory(OsCfgSystemInfoLite* a_pinfo) {
  FILE* pfile = fopen("/proc/meminfo", "re");
  // The caller has zeroed the record, so an unreadable file leaves all memory figures at 0.
  if (!pfile) return;
  char szLine[256];
  while (fgets(szLine, sizeof(szLine), pfile)) {
    char* pszColon = strchr(szLine, ':');
    if (!pszColon) continue;
    // The kernel lists these values in units of 1024 bytes; the record holds bytes.
    long long ll = atoll(pszColon + 1) * 1024;
    if (strncmp(szLine, "MemTotal", 8) == 0) a_pinfo->llTotalPhysical = ll;
    else if (strncmp(szLine, "MemFree", 7) == 0) a_pinfo->llFreePhysical = ll;
    else if (strncmp(szLine, "SwapTotal", 9) == 0) a_pinfo->llTotalSwap = ll;
    else if (strncmp(szLine, "SwapFree", 8) == 0) a_pinfo->llFreeSwap = ll;
  }
  fclose(pfile);
  // Testing the divided total keeps the next line from dividing by zero. With 8000 bytes total and
  // 2000 free, 2000 / 80 is 25, so the load is 75 percent.
  if (a_pinfo->llTotalPhysical / 100 > 0)
    a_pinfo->ulLoad = (unsigned long)(100 - a_pinfo->llFreePhysical / (a_pinfo->llTotalPhysical / 100));
}

OsCfgSystemInfoLite& Info() {
  // Initialisation of a local static runs once, even when several threads arrive together.
  static OsCfgSystemInfoLite s_info = [] {
    OsCfgSystemInfoLite info;
    memset(&info, 0, sizeof(info));
    KernelVersion(info.szKernel, sizeof(info.szKernel));
    LoadMemory(&info);
    return info;
  }();
  return s_info;
}

unsigned long Processors() {
  long l = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure; the floor of 1 keeps processor index 0 valid.
  return l > 0 ? (unsigned long)l : 1UL;
}

}  // namespace

const char* COsCfg::InfoGetString(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (a_iProcessor < 0 || (unsigned long)a_iProcessor >= Processors()) {
    if (a_blLog)
      OSLOG(OS_LOG_ERROR, "COsCfg::InfoGetString: Unsupported...%d %ld >= %ld", (int)a_eoscfginfo, (long)a_iProcessor,
            (long)Processors());
    return "(nodata)";
  }
  switch (a_eoscfginfo) {
    case OS_CFGINFO_OS_BUILDSTRING: return "0";
    case OS_CFGINFO_OS_NAMESTRING:
    case OS_CFGINFO_OS_NAMERAWSTRING: return "LINUX";
    case OS_CFGINFO_OS_VERSIONSTRING:
    // Points into the static record, so the text stays valid and must not be freed.
    case OS_CFGINFO_OS_KERNELVERSIONSTRING: return Info().szKernel;
    default: break;
  }
  if (a_blLog) OSLOG(OS_LOG_ERROR, "COsCfg::InfoGetString: Unsupported...%d", (int)a_eoscfginfo);
  return "(nodata)";
}

long long COsCfg::InfoGetLongLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (a_iProcessor < 0 || (unsigned long)a_iProcessor >= Processors()) {
    if (a_blLog)
      OSLOG(OS_LOG_ERROR, "COsCfg::InfoGetLongLong: Unsupported...%ld >= %ld", (long)a_iProcessor, (long)Processors());
    return 0;
  }
  OsCfgSystemInfoLite& info = Info();
  switch (a_eoscfginfo) {
    // Read as decimal, the leading zero drops out: "05150000" becomes 5150000.
    case OS_CFGINFO_OS_KERNELVERSIONSTRING: return atoll(info.szKernel);
    case OS_CFGINFO_OS_DISTRIBUTION: return 1;
    case OS_CFGINFO_OS_PLATFORM: return 3;
    case OS_CFGINFO_MEM_TOTALPHYSICAL: return info.llTotalPhysical;
    case OS_CFGINFO_MEM_AVAILABLEPHYSICAL: return info.llFreePhysical;
    case OS_CFGINFO_MEM_TOTALVIRTUAL: return info.llTotalSwap;
    case OS_CFGINFO_MEM_AVAILABLEVIRTUAL: return info.llFreeSwap;
    case OS_CFGINFO_MEM_TOTALPAGEFILE:
    case OS_CFGINFO_MEM_AVAILABLEPAGEFILE:
    case OS_CFGINFO_CPU_LEVEL:
    case OS_CFGINFO_CPU_MODEL:
    case OS_CFGINFO_CPU_MHZ: return 0;
    case OS_CFGINFO_MEM_LOAD: return (long long)info.ulLoad;
    case OS_CFGINFO_CPU_TOTAL: return (long long)Processors();
    case OS_CFGINFO_CPU_PROCESSBITS:
    case OS_CFGINFO_CPU_MACHINEBITS: return (long long)(sizeof(void*) * 8);
    default: break;
  }
  if (a_blLog) OSLOG(OS_LOG_ERROR, "COsCfg::InfoGetLongLong: Unsupported...%d", (int)a_eoscfginfo);
  return 0;
}

unsigned long COsCfg::InfoGetLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  // Where unsigned long has 32 bits, byte counts of 4 GiB and more lose their upper part here.
  return (unsigned long)InfoGetLongLong(a_eoscfginfo, a_iProcessor, a_blLog);
}

bool COsCfg::InfoGetBool(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (a_blLog) OSLOG(OS_LOG_ERROR, "COsCfg::InfoGetBool: Unsupported...%d", (int)a_eoscfginfo);
  (void)a_iProcessor;
  return false;
}

unsigned long COsCfg::NumberOfProcessors() { return InfoGetLong(OS_CFGINFO_CPU_TOTAL, 0, true); }

EOSSTS COsCfg::Dump(const char*) {
  // The dump file is not written by this build.
  return OS_STS_SUCCESS;
}
