// drv_cdrvprocesscommands_create.cpp: the create command: a scan window in
// the first free window of the chosen bin, or a profile from the current
// settings (an empty name saves the current profile).
#include <cstring>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

namespace {

// The bin and image format of a new window by camera type and format word.
const struct {
  const char* szCameratype;
  int iBinBitonal, iBinColor;
} s_acreatecamera[] = {{"front", DB_BIN_BITONAL_FRONT, DB_BIN_COLOR_FRONT},
                       {"flatbed", DB_BIN_BITONAL_FRONT, DB_BIN_COLOR_FRONT},
                       {"rear", DB_BIN_BITONAL_REAR, DB_BIN_COLOR_REAR}};
// A format word that matches no row here is not refused: CreateWindow then keeps the bin and the
// image format that are current.
const struct {
  const char* szImageformat;
  int iFormat;
} s_acreateformat[] = {{"bw", 1}, {"gray_8", 2}, {"rgb_24", 3}};

}  // namespace

// Only a missing database ends without a reply, because AnswerStatus writes through the database.
// An unknown id is still answered, with "fail".
EOSSTS CDrvProcessCommands::ExitCreate(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  const DrvArgCreate& create = m_pstate->create;
  if (!strcmp(create.m_szCreateId, "window")) return CreateWindow();
  if (!strcmp(create.m_szCreateId, "profile")) {
    // Tested before ProfileCreate, so that a refused text is answered with "badvalue" and never
    // reaches the database.
    if (create.m_blProfileTextRefused) {
      AnswerStatus("badvalue");
      return OS_STS_SUCCESS;
    }
    AnswerStatus(GetLexiconStatusFromEdbsts((int)pdatabase->ProfileCreate(create.m_szProfileText, m_pstate->m_szFilename)));
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ASSERT, "unrecognized id...<%s>", create.m_szCreateId);
  AnswerStatus("fail");
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::CreateWindow() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const DrvArgCreate& create = m_pstate->create;
  // Kept whole for the way back. Its bin part is also the bin of the new window when no camera
  // type was given.
  const int iWindowBinBefore = pdatabase->GetCurrentLongFromId(DB_ID_WINDOWBIN);
  int iWindow = 0, iBin = 0;
  CDatabase::DecomposeWindowBin(iWindowBinBefore, &iWindow, &iBin);
  int iFormat = pdatabase->GetCurrentLongFromId(DB_ID_IMAGEFORMAT);
  if (create.m_szCreateCameratype[0]) {
    bool blKnown = false;
    for (const auto& camera : s_acreatecamera) {
      // "rear" with "bw" gives format 1 and DB_BIN_BITONAL_REAR; "rear" with "gray_8" gives format
      // 2 and DB_BIN_COLOR_REAR.
      if (strcmp(camera.szCameratype, create.m_szCreateCameratype) != 0) continue;
      blKnown = true;
      for (const auto& format : s_acreateformat) {
        if (strcmp(format.szImageformat, create.m_szImageformat) != 0) continue;
        iFormat = format.iFormat;
        iBin = format.iFormat == 1 ? camera.iBinBitonal : camera.iBinColor;
      }
    }
    if (!blKnown) {
      if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "unrecognized cameratype...");
      return RefuseSet("badvalue");
    }
    // The bin counts as supported only when its cropping mode is found there and is read-write.
    // This is asked before anything is stored, so a refusal here changes nothing.
    CDbDatum* pdbdatum = pdatabase->FindInBin(iBin, DB_ID_CROPPINGMODE);
    if (!pdbdatum || pdatabase->GetAccess(pdbdatum) != DB_ACCESS_READWRITE) {
      if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "unsupported cameratype...");
      return RefuseSet("badvalue");
    }
  }
  // A window is free while its camera enable is 1. The search runs up to and including
  // GetWindowMax and stops at the lowest free one.
  int iFree = -1;
  for (int w = 0; w <= pdatabase->GetWindowMax() && iFree < 0; w++) {
    CDbDatum* pdbdatum = pdatabase->FindInWindowBin((EDBID_WINDOW)w, iBin, DB_ID_CAMERAENABLE);
    if (pdbdatum && pdatabase->GetCurrentLong(pdbdatum) == 1) iFree = w;
  }
  if (iFree < 0) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "No more free windows...");
    return RefuseSet("nomemory");
  }
  // Each store is checked; a refused one puts the three back.
  const int iEnableBefore = pdatabase->GetCurrentLongFromId(DB_ID_CAMERAENABLE);
  // Both values are read before the window bin moves, so they belong to the window that was
  // current when the command came.
  const int iFormatBefore = pdatabase->GetCurrentLongFromId(DB_ID_IMAGEFORMAT);
  // The window bin goes first: the stores by id below are meant for the new window, and before
  // this step they would change the old one.
  EOSSTS eossts = pdatabase->SetCurrentLongFromId(DB_ID_WINDOWBIN, CDatabase::ComposeWindowBin(iFree, iBin), false);
  // Holds the new window's own enable entry, so that it can be reached after the current window
  // has changed back. It stays null when the window bin itself was refused.
  CDbDatum* pdbdatumEnable = nullptr;
  if (eossts == DB_STS_SUCCESS) {
    pdbdatumEnable = pdatabase->Find(DB_ID_CAMERAENABLE);
    eossts = pdatabase->SetCurrentLongFromId(DB_ID_CAMERAENABLE, 2, false);
  }
  if (eossts == DB_STS_SUCCESS) eossts = pdatabase->SetCurrentLongFromId(DB_ID_IMAGEFORMAT, iFormat, false);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "create window failed...<%d>", (int)eossts);
    // The claimed window is set back to 1 through its entry, which makes it free for the next
    // create.
    if (pdbdatumEnable) pdatabase->SetCurrentLong(pdbdatumEnable, 1, false);
    // The window bin has to return before the two stores below, since these go by id and hold the
    // old window's values.
    pdatabase->SetCurrentLongFromId(DB_ID_WINDOWBIN, iWindowBinBefore, false);
    pdatabase->SetCurrentLongFromId(DB_ID_CAMERAENABLE, iEnableBefore, false);
    pdatabase->SetCurrentLongFromId(DB_ID_IMAGEFORMAT, iFormatBefore, false);
    return RefuseSet(GetLexiconStatusFromEdbsts((int)eossts));
  }
  AnswerStatus("success");
  return OS_STS_SUCCESS;
}
