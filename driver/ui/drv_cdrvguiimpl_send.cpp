// drv_cdrvguiimpl_send.cpp: handing task texts to the UI program. The link
// to the program is not part of this build: with no program every text is
// quietly dropped, otherwise the link counts as lost.
#include "private/drv_cdrvguiimpl_state.h"

int CDrvGuiImpl::SendToGui(const char* a_szText, const char* a_szFile, int a_iLine) {
  if (!m_p || m_p->blNoGui) return 0;
  if (!a_szText || !a_szText[0]) {
    OSLOG(OS_LOG_ASSERT, "Empty command from %s at %d", a_szFile ? a_szFile : "", a_iLine);
    return 0;
  }
  OSLOG(OS_LOG_ERROR, "Communication lost with GUI...%s at %d", a_szFile ? a_szFile : "", a_iLine);
  return 1;
}
