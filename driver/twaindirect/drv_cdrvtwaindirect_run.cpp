// drv_cdrvtwaindirect_run.cpp: processing and running the actions: a
// configure action resets the database to the current profile and applies
// its first usable stream (paper source, cameras, window bin, image format,
// then the task's attributes in the application order).
#include <cstring>
#include <initializer_list>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbsnapshot.h"
#include "db_def.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

bool ProcessGoesOn(int a_i) {
  return a_i == SWORD_STATUS_SUCCESS || a_i == SWORD_STATUS_IGNORE || a_i == SWORD_STATUS_NEXTACTION ||
         a_i == SWORD_STATUS_READY || a_i == SWORD_STATUS_FOREIGNVENDOR;
}
bool RunGoesOn(int a_i) { return a_i != SWORD_STATUS_READY && ProcessGoesOn(a_i); }

// The log line of a pixel format's cameras, by input document and class.
const char* CameraLine(int a_iInputDocument, bool a_blBitonal) {
  if (a_iInputDocument == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT)
    return a_blBitonal ? "td> DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT / DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_FRONT"
                       : "td> DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT / DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT";
  if (a_iInputDocument == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR)
    return a_blBitonal ? "td> DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR / DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_REAR"
                       : "td> DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR / DB_ID_WINDOWBIN_ENUM_BASE_COLOR_REAR";
  return a_blBitonal ? "td> DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED / DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_FRONT"
                     : "td> DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED / DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT";
}

// The number of an internal attribute's first value (0 without one).
int FirstNumber(const CSwordAttribute* a_pattribute) {
  return a_pattribute && a_pattribute->GetFirstValue() ? a_pattribute->GetFirstValue()->GetNumber() : 0;
}

}  // namespace

bool CProcessSwordTask::ProcessAndRun(char* a_szProfile, size_t a_sizetProfile) {
  if (a_szProfile && a_sizetProfile) memset(a_szProfile, 0, a_sizetProfile);
  bool blRan = true;
  CSwordAction* pfirst = m_ptask ? m_ptask->GetFirstAction() : nullptr;
  for (CSwordAction* p = pfirst; p && blRan; p = p->GetNextAction()) blRan = ProcessGoesOn(p->Process());
  for (CSwordAction* p = pfirst; p && blRan; p = p->GetNextAction())
    blRan = RunGoesOn(Run(p, a_szProfile, a_sizetProfile));
  if (m_ptask) m_ptask->BuildTaskReply();
  Publish();
  return blRan;
}

int CProcessSwordTask::Run(CSwordAction* a_paction, char* a_szProfile, size_t a_sizetProfile) {
  if (a_paction->GetSwordStatus() != SWORD_STATUS_READY) return SWORD_STATUS_IGNORE;
  OSLOG(OS_LOG_DEBUG, "td> action: %s", a_paction->GetAction());
  if (!strcmp(a_paction->GetAction(), "configure")) return RunConfigure(a_paction);
  if (!strcmp(a_paction->GetAction(), "encryptionProfiles"))
    return RunEncryptionProfiles(a_paction, a_szProfile, a_sizetProfile);
  if (!strcmp(a_paction->GetAction(), "encryptionReport")) return RunEncryptionReport(a_paction);
  return SWORD_STATUS_IGNORE;
}

// Set false by tests only (tests/support/drv_twaindirect_seam.h).
static bool s_blResetCopies = true;
void DrvTwainDirectSetResetCopies(bool a_blCopies) { s_blResetCopies = a_blCopies; }

