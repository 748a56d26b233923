// db_profilepackage.cpp: writing, checking and unpacking profile packages.
//
// A package comes from outside (another machine, another user), so nothing
// in its footer is trusted: paths are checked part by part and opened below
// the working folder without following links, numbers are read strictly and
// every stretch of data is checked against the package's size in 64 bits.
// Nor is its size: a file larger than any export makes is refused unread,
// and of one that may be a package only the end that can hold the footer is
// read whole; each file's bytes are copied a piece at a time.
#include "db_profilepackage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_fs.h"

// The test seam (tests/support/db_profilepackage_seam.h).
using PFNDBPROFILEPACKAGEMOVE = int (*)(int a_iDir, const char* a_szFrom, const char* a_szTo, unsigned a_uFlags);
void DbProfilePackageSetMove(PFNDBPROFILEPACKAGEMOVE a_pfn);

namespace {

constexpr size_t kPackagePathSize = 512;
constexpr char kMarker[] = "*PROFILEPACKAGE*";
constexpr size_t kMarkerSize = 16;
constexpr char kRootTag[] = "<packagelist>";
constexpr size_t kRootTagSize = 13;
constexpr size_t kSmallest = 26;  // a package must be longer than this
constexpr unsigned kFooterTaskSize = 1048576;
// The largest package an export makes: its offsets and sizes are 32-bit
// numbers, so the marker and the data end by 4 GiB - 1, and the footer is
// the text of a task of kFooterTaskSize bytes. A larger file is no package
// of ours and is refused before any of it is read.
constexpr uint64_t kLargestPackage = (uint64_t)UINT32_MAX + kFooterTaskSize;
// The footer lies within this many bytes of the end (its task's size); the
// import reads no more than that of the end to find it.
constexpr size_t kFooterWindow = kFooterTaskSize;
// A file's bytes go from the package to the unpacked file in pieces of this
// size.
constexpr size_t kCopyPiece = 65536;
constexpr int kMaxDepth = 32;
// The names one folder of an export may hold.
constexpr size_t kFolderNamesMax = 65536;

PFNDBPROFILEPACKAGEMOVE s_pfnMove = nullptr;

// A rename inside the held folder a_iDir (renameat2 flags: RENAME_EXCHANGE,
// RENAME_NOREPLACE or 0); 0 or -1 with errno.
int Move(int a_iDir, const char* a_szFrom, const char* a_szTo, unsigned a_uFlags) {
  if (s_pfnMove) return s_pfnMove(a_iDir, a_szFrom, a_szTo, a_uFlags);
  const unsigned uOpts = ((a_uFlags & RENAME_EXCHANGE) ? OS_FSRENAME_EXCHANGE : 0u) |
                         ((a_uFlags & RENAME_NOREPLACE) ? OS_FSRENAME_NOREPLACE : 0u);
  const int iRc = OsFsRenameAt(a_iDir, a_szFrom, a_iDir, a_szTo, uOpts);
  if (iRc == 0) return 0;
  errno = -iRc;
  return -1;
}

// The file or folder a_szRelative ('/'-separated plain names) below the
// held folder a_iTop as an export takes it: folders that pass the chain of
// trust, no link followed, a regular file of root or this user with one
// name. The descriptor and its fstat, or -errno.
int OpenTaken(int a_iTop, const char* a_szRelative, struct stat* a_pst) {
  const char* szSlash = strrchr(a_szRelative, '/');
  const std::string strFolder = szSlash ? std::string(a_szRelative, (size_t)(szSlash - a_szRelative)) : std::string();
  const int iDir = OsFsOpenDir(a_iTop, strFolder.c_str(), OS_FSDIR_BELOW, 0);
  if (iDir < 0) return iDir;
  const char* szName = szSlash ? szSlash + 1 : a_szRelative;
  struct stat st;
  int iFd = OsFsStatAt(iDir, szName, &st);
  if (iFd == 0)
    iFd = S_ISDIR(st.st_mode) ? OsFsOpenDir(iDir, szName, OS_FSDIR_BELOW, 0)
                              : OsFsOpenAt(iDir, szName, O_RDONLY, OS_FSFILE_ONELINK | OS_FSFILE_OURS);
  close(iDir);
  if (iFd >= 0 && fstat(iFd, a_pst) != 0) {
    const int iErr = errno;
    close(iFd);
    return -iErr;
  }
  return iFd;
}

// Removes a_szName of the held folder a_iDir with everything below it.
bool RemoveTree(int a_iDir, const char* a_szName) { return OsFsRemoveAt(a_iDir, a_szName, OS_FSREMOVE_TREE) == 0; }

// Writes the package a_szPackage whole into its folder, held through the
// chain of trust, by a rename there: a link at its name is replaced, never
// followed. False, the refusal logged, when the folder fails the chain.
bool WriteInCallersFolder(const char* a_szPackage, const void* a_pv, size_t a_sizet) {
  OsFsCallerDir cd;
  const int iRc = OsFsOpenCallerDir(a_szPackage, 0, &cd);
  if (iRc == -EACCES) {
    char szFolder[kPackagePathSize];
    const char* szSlash = strrchr(a_szPackage, '/');
    snprintf(szFolder, sizeof(szFolder), "%.*s", szSlash ? (int)(szSlash - a_szPackage) : 1, szSlash ? a_szPackage : ".");
    OsTrustLogRefusal("Export refused, the package's folder is not ours to trust", szFolder);
  }
  if (iRc != 0) return false;
  const bool blOk = OsFsReplaceAt(cd.iDir, cd.szName, a_pv, a_sizet) == 0;
  close(cd.iDir);
  return blOk;
}

bool Join(char* a_szOut, const char* a_szA, const char* a_szB) {
  int n = a_szA[0] ? snprintf(a_szOut, kPackagePathSize, "%s/%s", a_szA, a_szB) : snprintf(a_szOut, kPackagePathSize, "%s", a_szB);
  return n >= 0 && (size_t)n < kPackagePathSize;
}

// ---- Export ---------------------------------------------------------------

struct ExportEntry {
  bool blFolder;
  uint64_t u64Size;
  char szRelative[kPackagePathSize];
  ExportEntry* next;
};

struct ExportList {
  ExportEntry* head;
  ExportEntry* tail;
  uint64_t u64Data;  // bytes of all files
};

void FreeList(ExportList* a_plist) {
  while (a_plist->head) {
    ExportEntry* next = a_plist->head->next;
    OSMEMFREE(a_plist->head);
    a_plist->head = next;
  }
  a_plist->tail = nullptr;
}

bool Append(ExportList* a_plist, const ExportEntry& a_e) {
  ExportEntry* pe = (ExportEntry*)OSMEMALLOC(sizeof(ExportEntry), "ExportEntry");
  if (!pe) {
    OSLOG(OS_LOG_DEBUG, "OsMemAlloc failed...");
    return false;
  }
  *pe = a_e;
  if (a_plist->tail) a_plist->tail->next = pe;
  else a_plist->head = pe;
  a_plist->tail = pe;
  a_plist->u64Data += pe->u64Size;
  return true;
}

// Lists the folder open at a_iDir, depth first, through descriptors: each
// name is opened without following a link and taken only as a collector
// takes it (a folder or a single-named regular file of root or this user),
// so a package carries the user's own files, never what a link points at or
// what another user put there.
bool Collect(ExportList* a_plist, int a_iDir, const char* a_szRelative, int a_iDepth) {
  if (a_iDepth > kMaxDepth) return false;
  std::vector<OsFsEntry> vecEntries;
  const int iListed = OsFsListAt(a_iDir, kFolderNamesMax, &vecEntries);
  if (iListed < 0) {
    OSLOG(OS_LOG_DEBUG, "Export failed, the folder cannot be listed whole...<%s> %d", a_szRelative, -iListed);
    return false;
  }
  for (const OsFsEntry& entry : vecEntries) {
    ExportEntry e = {};
    if (!Join(e.szRelative, a_szRelative, entry.strName.c_str())) return false;
    struct stat st;
    const int iFd = OpenTaken(a_iDir, entry.strName.c_str(), &st);
    if (iFd < 0) {
      OSLOG(OS_LOG_DEBUG, "Left out of the package...<%s> %d", e.szRelative, -iFd);
      continue;
    }
    e.blFolder = S_ISDIR(st.st_mode);
    e.u64Size = e.blFolder ? 0 : (uint64_t)st.st_size;
    bool blOk = Append(a_plist, e);
    if (blOk && e.blFolder && !Collect(a_plist, iFd, e.szRelative, a_iDepth + 1)) {
      OSLOG(OS_LOG_DEBUG, "Export failed...<%s>", e.szRelative);
      blOk = false;
    }
    close(iFd);
    if (!blOk) return false;
  }
  return true;
}

void AddItem(COsXmlTask* a_ptask, const char* a_szType, const uint64_t* a_pu64Offset, const uint64_t* a_pu64Bytes,
             const char* a_szPath) {
  a_ptask->StartCommand("packageitem", 1);
  a_ptask->AddArgument("type", a_szType, false);
  if (a_pu64Offset) a_ptask->AddArgument("offset", (unsigned long)*a_pu64Offset, false);
  if (a_pu64Bytes) a_ptask->AddArgument("bytes", (unsigned long)*a_pu64Bytes, false);
  if (a_szPath) a_ptask->AddArgumentSafe("path", a_szPath);
  a_ptask->FinalizeCommand("packageitem");
}

bool BuildFooter(COsXmlTask* a_ptask, const ExportList& a_list) {
  a_ptask->StartNonTask("packagelist", 0);
  const uint64_t u64Zero = 0, u64Marker = kMarkerSize;
  AddItem(a_ptask, "cookie", &u64Zero, &u64Marker, nullptr);
  uint64_t u64Offset = kMarkerSize;
  for (const ExportEntry* pe = a_list.head; pe; pe = pe->next) {
    if (pe->blFolder) {
      AddItem(a_ptask, "directory", nullptr, nullptr, pe->szRelative);
    } else {
      AddItem(a_ptask, "file", &u64Offset, &pe->u64Size, pe->szRelative);
      u64Offset += pe->u64Size;
    }
  }
  a_ptask->FinalizeNonTask("packagelist");
  return !a_ptask->IsError(true) && a_ptask->GetTaskBuffer();
}

// Reads exactly a_u64Size bytes of the file a_szRelative below the held
// folder a_iTop, opened again as the list took it (no link followed).
bool ReadExactly(int a_iTop, const char* a_szRelative, char* a_pb, uint64_t a_u64Size) {
  struct stat st;
  int fd = OpenTaken(a_iTop, a_szRelative, &st);
  if (fd < 0) return false;
  bool blOk = S_ISREG(st.st_mode) && (uint64_t)st.st_size == a_u64Size;
  uint64_t u64Done = 0;
  while (blOk && u64Done < a_u64Size) {
    ssize_t r = read(fd, a_pb + u64Done, (size_t)(a_u64Size - u64Done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) blOk = false;
    else u64Done += (uint64_t)r;
  }
  close(fd);
  return blOk;
}

// ---- Import ---------------------------------------------------------------

// Where a package's bytes are read from: its descriptor, by position, or
// bytes already in memory (iFd -1). Nothing is read past u64Size, the size
// the package had when it was looked at, even when the file grows since.
struct PackageSource {
  int iFd;
  const char* pb;
  uint64_t u64Size;
};

// Reads a_sizet bytes at a_u64Offset of the package; false when they do
// not lie inside it or cannot be read.
bool ReadAt(const PackageSource& a_src, uint64_t a_u64Offset, char* a_pb, size_t a_sizet) {
  if (a_u64Offset > a_src.u64Size || (uint64_t)a_sizet > a_src.u64Size - a_u64Offset) return false;
  if (a_src.iFd < 0) {
    memcpy(a_pb, a_src.pb + a_u64Offset, a_sizet);
    return true;
  }
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t r = pread(a_src.iFd, a_pb + sizetDone, a_sizet - sizetDone, (off_t)(a_u64Offset + sizetDone));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    sizetDone += (size_t)r;
  }
  return true;
}

// Whether a package of a_u64Size bytes may be one an export made: longer
// than the smallest, no longer than the largest (logged when not).
bool SizeAcceptable(uint64_t a_u64Size) {
  if (a_u64Size <= kSmallest) {
    OSLOG(OS_LOG_DEBUG, "File is too small to be a profile package...");
    return false;
  }
  if (a_u64Size > kLargestPackage) {
    OSLOG(OS_LOG_ERROR, "Import refused, the file is larger than any profile package (%llu bytes, at most %llu)...",
          (unsigned long long)a_u64Size, (unsigned long long)kLargestPackage);
    return false;
  }
  return true;
}

struct PackageItem {
  char szType[16];
  uint64_t u64Offset;
  uint64_t u64Bytes;
  char szPath[kPackagePathSize];
  bool blBad;  // a number or the path could not be read
};

// A decimal number of at most 20 digits, nothing else, no 64-bit wrap.
bool ParseNumber(const char* a_sz, uint64_t* a_pu64) {
  size_t n = strlen(a_sz);
  if (n == 0 || n > 20) return false;
  uint64_t u = 0;
  for (size_t i = 0; i < n; i++) {
    if (a_sz[i] < '0' || a_sz[i] > '9') return false;
    unsigned d = (unsigned)(a_sz[i] - '0');
    if (u > (UINT64_MAX - d) / 10) return false;
    u = u * 10 + d;
  }
  *a_pu64 = u;
  return true;
}

// Relative, parts separated by single "/", no empty, "." or ".." part, no
// backslash.
bool PathAcceptable(const char* a_szPath) {
  if (!a_szPath[0] || a_szPath[0] == '/' || strchr(a_szPath, '\\')) return false;
  const char* p = a_szPath;
  for (;;) {
    const char* end = strchr(p, '/');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!end) return true;
    p = end + 1;
  }
}

