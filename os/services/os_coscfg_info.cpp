// os_coscfg_info.cpp: facts about the machine (operating system and
// distribution, kernel, processors, memory, root volume, host name), gathered
// once per process, and the configuration dump "qvmoscfg.txt".
//
// Nothing here runs an outside program: release files, /proc and the
// processor identification instruction are read directly.
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_fs.h"

// Facts about the machine are kept in one static record, s_oscfgsysteminfo, and handed out item by
// item through the InfoGet methods. Each of those calls BadProcessor first, which runs
// LoadSystemInfo and then checks the processor index, so no item is read before the record is
// filled. Number and Flag hold the item lists that the numeric and boolean getters share. User
// name, volume and host name are looked up when first asked for, and the free memory figures are
// read again on request. Strings are returned as pointers into static storage, so callers must not
// free them.
extern char** environ;

namespace {

// One record per processor. LoadProcessors fills record 0 from the identification instruction and
// copies it to the others, so among these fields only iIndex and ulMhz can differ between records.
struct OsCfgProcessor {
  int iIndex;
  // Twelve characters from three registers plus the terminator, which comes from the calloc of the
  // table.
  char szVendor[13];
  char szHyperVendor[13];
  unsigned long ulFamily, ulModel, ulStepping;
  // Three identification leaves of 16 bytes give 48 characters, and the last byte is the
  // terminator.
  char szModel[49];
  unsigned long ulMhz;
  unsigned long ulCacheKb;
  unsigned long ulProcessBits, ulMachineBits, ulLevel;
  bool blFpu, blMmx, blSse, blSse2, blSse3, blSsse3, blSse41, blSse42, blSse4a, blPopcnt, bl3dnow, blHyperthreading;
};

// The record is static and so starts as zeros: blLoaded and blWmi are false until their loaders
// run, and a fact that could not be read stays zero or empty.
struct OsCfgSystemInfo {
  bool blLoaded;
  long lPlatform;
  OsCfgDistribution oscfgdistribution;
  char szVersion[64];
  char szKernelVersion[64];
  char szBuild[8];
  char szUsername[256];
  // Memory and swap sizes are in bytes; LoadMemoryInfo converts them from the kilobytes of
  // /proc/meminfo.
  unsigned long long ullTotalPhysical, ullFreePhysical, ullTotalSwap, ullFreeSwap;
  unsigned long long ullTotalPageFile, ullFreePageFile;
  // Physical memory in use, in percent.
  unsigned long ulLoad;
  long lProcessors;
  OsCfgProcessor* poscfgprocessor;  // lProcessors + 1 records
  // Guards the volume lookup in LoadWMI, which is separate from blLoaded because it runs only when
  // a volume item is asked for.
  bool blWmi;
  char szVolumeDeviceId[128];
  char szVolumeSerialNumber[128];
};

OsCfgSystemInfo s_oscfgsysteminfo;

// The system information lives as long as the module that holds it: a host
// that unloads the library would otherwise lose the processor table.
__attribute__((destructor)) void FreeSystemInfoAtUnload() {
  free(s_oscfgsysteminfo.poscfgprocessor);
  // lProcessors keeps its value here, so a later query can still pass the index check; the null
  // pointer is what makes Processor answer null instead of freed memory.
  s_oscfgsysteminfo.poscfgprocessor = nullptr;
}

// The most of a system or release file read before it is cut to the
// caller's buffer: far above any /proc/cpuinfo (it grows with the
// processors) or release file.
constexpr size_t kReadTextMax = 64u << 20;

// Reads at most a_sizetMax - 1 bytes of a file into a_sz (terminated); the
// bytes read, or -1 when the file cannot be read. A file of the system's
// trees (/proc, /etc) through the system reader; a release file of another
// folder (a test's) through that folder held by the chain of trust.
long ReadText(const char* a_szPath, char* a_sz, size_t a_sizetMax) {
  // The buffer is a valid empty string even when -1 is returned. a_sizetMax must be at least 1,
  // since one byte is kept for the terminator.
  a_sz[0] = 0;
  std::string str;
  long lRc = OsFsReadSystem(a_szPath, kReadTextMax, &str);
  // Only -EINVAL leads to the second reader. Any other error, such as a missing file, is final and
  // gives -1.
  if (lRc == -EINVAL) {
    OsFsCallerDir dir;
    if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) != 0) return -1;
    lRc = OsFsReadAt(dir.iDir, dir.szName, 0, kReadTextMax, &str);
    close(dir.iDir);
  }
  if (lRc < 0) return -1;
  // A longer file is cut without an error, so a result of a_sizetMax - 1 can mean that more text
  // followed.
  const size_t n = std::min(str.size(), a_sizetMax - 1);
  memcpy(a_sz, str.data(), n);
  a_sz[n] = 0;
  return (long)n;
}

void Trim(char* a_sz) {
  char* psz = a_sz;
  while (*psz == ' ' || *psz == '\t') psz++;
  // Source and target overlap, which memmove allows and strcpy does not. The + 1 moves the
  // terminator too.
  memmove(a_sz, psz, strlen(psz) + 1);
  // Leading line ends are kept, but trailing ones are removed along with blanks and tabs.
  size_t n = strlen(a_sz);
  while (n && strchr(" \t\r\n", a_sz[n - 1])) a_sz[--n] = 0;
}

