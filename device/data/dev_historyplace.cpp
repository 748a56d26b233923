// dev_historyplace.cpp: a user's own history folder of a scanner, its
// history file and its lock.
#include "dev_historyplace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dev_datalock.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

const char s_szStem[] = ".user";
const char s_szLockName[] = "history.lock";
// Folders of his own beside the plain name looked into.
constexpr size_t kLookedInto = 8;
// Names of a folder listed at most: a history folder holds its history
// and its lock, a scanner folder the users' history folders; past the
// bound a folder is no history folder of ours, and no more of his own
// beside the plain name are looked for.
constexpr size_t kMaxListed = 4096;
// Scanners whose history folder a process remembers (the oldest give way).
constexpr size_t kKnownMax = 64;

// A folder of this user's that no one else can enter (no access for group
// or others, none of the bits of a shared folder).
bool IsPrivateFolder(const struct stat& a_st) {
  return S_ISDIR(a_st.st_mode) && a_st.st_uid == geteuid() && (a_st.st_mode & 07077) == 0;
}

// True when the folder open at a_iFd is the user's own history folder: a
// private folder of his holding nothing of another user (a file someone
// else made in it while it was open to him may still be open to him).
bool IsOwnHistoryFolder(int a_iFd) {
  struct stat st;
  std::vector<OsFsEntry> vec;
  if (OsFsStatAt(a_iFd, nullptr, &st) != 0 || !IsPrivateFolder(st) || OsFsListAt(a_iFd, kMaxListed, &vec) < 0)
    return false;
  return std::all_of(vec.begin(), vec.end(), [](const OsFsEntry& a_entry) { return a_entry.st.st_uid == geteuid(); });
}

// Opens a_szName in the held folder a_iParent as a folder, never through a
// link; a missing one is made (0700) first when a_blCreate. -errno
// otherwise (EACCES a link or a folder the chain of trust refuses).
int OpenFolderAt(int a_iParent, const char* a_szName, bool a_blCreate) {
  struct stat st;
  const int iRc = OsFsStatAt(a_iParent, a_szName, &st);
  if (iRc == 0 && S_ISLNK(st.st_mode)) return -EACCES;
  return OsFsOpenDir(a_iParent, a_szName, a_blCreate ? OS_FSDIR_MAKE : 0, 0700);
}

bool Hold(DevHistoryFolder* a_pdir, int a_iFd, const char* a_szParent, const char* a_szName) {
  if (COsString::SStrPrintf(a_pdir->szPath, sizeof(a_pdir->szPath), "%s/%s", a_szParent, a_szName) <= 0) {
    close(a_iFd);
    a_pdir->szPath[0] = '\0';
    return false;
  }
  a_pdir->iFd = a_iFd;
  return true;
}

// The name of the user's own history folder: ".user.<uid>". False when it
// does not fit.
bool UserFolderName(char* a_szOut, size_t a_sizetOut) {
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s.%u", s_szStem, (unsigned)geteuid()) > 0;
}

