// os_cosmonitorcache_ocp.cpp: COsMonitorCache's panel buttons (the buttons
// file pushed to the library and watched) and the logged-in user.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosmonitorcache_state.h"

namespace {

// PushButtons refuses a task of this many characters or more: 65535 still pass, since the
// terminating zero takes the last byte.
enum : size_t { kPanelBytes = 65536 };

// Replaces every a_szFrom of the text by a_szTo (bounded by the size).
bool ReplaceAll(std::string* a_pstr, const char* a_szFrom, const char* a_szTo) {
  const size_t nFrom = strlen(a_szFrom), nTo = strlen(a_szTo);
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // cannot loop forever.
  for (size_t at = a_pstr->find(a_szFrom); at != std::string::npos; at = a_pstr->find(a_szFrom, at + nTo))
    a_pstr->replace(at, nFrom, a_szTo);
  return true;
}

// A path named by a button exists as a file.
bool FileExists(const char* a_szPath) {
  struct stat st;
  // A folder or a device at that path does not count; it must be a regular file.
  return OsUsbLookAt(a_szPath, &st) && S_ISREG(st.st_mode);
}

}  // namespace

// Edits the text in place, emptying each button whose program or owner file is missing. True means
// that at least one button has an existing program and an existing owner, or the owner "any";
// false tells PushButtons that the file has no use left.
bool COsMonitorCache::CheckButtons(std::string* a_pstrText) {
  std::string& strText = *a_pstrText;
  bool blKeep = false, blAny = false, blEmptied = false;
  for (size_t at = strText.find("<button>"); at != std::string::npos; at = strText.find("<button>", at + 1)) {
    const size_t end = strText.find("</button>", at);
    // A button without its end tag stops the check; the text from there on stays as it is.
    if (end == std::string::npos) break;
    blAny = true;
    // The 9 is the length of "</button>", so the piece holds both tags.
    const std::string strButton = strText.substr(at, end + 9 - at);
    char szProgram[512], szOwner[512], szNumber[16];
    OsMcElement(strButton.c_str(), "program", szProgram, sizeof(szProgram));
    OsMcElement(strButton.c_str(), "owner", szOwner, sizeof(szOwner));
    OsMcElement(strButton.c_str(), "buttonnumber", szNumber, sizeof(szNumber));
    const bool blAnyOwner = strcasecmp(szOwner, "any") == 0;
    if (FileExists(szProgram) && (blAnyOwner || FileExists(szOwner))) blKeep = true;
    // An empty program or owner is no reason to empty the button: one with neither stays
    // unchanged, though it does not count towards keeping the file.
    if ((szProgram[0] && !FileExists(szProgram)) || (szOwner[0] && !blAnyOwner && !FileExists(szOwner))) {
      // The whole lines of the button give way to an empty one.
      size_t lineStart = strText.rfind('\n', at);
      // Without an earlier line break the button is on the first line and the range starts at 0;
      // otherwise it starts just behind the break. The range ends before the closing break, which
      // therefore survives the replacement.
      lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
      size_t lineEnd = strText.find('\n', end);
      if (lineEnd == std::string::npos) lineEnd = strText.size();
      char szEmpty[128];
      // The number is kept, so that the panel still gets an entry for this button, now with an
      // empty text.
      COsString::SStrPrintf(szEmpty, sizeof(szEmpty),
                            "\t\t<button>\n\t\t\t<buttonnumber>%s</buttonnumber>\n\t\t\t<text></text>\n\t\t</button>",
                            szNumber);
      strText.replace(lineStart, lineEnd - lineStart, szEmpty);
      // The next search finds the emptied button once more. It has no program and no owner now, so
      // it is passed over and the loop moves on.
      at = lineStart;
      blEmptied = true;
    }
  }
  (void)blEmptied;
  return blAny && blKeep;
}

