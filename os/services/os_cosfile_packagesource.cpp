// os_cosfile_packagesource.cpp: where a package's items are read from. The
// walk names them by path, but every one is opened below the top folder it
// was added with, held since then, one name at a time without following a
// link, and only what a diagnostic collector takes is read: a file a link
// or another user put in a folder the package walks is never packed.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "os_collectopen.h"
#include "os_cosfile_impl.h"

namespace {

constexpr char kHeldPrefix[] = "/proc/self/fd/";

// The held top that holds a_szPath (the longest), null when none does;
// *a_pszRelative receives the path below it.
const OsFilePackageTop* TopOf(const OsFilePackageData* a_pdata, const char* a_szPath, const char** a_pszRelative) {
  const OsFilePackageTop* ptop = nullptr;
  for (const OsFilePackageTop& top : a_pdata->vectop) {
    const size_t n = top.strPath.size();
    const bool blRoot = top.strPath == "/";
    if (strncmp(a_szPath, top.strPath.c_str(), n) != 0 || (!blRoot && a_szPath[n] != '/' && a_szPath[n] != '\0'))
      continue;
    if (!ptop || n > ptop->strPath.size()) {
      ptop = &top;
      *a_pszRelative = a_szPath + n + (!blRoot && a_szPath[n] == '/' ? 1 : 0);
    }
  }
  return ptop;
}

}  // namespace

bool OsFilePackageHoldTop(OsFilePackageData* a_pdata, const char* a_szAbsolute) {
  for (const OsFilePackageTop& top : a_pdata->vectop)
    if (top.strPath == a_szAbsolute) return true;
  const int iFd = OsCollectOpenTop(a_szAbsolute);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "package>>> folder passed over (a link, another user's or open to others)...<%s>",
          a_szAbsolute);
    return false;
  }
  a_pdata->vectop.push_back({iFd, a_szAbsolute});
  return true;
}

int OsFilePackageOpenSource(const OsFilePackageData* a_pdata, const char* a_szSource, struct stat* a_pst) {
  const char* szRelative = "";
  const OsFilePackageTop* ptop = a_szSource ? TopOf(a_pdata, a_szSource, &szRelative) : nullptr;
  if (!ptop) {
    errno = ENOENT;
    return -1;
  }
  const int iFd = OsCollectOpenAt(ptop->iFd, szRelative, a_pst);
  if (iFd < 0 && errno != ENOENT) OSLOG(OS_LOG_DEBUG, "package>>> not taken (%d)...<%s>", errno, a_szSource);
  return iFd;
}

int OsFilePackageZipOpener(const char* a_szPath, void* a_pvData) {
  // The writer's own files (nested archives, masked copies) by their descriptors.
  if (!strncmp(a_szPath, kHeldPrefix, sizeof(kHeldPrefix) - 1)) return open(a_szPath, O_RDONLY | O_CLOEXEC);
  return OsFilePackageOpenSource(static_cast<const OsFilePackageData*>(a_pvData), a_szPath, nullptr);
}

void OsFilePackageReleaseTops(OsFilePackageData* a_pdata) {
  for (OsFilePackageTop& top : a_pdata->vectop)
    if (top.iFd >= 0) close(top.iFd);
  a_pdata->vectop.clear();
}