void RemoveChars(char* a_sz, const char* a_szChars) {
  char* pszOut = a_sz;
  // Works in place: the write position never passes the read position, because each character read
  // writes at most one.
  for (char* psz = a_sz; *psz; psz++)
    if (!strchr(a_szChars, *psz)) *pszOut++ = *psz;
  *pszOut = 0;
}

void LowerInfoText(char* a_sz) {
  // The cast matters: tolower is undefined for the negative values that a signed char gives for
  // bytes above 127.
  for (; *a_sz; a_sz++) *a_sz = (char)tolower((unsigned char)*a_sz);
}

// "NAME=" style value: trimmed, unquoted, lower case, at most 63 characters.
void NameValue(const char* a_sz, char* a_szOut) {
  // The text is cut to 63 characters before it is trimmed, so leading blanks count towards the
  // limit. a_szOut must hold 64 bytes. For example, "CentOS" in double quotes becomes centos.
  char sz[64];
  snprintf(sz, sizeof(sz), "%s", a_sz);
  Trim(sz);
  RemoveChars(sz, "\"'");
  LowerInfoText(sz);
  snprintf(a_szOut, 64, "%s", sz);
}

// "VERSION=" style value as "%02d%02d": trimmed, lower case, cut at the first
// space and '_', quotes and every 'v' removed.
void VersionValue(const char* a_sz, char* a_szOut) {
  char sz[64];
  snprintf(sz, sizeof(sz), "%s", a_sz);
  Trim(sz);
  LowerInfoText(sz);
  RemoveChars(sz, "\"'");
  // The quotes must be gone before this cut and the numbers are read after it: a quoted 12
  // (bookworm) becomes 12, then "1200".
  sz[strcspn(sz, " _")] = 0;
  RemoveChars(sz, "v");
  long lMajor = strtol(sz, nullptr, 10);
  const char* pszDot = strchr(sz, '.');
  // Only the first two numbers count: "7.9.2009" gives 7 and 9, hence "0709". Without a dot the
  // minor number is 0.
  long lMinor = pszDot ? strtol(pszDot + 1, nullptr, 10) : 0;
  // Adding 100 before the second remainder brings negative numbers into 0 to 99 as well, so the
  // result has exactly four digits. Text without a leading number gives "0000", which
  // KeyValueRelease still counts as a version found.
  snprintf(a_szOut, 16, "%02d%02d", (int)(lMajor % 100 + 100) % 100, (int)(lMinor % 100 + 100) % 100);
}

struct OsCfgDistName {
  const char* szName;
  int iDistribution;
  // True when the name may stand anywhere in the text, as "suse" does in "opensuse-leap"; false
  // asks for an exact match.
  bool blContains;
};
// Identities as the release files give them (NAME/DISTRIB_ID, or the ID of
// os-release, which is why "centos" and "rhel" are here too).
const OsCfgDistName s_aoscfgdistname[] = {
    {"debian", 3, false},    {"fedora", 4, false},   {"gentoo", 5, false}, {"kylin", 6, false},
    {"mandrake", 7, false},  {"neokylin", 8, false}, {"redhat", 9, false}, {"rhel", 9, false},
    {"centos", 2, false},    {"slackware", 10, false}, {"suse", 11, true}, {"ubuntu", 12, false},
    {"uos", 13, false},      {"yellowdog", 14, false}, {nullptr, 1, false},
};

// Expects lower case text, as NameValue produces it, because the comparison heeds case. The first
// matching row decides, and 1 stands for a name that is not in the table.
int DistributionOf(const char* a_szName) {
  for (const OsCfgDistName* p = s_aoscfgdistname; p->szName; p++)
    if (p->blContains ? strstr(a_szName, p->szName) != nullptr : strcmp(a_szName, p->szName) == 0)
      return p->iDistribution;
  return 1;
}

// The raw text: line ends turned into tabs.
void SetRaw(OsCfgDistribution* a_p, const char* a_sz) {
  // Text longer than szRaw is cut; the loop below then works on the copy and leaves the caller's
  // buffer as it was.
  snprintf(a_p->szRaw, sizeof(a_p->szRaw), "%s", a_sz);
  for (char* psz = a_p->szRaw; *psz; psz++)
    if (*psz == '\n' || *psz == '\r') *psz = '\t';
}

