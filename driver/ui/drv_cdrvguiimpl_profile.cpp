// drv_cdrvguiimpl_profile.cpp: the UI program's profile commands (create,
// rename, destroy, import, export, reset) and the profile reports that other
// replies carry. The work is the database's and the device layer's; these
// handlers read the command's fields and answer.
#include <cstring>
#include <strings.h>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

// The array's size counts the closing null, so the extension's length is sizeof minus one, six
// characters.
constexpr char kDzlog[] = ".dzlog";
constexpr int DRV_PROFILE_NAMEUSED = 4;  // the database's answer for a name already used
constexpr unsigned DRV_PROGRESS_TASKSIZE = 0x10000;

// A name ending in ".dzlog" (any case) is the package's zip file.
void AppendZipToDzlog(char* a_szFilename, size_t a_sizet) {
  // For "log.dzlog" the lengths are 9 and 6, so the comparison starts at offset 3 and the name
  // becomes "log.dzlog.zip". The length test must come first: with a name shorter than the
  // extension the subtraction would point before the buffer.
  const size_t sizetLen = strlen(a_szFilename);
  const size_t sizetExt = sizeof(kDzlog) - 1;
  if (sizetLen >= sizetExt && strcasecmp(a_szFilename + sizetLen - sizetExt, kDzlog) == 0)
    COsString::SStrCat(a_szFilename, a_sizet, ".zip");
}

}  // namespace

// Copies the command's fields into the shared szProfile members and blProfileFlag, which the
// handlers read afterwards. Everything is cleared first, so a field missing from this command is
// empty and not left over from the previous one. The handlers ignore the return value: with no
// document the command id stays empty, matches no known id, and they answer with a failure.
int CDrvGuiImpl::DispatchProfile(COsXml* a_posxml) {
  m_p->szProfileCommand[0] = m_p->szProfileText[0] = m_p->szProfileFilename[0] = m_p->szProfileAction[0] = 0;
  m_p->blProfileFlag = false;
  if (!a_posxml) return 1;
  // The push and the pop at the end leave the document's cursor where the caller had it, whether
  // or not the command has children.
  a_posxml->NodePush();
  if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      char szName[64] = "";
      char szContent[16] = "";
      a_posxml->NodeGetName(szName, sizeof(szName));
      if (!strcmp(szName, "id")) {
        DrvGuiContentCut(a_posxml, m_p->szProfileCommand, sizeof(m_p->szProfileCommand));
      } else if (!strcmp(szName, "text")) {
        DrvGuiContentCut(a_posxml, m_p->szProfileText, sizeof(m_p->szProfileText));
      } else if (!strcmp(szName, "filename")) {
        DrvGuiContentCut(a_posxml, m_p->szProfileFilename, sizeof(m_p->szProfileFilename));
        // Done here, so the import and export handlers get the final name. The "graphicfilename"
        // below is stored in the same field but does not pass through this step.
        AppendZipToDzlog(m_p->szProfileFilename, sizeof(m_p->szProfileFilename));
      } else if (!strcmp(szName, "action")) {
        DrvGuiContentCut(a_posxml, m_p->szProfileAction, sizeof(m_p->szProfileAction));
      } else if (!strcmp(szName, "saveimages") || !strcmp(szName, "sharedsettings")) {
        DrvGuiContentCut(a_posxml, szContent, sizeof(szContent));
        // Both tags set the one flag; if a command carried both, the later would win. Only the
        // exact text "true" sets it, so "TRUE" or "1" counts as false.
        m_p->blProfileFlag = strcmp(szContent, "true") == 0;
      } else if (!strcmp(szName, "profileitem")) {
        // A nested item fills the same text and filename fields as the top-level tags, so
        // whichever comes later in the document stays. Reusing szName here is harmless to the
        // outer loop, which reads it afresh for each sibling.
        a_posxml->NodePush();
        if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
          do {
            a_posxml->NodeGetName(szName, sizeof(szName));
            if (!strcmp(szName, "text"))
              DrvGuiContentCut(a_posxml, m_p->szProfileText, sizeof(m_p->szProfileText));
            else if (!strcmp(szName, "graphicfilename"))
              DrvGuiContentCut(a_posxml, m_p->szProfileFilename, sizeof(m_p->szProfileFilename));
          } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
        }
        // Brings the cursor back from the item's children to the item itself; without it the outer
        // loop would look for siblings one level too deep and miss the tags after the item.
        a_posxml->NodePop();
      }
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  a_posxml->NodePop();
  return 0;
}

