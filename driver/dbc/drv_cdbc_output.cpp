// drv_cdbc_output.cpp: the heads of the DATABASE and LOOKUP texts and the
// writing of an output file. Outputs go only into the destination folder
// itself: the folder is not followed when it is a link, and an old file of
// the same name is replaced, never written through.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drv_cdbc_impl.h"
#include "os_coslog.h"
#include "os_fs.h"

namespace dbc {

namespace {
// Placeholders of the three counts, each six characters long.
const char* const kaszPlaceholder[] = {"@11111", "@22222", "@33333"};
}  // namespace

EOSSTS HeadOpen(DbcText* a_pdbctext, const char* a_szRoot) {
  return TextAppendf(a_pdbctext, "<%s bytes='%s' records='%s' enums='%s'>", a_szRoot, kaszPlaceholder[0],
                     kaszPlaceholder[1], kaszPlaceholder[2]);
}

EOSSTS HeadClose(DbcText* a_pdbctext, long a_lRecords, long a_lEnums) {
  // An empty list would give -1, which six digits cannot hold: it reads as 0.
  long alValue[] = {(long)a_pdbctext->sizetLength, a_lRecords < 0 ? 0 : a_lRecords, a_lEnums < 0 ? 0 : a_lEnums};
  for (int i = 0; i < 3; i++) {
    char* psz = a_pdbctext->psz ? strstr(a_pdbctext->psz, kaszPlaceholder[i]) : nullptr;
    if (!psz || alValue[i] > 0xffffff) {
      DBCLOG(OS_LOG_ASSERT, "OsStrStr failed...%s", kaszPlaceholder[i]);
      return OS_STS_FAIL;
    }
    char sz[8];
    snprintf(sz, sizeof(sz), "%06lx", alValue[i]);
    memcpy(psz, sz, 6);
  }
  return OS_STS_SUCCESS;
}

EOSSTS TextStatus(EOSSTS a_eossts, const char* a_szStep) {
  if (a_eossts == OS_STS_NOMEMORY) {
    DBCLOG(OS_LOG_ERROR, "Output of %s past %u bytes...", a_szStep, (unsigned)kOutputMax);
    Print("\r\nOutput of %s past %u bytes\n", a_szStep, (unsigned)kOutputMax);
  }
  return a_eossts;
}

}  // namespace dbc

using namespace dbc;

EOSSTS CDbcImpl::WriteOutput(const char* a_szName, const DbcText* a_pdbctext) {
  char szFolder[kPath];
  snprintf(szFolder, sizeof(szFolder), "%s", szDestination);
  // A trailing separator would make the open follow a link.
  for (size_t n = strlen(szFolder); n > 1 && szFolder[n - 1] == '/'; n--) szFolder[n - 1] = '\0';
  // Its parent held by the chain of trust, the folder itself below it
  // without following a link.
  OsFsCallerDir cd;
  int iFolder = OsFsOpenCallerDir(szFolder, 0, &cd);
  if (iFolder == 0) {
    iFolder = OsFsOpenDir(cd.iDir, cd.szName, OS_FSDIR_BELOW, 0);
    close(cd.iDir);
  }
  if (iFolder < 0) {
    DBCLOG(OS_LOG_ERROR, "Open failed...<%s>", szFolder);
    Print("\r\nDestination is not a folder (links are not followed): %s\n", szFolder);
    return OS_STS_FAIL;
  }
  // Written whole under a temporary name renamed over the output (made again
  // at will: not flushed to the disk); a link at the name is replaced.
  const int iRc = OsFsReplaceAt(iFolder, a_szName, a_pdbctext->psz, a_pdbctext->sizetLength, OS_FSREPLACE_NOSYNC, 0644);
  close(iFolder);
  if (iRc != 0) {
    DBCLOG(OS_LOG_ERROR, "Write failed...<%s/%s>", szFolder, a_szName);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}