// Opens the folder that holds the path's last part, walking from a_fdWork
// without following links; *a_pszLeaf points at the last part. -1 on failure.
int OpenParent(int a_fdWork, char* a_szPath, char** a_pszLeaf) {
  char* szSlash = strrchr(a_szPath, '/');
  *a_pszLeaf = szSlash ? szSlash + 1 : a_szPath;
  if (szSlash) *szSlash = '\0';
  const int fd = OsFsOpenDir(a_fdWork, szSlash ? a_szPath : "", OS_FSDIR_BELOW, 0);
  if (szSlash) *szSlash = '/';
  return fd < 0 ? -1 : fd;
}

bool MakeFolder(int a_fdWork, PackageItem* a_pitem) {
  char* szLeaf = nullptr;
  int fd = OpenParent(a_fdWork, a_pitem->szPath, &szLeaf);
  if (fd < 0) return false;
  // A folder as a new one of the process would be, never open to others'
  // writes; one this package made before (listed twice) is taken.
  const int fdFolder = OsFsOpenDir(fd, szLeaf, OS_FSDIR_MAKE | OS_FSDIR_BELOW, 0777 & ~OsFsCreationMask() & ~022);
  close(fd);
  if (fdFolder < 0) return false;
  close(fdFolder);
  return true;
}

