// os_cosfile_fs.cpp: whole reads and writes of a descriptor, and the
// listing of the processes that hold files open (read from /proc through
// the file layer's system reader).
#include "os_cosfile.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"

bool OsFileWriteFully(int a_fd, const void* a_pv, size_t a_sizet) {
  const char* pch = static_cast<const char*>(a_pv);
  while (a_sizet > 0) {
    ssize_t w = write(a_fd, pch, a_sizet);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    pch += w;
    a_sizet -= (size_t)w;
  }
  return true;
}

bool OsFileReadBounded(int a_fd, size_t a_sizetMax, std::string* a_pstr) {
  a_pstr->clear();
  struct stat st;
  if (fstat(a_fd, &st) != 0) st.st_mode = 0;
  if (S_ISREG(st.st_mode) && (uint64_t)st.st_size > (uint64_t)a_sizetMax) {
    errno = EFBIG;
    return false;
  }
  // A regular file's bytes go into one block of its size.
  if (S_ISREG(st.st_mode)) a_pstr->reserve((size_t)st.st_size);
  char ach[16384];
  for (;;) {
    const ssize_t n = read(a_fd, ach, sizeof(ach));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if ((size_t)n > a_sizetMax - a_pstr->size()) {
      a_pstr->clear();
      a_pstr->shrink_to_fit();
      errno = EFBIG;
      return false;
    }
    a_pstr->append(ach, (size_t)n);
  }
}

