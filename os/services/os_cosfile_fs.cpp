// os_cosfile_fs.cpp: static COsFile operations on the folder tree and on
// whole files: creating, copying, moving and deleting, permissions, reading
// and writing a whole file, waiting for a file, and listing its users.
//
// None of these touch the process-wide file-creation mask or the current
// folder: folders get their exact mode through fchmod on the new folder, and
// trees are walked by absolute paths, so they are safe while threads run.
#include "os_cosfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_fs.h"
#include "os_logfolder.h"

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
constexpr size_t kCopyBlock = 2u * 1024u * 1024u;
constexpr size_t kListingBytes = 1024u * 1024u;
constexpr int kInUseRecords = 256;
// Bounds of what FilesInUse reads of /proc: a process's name is at most 16
// bytes, its mappings far below 64 MiB; 2^22 is the most processes the
// kernel allows, and far more descriptors than a process holds.
constexpr size_t kProcessNameMax = 4096;
constexpr size_t kMapsMax = 64u << 20;
constexpr size_t kProcessesMax = 1u << 22;
constexpr size_t kDescriptorsMax = 1u << 22;

// Trace file of Create, read once from QVM_TRACE_COSFILE_CREATE.
char s_szTraceCreate[kPathSize];
bool s_blTraceCreateRead = false;
OsSpinLockWord s_uTraceCreateLock = 0;

// Blocks of the tracked memory manager (none without it).
void* FsAlloc(size_t a_sizetBytes, const char* a_szName) { return OSMEMALLOC(a_sizetBytes, a_szName); }

void FsFree(void* a_pv) { OSMEMFREE(a_pv); }

bool IsDotOrDotDot(const char* a_szName) {
  return !strcmp(a_szName, ".") || !strcmp(a_szName, "..");
}

// a_szFolder + "/" + a_szName into a_szOut; false when it does not fit.
bool JoinPath(char* a_szOut, size_t a_sizetOut, const char* a_szFolder, const char* a_szName) {
  size_t folder = strlen(a_szFolder);
  bool slash = folder > 0 && a_szFolder[folder - 1] == '/';
  int n = snprintf(a_szOut, a_sizetOut, "%s%s%s", a_szFolder, slash ? "" : "/", a_szName);
  return n > 0 && (size_t)n < a_sizetOut;
}

// The kind of an item as the search reports it: 1 folder, 3 pipe, socket or
// block device, 2 anything else; 0 when nothing is there, -1 when it cannot
// be told (a path too long, a folder we may not look into). A symbolic link
// reports its target's kind, and *a_pblLink tells that it is a link.
int ItemKind(const char* a_szPath, bool* a_pblLink) {
  struct stat st;
  *a_pblLink = false;
  if (lstat(a_szPath, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  if (S_ISLNK(st.st_mode)) {
    *a_pblLink = true;
    if (stat(a_szPath, &st) != 0) return 2;  // a dangling link is removed as a file
  }
  if (S_ISDIR(st.st_mode)) return 1;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode)) return 3;
  return 2;
}

EOSSTS CreateStatusFromErrno(int a_iErrno) {
  switch (a_iErrno) {
    case ENOENT:
    case ENOTDIR:
      return OS_STS_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return OS_STS_ACCESSDENIED;
    default:
      return OS_STS_FAIL;
  }
}

