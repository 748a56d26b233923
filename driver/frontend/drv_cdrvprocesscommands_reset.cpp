// drv_cdrvprocesscommands_reset.cpp: the reset command (settings back to
// their defaults: all, the current profile's, a region, the override record,
// the installed profiles, or one setting with the value its switch governs)
// and the resource commands, which open and close a device resource session.
#include <cstring>

#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

namespace {

// Switches reset together with the value they switch.
const struct {
  // Each pair runs one way: ResetSetting looks up iSwitch only. Resetting DB_ID_BATCHCOUNTENABLED
  // therefore also resets DB_ID_BATCHCOUNT, while resetting DB_ID_BATCHCOUNT matches no row and
  // leaves the switch as it was.
  int iSwitch;
  int iValue;
} s_aresetpair[] = {{DB_ID_ADFTIMEOUTENABLED, DB_ID_TRANSPORTTIMEOUT},
                    {DB_ID_BATCHCOUNTENABLED, DB_ID_BATCHCOUNT},
                    {DB_ID_MULTIFEEDLENGTHENABLED, DB_ID_PAGESIZELIMIT},
                    {DB_ID_MULTIFEEDSOUNDENABLED, DB_ID_MULTIFEEDSOUND}};

// The frame region includes the skew angle, so resetting it takes five ids against four for the
// barcode region below.
const int s_aiFrameIds[] = {DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT,
                            DB_ID_IMAGESKEWANGLE};
const int s_aiBarcodeIds[] = {DB_ID_BARCODESEARCHREGIONOFFSETX, DB_ID_BARCODESEARCHREGIONOFFSETY,
                              DB_ID_BARCODESEARCHREGIONWIDTH, DB_ID_BARCODESEARCHREGIONHEIGHT};

}  // namespace

// Chooses the reset by the id word: empty means everything, a few fixed words name groups, and any
// other word is looked up as a single setting. Refusals inside a recognised branch are carried by
// the answer, so the dispatch still returns success; only a missing database or an unknown word
// fails it.
EOSSTS CDrvProcessCommands::ExitReset(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  const char* szId = m_pstate->getset.m_szId;
  // DB_STATE_FORCEDRIVER must cover the whole reset and its answer. Every return after this point
  // has to clear it, which is why the unknown-word branch does so itself before leaving.
  pdatabase->SetDbState(DB_STATE_FORCEDRIVER);
  pdatabase->NotifyResetAll();
  if (!szId[0]) {
    // The device state is held only for the reset of everything, around both ProfileReset(true)
    // and the answer. The "profile" branch below calls ProfileReset(false) without it.
    pdatabase->SetDbState(DB_STATE_DEVICE);
    if (pdatabase->ProfileReset(true) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Failed to resetall");
      AnswerStatus("fail");
    } else {
      AnswerChangedSettings();
    }
    pdatabase->ClearDbState(DB_STATE_DEVICE);
  } else if (!strcmp(szId, "profile")) {
    if (pdatabase->ProfileReset(false) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Failed to reset profile");
      AnswerStatus("fail");
    } else {
      AnswerChangedSettings();
    }
  } else if (!strcmp(szId, "imagecroppingregion")) {
    // The results of the individual resets are not examined; the reply is the region report built
    // afterwards, so it must come after the loop.
    for (int iId : s_aiFrameIds) pdatabase->ResetCurrent(pdatabase->Find(iId));
    CreateTaskReportRegion("imagecroppingregion", DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH,
                           DB_ID_FRAMEHEIGHT, DB_ID_IMAGESKEWANGLE, false);
  } else if (!strcmp(szId, "barcodesearchregion")) {
    for (int iId : s_aiBarcodeIds) pdatabase->ResetCurrent(pdatabase->Find(iId));
    // The 0 stands where the frame region passes its angle id, since the barcode region has no
    // angle among its ids.
    CreateTaskReportRegion("barcodesearchregion", DB_ID_BARCODESEARCHREGIONOFFSETX, DB_ID_BARCODESEARCHREGIONOFFSETY,
                           DB_ID_BARCODESEARCHREGIONWIDTH, DB_ID_BARCODESEARCHREGIONHEIGHT, 0, false);
  } else if (!strcmp(szId, "customoverride")) {
    uint32_t* pu32 = pdatabase->GetOverride();
    // The override record is treated as three 32-bit words, so 12 bytes are zeroed. Without a
    // record there is nothing to clear and the answer is still "success".
    if (pu32) memset(pu32, 0, 3 * sizeof(uint32_t));
    AnswerStatus("success");
  } else if (!strcmp(szId, "profilelist")) {
    AnswerStatus(GetLexiconStatusFromEdbsts((int)pdatabase->ProfileRestoreInstalledProfiles(m_pstate->m_blOption)));
  } else if (!strcmp(szId, "outputimagecount")) {
    AnswerStatus("fail");
  } else {
    const DbLookup2* pdblookup2 = pdatabase->LookupDriverLexicon(szId);
    if (!pdblookup2) {
      // An unknown word stops the task.
      OSLOG(OS_LOG_ASSERT, "Unrecognized lexicon ID %s...", szId);
      AnswerStatus("fail");
      // Drops the pending get/set state before the dispatch fails.
      ClearGetSet();
      pdatabase->ClearDbState(DB_STATE_FORCEDRIVER);
      return OS_STS_FAIL;
    }
    // ResetSetting writes the answer on each of its paths, so nothing may be answered again after
    // this call.
    ResetSetting((int)pdblookup2->u32Id);
  }
  pdatabase->ClearDbState(DB_STATE_FORCEDRIVER);
  return OS_STS_SUCCESS;
}

