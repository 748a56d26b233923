// db_dumpfile.cpp: paths and creation of the diagnostic dump files.
#include "db_dumpfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_cosstring.h"
#include "os_coslog.h"
#include "os_costime.h"
#include "os_fs.h"

// Names, creates and fills the text files that hold diagnostic dumps. A caller gets a path from
// DbDumpPath, has DbDumpCreate open it and passes the descriptor to DbDumpWrite, which leaves the
// closing to the caller. The three functions hand on nothing but the path and the descriptor.
int DbDumpPath(char* a_szPath, size_t a_sizetPath, const char* a_szName, const char* a_szBase) {
  const char* szFolder = g_poscfg ? g_poscfg->Get(1, 16) : "";
  if (!szFolder) szFolder = "";
  OsTimeRecord ostimerecord;
  memset(&ostimerecord, 0, sizeof ostimerecord);
  COsTime::GetLocalTime(&ostimerecord);
  char szTime[32];
  COsString::SStrPrintf(szTime, sizeof szTime, "_%02d%02d%02d%03d", ostimerecord.u16Hour, ostimerecord.u16Minute,
                        ostimerecord.u16Second, ostimerecord.u16Millisecond);
  // Only the last element of a caller's name counts; "." and ".." are no names.
  const char* szName = nullptr;
  if (a_szName && a_szName[0]) {
    const char* szSlash = strrchr(a_szName, '/');
    szName = szSlash ? szSlash + 1 : a_szName;
    // A name such as "logs/" has an empty last element and falls back to the base name.
    if (!szName[0] || !strcmp(szName, ".") || !strcmp(szName, "..")) szName = nullptr;
  }
  // An empty folder gets no separator, otherwise the file would land in the root directory.
  const char* szSeparator = (szFolder[0] && szFolder[strlen(szFolder) - 1] != '/') ? "/" : "";
  int i;
  if (!szName) {
    i = COsString::SStrPrintf(a_szPath, a_sizetPath, "%s%s%s%s.txt", szFolder, szSeparator, a_szBase, szTime);
  } else {
    const char* szDot = strrchr(szName, '.');
    // A leading dot starts no extension: "scan.txt" becomes "scan_093005042.txt", but ".scan"
    // becomes ".scan_093005042".
    if (szDot && szDot != szName) {
      i = COsString::SStrPrintf(a_szPath, a_sizetPath, "%s%s%.*s%s%s", szFolder, szSeparator, (int)(szDot - szName),
                                szName, szTime, szDot);
    } else {
      i = COsString::SStrPrintf(a_szPath, a_sizetPath, "%s%s%s%s", szFolder, szSeparator, szName, szTime);
    }
  }
  return i;
}

int DbDumpCreate(const char* a_szPath) {
  OsFsCallerDir dir;
  int iRc = OsFsOpenCallerDir(a_szPath, 0, &dir);
  if (iRc == -EACCES) OSLOG(OS_LOG_ERROR, "folder refused...<%s> %s", OsFsRefusedFolder(), OsFsRefusedWhy());
  if (iRc != 0) return -1;
  // Only a file of this user's is written over.
  iRc = OsFsOpenAt(dir.iDir, dir.szName, O_WRONLY | O_TRUNC, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0600);
  close(dir.iDir);
  return iRc < 0 ? -1 : iRc;
}

void DbDumpWrite(int a_iFd, const char* a_szText) {
  size_t sizetLeft = strlen(a_szText);
  while (sizetLeft > 0) {
    // A write may take only part of the text, so the loop goes on from there; an error other than
    // an interruption leaves the file short.
    ssize_t n = write(a_iFd, a_szText, sizetLeft);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    a_szText += n;
    sizetLeft -= (size_t)n;
  }
}
