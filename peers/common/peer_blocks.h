// peer_blocks.h: the folder where a stand-in keeps the named file blocks
// that hold its images (header only, shared by the stand-ins).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peer {

// An absolute path without a character that would need escaping in a
// report.
inline bool PlainPath(const char* a_sz) { return a_sz && a_sz[0] == '/' && !strpbrk(a_sz, "<>&'\"]"); }

// Fills a_szDir (once) with the folder named by the variable a_szEnv
// (created when missing), else with a new folder a_szPrefix-XXXXXX under
// TMPDIR or /tmp, which the caller owns (*a_pblOwn) and removes. False when
// neither can be had.
inline bool PrepareBlockDir(char* a_szDir, size_t a_sizetDir, bool* a_pblOwn, const char* a_szEnv,
                            const char* a_szPrefix) {
  if (a_szDir[0]) return true;
  const char* szEnv = getenv(a_szEnv);
  if (szEnv && PlainPath(szEnv) && strlen(szEnv) < 200) {
    mkdir(szEnv, 0700);
    snprintf(a_szDir, a_sizetDir, "%s", szEnv);
    *a_pblOwn = false;
    return true;
  }
  const char* szTmp = getenv("TMPDIR");
  if (!PlainPath(szTmp) || strlen(szTmp) > 200) szTmp = "/tmp";
  char szDir[512];
  snprintf(szDir, sizeof(szDir), "%s/%s-XXXXXX", szTmp, a_szPrefix);
  if (!mkdtemp(szDir)) return false;
  snprintf(a_szDir, a_sizetDir, "%s", szDir);
  *a_pblOwn = true;
  return true;
}

}  // namespace peer
