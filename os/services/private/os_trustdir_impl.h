// os_trustdir_impl.h: the moments between a check and the use that follows,
// where the tests' hook (tests/support/os_trustdir_seam.h) runs an
// attacker's step. Without a hook, a moment costs one atomic load. Also the
// refusals after which the private-folder code tries a place of the user's
// own.
#pragma once

#include <errno.h>

// Moments, by name:
//  "walk"      a walk holds and has checked a_szPath, before it opens the
//              next name below it;
//  "held"      a walk ends holding a_szPath, before its caller makes or
//              opens anything below it;
//  "subfolder" a private folder a_szPath below a held folder was checked,
//              before it is used.
void OsTrustMoment(const char* a_szMoment, const char* a_szPath);

// The tests' hook, as tests/support/os_trustdir_seam.h declares it.
using OsTrustTestHook = void (*)(const char* a_szMoment, const char* a_szPath, void* a_pvContext);
void OsTrustSetTestHook(OsTrustTestHook a_pfn, void* a_pvContext);

// True for a refusal to make a name in a folder (its owner, its mode, a
// read-only file system) that a place of the user's own elsewhere may not
// give: the callers then try that place.
inline bool OsTrustMayNotMake(int a_iErr) { return a_iErr == EACCES || a_iErr == EPERM || a_iErr == EROFS; }