// Copies a_u64Bytes bytes at a_u64Offset of the package into the file
// open at a_fdFile, a piece at a time through a_pbPiece (kCopyPiece bytes).
bool CopyOut(const PackageSource& a_src, uint64_t a_u64Offset, uint64_t a_u64Bytes, int a_fdFile, char* a_pbPiece) {
  for (uint64_t u64Done = 0; u64Done < a_u64Bytes;) {
    const size_t sizet = (size_t)std::min<uint64_t>(kCopyPiece, a_u64Bytes - u64Done);
    if (!ReadAt(a_src, a_u64Offset + u64Done, a_pbPiece, sizet) || !OsFileWriteFully(a_fdFile, a_pbPiece, sizet))
      return false;
    u64Done += sizet;
  }
  return true;
}

bool MakeFile(int a_fdWork, PackageItem* a_pitem, const PackageSource& a_src, char* a_pbPiece) {
  // Inside the package, in 64 bits: offset <= size and bytes <= size - offset.
  if (a_pitem->u64Bytes &&
      (a_pitem->u64Offset > a_src.u64Size || a_pitem->u64Bytes > a_src.u64Size - a_pitem->u64Offset))
    return false;
  char* szLeaf = nullptr;
  int fd = OpenParent(a_fdWork, a_pitem->szPath, &szLeaf);
  if (fd < 0) return false;
  // A new name, or one this package made before (listed twice): never a
  // link, never anything but a regular file of this user.
  int fdFile = OsFsOpenAt(fd, szLeaf, O_WRONLY | O_TRUNC, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0666);
  close(fd);
  if (fdFile < 0) return false;
  bool blOk = CopyOut(a_src, a_pitem->u64Offset, a_pitem->u64Bytes, fdFile, a_pbPiece);
  if (close(fdFile) != 0) blOk = false;
  return blOk;
}