// Appends the profile folders and then either the whole list or one item to the reply being built.
// It takes no lock and opens no task, so the caller must have done both, as SendStatusAndProfiles
// does. Without a database it adds nothing and returns 1.
int CDrvGuiImpl::CmdReportProfiles() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return 1;
  char szPath[512] = "";
  COsFile::PathSet(szPath, sizeof(szPath), pdatabase->ProfileGetUserProfileDirectory());
  COsFile::PathAppend(szPath, sizeof(szPath), "ui");
  char szStamps[512] = "";
  // The stamps folder hangs off the shared root model directory, not the user's profile directory:
  // a root of "/r" gives "/r/profiles/stamps".
  COsFile::PathSet(szStamps, sizeof(szStamps),
                   DrvGuiCfg(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORYSHARED));
  COsFile::PathAppend(szStamps, sizeof(szStamps), "profiles");
  COsFile::PathAppend(szStamps, sizeof(szStamps), "stamps");
  // The folders go in CDATA sections, whatever they hold.
  const char* aszDirectory[][2] = {
      {"directory", szPath},
      {"directoryinstalledgraphics", pdatabase->ProfileGetInstalledProfileGraphicsDirectory()},
      {"directoryusergraphics", pdatabase->ProfileGetUserProfileGraphicsDirectory()},
      {"directoryuserstamps", szStamps}};
  DrvGuiCat(m_p, "\t<reportprofilesdirectory>\n");
  for (const auto& directory : aszDirectory) {
    // Each row of the table gives one line, its first entry being the tag and its second the
    // content, so a further folder needs only a further row.
    COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t\t<%s>", directory[0]);
    DrvGuiCatCdata(m_p, directory[1]);
    COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "</%s>\n", directory[0]);
  }
  DrvGuiCat(m_p, "\t</reportprofilesdirectory>\n");
  // The flag is good for one report. Whoever wants the whole list raises it beforehand, and it is
  // lowered here so that later reports go back to the single item.
  if (m_p->blReportProfileList) {
    DrvGuiCat(m_p, pdatabase->ProfileReportProfileList());
    m_p->blReportProfileList = false;
  } else {
    DrvGuiCat(m_p, pdatabase->ProfileReportProfileItem(1));
  }
  // Must stay after both branches, because the report text comes from the database and has to be
  // in the reply before the database is told to free its profile data.
  pdatabase->ProfileFree();
  return 0;
}

// The short form of the report, without folders or list, for use inside a task that the caller has
// already begun. It leaves blReportProfileList alone, so a pending request for the whole list
// survives it.
int CDrvGuiImpl::CmdReportProfileItem() {
  if (!m_p->pdatabase) return 1;
  DrvGuiCat(m_p, m_p->pdatabase->ProfileReportProfileItem(1));
  m_p->pdatabase->ProfileFree();
  return 0;
}

