// drv_dbcentry.cpp: DbcEntry, the database compiler's C entry point.
#include "drv_dbcentry.h"

#include <cstring>
#include <new>

#include "drv_cdbc.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_osservices.h"

// The binary's identity block (drv_identity.cpp in driver.so).
#pragma weak g_szOsXml

namespace {

const char* const kIdentity =
    "<arguments>\n\t<uniquename>driver</uniquename>\n\t<entity>driver</entity>\n\t<loglevel>0</loglevel>\n"
    "</arguments>";
const char* const kFailStatus = "<status>fail</status>";

char s_szReply[256];

// The services of this call: started here only when nobody runs them, and
// then stopped here too, so the next call can start them afresh.
class CallServices {
 public:
  CallServices() {
    // Running services have their log and configuration store; a memory
    // manager alone (made on demand by some objects) is not a running service.
    m_blOwn = !g_poslog && !g_poscfg;
    if (!m_blOwn) return;
    if (&g_szOsXml) {
      m_pszIdentity = g_szOsXml;
      g_szOsXml = kIdentity;
    }
    OsServicesStart(nullptr);
  }
  ~CallServices() {
    if (!m_blOwn) return;
    OsServicesStop();
    // The identity goes back, so the other entry points still start as the driver.
    if (&g_szOsXml) g_szOsXml = m_pszIdentity;
  }
  CallServices(const CallServices&) = delete;
  CallServices& operator=(const CallServices&) = delete;

 private:
  bool m_blOwn = false;
  const char* m_pszIdentity = nullptr;
};

}  // namespace

extern "C" OS_EXPORT const char* DbcEntry(const char* a_szTask) {
  CallServices callservices;
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return kFailStatus;
  }
  CDbc* pcdbc = new (std::nothrow) CDbc;
  if (!pcdbc) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return kFailStatus;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pcdbc, (int)sizeof(CDbc), "CDbc");
  COsString::SStrCpy(s_szReply, sizeof(s_szReply), pcdbc->DbcEntry(a_szTask));
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pcdbc);
  delete pcdbc;
  return s_szReply;
}
