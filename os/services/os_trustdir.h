// os_trustdir.h: the chain of trust's older entry points, over the seam
// (os_fs.h: OsFsOpenDir from OS_FSBASE_CALLER, OsFsIsPlainName,
// OsFsPasses) until their last callers use it. None of these block.
#pragma once

#include <sys/types.h>

#include <cstddef>

// The refusal's log line, which callers of this header took from it.
#include "os_coslog_refusal.h"

// The folder a_szPath (a relative path is taken from the current folder),
// held by the chain of trust: the descriptor, or -1 with errno as
// OsFsOpenDir answers (OsFsRefusedFolder/Why name the folder and reason).
int OsTrustOpenDir(const char* a_szPath);

// True when a_szName is one plain name: not empty, no '/', not "." or "..".
bool OsTrustIsPlainName(const char* a_szName);

// True when the folder open at a_iDir passes the rule on its own (owner
// root or this user; group/other write only with the sticky bit).
bool OsTrustFolderPasses(int a_iDir);