namespace {

constexpr size_t kPathSize = 512;
constexpr size_t kListingBytes = 1024u * 1024u;
constexpr int kInUseRecords = 256;
// Bounds of what FilesInUse reads of /proc: a process's name is at most 16
// bytes, its mappings far below 64 MiB; 2^22 is the most processes the
// kernel allows, and far more descriptors than a process holds.
constexpr size_t kProcessNameMax = 4096;
constexpr size_t kMapsMax = 64u << 20;
constexpr size_t kProcessesMax = 1u << 22;
constexpr size_t kDescriptorsMax = 1u << 22;

// Blocks of the tracked memory manager (none without it).
void* FsAlloc(size_t a_sizetBytes, const char* a_szName) { return OSMEMALLOC(a_sizetBytes, a_szName); }

void FsFree(void* a_pv) { OSMEMFREE(a_pv); }

// The listing being built: lines "program pid kind target" of the targets
// that hold one of the names, the line shape of the usual open-files
// listing, read from /proc without starting any program.
struct Listing {
  char* szOut;
  size_t sizetOut;
  size_t sizetUsed;
  const char* const* aszNames;
  int iNames;
};

bool Wanted(const Listing& a_listing, const char* a_szTarget) {
  for (int i = 0; i < a_listing.iNames; i++)
    if (strstr(a_szTarget, a_listing.aszNames[i])) return true;
  return false;
}

// Adds one line when its target is wanted; a line that does not fit is left out.
void AddLine(Listing* a_plisting, const char* a_szComm, unsigned long long a_ullPid, const char* a_szKind,
             const char* a_szTarget) {
  if (!Wanted(*a_plisting, a_szTarget)) return;
  char line[kPathSize + 128];
  int ln = snprintf(line, sizeof line, "%s %llu %s %s\n", a_szComm, a_ullPid, a_szKind, a_szTarget);
  if (ln <= 0 || (size_t)ln >= sizeof line || a_plisting->sizetUsed + (size_t)ln >= a_plisting->sizetOut) return;
  memcpy(a_plisting->szOut + a_plisting->sizetUsed, line, (size_t)ln);
  a_plisting->sizetUsed += (size_t)ln;
}

// The entries of a folder of /proc (processes, descriptors) in the order of
// their numbers, as the kernel lists them, into a_pvecName; false when it
// cannot be listed.
bool NumberedEntries(const char* a_szFolder, size_t a_sizetMax, std::vector<std::string>* a_pvecName) {
  std::vector<OsFsEntry> vecEntry;
  const int iListed = OsFsListSystem(a_szFolder, a_sizetMax, &vecEntry);
  a_pvecName->clear();
  if (iListed < 0 && iListed != -E2BIG) return false;
  for (const OsFsEntry& entry : vecEntry)
    if (entry.strName[0] != '.') a_pvecName->push_back(entry.strName);
  std::stable_sort(a_pvecName->begin(), a_pvecName->end(), [](const std::string& a_str1, const std::string& a_str2) {
    return strtoull(a_str1.c_str(), nullptr, 10) < strtoull(a_str2.c_str(), nullptr, 10);
  });
  return true;
}

// The target of a process's link below /proc; false when it cannot be read
// or does not fit (left out, not cut).
bool LinkTarget(const std::string& a_strLink, char* a_szTarget, size_t a_sizetTarget) {
  std::string strTarget;
  if (OsFsReadSystem(a_strLink.c_str(), a_sizetTarget - 1, &strTarget, OS_FSSYS_LINK) <= 0) return false;
  memcpy(a_szTarget, strTarget.data(), strTarget.size());
  a_szTarget[strTarget.size()] = '\0';
  return true;
}

// The program name of a process, blanks made '_'; false when it cannot be read.
bool ProcessName(unsigned long long a_ullPid, char* a_szComm, size_t a_sizetComm) {
  std::string strComm;
  if (OsFsReadSystem(("/proc/" + std::to_string(a_ullPid) + "/comm").c_str(), kProcessNameMax, &strComm) <= 0)
    return false;
  COsString::SStrCpy(a_szComm, a_sizetComm, strComm.substr(0, a_sizetComm - 1).c_str());
  a_szComm[strcspn(a_szComm, "\r\n")] = '\0';
  for (char* c = a_szComm; *c; c++)
    if (*c == ' ' || *c == '\t') *c = '_';
  return a_szComm[0] != '\0';
}

// The current folder of the process ("cwd").
void ListFolder(Listing* a_plisting, const char* a_szComm, unsigned long long a_ullPid) {
  char target[kPathSize];
  if (!LinkTarget("/proc/" + std::to_string(a_ullPid) + "/cwd", target, sizeof target)) return;
  AddLine(a_plisting, a_szComm, a_ullPid, "cwd", target);
}

// Every open descriptor (by its number).
void ListDescriptors(Listing* a_plisting, const char* a_szComm, unsigned long long a_ullPid) {
  const std::string strFolder = "/proc/" + std::to_string(a_ullPid) + "/fd";
  char target[kPathSize];
  std::vector<std::string> vecFd;
  NumberedEntries(strFolder.c_str(), kDescriptorsMax, &vecFd);
  for (const std::string& strFd : vecFd) {
    if (!LinkTarget(strFolder + "/" + strFd, target, sizeof target)) continue;
    AddLine(a_plisting, a_szComm, a_ullPid, strFd.c_str(), target);
  }
}

// Every file mapped into the process ("mem"), once per file: a file mapped
// in several pieces lists each piece.
void ListMappings(Listing* a_plisting, const char* a_szComm, unsigned long long a_ullPid) {
  std::string strMaps;
  if (OsFsReadSystem(("/proc/" + std::to_string(a_ullPid) + "/maps").c_str(), kMapsMax, &strMaps) < 0) return;
  const size_t sizetFirst = a_plisting->sizetUsed;
  char line[kPathSize + 128];
  for (size_t sizetAt = 0; sizetAt < strMaps.size();) {
    size_t sizetEnd = strMaps.find('\n', sizetAt);
    if (sizetEnd == std::string::npos) sizetEnd = strMaps.size();
    const size_t sizetLen = sizetEnd - sizetAt;
    const size_t sizetFrom = sizetAt;
    sizetAt = sizetEnd + 1;
    // Longer than any path we list: left out.
    if (sizetLen >= sizeof line - 1) continue;
    memcpy(line, strMaps.data() + sizetFrom, sizetLen);
    line[sizetLen] = '\0';
    // "start-end perms offset dev inode path": the path follows the fifth field.
    char* pc = line;
    for (int iField = 0; iField < 5 && *pc; iField++) {
      pc += strcspn(pc, " \t");
      pc += strspn(pc, " \t");
    }
    if (*pc != '/' || !Wanted(*a_plisting, pc)) continue;
    char entry[kPathSize + 32];
    int ln = snprintf(entry, sizeof entry, " mem %s\n", pc);
    if (ln <= 0 || (size_t)ln >= sizeof entry) continue;
    a_plisting->szOut[a_plisting->sizetUsed] = '\0';
    if (strstr(a_plisting->szOut + sizetFirst, entry)) continue;
    AddLine(a_plisting, a_szComm, a_ullPid, "mem", pc);
  }
}

// Lists what every process we may look at holds: its current folder, its
// open descriptors and the files it maps. -1 when /proc cannot be read.
long ListOpenFiles(char* a_szOut, size_t a_sizetOut, const char* const* a_aszNames, int a_iNames) {
  Listing listing = {a_szOut, a_sizetOut, 0, a_aszNames, a_iNames};
  std::vector<std::string> vecPid;
  if (!NumberedEntries("/proc/", kProcessesMax, &vecPid)) return -1;
  char comm[64];
  for (const std::string& strPid : vecPid) {
    char* end = nullptr;
    unsigned long long pid = strtoull(strPid.c_str(), &end, 10);
    if (!pid || !end || *end) continue;
    if (!ProcessName(pid, comm, sizeof comm)) continue;
    ListFolder(&listing, comm, pid);
    ListDescriptors(&listing, comm, pid);
    ListMappings(&listing, comm, pid);
  }
  a_szOut[listing.sizetUsed] = '\0';
  return (long)listing.sizetUsed;
}

void ParseFilesInUse(char* a_szListing, const char* const* a_aszNames, int a_iNames,
                                OsFileAndProcess* a_posList, bool a_blOnePerProcess) {
  int count = 0;
  char* state = nullptr;
  for (char* line = strtok_r(a_szListing, "\r\n", &state); line && count < kInUseRecords - 1;
       line = strtok_r(nullptr, "\r\n", &state)) {
    for (int i = 0; i < a_iNames; i++) {
      char* match = strstr(line, a_aszNames[i]);
      if (!match || match - line < 2 || (match[-1] != ' ' && match[-1] != '\t')) continue;
      const char* p = line + strspn(line, " \t");
      size_t progLen = strcspn(p, " \t");
      const char* second = p + progLen;
      second += strspn(second, " \t");
      unsigned long long pid = strtoull(second, nullptr, 10);
      if (pid == 0) continue;
      if (a_blOnePerProcess) {
        bool seen = false;
        for (int k = 0; k < count && !seen; k++) seen = a_posList[k].u64ProcessId == pid;
        if (seen) continue;
      }
      OsFileAndProcess* rec = &a_posList[count++];
      snprintf(rec->szProgram, sizeof rec->szProgram, "%.*s", (int)progLen, p);
      snprintf(rec->szFile, sizeof rec->szFile, "%s", match);
      rec->u64ProcessId = pid;
      break;
    }
  }
  qsort(a_posList, (size_t)count, sizeof(OsFileAndProcess), COsFile::CompareOsFileAndProcess);
}

}  // namespace

