// drv_programlink.cpp: the pieces both program links share.
#include "drv_programlink.h"

#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Writes a_ll as 20 digits over the 20-character placeholder that starts
// with a_szMark inside the task's start tag. False when there is none.
bool FillPlaceholder(char* a_szTask, const char* a_szMark, long long a_ll) {
  char* pchTagEnd = strchr(a_szTask, '>');
  char* pch = strstr(a_szTask, a_szMark);
  // The mark must lie before the first '>', so that the same characters in the task's content are
  // left alone, and 20 characters must remain for the copy below.
  if (!pch || (pchTagEnd && pch > pchTagEnd) || strlen(pch) < 20) return false;
  char szDigits[32];
  // Zero padding makes the number exactly as wide as the placeholder: 42 becomes eighteen zeros
  // and 42. The copy leaves out the terminator, so the text behind it stays joined.
  snprintf(szDigits, sizeof(szDigits), "%020lld", a_ll);
  memcpy(pch, szDigits, 20);
  return true;
}

}  // namespace

// iCount must be 0 before the first call. The list is ended again after each entry, so it can be
// handed over at any point; after the sixth, the null sits in the extra slot of apsz.
void DrvProgramEnv::Add(const char* a_szName, const char* a_szValue) {
  if (iCount >= DRV_PROGRAMLINK_ENVMAX) return;
  COsString::SStrPrintf(aszEntry[iCount], sizeof(aszEntry[iCount]), "%s=%s", a_szName, a_szValue ? a_szValue : "");
  apsz[iCount] = aszEntry[iCount];
  apsz[++iCount] = nullptr;
}

// The one-direction kinds are named from the driver's side: it writes to the first channel and
// reads from the second.
void DrvProgramLinkSocketTypes(EOSSOCKETTYPE* a_peossockettypeWrite, EOSSOCKETTYPE* a_peossockettypeRead) {
  switch (COsSocket::GetPreferredSocketType()) {
    case OS_SOCKETTYPE_TCP:
      *a_peossockettypeWrite = *a_peossockettypeRead = OS_SOCKETTYPE_TCP;
      break;
    case OS_SOCKETTYPE_SHAREDMEMORY:
      *a_peossockettypeWrite = OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY;
      *a_peossockettypeRead = OS_SOCKETTYPE_SHAREDMEMORY_READONLY;
      break;
    default:
      *a_peossockettypeWrite = OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY;
      *a_peossockettypeRead = OS_SOCKETTYPE_MESSAGEQUEUE_READONLY;
      break;
  }
}

// Both addresses are fetched before anything is written, so a_szText is untouched when the answer
// is false.
bool DrvProgramLinkSocketsText(COsSocket* a_possocketDrv2Gui, COsSocket* a_possocketGui2Drv, char* a_szText,
                               size_t a_sizet) {
  char szAddr[2][64];
  char szPort[2][2048];
  if (a_possocketDrv2Gui->GetAddress(szAddr[0], sizeof(szAddr[0]), szPort[0], sizeof(szPort[0])) != OS_STS_SUCCESS ||
      a_possocketGui2Drv->GetAddress(szAddr[1], sizeof(szAddr[1]), szPort[1], sizeof(szPort[1])) != OS_STS_SUCCESS)
    return false;
  COsString::SStrPrintf(a_szText, a_sizet,
                        "<uisockets>\n"
                        "\t<drv2gui>\n\t\t<address><![CDATA[%s]]></address>\n\t\t<port><![CDATA[%s]]></port>\n\t</drv2gui>\n"
                        "\t<gui2drv>\n\t\t<address><![CDATA[%s]]></address>\n\t\t<port><![CDATA[%s]]></port>\n\t</gui2drv>\n"
                        "</uisockets>",
                        szAddr[0], szPort[0], szAddr[1], szPort[1]);
  return true;
}

bool DrvProgramLinkWriteTask(COsSocket* a_possocket, char* a_szTask, long long a_llId, const char* a_szFile,
                             int a_iLine, const char* a_szPrefix, const char* a_szTag) {
  if (!FillPlaceholder(a_szTask, "@1", a_llId))
    OSLOG(OS_LOG_ERROR, "OsStrStr failed, expected @11111111111111111111...%s", a_szTask);
  // Measured after the id is in. Filling the length replaces 20 characters with 20, so this count
  // still holds for the text that is sent.
  const size_t sizetText = strlen(a_szTask);
  if (!FillPlaceholder(a_szTask, "@2", (long long)sizetText))
    OSLOG(OS_LOG_ASSERT, "OsStrStr failed, expected @22222222222222222222...%s", a_szTask);
  OSLOG(OS_LOG_DEBUG, "%s>>> Request sent from %s at %d", a_szPrefix, a_szFile ? a_szFile : "", a_iLine);
  OSLOG(OS_LOG_PROTOCOL, "<%s>%s</%s>", a_szTag, a_szTask, a_szTag);
  size_t sizetWritten = 0;
  EOSSTS eossts = a_possocket->WriteString(a_szTask, &sizetWritten, true);
  // A short write counts as a lost link even when the status is success, since the other side
  // would wait for the rest of the announced length.
  if (eossts != OS_STS_SUCCESS || sizetWritten < sizetText) {
    OSLOG(OS_LOG_DEBUG, "%s>>> lost communication with the GUI...%d", a_szPrefix, (int)eossts);
    return false;
  }
  return true;
}
