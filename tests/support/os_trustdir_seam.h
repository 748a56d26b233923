// os_trustdir_seam.h: the chain of trust's test seam (defined in
// os/services/os_trustdir.cpp). The hook runs at each moment between a
// check and the use that follows (the moments are named in
// os/services/private/os_trustdir_impl.h: "walk", "held", "subfolder"),
// with the path checked, on the thread that checks; a race test runs the
// attacker's step there (as another user, through a child it waits for).
// Null removes it. Set it while no walk runs.
#pragma once

using OsTrustTestHook = void (*)(const char* a_szMoment, const char* a_szPath, void* a_pvContext);

void OsTrustSetTestHook(OsTrustTestHook a_pfn, void* a_pvContext);