// Holds a_szName in a_iParent when it is the user's own history folder.
// Else *a_piErrno: ENOENT missing, EPERM a folder of the user's that fails
// the rule (his own history folder is never so: it was replaced), another
// errno otherwise.
bool HoldOwn(int a_iParent, const char* a_szParent, const char* a_szName, bool a_blCreate, DevHistoryFolder* a_pdir,
             int* a_piErrno) {
  const int iFd = OpenFolderAt(a_iParent, a_szName, a_blCreate);
  *a_piErrno = iFd < 0 ? -iFd : 0;
  struct stat st;
  if (iFd == -EACCES && OsFsStatAt(a_iParent, a_szName, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
    *a_piErrno = EPERM;
  if (iFd < 0) return false;
  if (IsOwnHistoryFolder(iFd)) return Hold(a_pdir, iFd, a_szParent, a_szName);
  *a_piErrno = OsFsStatAt(iFd, nullptr, &st) == 0 && st.st_uid == geteuid() ? EPERM : EACCES;
  close(iFd);
  return false;
}

// Holds the first by name of the user's own history folders a_szPrefix +
// suffix in a_iParent (one made after the plain name was found unusable), so
// that all his processes take the same.
bool HoldFirstOwn(int a_iParent, const char* a_szParent, const char* a_szPrefix, DevHistoryFolder* a_pdir) {
  const size_t sizetPrefix = strlen(a_szPrefix);
  std::vector<OsFsEntry> vecListed;
  OsFsListAt(a_iParent, kMaxListed, &vecListed);
  // Listed by name: only the first few are ever looked into.
  std::vector<std::string> vec;
  for (const OsFsEntry& entry : vecListed)
    if (vec.size() < kLookedInto && !strncmp(entry.strName.c_str(), a_szPrefix, sizetPrefix) &&
        IsPrivateFolder(entry.st))
      vec.push_back(entry.strName);
  int iErrno = 0;
  for (const std::string& str : vec)
    if (HoldOwn(a_iParent, a_szParent, str.c_str(), false, a_pdir, &iErrno)) return true;
  return false;
}

// Makes a folder a_szPrefix + six letters or digits nobody can foresee in
// a_iParent, 0700. False, logged, when none could be made.
bool MakeAlternate(int a_iParent, const char* a_szParent, const char* a_szPrefix) {
  char szMade[256];
  const int iFd = OsFsOpenDir(a_iParent, a_szPrefix, OS_FSDIR_FRESH, 0700, szMade, sizeof(szMade));
  if (iFd >= 0) {
    close(iFd);
    return true;
  }
  OSLOG(OS_LOG_ERROR, "Unable to create a history folder of our own...<%s> %d", a_szParent, -iFd);
  return false;
}

// What this process last found the user's history folder of a scanner to
// be, and whether it has been found gone or replaced since a reader last
// asked.
struct Known {
  std::string strParent;
  dev_t dev;
  ino_t ino;
  bool blLost;
};

struct KnownPlaces {
  std::mutex mutex;
  std::vector<Known> vec;
};

KnownPlaces& Places() {
  static KnownPlaces* s_pplaces = new KnownPlaces();  // lives as long as the library
  return *s_pplaces;
}

// Compares the folder held (none: iFd -1) with the one this process used
// last for that scanner: one gone or replaced meanwhile is logged and
// marked lost. With a_pblLost (a reader), the mark is handed out and
// cleared.
void Remember(const char* a_szParent, const DevHistoryFolder& a_dir, bool* a_pblLost) {
  struct stat st;
  const bool blHeld = a_dir.iFd >= 0 && fstat(a_dir.iFd, &st) == 0;
  KnownPlaces& places = Places();
  std::lock_guard<std::mutex> guard(places.mutex);
  auto it = std::find_if(places.vec.begin(), places.vec.end(),
                         [a_szParent](const Known& a_known) { return a_known.strParent == a_szParent; });
  if (it != places.vec.end() && (!blHeld || it->dev != st.st_dev || it->ino != st.st_ino)) {
    OSLOG(OS_LOG_ERROR, "the history folder used last vanished or was replaced: its records are not in <%s>...",
          blHeld ? a_dir.szPath : a_szParent);
    it->blLost = true;
  }
  if (blHeld && it == places.vec.end()) {
    if (places.vec.size() >= kKnownMax) places.vec.erase(places.vec.begin());
    places.vec.push_back(Known{a_szParent, st.st_dev, st.st_ino, false});
    it = places.vec.end() - 1;
  }
  if (blHeld) {
    it->dev = st.st_dev;
    it->ino = st.st_ino;
  }
  if (!a_pblLost) return;
  *a_pblLost = it != places.vec.end() && it->blLost;
  if (it == places.vec.end()) return;
  it->blLost = false;
  if (!blHeld) places.vec.erase(it);
}

// The user's history folder in the held scanner folder a_iParent: the
// plain name when it is his own history folder (made when missing and
// a_blCreate); else, that name passed over (never narrowed or adopted), the
// first of his own beside it, or one made. *a_pblReplaced: a folder of his
// at the plain name fails the rule.
bool OpenIn(int a_iParent, const char* a_szParent, bool a_blCreate, DevHistoryFolder* a_pdir, bool* a_pblReplaced) {
  char szName[64], szPrefix[80];
  if (!UserFolderName(szName, sizeof(szName)) ||
      COsString::SStrPrintf(szPrefix, sizeof(szPrefix), "%s.", szName) <= 0)
    return false;
  int iErrno = 0;
  if (HoldOwn(a_iParent, a_szParent, szName, a_blCreate, a_pdir, &iErrno)) return true;
  *a_pblReplaced = iErrno == EPERM;
  if (*a_pblReplaced)
    OSLOG(OS_LOG_ERROR, "history folder replaced (ours, but open to others or holding another's files), passed over: "
          "the history in it is not used...<%s/%s>", a_szParent, szName);
  else if (iErrno != ENOENT)
    OSLOG(OS_LOG_ERROR,
          "history folder not our own (another's, open to others, holding another's files or a link), passed "
          "over...<%s/%s>",
          a_szParent, szName);
  if (HoldFirstOwn(a_iParent, a_szParent, szPrefix, a_pdir)) return true;
  return a_blCreate && MakeAlternate(a_iParent, a_szParent, szPrefix) &&
         HoldFirstOwn(a_iParent, a_szParent, szPrefix, a_pdir);
}

// The user's history folder for the scanner folder a_szSerialFolder that
// fails the rule for him (another user's, a link, no folder, a chain of
// trust that fails): in his home place for it (OsFsOpenUserDir), never
// through the name passed over, held when it is his own history folder.
bool OpenAtHome(const char* a_szSerialFolder, bool a_blCreate, DevHistoryFolder* a_pdir) {
  char szName[64];
  if (!UserFolderName(szName, sizeof(szName))) return false;
  const int iFd =
      OsFsOpenUserDir(a_szSerialFolder, szName, a_blCreate ? OS_FSDIR_MAKE : 0, a_pdir->szPath, sizeof(a_pdir->szPath));
  if (OsFsRefusedFolder()[0])
    OsTrustLogRefusal("shared folder passed over for a place of our own below the home", a_szSerialFolder);
  if (iFd < 0) {
    if (a_blCreate) OSLOG(OS_LOG_ERROR, "no place of our own below the home...<%s> %d", a_szSerialFolder, -iFd);
    a_pdir->szPath[0] = '\0';
    return false;
  }
  a_pdir->iFd = iFd;
  if (IsOwnHistoryFolder(a_pdir->iFd)) return true;
  OSLOG(OS_LOG_ERROR, "history folder not our own (holding another's files), passed over...<%s>", a_pdir->szPath);
  DevHistoryPlaceClose(a_pdir);
  return false;
}

// The scanner folder a_szSerialFolder held through the chain of trust (a
// link at its name followed only where the chain follows one). -errno
// otherwise, EACCES where the rule fails for this user (a file at the name
// too).
int OpenScannerFolder(const char* a_szSerialFolder) {
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szSerialFolder, 0, 0);
  return iFd == -ELOOP || iFd == -ENOTDIR ? -EACCES : iFd;
}

}  // namespace

