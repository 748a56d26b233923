// drv_replycopy.cpp: the sized copy of an ended instance's last reply.
#include "drv_replycopy.h"

#include <cstdlib>
#include <cstring>

#include "os_coslog.h"
#include "os_cosxmltask.h"

const char* CDrvReplyCopy::Keep(const char* a_szReply) {
  if (!a_szReply) a_szReply = COsXmlTask::ReportStatusSuccess();
  // The copy itself handed back (an instance's last reply, already kept).
  if (a_szReply == m_szText) return m_szText;
  const size_t sizetNeeded = strlen(a_szReply) + 1;
  if (sizetNeeded > m_sizetBytes) {
    // Plain heap: the services that own g_posmem stop right after the copy.
    char* szText = static_cast<char*>(realloc(m_szText, sizetNeeded));
    if (!szText) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...%u", (unsigned)sizetNeeded);
      if (m_szText) m_szText[0] = '\0';
      return COsXmlTask::ReportStatusFail();
    }
    m_szText = szText;
    m_sizetBytes = sizetNeeded;
  }
  memcpy(m_szText, a_szReply, sizetNeeded);
  return m_szText;
}

CDrvReplyCopy::~CDrvReplyCopy() {
  free(m_szText);
  m_szText = nullptr;
  m_sizetBytes = 0;
}