// Reads the children of the current packageitem into the record.
void ReadItem(COsXml* a_pxml, PackageItem* a_pitem) {
  memset(a_pitem, 0, sizeof(*a_pitem));
  if (a_pxml->NodeChild() != OS_STS_SUCCESS) return;
  do {
    char szName[16];
    if (a_pxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS) continue;
    char szNumber[32];
    if (!strcmp(szName, "type")) {
      if (a_pxml->NodeGetContent(a_pitem->szType, sizeof(a_pitem->szType), false) != OS_STS_SUCCESS)
        a_pitem->szType[0] = '\0';
      if (!strcmp(a_pitem->szType, "cookie")) return;
    } else if (!strcmp(szName, "offset") || !strcmp(szName, "bytes")) {
      uint64_t* pu64 = szName[0] == 'o' ? &a_pitem->u64Offset : &a_pitem->u64Bytes;
      if (a_pxml->NodeGetContent(szNumber, sizeof(szNumber), false) != OS_STS_SUCCESS ||
          !ParseNumber(szNumber, pu64))
        a_pitem->blBad = true;
    } else if (!strcmp(szName, "path")) {
      if (a_pxml->NodeGetContent(a_pitem->szPath, sizeof(a_pitem->szPath), false) != OS_STS_SUCCESS)
        a_pitem->blBad = true;
    }
  } while (a_pxml->NodeSibling() == OS_STS_SUCCESS);
}