// Sends a status and, if asked, the profile report, without the rest of the state. The lock is
// held from the first write to the send, because every reply here is put together in the one
// szDispatcherReply buffer and another thread could otherwise mix its text in.
int CDrvGuiImpl::SendStatusAndProfiles(long long a_llId, EDRVSTS a_edrvsts, bool a_blList) {
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(a_edrvsts);
  if (a_blList) {
    // Raised just before the call, so CmdReportProfiles takes its list branch and lowers the flag
    // again.
    m_p->blReportProfileList = true;
    CmdReportProfiles();
  }
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Sends the reply TaskGet builds, and for any status but success turns its success status into
// "fail" by editing the finished text. If the success text is not found, the reply goes out as
// TaskGet wrote it.
int CDrvGuiImpl::SendFullStateReport(long long a_llId, EDRVSTS a_edrvsts) {
  CDrvGuiReplyLock lock(m_p);
  TaskGet(a_llId, nullptr, 0);
  // A failure still shows the state as it now is, in the one reply.
  static const char s_szSuccess[] = "<status>success</status>";
  // The strstr finds the first match only, so a like text further on in the reply is left as it
  // is.
  char* pStatus = a_edrvsts == DRV_STS_SUCCESS ? nullptr : strstr(m_p->szDispatcherReply, s_szSuccess);
  if (pStatus) {
    // The old element is 24 characters and the new one 21, so the reply shrinks by 3 and cannot
    // outgrow its buffer. The tail's length is taken before anything is overwritten, and the added
    // one carries the closing null along. The tail moves onto its own old place, which is why it
    // needs memmove and not memcpy.
    const size_t sizetTail = strlen(pStatus + sizeof(s_szSuccess) - 1) + 1;
    memcpy(pStatus, "<status>fail</status>", sizeof("<status>fail</status>") - 1);
    memmove(pStatus + sizeof("<status>fail</status>") - 1, pStatus + sizeof(s_szSuccess) - 1, sizetTail);
  }
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Raises the flag that CmdReportProfiles uses up, so its next report holds the whole list and not
// the single item. It has to be set before the reply is built.
int CDrvGuiImpl::SendFullStateReportWithList(long long a_llId, EDRVSTS a_edrvsts) {
  m_p->blReportProfileList = true;
  return SendFullStateReport(a_llId, a_edrvsts);
}

// create and rename: "success" with the whole list; a name already used is
// "badvalue" so that the UI asks for another.
int CDrvGuiImpl::CreateOrRenameProfile(COsXml* a_posxml, long long a_llId, bool a_blRename) {
  DispatchProfile(a_posxml);
  const char* szVerb = a_blRename ? "rename" : "create";
  // Also catches a command without a document, since its id is then empty.
  if (strcmp(m_p->szProfileCommand, "profile") != 0 || !m_p->pdatabase) {
    OSLOG(OS_LOG_ASSERT, "Unsupported Id for %s command (%s)...", szVerb, m_p->szProfileCommand);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // The "text" field is the profile's name and goes first; the filename field goes second and may
  // have come from either "filename" or "graphicfilename".
  const EOSSTS eossts = a_blRename ? m_p->pdatabase->ProfileRename(m_p->szProfileText, m_p->szProfileFilename)
                                   : m_p->pdatabase->ProfileCreate(m_p->szProfileText, m_p->szProfileFilename);
  // The database's own code is kept here, as the reply only tells success, bad value or fail.
  m_p->iProfileResult = (int)eossts;
  // Success answers with the status and the profile report only, unlike destroy, import and reset,
  // which send the full state.
  if (eossts == DB_STS_SUCCESS) return SendStatusAndProfiles(a_llId, DRV_STS_SUCCESS, true);
  if ((int)eossts == DRV_PROFILE_NAMEUSED) {
    OSLOG(OS_LOG_ERROR, "The name is already used %d <%s>...", (int)eossts, m_p->szProfileText);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_BADVALUE);
  }
  OSLOG(OS_LOG_ERROR, "Fail to %s profile %d <%s>...", szVerb, (int)eossts, m_p->szProfileText);
  return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
}

int CDrvGuiImpl::DispatcherCreate(COsXml* a_posxml, long long a_llId) {
  return CreateOrRenameProfile(a_posxml, a_llId, false);
}

int CDrvGuiImpl::DispatcherRename(COsXml* a_posxml, long long a_llId) {
  return CreateOrRenameProfile(a_posxml, a_llId, true);
}

// Deletes the profile named by the "text" field. Success sends the full state with the whole list,
// while a failure sends the bare status and leaves the UI's list as it was.
int CDrvGuiImpl::DispatcherDestroy(COsXml* a_posxml, long long a_llId) {
  DispatchProfile(a_posxml);
  if (strcmp(m_p->szProfileCommand, "profile") != 0 || !m_p->pdatabase) {
    OSLOG(OS_LOG_ASSERT, "Unsupported Id for destroy command (%s)...", m_p->szProfileCommand);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  const EOSSTS eossts = m_p->pdatabase->ProfileDelete(m_p->szProfileText);
  m_p->iProfileResult = (int)eossts;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to delete profile %d <%s>...", (int)eossts, m_p->szProfileText);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  return SendFullStateReportWithList(a_llId, DRV_STS_SUCCESS);
}

// A failed import still shows the list as it now is, with its "fail".
int CDrvGuiImpl::DispatcherImport(COsXml* a_posxml, long long a_llId) {
  DispatchProfile(a_posxml);
  // Import works on the id "profilelist", not "profile". With any other id, or without a database,
  // nothing has been changed, so a bare failure is enough.
  if (strcmp(m_p->szProfileCommand, "profilelist") != 0 || !m_p->pdatabase)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // A name sent as "x.dzlog" arrives here as "x.dzlog.zip", since DispatchProfile has already
  // extended it.
  const EOSSTS eossts = m_p->pdatabase->ProfileImport(m_p->szProfileFilename, false, nullptr);
  m_p->iProfileResult = (int)eossts;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to import profilelist %d <%s>...", (int)eossts, m_p->szProfileFilename);
    return SendFullStateReportWithList(a_llId, DRV_STS_FAIL);
  }
  return SendFullStateReportWithList(a_llId, DRV_STS_SUCCESS);
}

// Handles two ids: "profilelist" puts back the installed profiles, and "snaptosize" sets one
// enumeration to its default through ResetEnum. Without a database both tests fail and the command
// is answered as unsupported.
int CDrvGuiImpl::DispatcherReset(COsXml* a_posxml, long long a_llId) {
  DispatchProfile(a_posxml);
  CDatabase* pdatabase = m_p->pdatabase;
  if (pdatabase && !strcmp(m_p->szProfileCommand, "profilelist")) {
    // The flag holds what "saveimages" or "sharedsettings" said, and is false when the command had
    // neither.
    const EOSSTS eossts = pdatabase->ProfileRestoreInstalledProfiles(m_p->blProfileFlag);
    m_p->iProfileResult = (int)eossts;
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Fail to reset profilelist %d...", (int)eossts);
      return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
    }
    return SendFullStateReportWithList(a_llId, DRV_STS_SUCCESS);
  }
  // Find's result is passed on unchecked because ResetEnum tests it and answers with a failure
  // when it is null.
  if (pdatabase && !strcmp(m_p->szProfileCommand, "snaptosize"))
    return ResetEnum(m_p->szProfileCommand, pdatabase->Find(DB_ID_SNAPTOSIZE), a_llId);
  OSLOG(OS_LOG_ASSERT, "Unsupported Id for reset command (%s)...", m_p->szProfileCommand);
  return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
}

// Handles three ids: "profilelist" needs the database, "dzlog" and "dzlogprogress" need the
// device. When the object an id needs is absent, the command falls through to the unsupported
// answer at the end.
int CDrvGuiImpl::DispatcherExport(COsXml* a_posxml, long long a_llId) {
  DispatchProfile(a_posxml);
  CDatabase* pdatabase = m_p->pdatabase;
  CDev* pdev = m_p->pdev;
  if (pdatabase && !strcmp(m_p->szProfileCommand, "profilelist")) {
    const EOSSTS eossts = pdatabase->ProfileExport(m_p->szProfileFilename, nullptr);
    m_p->iProfileResult = (int)eossts;
    if (eossts == DB_STS_SUCCESS) return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
    OSLOG(OS_LOG_ERROR, "Fail to export profilelist %d <%s>...", (int)eossts, m_p->szProfileFilename);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  if (pdev && !strcmp(m_p->szProfileCommand, "dzlog")) {
    // This form answers once, from the status SaveLog returns. The progress form below passes the
    // same file, text and flag, but lets the device layer write the reply itself.
    const EDEVSTS edevsts =
        pdev->SaveLog(m_p->szProfileFilename, m_p->szProfileText, m_p->blProfileFlag, true, nullptr, false, true);
    if (edevsts == DEV_STS_SUCCESS) return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
    OSLOG(OS_LOG_ERROR, "Fail to save dzlog %d <%s>...", (int)edevsts, m_p->szProfileFilename);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  if (pdev && !strcmp(m_p->szProfileCommand, "dzlogprogress")) return ExportDzlogProgress(a_llId);
  OSLOG(OS_LOG_ASSERT, "Unsupported Id for export command (%s)...", m_p->szProfileCommand);
  return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
}

// The device layer writes the progress reply's status and reports; the
// task's id stays a placeholder for the link to fill in.
int CDrvGuiImpl::ExportDzlogProgress(long long a_llId) {
  // The reply is built in a task buffer of its own, 0x10000 or 65536 bytes, so the shared reply
  // buffer stays free for other threads while the log is saved. The caller must have checked pdev,
  // which is used below without a test.
  COsXmlTask osxmltask("", DRV_PROGRESS_TASKSIZE);
  // Only the low 32 bits of the command's id are passed on: 0x100000005 becomes 5.
  osxmltask.StartTask(-1, (unsigned long)(a_llId & 0xffffffffLL), nullptr);
  m_p->pdev->SaveLogProgress(m_p->szProfileAction, &osxmltask, m_p->szProfileFilename, m_p->szProfileText,
                             m_p->blProfileFlag, true, nullptr, false, true);
  // The task has to be closed before its error state and its text are read. On an error the text
  // is dropped and a plain failure goes out in its place.
  osxmltask.FinalizeTask(true);
  if (osxmltask.IsError(false)) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // The lock is needed only now, for the copy into the shared reply and the send.
  CDrvGuiReplyLock lock(m_p);
  COsString::SStrCpy(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), osxmltask.GetTaskBuffer());
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Resets an enumeration to its default list; the profile counts as changed
// only when the list really changed.
int CDrvGuiImpl::ResetEnum(const char* a_szName, CDbDatum* a_pdbdatum, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  // The name serves the log messages only, so it may be null; the datum and the database may not.
  if (!a_pdbdatum || !pdatabase) {
    OSLOG(OS_LOG_ERROR, "Missing datum for id...%s", a_szName ? a_szName : "");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // Comes before the reset, because clearing the notifications later would also wipe the one
  // NotifySet makes below.
  pdatabase->NotifyResetAll();
  const int iCount = pdatabase->EnumGetItemCount(a_pdbdatum);
  // An empty list still asks for room for one value, since a request for zero bytes may return
  // null and would look like lack of memory.
  int* piBefore = static_cast<int*>(OSMEMALLOC(sizeof(int) * (size_t)(iCount > 0 ? iCount : 1), "resetenum"));
  if (!piBefore) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  for (int i = 0; i < iCount; i++) piBefore[i] = pdatabase->EnumGetItem(a_pdbdatum, i);
  if (pdatabase->ResetCurrent(a_pdbdatum) != DB_STS_SUCCESS) {
    OSMEMFREE(piBefore);
    OSLOG(OS_LOG_ERROR, "Failed to reset %s", a_szName ? a_szName : "");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // A different count settles it. With equal counts the items are compared by position, so 1,2,3
  // turning into 1,3,2 counts as a change at index 1. The equal counts also keep the loop's index
  // inside both lists.
  bool blChanged = pdatabase->EnumGetItemCount(a_pdbdatum) != iCount;
  for (int i = 0; !blChanged && i < iCount; i++) blChanged = pdatabase->EnumGetItem(a_pdbdatum, i) != piBefore[i];
  OSMEMFREE(piBefore);
  if (blChanged) pdatabase->NotifySet(DB_NOTIFY_PROFILES, a_pdbdatum);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  // The answer is success whether or not the list changed; only the notification depends on that.
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportValues(DRV_REPORT_NOTIFY, a_pdbdatum, false);
  CmdReportProfileItem();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}
