// drv_cdrvprocesscommands_destroy.cpp: the destroy command: a scan window
// named by its tag (optionally making a second one current afterwards), or
// the current profile.
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

namespace {

// The window bin of a tag that the WINDOWBIN setting offers now, else -1.
int WindowBinOfTag(CDatabase* a_pdatabase, const char* a_szTag) {
  // A tag has to pass two tests: the lexicon must know it, and the setting's current list must
  // hold its value. A known tag of a window that is not offered now gives -1 as well.
  const DbLookup2Enum* p = a_pdatabase->LookupLexiconEnum(a_pdatabase->LookupEdbid(DB_ID_WINDOWBIN), a_szTag);
  if (!p || !a_pdatabase->EnumHasCurrentItem(a_pdatabase->Find(DB_ID_WINDOWBIN), (int)p->u32Value)) return -1;
  return (int)p->u32Value;
}

}  // namespace

// For a window, both tags are resolved before anything is deleted, so a wrong second tag leaves
// the first window in place.
EOSSTS CDrvProcessCommands::ExitDestroy(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  const DrvArgCreate& create = m_pstate->create;
  if (!strcmp(create.m_szCreateId, "profile")) {
    AnswerStatus(GetLexiconStatusFromEdbsts((int)pdatabase->ProfileDelete(create.m_szProfileText)));
    return OS_STS_SUCCESS;
  }
  if (strcmp(create.m_szCreateId, "window") != 0) {
    OSLOG(OS_LOG_ASSERT, "unrecognized id...<%s>", create.m_szCreateId);
    AnswerStatus("fail");
    return OS_STS_SUCCESS;
  }
  if (!create.m_szWindowtag[0]) {
    OSLOG(OS_LOG_ERROR, "set windowtag can't be empty...<%s>", create.m_szWindowtag);
    return RefuseSet("badvalue");
  }
  const int iWindowBin = WindowBinOfTag(pdatabase, create.m_szWindowtag);
  if (iWindowBin < 0) {
    OSLOG(OS_LOG_ERROR, "unrecognized destroy windowtag...<%s>", create.m_szWindowtag);
    return RefuseSet("badvalue");
  }
  // Here -1 stands for two cases, no second tag and an unknown one. The next test tells them apart
  // by looking at the text again, and only the unknown one is refused.
  const int iWindowBin2 = create.m_szWindowtag2[0] ? WindowBinOfTag(pdatabase, create.m_szWindowtag2) : -1;
  if (create.m_szWindowtag2[0] && iWindowBin2 < 0) {
    OSLOG(OS_LOG_ERROR, "unrecognized destroy set windowtag...<%s>", create.m_szWindowtag2);
    return RefuseSet("badvalue");
  }
  // The refusal for the last window of a bin comes from the database as DB_STS_NOTMODIFIABLE and
  // is answered with "notavailable".
  if (pdatabase->DeleteCurrentWindow(iWindowBin) == DB_STS_NOTMODIFIABLE) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "can't destroy last window in this bin...<%s>", create.m_szWindowtag);
    return RefuseSet("notavailable");
  }
  // This store can only follow the deletion. When it is refused the reply is "badvalue", although
  // the first window has already been deleted.
  if (iWindowBin2 >= 0 &&
      pdatabase->SetCurrentLong(pdatabase->Find(DB_ID_WINDOWBIN), iWindowBin2, false) != DB_STS_SUCCESS) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "set window failed after destroy...<%s>", create.m_szWindowtag2);
    return RefuseSet("badvalue");
  }
  AnswerStatus("success");
  return OS_STS_SUCCESS;
}