// os-release or lsb-release: true when both a name and a version were found.
// os-release's ID= and VERSION_ID= are preferred: they are meant for programs
// (NAME= of Debian is "Debian GNU/Linux" and its VERSION= "12 (bookworm)").
bool KeyValueRelease(const char* a_szPath, const char* const a_aszName[], const char* const a_aszVersion[],
                     OsCfgDistribution* a_p, char* a_szWork, size_t a_sizetWork) {
  if (ReadText(a_szPath, a_szWork, a_sizetWork < 8192 ? a_sizetWork : 8192) < 0) return false;
  // The raw text must be taken before the loop, since strtok_r writes terminators into the work
  // buffer. It stays in a_p even when this function returns false.
  SetRaw(a_p, a_szWork);
  // Index 0 holds the preferred pair of keys and index 1 the second choice. A null key name marks
  // a pair that is not used.
  char aszName[2][64] = {"", ""}, aszVersion[2][16] = {"", ""};
  char* pszState = nullptr;
  for (char* pszLine = strtok_r(a_szWork, "\r\n", &pszState); pszLine; pszLine = strtok_r(nullptr, "\r\n", &pszState)) {
    for (int i = 0; i < 2; i++) {
      if (!a_aszName[i]) continue;
      size_t nName = strlen(a_aszName[i]), nVersion = strlen(a_aszVersion[i]);
      // The comparison starts at the beginning of the line and includes the '=', so "ID=" matches
      // neither "VERSION_ID=" nor "ID_LIKE=". If a key occurs twice, the later line wins.
      if (!strncmp(pszLine, a_aszName[i], nName)) NameValue(pszLine + nName, aszName[i]);
      if (!strncmp(pszLine, a_aszVersion[i], nVersion)) VersionValue(pszLine + nVersion, aszVersion[i]);
    }
  }
  for (int i = 0; i < 2; i++) {
    // Name and version must come from the same pair; an ID= is never joined with a VERSION=. With
    // ID=ubuntu and VERSION_ID="22.04" the name becomes ubuntu2204 and the distribution 12.
    if (!aszName[i][0] || !aszVersion[i][0]) continue;
    snprintf(a_p->szName, sizeof(a_p->szName), "%s%s", aszName[i], aszVersion[i]);
    a_p->iDistribution = DistributionOf(aszName[i]);
    return true;
  }
  return false;
}

// The two numbers after a_szAfter (any case) in the text, 0 when absent.
void NumbersAfter(const char* a_szText, const char* a_szAfter, long* a_plMajor, long* a_plMinor) {
  *a_plMajor = *a_plMinor = 0;
  // With a null a_szAfter the search starts at the beginning of the text. The scan for a digit
  // stops at the line end, so a number on a later line is not taken.
  const char* psz = a_szAfter ? strcasestr(a_szText, a_szAfter) : a_szText;
  if (!psz) return;
  if (a_szAfter) psz += strlen(a_szAfter);
  while (*psz && !isdigit((unsigned char)*psz) && *psz != '\n') psz++;
  if (!isdigit((unsigned char)*psz)) return;
  char* pszEnd = nullptr;
  *a_plMajor = strtol(psz, &pszEnd, 10);
  // "CentOS Linux release 7.9.2009 (Core)" with "release" gives 7 and 9. Without a dot right after
  // the first number the minor number stays 0.
  if (*pszEnd == '.') *a_plMinor = strtol(pszEnd + 1, nullptr, 10);
}

