// os_fs_impl.h: the seam's own parts shared by its sources: the moments
// between a check and the use that follows, where the tests' hook
// (tests/support/os_trustdir_seam.h) runs an attacker's step (without a
// hook a moment costs one atomic load), and the last refusal of a walk.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Moments, by name (a_szPath the folder or entry checked):
//  "walk"      a walk holds and has checked a folder, before it opens the
//              next name below it;
//  "held"      a walk ends holding a folder, before its caller uses it;
//  "subfolder" a folder of the user's own below a held folder was checked,
//              before it is used;
//  "open"      a name of a held folder is about to be opened or made;
//  "replace"   a temporary file is written, before it is renamed over the name;
//  "remove"    an entry was looked at, before it is entered or removed;
//  "rename"    before a name of a held folder is renamed;
//  "list"      a folder was listed, before its entries are looked at.
void OsTrustMoment(const char* a_szMoment, const char* a_szPath);

// The same for the entry a_szName (null: the folder itself) of the held
// folder a_iDir; the path is made only when a hook is set.
void OsFsMoment(const char* a_szMoment, int a_iDir, const char* a_szName);

// The tests' hook, as tests/support/os_trustdir_seam.h declares it.
using OsTrustTestHook = void (*)(const char* a_szMoment, const char* a_szPath, void* a_pvContext);
void OsTrustSetTestHook(OsTrustTestHook a_pfn, void* a_pvContext);

// True for a refusal to make a name in a folder (its owner, its mode, a
// read-only file system) that a place of the user's own elsewhere may not
// give: the callers then try that place.
// Group or others may write a_mode.
inline bool OsFsOthersMayWrite(mode_t a_mode) { return (a_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Fresh names (a prefix and six of these letters, OS_FSDIR_FRESH and
// OsFsOpenFreshAt): the names tried before giving up, each one someone else
// took first costing one.
constexpr int kOsFsFreshTries = 16;
constexpr char kOsFsFreshLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The seam's answer in the older helpers' convention (until their callers
// use the seam): the descriptor, or -1 with errno.
inline int OsFsLegacy(int a_iRc) {
  if (a_iRc >= 0) return a_iRc;
  errno = -a_iRc;
  return -1;
}

// a_st is a folder of this process's user that group and others cannot
// even enter (owner-only).
inline bool OsFsIsOwnFolder(const struct stat& a_st) {
  return S_ISDIR(a_st.st_mode) && a_st.st_uid == geteuid() && (a_st.st_mode & 077) == 0;
}


inline bool OsTrustMayNotMake(int a_iErr) { return a_iErr == EACCES || a_iErr == EPERM || a_iErr == EROFS; }

// Records a refusal of a_szFolder for a_szWhy (OsFsRefusedFolder/Why) and
// answers -a_iErrno.
int OsFsRefuse(const char* a_szFolder, const char* a_szWhy, int a_iErrno);

// The folder a_szFolder (from "/" or the current folder) opened O_PATH by a
// walk that follows no link at all: the way through a folder another user
// controls, where any link may be his. The descriptor, or -errno (-ELOOP at
// a link).
int OsFsOpenFolderNoLink(const char* a_szFolder);

// Clears this thread's last refusal.
void OsFsRefuseClear();
