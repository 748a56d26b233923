// drv_ecdocustomreply.cpp: the caller's reply to a colour-dropout custom
// command (see drv_ecdocustomreply.h).
#include "drv_ecdocustomreply.h"

#include <cstring>

#include "os_coslog.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

constexpr int DRV_ECDONAMESIZE = 1024;

// Frees the loaded document, if one is passed, and writes an empty "fail" task. It returns 1 so
// that callers can return its result directly.
int FailTask(COsXml* a_posxml, COsXmlTask* a_posxmltask, int a_iTaskId, unsigned long a_u64ReplyId) {
  if (a_posxml) a_posxml->DocumentFree();
  a_posxmltask->StartTask(a_iTaskId, a_u64ReplyId, "fail");
  a_posxmltask->FinalizeTask(false);
  return 1;
}

}  // namespace

int DrvEcdoCustomReply(COsXml* a_posxml, const char* a_szReply, COsXmlTask* a_posxmltask, int a_iTaskId,
                       unsigned long a_u64ReplyId, char* a_szScratch) {
  // A null parser or reply takes the same path as a failed load. No document is held then, so
  // FailTask is given null.
  EOSSTS eossts = a_posxml && a_szReply ? a_posxml->DocumentLoad(a_szReply) : OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to DocumentLoad...%d", (int)eossts);
    return FailTask(nullptr, a_posxmltask, a_iTaskId, a_u64ReplyId);
  }
  a_posxml->NodeRewind();
  eossts = a_posxml->NodeChild();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to get the NodeChild...%d", (int)eossts);
    return FailTask(a_posxml, a_posxmltask, a_iTaskId, a_u64ReplyId);
  }
  char szName[DRV_ECDONAMESIZE] = "";
  if (a_posxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS || strcmp(szName, "reportstatus") != 0) {
    OSLOG(OS_LOG_ERROR, "Fail to get the <reportstatus>...");
    return FailTask(a_posxml, a_posxmltask, a_iTaskId, a_u64ReplyId);
  }
  char szStatus[DRV_ECDONAMESIZE] = "";
  // The push and pop bring the position back to reportstatus after reading its child; the sibling
  // loop below has to start from there.
  a_posxml->NodePush();
  if (a_posxml->NodeChild() == OS_STS_SUCCESS) a_posxml->NodeGetContent(szStatus, sizeof(szStatus), false);
  a_posxml->NodePop();
  // The word becomes the caller's status as it is: only a plain word passes.
  bool blPlain = szStatus[0] != 0;
  // Only lowercase ASCII letters and digits pass: "success" does, "not ready" fails at the space.
  // An empty status, also left by a missing child, was refused above.
  for (const char* p = szStatus; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))) blPlain = false;
  if (!blPlain) {
    OSLOG(OS_LOG_ERROR, "Fail to get the <reportstatus>...");
    return FailTask(a_posxml, a_posxmltask, a_iTaskId, a_u64ReplyId);
  }
  if (!a_szScratch) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return FailTask(a_posxml, a_posxmltask, a_iTaskId, a_u64ReplyId);
  }
  // Started only after the status and the scratch buffer are checked, since the status word goes
  // into the task's opening.
  a_posxmltask->StartTask(a_iTaskId, a_u64ReplyId, szStatus);
  while (a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    // Both buffers are cleared for each element, so a failed read cannot log the previous
    // element's name.
    szName[0] = 0;
    a_szScratch[0] = 0;
    if (a_posxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS ||
        a_posxml->NodeGetContent(a_szScratch, DRV_ECDOCUSTOMSIZE, true) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Fail to read the element...<%s>", szName);
      return FailTask(a_posxml, a_posxmltask, a_iTaskId, a_u64ReplyId);
    }
    // Each element is passed on under its own name, in the order of the reply.
    a_posxmltask->AddArgument(szName, a_szScratch, true);
  }
  a_posxmltask->FinalizeTask(false);
  a_posxml->DocumentFree();
  // Another plain word, such as "busy", still gives the caller a complete reply but returns 1.
  return strcmp(szStatus, "success") == 0 ? 0 : 1;
}
