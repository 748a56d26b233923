// os_trustdir_impl.h: the moments between a check and the use that follows,
// where the tests' hook (tests/support/os_trustdir_seam.h) runs an
// attacker's step. Without a hook, a moment costs one atomic load.
#pragma once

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