// Makes one folder every user may write in, whatever the creation mask,
// without changing the mask: the mode is set on the new folder itself. It
// is sticky, so that nobody renames or deletes another user's entries.
int MakeFolder(const char* a_szPath) {
  if (mkdir(a_szPath, 0777) != 0) return errno;
  int fd = open(a_szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = fchmod(fd, 01777) == 0 ? 0 : errno;
  close(fd);
  return rc;
}

void TraceCreateExists(const char* a_szFolder) {
  COsSync::SpinLock(&s_uTraceCreateLock);
  if (!s_blTraceCreateRead) {
    const char* env = getenv("QVM_TRACE_COSFILE_CREATE");
    if (env && strlen(env) < sizeof(s_szTraceCreate)) strcpy(s_szTraceCreate, env);
    s_blTraceCreateRead = true;
  }
  COsSync::SpinUnlock(&s_uTraceCreateLock);
  if (!s_szTraceCreate[0]) return;
  int fd = open(s_szTraceCreate, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[kPathSize + 64];
  int n = snprintf(line, sizeof line, "exists: %15.15s %15.15s %s\r\n", "", "", a_szFolder);
  if (n > 0) {
    size_t len = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
    ssize_t w = write(fd, line, len);
    (void)w;  // a trace line that cannot be written is lost
  }
  close(fd);
}

// Copies the open source into the open destination; 0, or the errno of the
// failing read or write (ENOSPC for a destination that took less).
int CopyBytes(int a_fdSrc, int a_fdDst, char* a_pBuffer) {
  for (;;) {
    ssize_t r = read(a_fdSrc, a_pBuffer, kCopyBlock);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno ? errno : EIO;
    if (r == 0) return 0;
    errno = 0;
    if (!OsFileWriteFully(a_fdDst, a_pBuffer, (size_t)r)) return errno ? errno : ENOSPC;
  }
}

void LogCopyOpenFailed(const char* a_szSrc, const char* a_szDst) {
  OSLOG(OS_LOG_DEBUG, "CopyFile failed...");
  OSLOG(OS_LOG_DEBUG, "src: %s", a_szSrc);
  OSLOG(OS_LOG_DEBUG, "dst: %s", a_szDst);
}

}  // namespace

EOSSTS COsFile::Create(const char* a_szDirectory, const void* /*a_pvSecurity*/) {
  if (!a_szDirectory) {
    OSLOG(OS_LOG_ERROR, "a_szDirectory is NULL...");
    return OS_STS_FAIL;
  }
  // Below the held log folder the folders are made through its descriptor.
  char szReach[kPathSize];
  if (!OsLogFolderReach(a_szDirectory, szReach, sizeof szReach)) {
    OSLOG(OS_LOG_ERROR, "path too long...<%.64s>", a_szDirectory);
    return OS_STS_FAIL;
  }
  a_szDirectory = szReach;
  // An empty path, "/", "." and the like name something that is always there.
  if (a_szDirectory[strspn(a_szDirectory, "./\\")] == '\0') {
    TraceCreateExists(a_szDirectory);
    return OS_STS_EXISTS;
  }
  if (Exists(a_szDirectory)) {
    TraceCreateExists(a_szDirectory);
    return OS_STS_EXISTS;
  }
  OSLOG(OS_LOG_DEBUG, "Creating directory...<%s>", a_szDirectory);
  if (strlen(a_szDirectory) >= kPathSize) {
    OSLOG(OS_LOG_ERROR, "path too long...<%.64s>", a_szDirectory);
    return OS_STS_FAIL;
  }
  char path[kPathSize];
  PathSet(path, sizeof path, a_szDirectory);
  if (!path[0]) return OS_STS_FAIL;

  // Each component in turn, longest last; the leading run of '.' and '/'
  // belongs to the first component.
  size_t lead = strspn(path, "./");
  size_t len = strlen(path);
  for (size_t i = lead; i <= len; i++) {
    if (path[i] != '/' && path[i] != '\0') continue;
    if (i == lead || path[i - 1] == '/') continue;
    char saved = path[i];
    path[i] = '\0';
    int rc = MakeFolder(path);
    if (rc == EEXIST) {
      struct stat st;
      if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) rc = ENOTDIR;
      else rc = 0;
    }
    path[i] = saved;
    if (rc) {
      errno = rc;
      return CreateStatusFromErrno(rc);
    }
  }
  errno = 0;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::CreateBelow(const char* a_szTop, const char* a_szDirectory) {
  if (!a_szTop || !a_szDirectory) return OS_STS_BADARG;
  size_t sizetTop = strlen(a_szTop);
  while (sizetTop > 0 && a_szTop[sizetTop - 1] == '/') sizetTop--;
  if (strncmp(a_szDirectory, a_szTop, sizetTop) != 0 || (a_szDirectory[sizetTop] && a_szDirectory[sizetTop] != '/'))
    return OS_STS_BADARG;
  char path[kPathSize];
  if (strlen(a_szDirectory) >= sizeof path) return OS_STS_FAIL;
  strcpy(path, a_szDirectory);
  for (size_t i = sizetTop + 1; i <= strlen(a_szDirectory); i++) {
    if (path[i] != '/' && path[i] != '\0') continue;
    if (path[i - 1] == '/') continue;
    char saved = path[i];
    path[i] = '\0';
    struct stat st;
    bool missing = lstat(path, &st) != 0;
    path[i] = saved;
    if (missing) break;  // nothing below a missing folder exists yet
    if (!S_ISDIR(st.st_mode)) {
      OSLOG(OS_LOG_ERROR, "not a folder (a link?), nothing made below it...<%s>", a_szDirectory);
      return OS_STS_ACCESSDENIED;
    }
  }
  return Create(a_szDirectory, nullptr);
}

EOSSTS COsFile::Copy(const char* a_szFilename, const char* a_szNewFilename) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
    return OS_STS_BADARG;
  }
  if (!a_szNewFilename) {
    OSLOG(OS_LOG_ERROR, "a_szNewFilename is NULL...");
    return OS_STS_BADARG;
  }
  char szReach[kPathSize];
  if (!OsLogFolderReach(a_szNewFilename, szReach, sizeof szReach)) return OS_STS_FAIL;
  a_szNewFilename = szReach;
  char* buffer = (char*)FsAlloc(kCopyBlock, "COsFile::Copy");
  if (!buffer) return OS_STS_FAIL;

  int src = open(a_szFilename, O_RDONLY | O_CLOEXEC);
  // Not truncated yet: a destination that is the source itself must survive.
  int dst = src < 0 ? -1 : open(a_szNewFilename, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (src < 0 || dst < 0) {
    LogCopyOpenFailed(a_szFilename, a_szNewFilename);
    if (src >= 0) close(src);
    FsFree(buffer);
    return OS_STS_FAIL;
  }
  EOSSTS sts = OS_STS_SUCCESS;
  struct stat ss, ds;
  if (fstat(src, &ss) == 0 && fstat(dst, &ds) == 0 && ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino) {
    OSLOG(OS_LOG_ERROR, "source and destination are the same file...<%s>", a_szFilename);
    sts = OS_STS_FAIL;
  } else if (ftruncate(dst, 0) != 0 && S_ISREG(ds.st_mode)) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szNewFilename);
    sts = OS_STS_FAIL;
  } else {
    int rc = CopyBytes(src, dst, buffer);
    if (rc) {
      OSLOG(OS_LOG_ERROR, "Write failed...<%s> %d", a_szNewFilename, rc);
      sts = OS_STS_FAIL;
    }
  }
  close(src);
  if (close(dst) != 0 && sts == OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s> %d", a_szNewFilename, errno);
    sts = OS_STS_FAIL;
  }
  FsFree(buffer);
  return sts;
}