// Pushes the buttons file to the scanner and makes sure that its folder is watched. a_blLock says
// whether to take the scanner's resource lock: InitUsb holds it already and passes false, the
// watch's handler passes true.
bool COsMonitorCache::UpdateOcp(bool a_blLock) {
  if (!m_pstate) return false;
  COsMonitorCacheState& s = *m_pstate;
  std::lock_guard<std::recursive_mutex> lock(s.mtxConnection);
  OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> COsMonitorCache::UpdateOcp(): enter");
  if (g_pfnOsMonitorCacheInstaller()) return false;
  char szTask[1024];
  if (a_blLock) {
    OsMcPlainTask("resourcelock", szTask, sizeof(szTask));
    const char* szReply = DeviceEntry(szTask, sizeof(szTask), 5, 1000);
    if (!OsMcSuccess(szReply)) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp: resourcelock failed...<%s>", szReply);
      return false;
    }
  }
  bool blResult = false;
  char szPath[512];
  OsMcFilterFile(s.szFolder, ".buttons", szPath, sizeof(szPath));
  char* szText = nullptr;
  struct stat st;
  // A missing file is not sent, but the watch below is started all the same, so that a file put
  // there later is noticed.
  if (!OsUsbLookAt(szPath, &st)) {
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> COsMonitorCache::UpdateOcp(): button file not found...<%s>", szPath);
  } else if (!(szText = OsUsbServiceReadTrusted(szPath, 10000))) {
    // Another user's file (or one he could change) is never sent to the scanner.
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): unable to read button file...<%s>", szPath);
  } else {
    blResult = PushButtons(szPath, szText);
  }
  OSMEMFREE(szText);
  // One watch per connection: the pointer stays set until CleanupButtonMonitoring takes it, so
  // later calls skip this.
  if (!s.posfileButtons && szPath[0]) {
    char szFolder[512];
    COsString::SStrCpy(szFolder, sizeof(szFolder), szPath);
    // The watch needs the folder: "/a/sim1.buttons" is cut at its last slash to "/a".
    char* pszSlash = strrchr(szFolder, '/');
    if (!pszSlash) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): Bad button file path...<%s>", szPath);
    } else if (!(s.posfileButtons = new (std::nothrow) COsFile())) {
      OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    } else {
      *pszSlash = 0;
      s.posfileButtons->MonitorStart("COsMonitorCache::UpdateOcp(*.buttons)", szFolder, "*.buttons",
                                     UpdateOcpLaunchpad, this);
    }
  }
  // Reached whether or not the push worked, so that a lock taken above is given back.
  if (a_blLock) {
    OsMcPlainTask("resourceunlock", szTask, sizeof(szTask));
    const char* szReply = DeviceEntry(szTask, sizeof(szTask), 5, 1000);
    if (!OsMcSuccess(szReply))
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): resourceunlock failed...<%s>", szReply);
  }
  OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> COsMonitorCache::UpdateOcp(): exit...%d", blResult);
  return blResult;
}

// Sends the text to the panel unless it is the one sent last. The caller holds the connection
// lock, which covers the checksum and the shared task buffer.
bool COsMonitorCache::PushButtons(const char* a_szPath, const char* a_szRead) {
  COsMonitorCacheState& s = *m_pstate;
  const uint16_t u16 = (uint16_t)COsMem::ChecksumInternet(a_szRead, (int)strlen(a_szRead));
  // A stored 0 means that nothing valid has been sent, so it never counts as a match.
  if (s.u16ButtonsChecksum && u16 == s.u16ButtonsChecksum) {
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> COsMonitorCache::UpdateOcp(): checksums match, we don't have any work to do...");
    return true;
  }
  s.u16ButtonsChecksum = u16;
  std::string strText = a_szRead;
  // With no usable button left the file is removed and the checksum forgotten, yet the emptied
  // buttons are still sent below, which clears them from the panel.
  if (!CheckButtons(&strText)) {
    if (!OsUsbServiceRemoveFile(a_szPath))
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): OsFileDelete failed...<%s> %d", a_szPath, 1);
    s.u16ButtonsChecksum = 0;
  } else if (strText != a_szRead) {
    // Writing the file sets off the watch again. The checksum is then taken from the new text, so
    // that call finds a match and stops instead of going round.
    if (OsUsbServiceWriteFile(a_szPath, strText.c_str(), true) != OS_STS_SUCCESS)
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): OsFileWriteFile failed...<%s> %d", a_szPath, 1);
    else
      s.u16ButtonsChecksum = (uint16_t)COsMem::ChecksumInternet(strText.c_str(), (int)strText.size());
  }
  std::string strTask = "<task bytes='00000000000000000000' id='00000000000000000000' reply='00000000000000000000'>\n";
  strTask += strText;
  strTask += "\n</task>";
  ReplaceAll(&strTask, "<ocpbuttons>", "<setocpbuttons>");
  ReplaceAll(&strTask, "</ocpbuttons>", "</setocpbuttons>");
  // The closing bracket is part of the pattern, so "<buttonnumber>" is left alone.
  ReplaceAll(&strTask, "<button>", "<ocpbuttonitem>");
  ReplaceAll(&strTask, "</button>", "</ocpbuttonitem>");
  if (strTask.size() >= kPanelBytes) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): failed...<%s>", "too long");
    s.u16ButtonsChecksum = 0;
    return false;
  }
  memcpy(s.szPanelTask, strTask.c_str(), strTask.size() + 1);
  const char* szReply = DeviceEntry(s.szPanelTask, sizeof(s.szPanelTask), 5, 1000);
  if (!OsMcSuccess(szReply)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::UpdateOcp(): failed...<%s>", szReply);
    // Forgets the checksum, so that the next call sends the same text again instead of taking it
    // as done.
    s.u16ButtonsChecksum = 0;
    return false;
  }
  return true;
}

