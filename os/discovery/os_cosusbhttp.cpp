// os_cosusbhttp.cpp: COsUsbHttp, the PC identity (pcid.txt).
#include "os_cosusbhttp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb.h"

namespace {

// Writes the whole file under a temporary name, then renames it.
bool WriteWhole(const char* a_szPath, const char* a_szText) {
  char szTemp[1100];
  snprintf(szTemp, sizeof(szTemp), "%s.%d.tmp", a_szPath, (int)getpid());
  const int iFd = open(szTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (iFd < 0) return false;
  const size_t n = strlen(a_szText);
  const bool blOk = write(iFd, a_szText, n) == (ssize_t)n;
  close(iFd);
  if (!blOk || rename(szTemp, a_szPath) != 0) {
    unlink(szTemp);
    return false;
  }
  return true;
}

}  // namespace

COsUsbHttp::COsUsbHttp(uint64_t, const char*, void*, bool, char* a_szIdentity, bool) {
  memset(m_szIdentity, 0, sizeof(m_szIdentity));
  const char* szPath = COsUsb::GetPcidFilePath();
  if (szPath && szPath[0]) {
    const int iFd = open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (iFd >= 0) {
      const ssize_t s = read(iFd, m_szIdentity, sizeof(m_szIdentity) - 1);
      close(iFd);
      m_szIdentity[s > 0 ? s : 0] = 0;
      GUID guid;
      if (!COsString::StrToGuid(&guid, m_szIdentity, false)) {
        OSLOG(OS_LOG_ERROR, "Bad pcid (we'll try to make a new one)...<%s>", m_szIdentity);
        unlink(szPath);
        m_szIdentity[0] = 0;
      }
    }
    if (!m_szIdentity[0]) {
      COsString::StrCreateGuid(m_szIdentity, sizeof(m_szIdentity), nullptr, false);
      if (!WriteWhole(szPath, m_szIdentity)) OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...<%s>", szPath);
    }
  }
  OSLOG(OS_LOG_DEBUG, "pcid is: <%s>", m_szIdentity);
  if (a_szIdentity) COsString::SStrCpy(a_szIdentity, sizeof(m_szIdentity), m_szIdentity);
}