void CProcessSwordTask::ResetDatabase() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return;
  OSLOG(OS_LOG_DEBUG, "td> resetall");
  pdatabase->NotifyResetAll();
  // The device layer's change callbacks rest while the profile comes back.
  pdatabase->SetDbState(DB_STATE_DEVICE);
  // A reset is a whole fix pass; every configure action of a task starts
  // with one, and each reaches the state the first reached unless what the
  // reset leaves alone (the meters, the device state, settings beyond the
  // standard attributes) changed: that state is copied once and put back.
  if (s_blResetCopies && m_blResetCopyValid && m_pdbsnapshotReset->Restorable()) {
    m_pdbsnapshotReset->RestoreKeeping();
  } else {
    if (pdatabase->ProfileReset(true) != DB_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Failed to resetall");
    if (!m_pdbsnapshotReset) m_pdbsnapshotReset = OSMEMNEW(CDbSnapshot);
    // An action stores few settings: only those are copied, as they are
    // first stored, and put back.
    m_blResetCopyValid = m_pdbsnapshotReset && m_pdbsnapshotReset->TakeOnStore();
  }
  pdatabase->ClearDbState(DB_STATE_DEVICE);
}

bool CProcessSwordTask::KeepsResetCopy(int a_iId) {
  // What a configure stream sets itself, and the settings of the standard
  // attributes; the maker's attributes may reach any setting.
  for (int i : {DB_ID_PAPERSOURCE, DB_ID_INPUTDOCUMENT, DB_ID_IMAGEFORMAT, DB_ID_AUTOCOLORCONTENT, DB_ID_CAMERAENABLE,
                DB_ID_SIDESDIFFERENT, DB_ID_WINDOWBIN})
    if (a_iId == i) return true;
  for (const TwainDirectLookup& row : s_atwaindirectlookup)
    if (row.iEdbid && row.iEdbid == a_iId) return true;
  return false;
}

int CProcessSwordTask::RunConfigure(CSwordAction* a_paction) {
  ResetDatabase();
  CSwordStream* pfirst = a_paction->GetFirstStream();
  if (!pfirst || !pfirst->GetFirstSource()) {
    if (pfirst) pfirst->SetSwordStatus(SWORD_STATUS_SUCCESS);
    a_paction->SetSwordStatus(SWORD_STATUS_SUCCESS);
    return SWORD_STATUS_SUCCESS;
  }
  for (CSwordStream* p = pfirst; p; p = p->GetNextStream()) {
    if (p->GetSwordStatus() != SWORD_STATUS_READY) continue;
    // The first stream that is applied is the only one.
    const int i = RunConfigureStream(p);
    if (i == SWORD_STATUS_SUCCESS) p->SetSwordStatus(i);
    a_paction->SetSwordStatus(i);
    return i;
  }
  a_paction->SetSwordStatus(SWORD_STATUS_SUCCESS);
  return SWORD_STATUS_SUCCESS;
}

// Side of a pixel format's input document and its image bins.
namespace {
struct PixelFormatBins {
  bool blBitonal;
  int iFront;  // image bin of the front
  int iRear;
  bool blFront;  // sides used
  bool blRear;
};
PixelFormatBins BinsOf(int a_iImageFormat, int a_iInputDocument) {
  PixelFormatBins b;
  b.blBitonal = !(a_iImageFormat >= DB_ID_IMAGEFORMAT_ENUM_GRAY_8 && a_iImageFormat <= DB_ID_IMAGEFORMAT_ENUM_RGB_24_STAGGERED);
  b.iFront = b.blBitonal ? DB_BIN_BITONAL_FRONT : DB_BIN_COLOR_FRONT;
  b.iRear = b.blBitonal ? DB_BIN_BITONAL_REAR : DB_BIN_COLOR_REAR;
  b.blFront = a_iInputDocument != DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
  b.blRear = a_iInputDocument != DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT;
  return b;
}
}  // namespace