// Creates what one item describes; false ends the import.
bool ApplyItem(int a_fdWork, PackageItem* a_pitem, const PackageSource& a_src, char* a_pbPiece) {
  bool blFolder = !strcmp(a_pitem->szType, "directory");
  if (!blFolder && strcmp(a_pitem->szType, "file")) return true;  // cookie, unknown: nothing to make
  if (a_pitem->blBad || !PathAcceptable(a_pitem->szPath)) {
    OSLOG(OS_LOG_DEBUG, "Refused package item...<%s>", a_pitem->szPath);
    return false;
  }
  return blFolder ? MakeFolder(a_fdWork, a_pitem) : MakeFile(a_fdWork, a_pitem, a_src, a_pbPiece);
}

bool UnpackItems(COsXml* a_pxml, int a_fdWork, const PackageSource& a_src) {
  char szName[16];
  if (a_pxml->NodeRewind() != OS_STS_SUCCESS || a_pxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS ||
      strcmp(szName, "packagelist"))
    return false;
  if (a_pxml->NodeChild() != OS_STS_SUCCESS) return true;
  PackageItem* pitem = (PackageItem*)OSMEMALLOC(sizeof(PackageItem), "PackageItem");
  char* pbPiece = (char*)OSMEMALLOC(kCopyPiece, "package piece");
  bool blOk = pitem && pbPiece;
  while (blOk) {
    if (a_pxml->NodeGetName(szName, sizeof(szName)) == OS_STS_SUCCESS && !strcmp(szName, "packageitem")) {
      a_pxml->NodePush();
      ReadItem(a_pxml, pitem);
      a_pxml->NodePop();
      blOk = ApplyItem(a_fdWork, pitem, a_src, pbPiece);
    }
    if (a_pxml->NodeSibling() != OS_STS_SUCCESS) break;
  }
  OSMEMFREE(pbPiece);
  OSMEMFREE(pitem);
  return blOk;
}

// Whether a_szName in the held folder a_iDir is the folder open at a_iFd.
bool NamesHeld(int a_iDir, const char* a_szName, int a_iFd) {
  struct stat stName, stHeld;
  return OsFsStatAt(a_iDir, a_szName, &stName) == 0 && fstat(a_iFd, &stHeld) == 0 &&
         stName.st_dev == stHeld.st_dev && stName.st_ino == stHeld.st_ino;
}

// The import's target, split into the folder holding it (held through the
// chain of trust, made owner-only when missing) and its plain name. -1,
// logged, when the chain fails or the name is not plain.
int HoldParent(const char* a_szTarget, char* a_szName, size_t a_sizetName) {
  char szParent[kPackagePathSize];
  const char* szSlash = strrchr(a_szTarget, '/');
  const char* szName = szSlash ? szSlash + 1 : a_szTarget;
  if (!szSlash || szSlash == a_szTarget || !OsFsIsPlainName(szName) ||
      snprintf(szParent, sizeof(szParent), "%.*s", (int)(szSlash - a_szTarget), a_szTarget) >= (int)sizeof(szParent) ||
      snprintf(a_szName, a_sizetName, "%s", szName) >= (int)a_sizetName)
    return -1;
  int iParent = OsFsOpenDir(OS_FSBASE_CALLER, szParent, 0, 0);
  if (iParent == -ENOENT) iParent = OsFsOpenDir(OS_FSBASE_CALLER, szParent, OS_FSDIR_MAKE, 0700);
  if (iParent < 0) OsTrustLogRefusal("Import refused, the profile folder's place is not ours to trust", szParent);
  return iParent < 0 ? -1 : iParent;
}