bool DevHistoryPlaceOpen(const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                         bool a_blCreate, DevHistoryFolder* a_pdir, bool* a_pblLost) {
  a_pdir->iFd = -1;
  a_pdir->szPath[0] = '\0';
  if (a_pblLost) *a_pblLost = false;
  char szDir[1024];
  return DevDataSerialFolderMake(szDir, sizeof(szDir), a_szSerial, a_edbidfirmware, a_pdatabase) &&
         DevHistoryPlaceOpenIn(szDir, a_blCreate, a_pdir, a_pblLost);
}

bool DevHistoryPlaceOpenIn(const char* a_szSerialFolder, bool a_blCreate, DevHistoryFolder* a_pdir, bool* a_pblLost) {
  a_pdir->iFd = -1;
  a_pdir->szPath[0] = '\0';
  if (a_pblLost) *a_pblLost = false;
  // The scanner's folder is reached through held descriptors.
  const int iParent = OpenScannerFolder(a_szSerialFolder);
  bool blReplaced = false;
  bool blHeld = false;
  if (iParent >= 0) {
    blHeld = OpenIn(iParent, a_szSerialFolder, a_blCreate, a_pdir, &blReplaced);
    close(iParent);
  } else if (iParent == -EACCES) {
    // Another user can rename what is below it, or put a link at its name:
    // the history goes to the user's own place below his home.
    blHeld = OpenAtHome(a_szSerialFolder, a_blCreate, a_pdir);
  } else {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s> %d", a_szSerialFolder, -iParent);
  }
  if (!blHeld && a_blCreate) OSLOG(OS_LOG_ERROR, "no history folder of our own...<%s>", a_szSerialFolder);
  Remember(a_szSerialFolder, *a_pdir, a_pblLost);
  // A reader is told for as long as the user's folder stays replaced: what
  // is held beside it is not his whole history.
  if (a_pblLost && blReplaced) *a_pblLost = true;
  return blHeld;
}

int DevHistoryPlaceOpenFile(const DevHistoryFolder& a_dir, const char* a_szName, bool a_blCreate) {
  if (a_dir.iFd < 0 || !a_szName || !a_szName[0] || strchr(a_szName, '/')) {
    errno = EINVAL;
    return -1;
  }
  // A new history is owner-only from the start: it records the user's scans,
  // program and user names and settings. Only a plain file of the user's
  // that no one else can write or reach by another name is used.
  const int iFd = OsFsOpenAt(a_dir.iFd, a_szName, O_RDWR,
                             (a_blCreate ? OS_FSFILE_CREATE : 0) | OS_FSFILE_OWN | OS_FSFILE_ONELINK, 0600);
  struct stat st;
  if (iFd == -EACCES || (iFd >= 0 && (fstat(iFd, &st) != 0 || (st.st_mode & 022) != 0))) {
    OSLOG(OS_LOG_ASSERT, "Open failed, not a history file of our own...<%s/%s>", a_dir.szPath, a_szName);
    if (iFd >= 0) close(iFd);
    errno = EACCES;
    return -1;
  }
  if (iFd < 0) {
    if (iFd != -ENOENT) OSLOG(OS_LOG_ASSERT, "Open failed...<%s/%s> %d", a_dir.szPath, a_szName, -iFd);
    errno = -iFd;
    return -1;
  }
  return iFd;
}

bool DevHistoryPlaceLock(const DevHistoryFolder& a_dir, DevDataLockHolder* a_pholder) {
  return a_dir.iFd >= 0 && DevDataLockAt(a_pholder, a_dir.iFd, s_szLockName);
}

void DevHistoryPlaceClose(DevHistoryFolder* a_pdir) {
  if (!a_pdir) return;
  if (a_pdir->iFd >= 0) close(a_pdir->iFd);
  a_pdir->iFd = -1;
  a_pdir->szPath[0] = '\0';
}

bool DevHistoryPlaceFileName(const char* a_szModel, const char* a_szSerial, char* a_szOut, size_t a_sizetOut) {
  char szModel[128];
  COsFile::GetSafeFileName(szModel, sizeof(szModel), a_szModel ? a_szModel : "");
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s_%s.hst", szModel, a_szSerial) > 0;
}