int COsFile::CompareOsFileAndProcess(const void* a_pvA, const void* a_pvB) {
  return memcmp(a_pvA, a_pvB, sizeof(OsFileAndProcess));
}

EOSSTS COsFile::FilesInUse(const char** a_aszFiles, OsFileAndProcess** a_pposList, bool a_blOnePerProcess,
                           bool /*a_blReserved*/) {
  if (!a_aszFiles || !a_pposList) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return OS_STS_BADARG;
  }
  *a_pposList = (OsFileAndProcess*)FsAlloc(sizeof(OsFileAndProcess) * kInUseRecords, "OsFileAndProcess");
  if (!*a_pposList) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return OS_STS_NOMEMORY;
  }
  int names = 0;
  while (a_aszFiles[names] && a_aszFiles[names][0]) names++;
  if (!names) return OS_STS_SUCCESS;

  char* listing = (char*)FsAlloc(kListingBytes, "FilesInUse");
  if (!listing) {
    OSLOG(OS_LOG_ERROR, "OsMemQuickAlloc failed...");
    return OS_STS_SUCCESS;
  }
  if (ListOpenFiles(listing, kListingBytes, a_aszFiles, names) < 0) {
    OSLOG(OS_LOG_ERROR, "fread failed...");
    FsFree(listing);
    return OS_STS_SUCCESS;
  }
  ParseFilesInUse(listing, a_aszFiles, names, *a_pposList, a_blOnePerProcess);
  FsFree(listing);
  return OS_STS_SUCCESS;
}