// The old content, aside under a_szName's backup name, is replaced by the
// work folder; put back when that fails. For file systems that cannot
// exchange two names: the target's name is free for a moment.
bool SwapByBackup(int a_iParent, const char* a_szName, const char* a_szWork) {
  char szPrefix[NAME_MAX + 1], szBackup[NAME_MAX + 1];
  if (snprintf(szPrefix, sizeof(szPrefix), ".%s.backup.", a_szName) >= (int)sizeof(szPrefix)) return false;
  const int iBackup = OsFsOpenDir(a_iParent, szPrefix, OS_FSDIR_FRESH, 0700, szBackup, sizeof(szBackup));
  if (iBackup < 0) return false;
  close(iBackup);
  if (Move(a_iParent, a_szName, szBackup, 0) != 0) {
    OSLOG(OS_LOG_ASSERT, "OsFileMove failed...<%s> to <%s>", a_szName, szBackup);
    RemoveTree(a_iParent, szBackup);
    return false;
  }
  if (Move(a_iParent, a_szWork, a_szName, RENAME_NOREPLACE) != 0) {
    OSLOG(OS_LOG_ASSERT, "OsFileMove failed...<%s> to <%s>", a_szWork, a_szName);
    if (Move(a_iParent, szBackup, a_szName, RENAME_NOREPLACE) != 0)
      OSLOG(OS_LOG_ERROR, "Profile folder kept aside, its name is taken...<%s> in <%s>", a_szName, szBackup);
    return false;
  }
  if (!RemoveTree(a_iParent, szBackup)) OSLOG(OS_LOG_ASSERT, "OsFileDelete failed...<%s>", szBackup);
  return true;
}

// Puts the work folder (open at a_iWork, named a_szWork in the held folder
// a_iParent) in place of a_szName there, taking the old folder's mode: the
// two are exchanged in one step (the name never stands free for someone
// else to take), then the old content is removed. No old folder: the work
// folder takes the name only while nothing holds it. A link or a file at
// the name is refused.
bool Swap(int a_iParent, const char* a_szName, int a_iWork, const char* a_szWork) {
  struct stat st;
  const int iLooked = OsFsStatAt(a_iParent, a_szName, &st);
  if (iLooked != 0) {
    errno = -iLooked;
    if (errno == ENOENT && Move(a_iParent, a_szWork, a_szName, RENAME_NOREPLACE) == 0) return true;
    OSLOG(OS_LOG_ASSERT, "OsFileMove failed...<%s> to <%s> %d", a_szWork, a_szName, errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    OSLOG(OS_LOG_ERROR, "Import refused, the profile folder's name holds no folder...<%s>", a_szName);
    return false;
  }
  fchmod(a_iWork, st.st_mode & 07777);
  if (Move(a_iParent, a_szWork, a_szName, RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS) return SwapByBackup(a_iParent, a_szName, a_szWork);
    OSLOG(OS_LOG_ASSERT, "OsFileMove failed...<%s> to <%s> %d", a_szWork, a_szName, errno);
    return false;
  }
  if (!RemoveTree(a_iParent, a_szWork)) OSLOG(OS_LOG_ASSERT, "OsFileDelete failed...<%s>", a_szWork);
  return true;
}

}  // namespace

void DbProfilePackageSetMove(PFNDBPROFILEPACKAGEMOVE a_pfn) { s_pfnMove = a_pfn; }