// Resets one setting, then the value its switch governs, then its linked side, and answers once.
// Access is tested first, so a refused setting is left unchanged. A failure at any later step
// answers "fail" and stops there, without undoing the resets already made.
void CDrvProcessCommands::ResetSetting(int a_iId) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const int iAccess = pdatabase->GetAccessFromId(a_iId, 6);
  // Values above DB_ACCESS_ENABLED are refused here, so the default case of the switch below can
  // let the rest through to the reset.
  if (iAccess > DB_ACCESS_ENABLED) {
    OSLOG(OS_LOG_ERROR, "unrecognized access...%d %d", a_iId, iAccess);
    AnswerStatus("fail");
    return;
  }
  switch (iAccess) {
    case DB_ACCESS_UNDEFINED:
      // An undefined access has two answers: "notavailable" if the id is supported but cannot be
      // used now, "fail" if it is not supported at all.
      AnswerStatus(pdatabase->IsIdSupported(a_iId) ? "notavailable" : "fail");
      return;
    case DB_ACCESS_DISABLED:
      AnswerStatus("notavailable");
      return;
    case DB_ACCESS_HIDDEN:
    case DB_ACCESS_READONLY:
    case DB_ACCESS_READONLYHIDDEN:
      AnswerStatus("readonly");
      return;
    default:
      break;
  }
  if (pdatabase->ResetCurrentFromId(a_iId) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to reset %d", a_iId);
    AnswerStatus("fail");
    return;
  }
  for (const auto& pair : s_aresetpair) {
    if (pair.iSwitch != a_iId) continue;
    if (pdatabase->ResetCurrentFromId(pair.iValue) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Failed to reset %d", a_iId);
      AnswerStatus("fail");
      return;
    }
  }
  CDbDatum* pdbdatum = pdatabase->Find(a_iId);
  CDbDatum* pdbdatumLinked = pdbdatum ? pdatabase->GetLinkedSide(pdbdatum) : nullptr;
  // The linked reset is the last operand, so it runs only when the sides differ, the setting was
  // found, it is outside the machine bin and it has a linked side. Moving it earlier in the
  // condition would reset the other side even when the sides are meant to match.
  if (pdatabase->GetCurrentLongFromId(DB_ID_SIDESDIFFERENT) == 1 && pdbdatum &&
      pdatabase->GetBin(pdbdatum) != DB_BIN_MACHINE && pdbdatumLinked &&
      pdatabase->ResetCurrent(pdbdatumLinked) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to reset %d", a_iId);
    AnswerStatus("fail");
    return;
  }
  AnswerChangedSettings();
}

// The reply word of a resource session's status.
static const char* ResourceWord(EDEVSTS a_edevsts) {
  // Only busy and notowner keep a word of their own; every other failure becomes "fail".
  return a_edevsts == DEV_STS_SUCCESS    ? "success"
         : a_edevsts == DEV_STS_BUSY     ? "busy"
         : a_edevsts == DEV_STS_NOTOWNER ? "notowner"
                                         : "fail";
}

EOSSTS CDrvProcessCommands::ExitResourcebegin(OsXmlCallback*) {
  // A missing device is turned into DEV_STS_FAIL, so the caller still gets a reply word and the
  // dispatch succeeds.
  AnswerStatus(ResourceWord(m_pstate->m_pdev ? m_pstate->m_pdev->ResourceBegin(false) : DEV_STS_FAIL));
  return OS_STS_SUCCESS;
}

// A library that could not end the session says so: the caller must not
// take the device for free.
EOSSTS CDrvProcessCommands::ExitResourceend(OsXmlCallback*) {
  AnswerStatus(ResourceWord(m_pstate->m_pdev ? m_pstate->m_pdev->ResourceEnd() : DEV_STS_FAIL));
  return OS_STS_SUCCESS;
}
