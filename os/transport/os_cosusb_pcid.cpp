// os_cosusb_pcid.cpp: where this PC's identity file lives.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "os_coscfg.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"

const char* COsUsb::GetPcidFilePath() {
  static std::mutex s_mutex;
  static char s_szPath[1024];
  std::lock_guard<std::mutex> guard(s_mutex);
  // Kept once found; looked for again while the root is missing.
  if (!s_szPath[0]) {
    char szRoot[900];
    OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, szRoot, sizeof(szRoot));
    // Only below an absolute root (never relative to the current folder),
    // and made only through the chain of trust (01777, as the service makes
    // its folders): never below another user's folder or through a link.
    if (szRoot[0] != '/') return s_szPath;
    const int iDir = OsUsbServiceHoldBelow(szRoot, "zpscannerservice/filters", true);
    if (iDir < 0 && errno == ENOENT) return s_szPath;
    if (iDir >= 0) close(iDir);
    snprintf(s_szPath, sizeof(s_szPath), "%s/zpscannerservice/filters/pcid.txt", szRoot);
  }
  return s_szPath;
}