EOSSTS COsFile::Delete(const char* a_szFilename, EOSFILETYPE a_eosfiletype, EOSBOOL a_eosboolContents,
                       bool a_blWildcard) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
    return OS_STS_BADARG;
  }
  if (a_blWildcard) {
    OsFileInfo* info = (OsFileInfo*)FsAlloc(sizeof(OsFileInfo), "OsFileInfo");
    if (!info) return OS_STS_NOMEMORY;
    for (EOSSTS s = FindFirst(a_szFilename, info); s == OS_STS_SUCCESS; s = FindNext(info)) {
      if (IsDotOrDotDot(info->szName)) continue;
      Delete(info->szFullPath, a_eosfiletype, a_eosboolContents, false);
    }
    FindClose(info);
    FsFree(info);
    return OS_STS_SUCCESS;
  }
  if (strchr(a_szFilename, '*')) {
    OSLOG(OS_LOG_DEBUG, "we don't support deleting with wildcards...");
    return OS_STS_BADARG;
  }
  OSLOG(OS_LOG_DEBUG, "Delete: <%s> %d %d", a_szFilename, (int)a_eosfiletype, (int)a_eosboolContents);
  // Below the held log folder the entries go through its descriptor.
  char szReach[kPathSize];
  if (!OsLogFolderReach(a_szFilename, szReach, sizeof szReach)) return OS_STS_FAIL;
  a_szFilename = szReach;

  bool link = false;
  int kind = ItemKind(a_szFilename, &link);
  if (kind == 0) return OS_STS_SUCCESS;  // nothing there
  if (kind < 0) {
    OSLOG(OS_LOG_DEBUG, "DeleteFile failed...%.64s", a_szFilename);
    return OS_STS_FAIL;
  }
  if (a_eosfiletype == 0 || (int)a_eosfiletype != kind) return OS_STS_FAIL;

  // A link is removed itself, never followed: nothing outside the tree goes.
  if (kind == 1 && !link) {
    if (a_eosboolContents) {
      DIR* dir = opendir(a_szFilename);
      if (!dir) {
        OSLOG(OS_LOG_DEBUG, "RemoveDirectory failed...%s", a_szFilename);
        return OS_STS_FAIL;
      }
      char child[kPathSize];
      EOSSTS sts = OS_STS_SUCCESS;
      while (struct dirent* de = readdir(dir)) {
        if (IsDotOrDotDot(de->d_name)) continue;
        if (!JoinPath(child, sizeof child, a_szFilename, de->d_name)) {
          OSLOG(OS_LOG_ERROR, "path too long...<%s>", a_szFilename);
          sts = OS_STS_FAIL;
          break;
        }
        bool childlink = false;
        int childkind = ItemKind(child, &childlink);
        if (childkind == 0) continue;  // gone meanwhile
        if (childkind < 0) {
          sts = OS_STS_FAIL;
          break;
        }
        sts = Delete(child, (EOSFILETYPE)childkind, 1, false);
        if (sts != OS_STS_SUCCESS) break;
      }
      closedir(dir);
      if (sts != OS_STS_SUCCESS) return sts;
    }
    if (rmdir(a_szFilename) != 0) {
      OSLOG(OS_LOG_DEBUG, "RemoveDirectory failed...%s", a_szFilename);
      return OS_STS_FAIL;
    }
    return OS_STS_SUCCESS;
  }
  if (kind == 2 || link) {
    if (unlink(a_szFilename) != 0) {
      OSLOG(OS_LOG_DEBUG, "DeleteFile failed...%s", a_szFilename);
      return OS_STS_FAIL;
    }
    return OS_STS_SUCCESS;
  }
  return OS_STS_FAIL;
}