int CProcessSwordTask::RunConfigureStream(CSwordStream* a_pstream) {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !a_pstream) return SWORD_STATUS_FAIL;
  int iSides = 0;  // bits: 1 both, 2 front, 4 rear
  CSwordPixelFormat* pleading = a_pstream->GetFirstSource() ? a_pstream->GetFirstSource()->GetFirstPixelFormat() : nullptr;
  // The stream writes into its action's writer.
  CSwordTaskResponse* presponse = a_pstream->GetResponse();
  for (CSwordSource* psource = a_pstream->GetFirstSource(); psource; psource = psource->GetNextSource()) {
    if (psource->GetSwordStatus() != SWORD_STATUS_READY) continue;
    int iEarlier = 0, iEarlierBitonal = 0;
    for (CSwordPixelFormat* ppf = psource->GetFirstPixelFormat(); ppf; ppf = ppf->GetNextPixelFormat()) {
      if (ppf->GetSwordStatus() != SWORD_STATUS_READY) continue;
      CSwordAttribute* apinternal[3] = {ppf->GetAttribute(DB_ID_PAPERSOURCE, false),
                                        ppf->GetAttribute(DB_ID_INPUTDOCUMENT, false),
                                        ppf->GetAttribute(DB_ID_IMAGEFORMAT, false)};
      if (!apinternal[0] || !apinternal[1] || !apinternal[2] || !apinternal[0]->GetFirstValue()) {
        // Stopping the task is never silent: the action reports the pixel format.
        if (presponse) presponse->SetError("fail", ppf->GetJsonKey(), "invalidValue", -1, false);
        return SWORD_STATUS_FAIL;
      }
      const int iPaper = FirstNumber(apinternal[0]), iInput = FirstNumber(apinternal[1]),
                iFormat = FirstNumber(apinternal[2]);
      OSLOG(OS_LOG_DEBUG, "td> edbidpapersource:%d edbidinputdocument:%d edbidimageformat:%d", iPaper, iInput,
            iFormat);
      if (ppf == pleading && pdatabase->SetCurrentLongFromId(DB_ID_PAPERSOURCE, iPaper, false) != DB_STS_SUCCESS) {
        if (presponse) presponse->SetError("fail", ppf->GetJsonKey(), "invalidValue", -1, false);
        return SWORD_STATUS_FAIL;
      }
      const PixelFormatBins b = BinsOf(iFormat, iInput);
      const bool blAutomaticColor =
          iEarlier > 0 && (b.blBitonal ? iEarlierBitonal == 0 : iEarlierBitonal == iEarlier);
      const bool blBothSides = b.blFront && b.blRear;
      const int iUsed = b.blFront ? b.iFront : b.iRear;
      if (ppf == pleading) {
        for (int iBin : {DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR, DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR}) {
          const bool blUsed = (iBin == b.iFront && b.blFront) || (iBin == b.iRear && b.blRear);
          pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, iBin, blUsed ? 2 : 1);
        }
      } else if (!blBothSides) {
        pdatabase->SetCurrentLongFromId(DB_ID_SIDESDIFFERENT, 2, false);
        pdatabase->SetCurrentLongFromIdBin(blAutomaticColor ? DB_ID_AUTOCOLORCONTENT : DB_ID_CAMERAENABLE, iUsed, 2);
      } else if (blAutomaticColor) {
        pdatabase->SetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, b.iFront, 2);
      } else {
        pdatabase->SetCurrentLongFromId(DB_ID_SIDESDIFFERENT, 2, false);
        pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, b.iFront, 2);
        pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, b.iRear, 2);
      }
      OSLOG(OS_LOG_DEBUG, "%s", CameraLine(iInput, b.blBitonal));
      iSides |= blBothSides ? 1 : b.blFront ? 2 : 4;
      iEarlier++;
      if (b.blBitonal) iEarlierBitonal++;
      const bool blRearOnly = !b.blFront;
      const int iWindowBin = b.blBitonal ? (blRearOnly ? DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_REAR
                                                       : DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_FRONT)
                                         : (blRearOnly ? DB_ID_WINDOWBIN_ENUM_BASE_COLOR_REAR
                                                       : DB_ID_WINDOWBIN_ENUM_BASE_COLOR_FRONT);
      pdatabase->SetCurrentLongFromId(DB_ID_WINDOWBIN, iWindowBin, false);
      pdatabase->SetCurrentLongFromId(DB_ID_IMAGEFORMAT, iFormat, false);
      ApplyAttributes(ppf, iInput);
      CSwordPixelFormat* pfirstOfSource = psource->GetFirstPixelFormat();
      if (pfirstOfSource && !strcmp(pfirstOfSource->GetPixelFormatWord(), "any")) pdatabase->CopyImagesDifferent(true);
      ppf->SetSwordStatus(SWORD_STATUS_SUCCESS);
    }
    psource->SetSwordStatus(SWORD_STATUS_SUCCESS);
  }
  if (iSides == 0 || (iSides & (iSides - 1)) == 0) {
    pdatabase->CopyImagesDifferent(false);
    pdatabase->CopySidesDifferent();
  }
  // A side whose colour and bitonal cameras are both on with automatic
  // colour keeps only the bitonal one switched on.
  for (int iColor : {DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR}) {
    const int iBitonal = iColor == DB_BIN_COLOR_FRONT ? DB_BIN_BITONAL_FRONT : DB_BIN_BITONAL_REAR;
    const int iAuto = pdatabase->GetCurrentLongFromIdBin(DB_ID_AUTOCOLORCONTENT, iColor);
    if (iAuto != 0 && iAuto != DB_ID_AUTOCOLORCONTENT_ENUM_NONE &&
        pdatabase->GetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, iColor) == 2 &&
        pdatabase->GetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, iBitonal) == 2)
      pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, iColor, 1);
  }
  if (g_poslog && g_poslog->GetDebugLevel()) {
    OSLOG(OS_LOG_DEBUG, "td>>> task profile: %s", "end of RunConfigureStream");
    pdatabase->ProfileReportDataFile("profileall");
    pdatabase->ProfileFree();
  }
  return SWORD_STATUS_SUCCESS;
}