EOSSTS DbProfilePackageExport(const char* a_szFolder, const char* a_szPackage) {
  if (!a_szFolder || !a_szPackage || !a_szPackage[0]) return DB_STS_FAIL;
  ExportList list = {};
  COsXmlTask* ptask = nullptr;
  char* pb = nullptr;
  EOSSTS sts = DB_STS_FAIL;
  // The folder is held (its chain passes) and read through that descriptor
  // only; a missing one gives an empty package.
  const int iTop = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iTop < 0 && iTop != -ENOENT) {
    OSLOG(OS_LOG_ERROR, "Export refused, the folder is not ours to trust...<%s>", a_szFolder);
    return DB_STS_FAIL;
  }
  if (iTop >= 0 && !Collect(&list, iTop, "", 0)) goto done;
  // Offsets and sizes are 32-bit numbers in the footer.
  if (list.u64Data > (uint64_t)UINT32_MAX - kMarkerSize) {
    OSLOG(OS_LOG_DEBUG, "Export refused, the files do not fit 32-bit offsets...%llu",
          (unsigned long long)list.u64Data);
    goto done;
  }
  ptask = OSMEMNEWLEVEL(OS_LOG_DEBUG, COsXmlTask, nullptr, kFooterTaskSize);
  if (!ptask || !BuildFooter(ptask, list)) goto done;
  {
    const char* szFooter = ptask->GetTaskBuffer();
    size_t sizetFooter = strlen(szFooter);
    size_t sizetAll = kMarkerSize + (size_t)list.u64Data + sizetFooter;
    pb = (char*)OSMEMALLOC(sizetAll, "profile package");
    if (!pb) goto done;
    memcpy(pb, kMarker, kMarkerSize);
    size_t sizetAt = kMarkerSize;
    for (const ExportEntry* pe = list.head; pe; pe = pe->next) {
      if (pe->blFolder || !pe->u64Size) continue;
      if (!ReadExactly(iTop, pe->szRelative, pb + sizetAt, pe->u64Size)) {
        OSLOG(OS_LOG_DEBUG, "Read failed...<%s>", pe->szRelative);
        goto done;
      }
      sizetAt += (size_t)pe->u64Size;
    }
    memcpy(pb + sizetAt, szFooter, sizetFooter);
    // The package goes into its folder held through the chain of trust, by
    // a rename there: a link at its name is replaced, never followed.
    if (!WriteInCallersFolder(a_szPackage, pb, sizetAll)) {
      OSLOG(OS_LOG_DEBUG, "Write failed...");
      goto done;
    }
  }
  sts = DB_STS_SUCCESS;
done:
  if (iTop >= 0) close(iTop);
  OSMEMFREE(pb);
  if (ptask) OSMEMDELETE(ptask);
  FreeList(&list);
  return sts;
}

namespace {

// The footer's root tag, searched backwards from 14 bytes before the end
// within the last kFooterWindow bytes of the package; the footer (from the
// tag to the end) into a_pstrFooter, or false when there is none.
bool ReadFooter(const PackageSource& a_src, std::string* a_pstrFooter) {
  const size_t sizetTail = (size_t)std::min<uint64_t>(a_src.u64Size, kFooterWindow);
  std::string strTail(sizetTail, '\0');
  if (!ReadAt(a_src, a_src.u64Size - sizetTail, &strTail[0], sizetTail)) return false;
  for (size_t i = sizetTail - (kRootTagSize + 1) + 1; i-- > 0;) {
    if (!memcmp(strTail.data() + i, kRootTag, kRootTagSize)) {
      strTail.erase(0, i);
      a_pstrFooter->swap(strTail);
      return true;
    }
  }
  return false;
}

// Unpacks the package, whose size SizeAcceptable took, into the held,
// empty folder a_iWork.
EOSSTS UnpackAt(const PackageSource& a_src, int a_iWork) {
  std::string strFooter;
  if (!ReadFooter(a_src, &strFooter)) {
    OSLOG(OS_LOG_DEBUG, "No footer in profile package...");
    return DB_STS_FAIL;
  }
  COsXml* pxml = OSMEMNEWLEVEL(OS_LOG_DEBUG, COsXml);
  if (!pxml) return DB_STS_FAIL;
  EOSSTS sts = DB_STS_FAIL;
  if (pxml->DocumentLoad(strFooter.data(), (int)strFooter.size()) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_DEBUG, "Failed to load the footer...");
  else if (UnpackItems(pxml, a_iWork, a_src))
    sts = DB_STS_SUCCESS;
  OSMEMDELETE(pxml);
  return sts;
}

// Unpacks into a new owner-only work folder beside the target's name in
// its held folder and swaps it in; the work folder is removed on failure.
EOSSTS ImportAt(const PackageSource& a_src, int a_iParent, const char* a_szName) {
  char szPrefix[NAME_MAX + 1], szWork[NAME_MAX + 1];
  if (snprintf(szPrefix, sizeof(szPrefix), ".%s.import.", a_szName) >= (int)sizeof(szPrefix)) return DB_STS_FAIL;
  const int iWork = OsFsOpenDir(a_iParent, szPrefix, OS_FSDIR_FRESH, 0700, szWork, sizeof(szWork));
  if (iWork < 0) {
    OSLOG(OS_LOG_DEBUG, "Failed to create new profile directory...<%s> %d", a_szName, -iWork);
    return DB_STS_FAIL;
  }
  EOSSTS sts = UnpackAt(a_src, iWork);
  if (sts == DB_STS_SUCCESS && !Swap(a_iParent, a_szName, iWork, szWork)) sts = DB_STS_FAIL;
  // After a failure the work folder is still under its own name (only this
  // user renames his entries there); it goes whole.
  if (sts != DB_STS_SUCCESS && NamesHeld(a_iParent, szWork, iWork)) RemoveTree(a_iParent, szWork);
  close(iWork);
  return sts;
}

}  // namespace

