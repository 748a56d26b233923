// os_trustdir.h: the chain of trust. A folder is written into, and a file
// read as configuration, only when every folder from "/" down to it belongs
// to root or this process's (effective) user and is writable by group or
// others only where it is sticky. The folders are walked with
// openat(O_NOFOLLOW) one name at a time and held, so what was checked is
// what is used: callers then work below the held descriptor with the *At
// helpers here and in os_opencreate.h, os_filereplace.h, os_privatedir.h.
// A link met on the way counts only when the folder holding it passes; its
// target is then walked the same way (a relative one from the folder that
// holds it), at most kOsTrustMaxLinks links per walk. A path that begins
// with "/proc/self/fd/N" starts from the descriptor N, which its holder has
// already walked. None of these block.
#pragma once

#include <sys/types.h>

#include <cstddef>

// The refusal's log line, which callers of this header took from it.
#include "os_coslog_refusal.h"

constexpr int kOsTrustMaxLinks = 40;

// The folder a_szPath (a relative path is taken from the current folder),
// held: the descriptor (O_RDONLY, or path-only when the user may pass
// through the folder but not list it). -1 with errno: ENOENT a folder is
// missing, ENOTDIR a name on the way is no folder, EACCES a folder fails
// the rule (or cannot be reached), ELOOP more than kOsTrustMaxLinks links,
// ENAMETOOLONG the path or a link's target is too long. On failure
// OsTrustRefusedFolder and OsTrustRefusedWhy name the folder and the reason.
int OsTrustOpenDir(const char* a_szPath);

// OsTrustOpenDir, making the missing folders below the last existing one
// (mkdirat, then opened without following a link and given exactly a_mode
// with fchmod: the creation mask is never touched). a_mode must itself pass
// the rule (no group/other write without the sticky bit), else EINVAL. A
// folder another process makes at the same moment is taken when it passes.
int OsTrustMakeDir(const char* a_szPath, mode_t a_mode);

// The folder and the reason of this thread's last refusal by a walk (empty
// texts when there was none), for the one log line naming the folder passed
// over.
const char* OsTrustRefusedFolder();
const char* OsTrustRefusedWhy();

// True when a_szName is one plain name: not empty, no '/', not "." or "..".
bool OsTrustIsPlainName(const char* a_szName);

// True when an entry of owner a_uid counts as trusted: root's or this
// process's effective user's.
bool OsTrustOwnerCounts(uid_t a_uid);

// True when the folder open at a_iDir passes the rule on its own (owner
// root or this user; group/other write only with the sticky bit).
bool OsTrustFolderPasses(int a_iDir);

// Removes the entry a_szName (a plain name) of the held folder a_iDir: a
// file or a link as itself, a folder with everything below it through
// descriptors (links removed as links, nothing outside it followed; at most
// 64 levels). True when it is gone.
bool OsTrustRemoveAt(int a_iDir, const char* a_szName);

// Empties the folder open at a_iDir the same way. True when it is empty.
bool OsTrustEmptyAt(int a_iDir);