void CProcessSwordTask::ApplyAttributes(CSwordPixelFormat* a_ppixelformat, int a_iInputDocument) {
  CDatabase* pdatabase = GetDatabase();
  // The table's entries come in the order of application.
  for (CSwordAttribute* pattribute = a_ppixelformat->GetTable().First(); pattribute;
       pattribute = CSwordAttributeTable::Next(pattribute)) {
    const int iId = pattribute->GetEdbid();
    const TdCapabilityOrder* prow = TdOrderRow(iId);
    if (!prow || (prow->iFlag != 2 && prow->iFlag != 3) || iId == DB_ID_IMAGEFORMAT ||
        iId == DB_ID_INPUTDOCUMENT || iId == DB_ID_PAPERSOURCE)
      continue;
    if (pattribute->GetSwordStatus() != SWORD_STATUS_READY) continue;
    for (CSwordValue* pv = pattribute->GetFirstValue(); pv; pv = pv->GetNextValue()) {
      if (pv->GetSwordStatus() != SWORD_STATUS_READY || !pdatabase->IsIdSupported(iId)) continue;
      if (!KeepsResetCopy(iId)) m_blResetCopyValid = false;
      EOSSTS eossts;
      if (pv->IsText()) {
        eossts = pdatabase->SetCurrentStringFromId(iId, pv->GetValue());
      } else {
        CDbDatum* pdatum = pdatabase->Find(iId);
        eossts = pdatabase->SetCurrentLongFromId(iId, pv->GetNumber(), false);
        // Both sides scanned: the other side and each side's other image kind follow.
        if (pdatum && pdatabase->GetBin(pdatum) != DB_BIN_MACHINE &&
            a_iInputDocument == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED) {
          CDbDatum* pother = pdatabase->FindInBin(CDatabase::GetBinOtherSide(pdatabase->GetBin(pdatum)), iId);
          if (pother) pdatabase->CopySideToSide(pother, pdatum);
          for (CDbDatum* p : {pdatum, pother})
            if (p && pdatabase->GetLinkedImage(p)) pdatabase->CopyImageToImage(pdatabase->GetLinkedImage(p), p);
        }
      }
      if (eossts == DB_STS_SUCCESS) {
        // The first value the database accepts is the one applied.
        pv->SetSwordStatus(SWORD_STATUS_SUCCESS);
        pattribute->SetSwordStatus(SWORD_STATUS_SUCCESS);
        break;
      }
    }
  }
}