EOSSTS COsFile::CopyDirectory(const char* a_szSource, const char* a_szDestination, bool a_blRecursive,
                              EOSSTS (*a_pfnCallback)(OsFileCopyDirectoryInfo*), void* a_pvUser) {
  if (!a_szSource || !a_szDestination) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return OS_STS_BADARG;
  }
  EOSSTS result = OS_STS_SUCCESS;
  auto record = [&result](EOSSTS a_eossts) {
    if (result == OS_STS_SUCCESS) result = a_eossts;
  };
  bool destinationMade = false;
  auto makeDestination = [&]() {
    destinationMade = true;
    EOSSTS s = Create(a_szDestination, nullptr);
    if (s != OS_STS_SUCCESS && s != OS_STS_EXISTS) {
      OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...<%s>", a_szDestination);
      record(s);
    }
  };
  if (!a_pfnCallback) makeDestination();

  OsFileInfo* info = (OsFileInfo*)FsAlloc(sizeof(OsFileInfo), "OsFileInfo");
  if (!info) return OS_STS_NOMEMORY;
  char pattern[kPathSize], target[kPathSize];
  if (!JoinPath(pattern, sizeof pattern, a_szSource, "*")) {
    OSLOG(OS_LOG_ERROR, "path too long...<%s>", a_szSource);
    FsFree(info);
    return OS_STS_FAIL;
  }
  for (EOSSTS s = FindFirst(pattern, info); s == OS_STS_SUCCESS; s = FindNext(info)) {
    if (IsDotOrDotDot(info->szName)) continue;
    bool folder = info->u32Type == 1;
    if (folder && !a_blRecursive) continue;
    if (!JoinPath(target, sizeof target, a_szDestination, info->szName)) {
      OSLOG(OS_LOG_ERROR, "path too long...<%s>", a_szDestination);
      record(OS_STS_FAIL);
      continue;
    }
    if (folder) {
      EOSSTS answer = OS_STS_NOTFOUND;
      if (a_pfnCallback) {
        OsFileCopyDirectoryInfo cdi = {sizeof(OsFileCopyDirectoryInfo), nullptr, info->szFullPath, a_pvUser};
        answer = a_pfnCallback(&cdi);
      }
      if (answer == OS_STS_SUCCESS || answer == OS_STS_NOTFOUND) {
        EOSSTS s2 = CopyDirectory(info->szFullPath, target, true,
                                  answer == OS_STS_SUCCESS ? a_pfnCallback : nullptr, a_pvUser);
        record(s2);
      } else if (answer != OS_STS_CANCEL) {
        OSLOG(OS_LOG_ASSERT, "Unexpected callback status: %d", (int)answer);
        record(answer);
      }
      continue;
    }
    EOSSTS answer = OS_STS_SUCCESS;
    if (a_pfnCallback) {
      OsFileCopyDirectoryInfo cdi = {sizeof(OsFileCopyDirectoryInfo), info, info->szFullPath, a_pvUser};
      answer = a_pfnCallback(&cdi);
    }
    if (answer == OS_STS_CANCEL) continue;
    if (answer != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "Unexpected callback status: %d", (int)answer);
      OSLOG(OS_LOG_ERROR, "OsFileCopy failed...<%s> <%s>", info->szFullPath, target);
      record(answer);
      continue;
    }
    if (!destinationMade) makeDestination();
    // Every file copy is checked, with or without a callback: a copy that
    // failed is never reported as a completed directory copy.
    EOSSTS s2 = Copy(info->szFullPath, target);
    if (s2 != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "OsFileCopy failed...<%s> <%s>", info->szFullPath, target);
      record(s2);
    }
  }
  FindClose(info);
  FsFree(info);
  return result;
}