// Called by the watch on the buttons folder. It gets the cache back from the user pointer given to
// MonitorStart and pushes the file under the resource lock.
EOSSTS COsMonitorCache::UpdateOcpLaunchpad(void* a_pvFile) {
  COsFile* posfile = (COsFile*)a_pvFile;
  bool blStart = false;
  void* pvUser = nullptr;
  if (!posfile || posfile->MonitorGetInfo(&blStart, nullptr, 0, nullptr, nullptr, &pvUser) != OS_STS_SUCCESS)
    return OS_STS_SUCCESS;
  // The watch's own first call comes from inside UpdateOcp.
  if (blStart || !pvUser) return OS_STS_SUCCESS;
  ((COsMonitorCache*)pvUser)->UpdateOcp(true);
  return OS_STS_SUCCESS;
}

// Stores a new user, writes it to user.list and tells the device-event library. If any of the
// three texts is null, the stored user is kept and sent again.
void COsMonitorCache::MonitorUserChanged(const char* a_szLoggedIn, const char* a_szSessionId,
                                         const char* a_szUserName) {
  if (!m_pstate) return;
  COsMonitorCacheState& s = *m_pstate;
  char szLoggedIn[16], szSessionId[16], szUserName[256];
  {
    std::lock_guard<std::mutex> lock(s.mtxUser);
    if (a_szLoggedIn && a_szSessionId && a_szUserName) {
      COsString::SStrNcpy(s.szLoggedIn, sizeof(s.szLoggedIn), a_szLoggedIn, sizeof(s.szLoggedIn) - 1);
      COsString::SStrNcpy(s.szSessionId, sizeof(s.szSessionId), a_szSessionId, sizeof(s.szSessionId) - 1);
      COsString::SStrNcpy(s.szUserName, sizeof(s.szUserName), a_szUserName, sizeof(s.szUserName) - 1);
    }
    // Local copies let the file be written and the library be called without holding mtxUser.
    memcpy(szLoggedIn, s.szLoggedIn, sizeof(szLoggedIn));
    memcpy(szSessionId, s.szSessionId, sizeof(szSessionId));
    memcpy(szUserName, s.szUserName, sizeof(szUserName));
  }
  char szText[300];
  COsString::SStrPrintf(szText, sizeof(szText), "%s\n%s\n%s", szLoggedIn, szSessionId, szUserName);
  // Written before the check below, so the list is kept up to date even when no library is
  // monitoring.
  OsUsbServiceWriteList("user.list", szText, false);
  std::lock_guard<std::recursive_mutex> lock(s.mtxConnection);
  if (!s.blMonitoring) return;
  // A CDATA section cannot hold its own end: such a name goes out empty.
  if (strstr(szUserName, "]]>")) szUserName[0] = 0;
  char szTask[512];
  // The login state is sent as "true" for exactly that word; any other text, such as "True" or an
  // empty one, goes out as "false".
  COsString::SStrPrintf(szTask, sizeof(szTask),
                        "<task bytes='00000000000000000000' id='00000000000000000000' "
                        "reply='00000000000000000000'>\n\t<userchanged>\n\t\t<loggedin>%s</loggedin>\n"
                        "\t\t<sessionid>%s</sessionid>\n\t\t<username><![CDATA[%s]]></username>\n\t</userchanged>\n"
                        "</task>",
                        strcmp(szLoggedIn, "true") == 0 ? "true" : "false", szSessionId, szUserName);
  const char* szReply = DeviceEntry(szTask, sizeof(szTask), 5, 1000);
  if (OsMcSuccess(szReply))
    OSLOG(OS_LOG_DEBUG, "event>>> COsMonitorCache::MonitorUserChanged: <%s> <%s>", szLoggedIn, szUserName);
  else
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::MonitorUserChanged: userchanged failed...<%s>", szReply);
}
