// os_cosusb_pcid.cpp: where this PC's identity file lives.
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "os_coscfg.h"
#include "os_cosusb.h"

const char* COsUsb::GetPcidFilePath() {
  static std::mutex s_mutex;
  static char s_szPath[1024];
  std::lock_guard<std::mutex> guard(s_mutex);
  // Kept once found; looked for again while the root is missing.
  if (!s_szPath[0]) {
    const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY) : nullptr;
    struct stat st;
    // Only below an existing absolute root: never relative to the current
    // folder.
    if (!szRoot || szRoot[0] != '/' || stat(szRoot, &st) != 0 || !S_ISDIR(st.st_mode)) return s_szPath;
    char szFolder[900];
    snprintf(szFolder, sizeof(szFolder), "%s/zpscannerservice", szRoot);
    mkdir(szFolder, 0755);
    snprintf(szFolder, sizeof(szFolder), "%s/zpscannerservice/filters", szRoot);
    mkdir(szFolder, 0755);
    snprintf(s_szPath, sizeof(s_szPath), "%s/pcid.txt", szFolder);
  }
  return s_szPath;
}