// A row for a release file whose name already tells the distribution. iDistribution also selects
// the parser in OsCfgLoadDistribution: 8 and 11 have branches of their own, the rest use
// NumbersAfter.
struct OsCfgReleaseFile {
  const char* szFile;
  int iDistribution;
  const char* szPrefix;  // name prefix of "%s%02ld%02ld"
  const char* szAfter;   // the numbers follow this text; null: the first number
};
// The order counts, because the first file accepted ends the search. A system that has both
// centos-release and redhat-release is reported as centos.
const OsCfgReleaseFile s_aoscfgreleasefile[] = {
    {"SuSE-release", 11, "suse", "VERSION"},         {"mandrake-release", 7, "mandrake", "release"},
    {"centos-release", 2, "centos", "release"},      {"fedora-release", 4, "fedora", "release"},
    {"redhat-release", 9, "redhat", "release"},      {"slackware-release", 10, "slackware", nullptr},
    {"debian-release", 3, "debian", nullptr},        {"system-release", 8, "neokylin", nullptr},
    {"yellowdog-release", 14, "yellowdog", nullptr}, {"gentoo-release", 5, "gentoo", nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Kernel release "5.15.0-91-generic": each dotted part's leading number as
// "%02d", joined, padded with zeros, cut to 8 digits.
void KernelVersion(const char* a_szRelease, char* a_szOut, size_t a_sizetOut) {
  char szRelease[128], szDigits[64] = "";
  snprintf(szRelease, sizeof(szRelease), "%s", a_szRelease);
  char* pszState = nullptr;
  for (char* psz = strtok_r(szRelease, ".", &pszState); psz; psz = strtok_r(nullptr, ".", &pszState)) {
    size_t n = strlen(szDigits);
    // Leaves room for two more digits and the terminator; a release with very many dots simply
    // stops here.
    if (n + 3 >= sizeof(szDigits)) break;
    // atoi stops at the first character that is not a digit, so the part "0-91-generic" counts as
    // 0.
    snprintf(szDigits + n, sizeof(szDigits) - n, "%02d", atoi(psz) % 100);
  }
  char szPadded[80];
  // "5.15.0-91-generic" gives the digits 051500, and the padding and the cut turn them into
  // "05150000". An empty release gives eight zeros.
  snprintf(szPadded, sizeof(szPadded), "%s00000000", szDigits);
  snprintf(a_szOut, a_sizetOut, "%.8s", szPadded);
}

// Fills a_pu with the registers EAX, EBX, ECX and EDX in that order. On processors of another
// family the four values stay zero.
void Cpuid(unsigned a_uLeaf, unsigned* a_pu) {
  a_pu[0] = a_pu[1] = a_pu[2] = a_pu[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  __cpuid_count(a_uLeaf, 0, a_pu[0], a_pu[1], a_pu[2], a_pu[3]);
#else
  (void)a_uLeaf;
#endif
}

// Builds the processor table in two steps: features and names from the identification instruction,
// then the clock of each processor from /proc/cpuinfo. If the second step fails, the table is kept
// with clocks of 0.
void LoadProcessors(OsCfgSystemInfo* a_p) {
  long lCount = sysconf(_SC_NPROCESSORS_ONLN);
  if (lCount < 1) lCount = 1;
  // One record more than there are processors, so that index lCount can be written below. calloc
  // matters too, because the vendor texts rely on zeroed bytes for their terminators.
  OsCfgProcessor* pProc = (OsCfgProcessor*)calloc((size_t)lCount + 1, sizeof(OsCfgProcessor));
  if (!pProc) {
    OSLOGCFG(OS_LOG_ASSERT, "calloc failed...");
    // lProcessors stays 0 after this, so BadProcessor then refuses every index and the getters
    // serve nothing.
    return;
  }
  OsCfgProcessor& r = pProc[0];
  r.ulProcessBits = r.ulMachineBits = 64;
  unsigned u[4];
#if defined(__x86_64__) || defined(__i386__)
  Cpuid(0, u);
  unsigned uMax = u[0];
  memcpy(r.szVendor, &u[1], 4);
  // Leaf 0 gives the vendor text in the order EBX, EDX, ECX, which is why u[3] is copied before
  // u[2].
  memcpy(r.szVendor + 4, &u[3], 4);
  memcpy(r.szVendor + 8, &u[2], 4);
  if (uMax >= 1) {
    Cpuid(1, u);
    // The signature is split into four-bit fields: 0x906EA gives stepping 10, model 14 and family
    // 6.
    r.ulStepping = u[0] & 0xF;
    r.ulModel = (u[0] >> 4) & 0xF;
    r.ulFamily = (u[0] >> 8) & 0xF;
    r.blFpu = u[3] & 1u;
    r.blMmx = (u[3] >> 23) & 1u;
    r.blSse = (u[3] >> 25) & 1u;
    r.blSse2 = (u[3] >> 26) & 1u;
    r.blHyperthreading = (u[3] >> 28) & 1u;
    r.blSse3 = u[2] & 1u;
    r.blSsse3 = (u[2] >> 9) & 1u;
    r.blSse41 = (u[2] >> 19) & 1u;
    r.blSse42 = (u[2] >> 20) & 1u;
    r.blPopcnt = (u[2] >> 23) & 1u;
    // This bit tells that a hypervisor is present; only then is its leaf read. The call overwrites
    // u, so it has to follow the feature bits above. The hypervisor text lies in EBX, ECX, EDX,
    // unlike the processor's vendor text.
    if ((u[2] >> 31) & 1u) {
      Cpuid(0x40000000u, u);
      memcpy(r.szHyperVendor, &u[1], 4);
      memcpy(r.szHyperVendor + 4, &u[2], 4);
      memcpy(r.szHyperVendor + 8, &u[3], 4);
    }
  }
  Cpuid(0x80000000u, u);
  unsigned uExtMax = u[0];
  // Leaves above the highest one reported must not be read as data. If that value is below
  // 0x80000001, the loop does not run and these fields stay zero.
  for (unsigned uLeaf = 0x80000001u; uLeaf <= uExtMax && uLeaf <= 0x80000008u; uLeaf++) {
    Cpuid(uLeaf, u);
    if (uLeaf == 0x80000001u) {
      r.blSse4a = (u[2] >> 6) & 1u;
      r.bl3dnow = (u[3] >> 31) & 1u;
    } else if (uLeaf >= 0x80000002u && uLeaf <= 0x80000004u) {
      // Leaves 0x80000002 to 0x80000004 go to offsets 0, 16 and 32, each giving 16 characters.
      memcpy(r.szModel + (uLeaf - 0x80000002u) * 16, u, 16);
    } else if (uLeaf == 0x80000006u) {
      // The upper half of ECX is the second level cache in kilobytes: 0x0200 there means 512.
      r.ulCacheKb = (u[2] >> 16) & 0xFFFFu;
    }
  }
  r.szModel[48] = 0;
  // The model text can be padded with blanks, so it is trimmed.
  Trim(r.szModel);
#else
  (void)u;
#endif
  for (long l = 1; l <= lCount; l++) pProc[l] = pProc[0];
  for (long l = 0; l <= lCount; l++) pProc[l].iIndex = (int)l;
  // Published before the clocks are read, so that the early returns below leave a usable table.
  // The static record owns the memory from here on.
  a_p->lProcessors = lCount;
  a_p->poscfgprocessor = pProc;

  // Clocks from /proc/cpuinfo.
  long lSize = COsCfg::GetEnvLong("QVM_FORCECPUINFO", 1000000);
  if (lSize < 2) return;
  char* szCpuinfo = (char*)malloc((size_t)lSize);
  if (!szCpuinfo) return;
  if (ReadText("/proc/cpuinfo", szCpuinfo, (size_t)lSize) >= 0) {
    // A "cpu MHz" line belongs to the "processor" line before it, so the record chosen last is
    // remembered between lines.
    OsCfgProcessor* pSelected = &pProc[0];
    char* pszState = nullptr;
    for (char* psz = strtok_r(szCpuinfo, "\n", &pszState); psz; psz = strtok_r(nullptr, "\n", &pszState)) {
      char* pszColon = strchr(psz, ':');
      // Because a character must follow the colon, pszColon + 2 below points at worst to the
      // terminator.
      if (!pszColon || !pszColon[1]) continue;
      if (!strncmp(psz, "processor", 9)) {
        long l = strtol(pszColon + 2, nullptr, 10);
        if (l >= 0 && l <= lCount) pSelected = &pProc[l];
      } else if (!strncmp(psz, "cpu MHz", 7)) {
        // The fraction is dropped: "cpu MHz : 2400.123" is stored as 2400.
        pSelected->ulMhz = strtoul(pszColon + 2, nullptr, 10);
      }
    }
  }
  free(szCpuinfo);
}

const OsCfgProcessor* Processor(int a_iProcessor) {
  // The index is not checked here; callers go through BadProcessor first. Null means that there is
  // no table.
  return s_oscfgsysteminfo.poscfgprocessor ? &s_oscfgsysteminfo.poscfgprocessor[a_iProcessor] : nullptr;
}

}  // namespace

// Tries os-release, then lsb-release, then the older files of the table, and stops at the first
// that yields a name. The result is preset to distribution 1 and "LINUX", so it holds valid texts
// even when nothing is found. A null folder means /etc.
void OsCfgLoadDistribution(const char* a_szEtcFolder, OsCfgDistribution* a_p) {
  a_p->iDistribution = 1;
  snprintf(a_p->szName, sizeof(a_p->szName), "LINUX");
  a_p->szRaw[0] = 0;
  if (!a_szEtcFolder) a_szEtcFolder = "/etc";
  const size_t sizetWork = 65536;
  char* szWork = (char*)malloc(sizetWork);
  if (!szWork) {
    OSLOGCFG(OS_LOG_ASSERT, "calloc failed...");
    return;
  }
  char szPath[512];
  // The name and version lists are matched by index, so an entry added to one needs its partner in
  // the other.
  static const char* const s_aszOsName[] = {"ID=", "NAME="};
  static const char* const s_aszOsVersion[] = {"VERSION_ID=", "VERSION="};
  static const char* const s_aszLsbName[] = {"DISTRIB_ID=", nullptr};
  static const char* const s_aszLsbVersion[] = {"DISTRIB_RELEASE=", nullptr};
  // A path that does not fit is not read (cut, it names another file).
  bool blDone = snprintf(szPath, sizeof(szPath), "%s/os-release", a_szEtcFolder) < (int)sizeof(szPath) &&
                KeyValueRelease(szPath, s_aszOsName, s_aszOsVersion, a_p, szWork, sizetWork);
  if (!blDone) {
    blDone = snprintf(szPath, sizeof(szPath), "%s/lsb-release", a_szEtcFolder) < (int)sizeof(szPath) &&
             KeyValueRelease(szPath, s_aszLsbName, s_aszLsbVersion, a_p, szWork, sizetWork);
  }
  for (const OsCfgReleaseFile* pr = s_aoscfgreleasefile; !blDone && pr->szFile; pr++) {
    if (snprintf(szPath, sizeof(szPath), "%s/%s", a_szEtcFolder, pr->szFile) >= (int)sizeof(szPath)) continue;
    long lRead = ReadText(szPath, szWork, strcmp(pr->szFile, "system-release") ? sizetWork : 8192);
    if (lRead < 0) continue;
    long lMajor = 0, lMinor = 0;
    if (pr->iDistribution == 8) {
      SetRaw(a_p, szWork);
      if (lRead && !strcasestr(szWork, "neokylin")) {
        // The raw text was stored just above and is cleared again, so that another system's file
        // does not appear as this one's description.
        a_p->szRaw[0] = 0;  // another system's file: go on
        continue;
      }
      // The first word that begins with a digit.
      for (const char* psz = szWork; *psz; psz++)
        if (isdigit((unsigned char)*psz) && (psz == szWork || isspace((unsigned char)psz[-1]))) {
          // The digit must start a word: in "x86 7.4" the 86 is passed over and 7 and 4 are taken.
          NumbersAfter(psz, nullptr, &lMajor, &lMinor);
          break;
        }
    } else if (pr->iDistribution == 11) {
      // The line that begins with "VERSION": the number after its last '='.
      for (const char* psz = szWork; psz && *psz; psz = strchr(psz, '\n') ? strchr(psz, '\n') + 1 : nullptr) {
        if (strncasecmp(psz, "VERSION", 7)) continue;
        size_t nLine = strcspn(psz, "\n");
        char szLine[256];
        // Works on a copy of this one line, so that strrchr cannot find an '=' further down the
        // file.
        snprintf(szLine, sizeof(szLine), "%.*s", (int)(nLine < 255 ? nLine : 255), psz);
        const char* pszEq = strrchr(szLine, '=');
        if (pszEq) NumbersAfter(pszEq + 1, nullptr, &lMajor, &lMinor);
        // Only the first line that begins with VERSION is looked at. "VERSION = 15" gives 15 and
        // 0, hence the name suse1500.
        break;
      }
    } else {
      NumbersAfter(szWork, pr->szAfter, &lMajor, &lMinor);
    }
    a_p->iDistribution = pr->iDistribution;
    // The remainder keeps each number to two digits: mandrake 10.1 becomes mandrake1001.
    snprintf(a_p->szName, sizeof(a_p->szName), "%s%02ld%02ld", pr->szPrefix, lMajor % 100, lMinor % 100);
    blDone = true;
  }
  free(szWork);
  // With no raw text from a file, the short name stands in for it, so that szRaw is not left
  // empty.
  if (!a_p->szRaw[0]) snprintf(a_p->szRaw, sizeof(a_p->szRaw), "%s", a_p->szName);
}

// Fills the record on the first call; later calls return at once.
void COsCfgImpl::LoadSystemInfo() {
  OsCfgSystemInfo& r = s_oscfgsysteminfo;
  if (r.blLoaded) return;
  // Set before the work starts, so that a query made while loading, for example from a log line,
  // returns here instead of starting the load again. Such a query sees a record that is only
  // partly filled.
  r.blLoaded = true;
  r.lPlatform = 3;
  struct utsname un;
  // If uname fails, the empty text gives the version "00000000".
  KernelVersion(uname(&un) == 0 ? un.release : "", r.szKernelVersion, sizeof(r.szKernelVersion));
  // Copies the whole array, which needs both members to have the same size.
  memcpy(r.szVersion, r.szKernelVersion, sizeof(r.szVersion));
  snprintf(r.szBuild, sizeof(r.szBuild), "0");
  OsCfgLoadDistribution("/etc", &r.oscfgdistribution);
  LoadProcessors(&r);
  LoadMemoryInfo();
}

// Runs once with the first load and again whenever InfoGetLongLong is asked for free memory or
// load. If the file cannot be read, the earlier figures stay.
void COsCfgImpl::LoadMemoryInfo() {
  OsCfgSystemInfo& r = s_oscfgsysteminfo;
  char* sz = (char*)malloc(65536);
  if (!sz) return;
  if (ReadText("/proc/meminfo", sz, 65536) >= 0) {
    char* pszState = nullptr;
    for (char* psz = strtok_r(sz, "\n", &pszState); psz; psz = strtok_r(nullptr, "\n", &pszState)) {
      char* pszColon = strchr(psz, ':');
      if (!pszColon || !pszColon[1]) continue;
      // The file counts in kilobytes: 16384 kB becomes 16777216 bytes. strtoull skips the blanks
      // before the number.
      unsigned long long ull = strtoull(pszColon + 2, nullptr, 10) * 1024ull;
      if (!strncmp(psz, "MemTotal", 8)) r.ullTotalPhysical = ull;
      else if (!strncmp(psz, "MemFree", 7)) r.ullFreePhysical = ull;
      else if (!strncmp(psz, "SwapTotal", 9)) r.ullTotalSwap = ull;
      else if (!strncmp(psz, "SwapFree", 8)) r.ullFreeSwap = ull;
    }
  }
  free(sz);
  // The test prevents a division by zero when the total is unknown. With 8000000000 bytes in total
  // and 2000000000 free, one percent is 80000000, 25 percent is free and the load is 75.
  if (r.ullTotalPhysical / 100 > 0) r.ulLoad = (unsigned long)(100 - r.ullFreePhysical / (r.ullTotalPhysical / 100));
}

// Looks for the root volume once and keeps the result. The serial number stays empty when the root
// is not mounted through a by-uuid path.
void LoadWMI() {
  OsCfgSystemInfo& r = s_oscfgsysteminfo;
  if (r.blWmi) return;
  r.blWmi = true;
  snprintf(r.szVolumeDeviceId, sizeof(r.szVolumeDeviceId), "/");
  char* sz = (char*)malloc(65536);
  if (sz && ReadText("/proc/mounts", sz, 65536) >= 0) {
    static const char s_szPrefix[] = "/dev/disk/by-uuid/";
    char* pszState = nullptr;
    for (char* psz = strtok_r(sz, "\n", &pszState); psz; psz = strtok_r(nullptr, "\n", &pszState)) {
      // The blanks around the slash pick the mount point "/" itself, not one such as "/home".
      if (strncmp(psz, s_szPrefix, sizeof(s_szPrefix) - 1) || !strstr(psz, " / ")) continue;
      // The text form of a UUID has 36 characters, so the copy ends before the rest of the mount
      // line.
      snprintf(r.szVolumeSerialNumber, sizeof(r.szVolumeSerialNumber), "%.36s", psz + sizeof(s_szPrefix) - 1);
      break;
    }
  }
  free(sz);
  OSLOGCFG(OS_LOG_DEBUG, "OS_CFGINFO_VOLUME_DEVICEID.............<%s>", r.szVolumeDeviceId);
  OSLOGCFG(OS_LOG_DEBUG, "OS_CFGINFO_VOLUME_SERIALNUMBER.........<%s>", r.szVolumeSerialNumber);
}

// Asks the system anew on each call and returns a static buffer that the next call overwrites. If
// the name cannot be read, the result is empty.
const char* GetNetworkHostname() {
  static char s_szHostname[512];
  char sz[512] = "";
  if (gethostname(sz, sizeof(sz) - 1) != 0) sz[0] = 0;
  // gethostname need not terminate a name that it had to cut, so the last byte is set here.
  sz[sizeof(sz) - 1] = 0;
  // Keeps the short name: "host.domain" becomes "host".
  sz[strcspn(sz, ".")] = 0;
  snprintf(s_szHostname, sizeof(s_szHostname), "%s", sz);
  OSLOGCFG(OS_LOG_DEBUG, "OS_CFGINFO_NETWORK_HOSTNAME...........%s", s_szHostname);
  return s_szHostname;
}

namespace {

// True (after logging) when the processor index is out of range.
bool BadProcessor(const char* a_szFunction, bool a_blString, EOSCFGINFO a_eoscfginfo, int a_iProcessor,
                  bool a_blLog) {
  COsCfgImpl::LoadSystemInfo();
  long lCount = s_oscfgsysteminfo.lProcessors;
  // The extra record at index lCount is not reachable from outside. The test also applies to items
  // that have nothing to do with a processor, so callers pass 0 for those.
  if (a_iProcessor >= 0 && a_iProcessor < lCount) return false;
  if (a_blLog) {
    if (a_blString)
      OSLOGCFG(OS_LOG_ERROR, "%s: Unsupported...%d %ld >= %ld", a_szFunction, (int)a_eoscfginfo, (long)a_iProcessor,
               lCount);
    else
      OSLOGCFG(OS_LOG_ERROR, "%s: Unsupported...%ld >= %ld", a_szFunction, (long)a_iProcessor, lCount);
  }
  return true;
}

// Flag items (B, and numbers for L and LL); false in *a_pblServed otherwise.
bool Flag(EOSCFGINFO a_eoscfginfo, const OsCfgProcessor& r, bool* a_pblServed) {
  *a_pblServed = true;
  switch (a_eoscfginfo) {
    case OS_CFGINFO_CPU_IS_FPU: return r.blFpu;
    case OS_CFGINFO_CPU_IS_MMX: return r.blMmx;
    case OS_CFGINFO_CPU_IS_SSE: return r.blSse;
    case OS_CFGINFO_CPU_IS_SSE2: return r.blSse2;
    case OS_CFGINFO_CPU_IS_SSE3: return r.blSse3;
    case OS_CFGINFO_CPU_IS_SSSE3: return r.blSsse3;
    case OS_CFGINFO_CPU_IS_SSE41: return r.blSse41;
    case OS_CFGINFO_CPU_IS_SSE42: return r.blSse42;
    case OS_CFGINFO_CPU_IS_SSE4A: return r.blSse4a;
    case OS_CFGINFO_CPU_IS_POPCNT: return r.blPopcnt;
    case OS_CFGINFO_CPU_IS_3DNOW: return r.bl3dnow;
    case OS_CFGINFO_CPU_IS_HYPERTHREADING: return r.blHyperthreading;
    default: *a_pblServed = false; return false;
  }
}

// Numbers served by both InfoGetLong and InfoGetLongLong.
bool Number(EOSCFGINFO a_eoscfginfo, int a_iProcessor, long long* a_pll) {
  OsCfgSystemInfo& s = s_oscfgsysteminfo;
  // The cast to int lets the plain numbers below stand as cases beside the named items.
  switch ((int)a_eoscfginfo) {
    case OS_CFGINFO_OS_DISTRIBUTION: *a_pll = s.oscfgdistribution.iDistribution; return true;
    // These three items are answered with 0 and count as served, so no error is logged for them.
    case 6:
    case 8:
    case 44: *a_pll = 0; return true;
    case OS_CFGINFO_OS_PLATFORM: *a_pll = s.lPlatform; return true;
    case OS_CFGINFO_MEM_LOAD: *a_pll = (long long)s.ulLoad; return true;
    case OS_CFGINFO_CPU_TOTAL: *a_pll = s.lProcessors; return true;
    default: break;
  }
  // Items above concern the whole system and need no table; from here on a processor record is
  // required.
  const OsCfgProcessor* p = Processor(a_iProcessor);
  if (!p) return false;
  bool blServed;
  bool bl = Flag(a_eoscfginfo, *p, &blServed);
  if (blServed) {
    *a_pll = bl;
    return true;
  }
  switch (a_eoscfginfo) {
    case OS_CFGINFO_CPU_CACHESIZE: *a_pll = (long long)p->ulCacheKb; return true;
    case OS_CFGINFO_CPU_FAMILY: *a_pll = (long long)p->ulFamily; return true;
    case OS_CFGINFO_CPU_LEVEL: *a_pll = (long long)p->ulLevel; return true;
    case OS_CFGINFO_CPU_MODEL: *a_pll = (long long)p->ulModel; return true;
    case OS_CFGINFO_CPU_MHZ: *a_pll = (long long)p->ulMhz; return true;
    case OS_CFGINFO_CPU_STEPPING: *a_pll = (long long)p->ulStepping; return true;
    case OS_CFGINFO_CPU_PROCESSBITS: *a_pll = (long long)p->ulProcessBits; return true;
    case OS_CFGINFO_CPU_MACHINEBITS: *a_pll = (long long)p->ulMachineBits; return true;
    default: return false;
  }
}

}  // namespace

// Returns "(nodata)" for a bad index or an unsupported item, and "***none***" for a processor text
// when there is no table. The result is never null for the texts held in the record.
const char* COsCfg::InfoGetString(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (BadProcessor("COsCfg::InfoGetString", true, a_eoscfginfo, a_iProcessor, a_blLog)) return "(nodata)";
  OsCfgSystemInfo& s = s_oscfgsysteminfo;
  const OsCfgProcessor* p = Processor(a_iProcessor);
  switch (a_eoscfginfo) {
    case OS_CFGINFO_OS_BUILDSTRING: return s.szBuild;
    case OS_CFGINFO_OS_NAMESTRING: return s.oscfgdistribution.szName;
    case OS_CFGINFO_OS_NAMERAWSTRING: return s.oscfgdistribution.szRaw;
    case OS_CFGINFO_OS_VERSIONSTRING: return s.szVersion;
    case OS_CFGINFO_OS_KERNELVERSIONSTRING: return s.szKernelVersion;
    case OS_CFGINFO_OS_USERNAME:
      // The name is looked up at the first request and kept, so a later change of user is not seen
      // once a name is stored.
      if (!s.szUsername[0]) snprintf(s.szUsername, sizeof(s.szUsername), "%s", COsCfg::GetUsername());
      return s.szUsername;
    case OS_CFGINFO_CPU_MODELSTRING: return p ? p->szModel : "***none***";
    case OS_CFGINFO_CPU_VENDORSTRING: return p ? p->szVendor : "***none***";
    case OS_CFGINFO_CPU_HYPERVENDORSTRING: return p ? p->szHyperVendor : "***none***";
    case OS_CFGINFO_VOLUME_DEVICEID: LoadWMI(); return s.szVolumeDeviceId;
    case OS_CFGINFO_VOLUME_SERIALNUMBER: LoadWMI(); return s.szVolumeSerialNumber;
    case OS_CFGINFO_NETWORK_HOSTNAME: return GetNetworkHostname();
    default: break;
  }
  if (a_blLog) OSLOGCFG(OS_LOG_ERROR, "COsCfg::InfoGetString: Unsupported...%d", (int)a_eoscfginfo);
  return "(nodata)";
}

unsigned long COsCfg::InfoGetLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (BadProcessor("COsCfg::InfoGetLong", false, a_eoscfginfo, a_iProcessor, a_blLog)) return 0;
  if (a_eoscfginfo == OS_CFGINFO_OS_KERNELVERSIONSTRING)
    return strtoul(s_oscfgsysteminfo.szKernelVersion, nullptr, 10);
  long long ll = 0;
  // OS_CFGINFO_CPU_IS_SSSE3 is refused here, while InfoGetLongLong and InfoGetBool serve it. A
  // result of 0 can mean a real zero or an unsupported item; only the log tells them apart.
  if (a_eoscfginfo != OS_CFGINFO_CPU_IS_SSSE3 && Number(a_eoscfginfo, a_iProcessor, &ll)) return (unsigned long)ll;
  if (a_blLog) OSLOGCFG(OS_LOG_ERROR, "COsCfg::InfoGetLong: Unsupported...%d", (int)a_eoscfginfo);
  return 0;
}

long long COsCfg::InfoGetLongLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (BadProcessor("COsCfg::InfoGetLongLong", false, a_eoscfginfo, a_iProcessor, a_blLog)) return 0;
  OsCfgSystemInfo& s = s_oscfgsysteminfo;
  switch (a_eoscfginfo) {
    case OS_CFGINFO_MEM_AVAILABLEPHYSICAL:
    case OS_CFGINFO_MEM_AVAILABLEVIRTUAL:
    case OS_CFGINFO_MEM_AVAILABLEPAGEFILE:
    // Free sizes and load change while the process runs, so they are read again; the other items
    // are answered from the last reading.
    case OS_CFGINFO_MEM_LOAD: COsCfgImpl::LoadMemoryInfo(); break;
    default: break;
  }
  switch (a_eoscfginfo) {
    case OS_CFGINFO_MEM_TOTALPHYSICAL: return (long long)s.ullTotalPhysical;
    case OS_CFGINFO_MEM_AVAILABLEPHYSICAL: return (long long)s.ullFreePhysical;
    // The "virtual" items report swap space, not the sum of memory and swap.
    case OS_CFGINFO_MEM_TOTALVIRTUAL: return (long long)s.ullTotalSwap;
    case OS_CFGINFO_MEM_AVAILABLEVIRTUAL: return (long long)s.ullFreeSwap;
    case OS_CFGINFO_MEM_TOTALPAGEFILE: return (long long)s.ullTotalPageFile;
    case OS_CFGINFO_MEM_AVAILABLEPAGEFILE: return (long long)s.ullFreePageFile;
    default: break;
  }
  long long ll = 0;
  if (Number(a_eoscfginfo, a_iProcessor, &ll)) return ll;
  if (a_blLog) OSLOGCFG(OS_LOG_ERROR, "COsCfg::InfoGetLongLong: Unsupported...%d", (int)a_eoscfginfo);
  return 0;
}

bool COsCfg::InfoGetBool(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog) {
  if (BadProcessor("COsCfg::InfoGetBool", false, a_eoscfginfo, a_iProcessor, a_blLog)) return false;
  const OsCfgProcessor* p = Processor(a_iProcessor);
  bool blServed = false;
  // Without a record blServed stays false, so the call ends in the log line below.
  bool bl = p ? Flag(a_eoscfginfo, *p, &blServed) : false;
  if (blServed) return bl;
  if (a_blLog) OSLOGCFG(OS_LOG_ERROR, "COsCfg::InfoGetBool: Unsupported...%d", (int)a_eoscfginfo);
  return false;
}

// Gives 0 when the processor table could not be allocated, because index 0 is then already out of
// range.
unsigned long COsCfg::NumberOfProcessors() { return InfoGetLong(OS_CFGINFO_CPU_TOTAL, 0, true); }
