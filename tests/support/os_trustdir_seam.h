// os_trustdir_seam.h: the file layer's test seam (defined in
// os/services/os_fs_walk.cpp). The hook runs at each moment between a
// check and the use that follows, in every family of the seam (the moments
// are named in os/services/private/os_fs_impl.h: "walk", "held",
// "subfolder", "open", "replace", "remove", "rename", "list"),
// with the path checked, on the thread that checks; a race test runs the
// attacker's step there (as another user, through a child it waits for).
// Null removes it. Set it while no walk runs.
#pragma once

using OsTrustTestHook = void (*)(const char* a_szMoment, const char* a_szPath, void* a_pvContext);

void OsTrustSetTestHook(OsTrustTestHook a_pfn, void* a_pvContext);
