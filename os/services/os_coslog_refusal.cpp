// os_coslog_refusal.cpp: the one log line of a refusal by the file layer
// (the layer reports refusals by return; the logger says them).
#include "os_coslog_refusal.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "os_coslog.h"
#include "os_cossync.h"
#include "os_fs.h"

namespace {

// The lines logged so far (the last kLoggedLines of them).
constexpr int kLoggedLines = 16;
OsSpinLockWord s_lLogged = 0;
char s_aszLogged[kLoggedLines][PATH_MAX + 192];
int s_iNextLogged = 0;

}  // namespace

void OsTrustLogOnce(const char* a_szWhat, const char* a_szWhy, const char* a_szPath) {
  char szLine[sizeof(s_aszLogged[0])];
  snprintf(szLine, sizeof(szLine), "%s, %s...<%s>", a_szWhat ? a_szWhat : "", a_szWhy && *a_szWhy ? a_szWhy : "refused",
           a_szPath ? a_szPath : "");
  bool blNew = true;
  COsSync::SpinLock(&s_lLogged);
  for (int i = 0; i < kLoggedLines && blNew; i++) blNew = strcmp(s_aszLogged[i], szLine) != 0;
  // A line no log took yet (one said before the process's log exists) is
  // said again the next time.
  if (blNew && g_poslog) {
    snprintf(s_aszLogged[s_iNextLogged], sizeof(s_aszLogged[0]), "%s", szLine);
    s_iNextLogged = (s_iNextLogged + 1) % kLoggedLines;
  }
  COsSync::SpinUnlock(&s_lLogged);
  if (blNew) OSLOG(OS_LOG_ERROR, "%s", szLine);
}

void OsTrustLogRefusal(const char* a_szWhat, const char* a_szPath) {
  std::string strWhy = OsFsRefusedWhy();
  const char* szFolder = OsFsRefusedFolder();
  if (szFolder[0] && (!a_szPath || strcmp(szFolder, a_szPath) != 0)) strWhy += std::string(" <") + szFolder + ">";
  OsTrustLogOnce(a_szWhat, strWhy.c_str(), a_szPath);
}