EOSSTS COsFile::SetFileAccess(const char* a_szFilename, EOSFILEACCESS a_eosfileaccess, bool a_blRecursive,
                              int a_iReserved) {
  if (!a_szFilename) {
    OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
    return OS_STS_BADARG;
  }
  char path[kPathSize];
  if (strlen(a_szFilename) >= sizeof path) {
    OSLOG(OS_LOG_ERROR, "Can't find file to set its access: %.64s", a_szFilename);
    return OS_STS_FILENOTFOUND;
  }
  strcpy(path, a_szFilename);
  size_t len = strlen(path);
  while (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\')) path[--len] = '\0';

  OsFileInfo* info = (OsFileInfo*)FsAlloc(sizeof(OsFileInfo), "OsFileInfo");
  if (!info) return OS_STS_NOMEMORY;
  if (FindFirst(path, info) != OS_STS_SUCCESS) {
    FindClose(info);
    FsFree(info);
    OSLOG(OS_LOG_ERROR, "Can't find file to set its access: %s", path);
    return OS_STS_FILENOTFOUND;
  }
  bool folder = info->u32Type == 1;
  FindClose(info);

  mode_t mode;
  if (a_eosfileaccess == OS_FILEACCESS_READ) {
    mode = 0444;
  } else if (a_eosfileaccess == OS_FILEACCESS_READWRITE) {
    mode = 0770;
  } else {
    OSLOG(OS_LOG_DEBUG, "Invalid file access for SetFileAccess: %d", (int)a_eosfileaccess);
    FsFree(info);
    return OS_STS_BADARG;
  }
  if (a_blRecursive && folder) {
    char pattern[kPathSize];
    if (JoinPath(pattern, sizeof pattern, path, "*")) {
      for (EOSSTS s = FindFirst(pattern, info); s == OS_STS_SUCCESS; s = FindNext(info)) {
        // Links are passed over: their targets lie outside this tree.
        if (IsDotOrDotDot(info->szName) || info->u8Link) continue;
        SetFileAccess(info->szFullPath, a_eosfileaccess, true, a_iReserved);
      }
      FindClose(info);
    }
  }
  FsFree(info);
  return chmod(path, mode) == 0 ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// Opens a whole-file write (share 4) and, for a lock time-out of 0 or
// more, takes the lock on its first byte. 0 and *a_pposfile set; else the
// status and nothing left open.
static EOSSTS OpenWholeFile(COsFile** a_pposfile, const char* a_szFilename, EOSFILEOPEN a_eosfileopen,
                            EOSFILEACCESS a_eosfileaccess, int a_iFailLevel, int a_iLockTimeout) {
  COsFile* file = OSMEMNEW(COsFile);
  if (!file) return OS_STS_FAIL;
  if (file->Open(a_szFilename, a_eosfileopen, a_eosfileaccess, (EOSFILESHARE)4) != OS_STS_SUCCESS) {
    OSLOG(a_iFailLevel, "Open failed...<%s>", a_szFilename);
    OSMEMDELETE(file);
    return OS_STS_FAIL;
  }
  if (a_iLockTimeout >= 0) {
    EOSSTS ls = file->Lock(0, 1, a_iLockTimeout, a_szFilename, true, false);
    if (ls != OS_STS_SUCCESS) {
      if (ls == OS_STS_BUSY) OSLOG(OS_LOG_DEBUG, "Lock timeout...<%s>", a_szFilename);
      else OSLOG(OS_LOG_ERROR, "Lock failed...<%s> %d", a_szFilename, (int)ls);
      file->Close();
      OSMEMDELETE(file);
      return ls;
    }
  }
  *a_pposfile = file;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::WriteFile(const char* a_szFilename, const char* a_szText, bool a_blQuiet, bool a_blFlush,
                          int a_iLockTimeout, size_t a_sizetLength, bool a_blAppend) {
  const int failLevel = a_blQuiet ? OS_LOG_DEBUG : OS_LOG_ERROR;
  OSLOG(OS_LOG_DEBUG, "OsLogWriteFile(%s)", a_szFilename ? a_szFilename : "(null)");
  if (!a_szFilename || !a_szText) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return OS_STS_FAIL;
  }
  size_t length = a_sizetLength ? a_sizetLength : strlen(a_szText);
  COsFile* file = nullptr;
  EOSSTS os = OpenWholeFile(&file, a_szFilename, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, failLevel, a_iLockTimeout);
  if (os != OS_STS_SUCCESS) return os;
  EOSSTS sts = OS_STS_SUCCESS;
  if (a_blAppend) {
    sts = file->SetFilePointer64(OS_FILEPOINTER_END, 0);
  } else {
    sts = file->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
    if (sts == OS_STS_SUCCESS) sts = file->SetEndOfFile();
  }
  if (sts == OS_STS_SUCCESS) {
    size_t written = 0;
    // A write that took only part of the text is a failed write.
    if (length && (file->Write(a_szText, length, &written) != OS_STS_SUCCESS || written != length)) {
      sts = OS_STS_FAIL;
    }
  }
  if (sts != OS_STS_SUCCESS) {
    OSLOG(failLevel, "Write failed...<%s>", a_szFilename);
    sts = OS_STS_FAIL;
  } else if (a_blFlush && file->Flush() != OS_STS_SUCCESS) {
    OSLOG(failLevel, "Write failed...<%s>", a_szFilename);
    sts = OS_STS_FAIL;
  }
  if (a_iLockTimeout >= 0) file->Unlock(0, 1);
  file->Close();
  OSMEMDELETE(file);
  return sts;
}

namespace {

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