EOSSTS DbProfilePackageUnpack(const char* a_pbPackage, size_t a_sizet, const char* a_szWork) {
  if (!a_pbPackage || !a_szWork) return DB_STS_FAIL;
  const PackageSource src = {-1, a_pbPackage, (uint64_t)a_sizet};
  if (!SizeAcceptable(src.u64Size)) return DB_STS_FAIL;
  const int iWork = OsFsOpenDir(OS_FSBASE_CALLER, a_szWork, OS_FSDIR_BELOW, 0);
  if (iWork < 0) return DB_STS_FAIL;
  const EOSSTS sts = UnpackAt(src, iWork);
  close(iWork);
  return sts;
}

int DbProfilePackageOpen(const char* a_szPackage) {
  // The package is the user's choice to read from, wherever it lies; where
  // others may make names in its folder no link there is followed and only
  // a file of one name is taken.
  OsFsCallerDir cd;
  int iFd = a_szPackage ? OsFsOpenCallerDir(a_szPackage, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &cd) : -EINVAL;
  if (iFd == 0) {
    iFd = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, cd.blTrusted ? 0u : OS_FSFILE_ONELINK);
    close(cd.iDir);
  }
  if (iFd == -ENOTDIR) iFd = -ENOENT;
  if (iFd < 0) errno = -iFd;
  if (iFd == -ENOENT) OSLOG(OS_LOG_ERROR, "Import failed, file not found...");
  else if (iFd < 0) OSLOG(OS_LOG_ERROR, "Import refused, the package is a link or no plain file...<%s> %d", a_szPackage, errno);
  return iFd < 0 ? -1 : iFd;
}

EOSSTS DbProfilePackageImport(const char* a_szPackage, const char* a_szTarget) {
  if (!a_szPackage || !a_szTarget || !a_szTarget[0]) return DB_STS_FAIL;
  const int iPackage = DbProfilePackageOpen(a_szPackage);
  if (iPackage < 0) return errno == ENOENT ? DB_STS_REFUSED : DB_STS_FAIL;
  const EOSSTS sts = DbProfilePackageImportFrom(iPackage, a_szTarget);
  close(iPackage);
  return sts;
}

EOSSTS DbProfilePackageImportFrom(int a_iPackage, const char* a_szTarget) {
  if (a_iPackage < 0 || !a_szTarget || !a_szTarget[0]) return DB_STS_FAIL;
  // Only the size is looked at before the package is taken: a file larger
  // than any package is refused unread.
  struct stat st;
  if (fstat(a_iPackage, &st) != 0 || !S_ISREG(st.st_mode)) {
    OSLOG(OS_LOG_DEBUG, "Import failed, the package is no regular file...");
    return DB_STS_FAIL;
  }
  const PackageSource src = {a_iPackage, nullptr, (uint64_t)st.st_size};
  if (!SizeAcceptable(src.u64Size)) return DB_STS_FAIL;
  char szName[NAME_MAX + 1];
  const int iParent = HoldParent(a_szTarget, szName, sizeof(szName));
  if (iParent < 0) return DB_STS_FAIL;
  const EOSSTS sts = ImportAt(src, iParent, szName);
  close(iParent);
  return sts;
}
