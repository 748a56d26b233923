// drv_cdrvguiimpl_rescan.cpp: which setting changes make the preview image
// stale (a rescan is due) and whether the user is to be asked first.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "drv_cstamp.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// What a change of a setting does to the preview marks.
enum ERescan {
  RESCAN_NONE,
  RESCAN_WHENQUALITY,    // rescan and ask when the preview is of high quality
  RESCAN_BLANKPAGE,      // rescan when blank pages are told by content
  RESCAN_CROPPING,       // rescan when the preview's cropping changes; ask unless updating
  RESCAN_IMAGE,          // rescan; ask unless updating
  RESCAN_ASKWHENQUALITY, // rescan; ask when of high quality
  RESCAN_FORCE,          // rescan and ask when forced (or the stamp changed)
  RESCAN_ALWAYS,         // rescan and ask
  RESCAN_FORMAT,         // rescan; ask unless updating or when of high quality
  RESCAN_WINDOW,         // rescan; ask unless updating, or for a rear window on the flatbed
};

const struct {
  int iId;
  ERescan erescan;
} s_arescan[] = {
    {DB_ID_CAMERAENABLE, RESCAN_WHENQUALITY}, {DB_ID_XRESOLUTION, RESCAN_WHENQUALITY},
    {DB_ID_BLANKPAGEMODE, RESCAN_BLANKPAGE}, {DB_ID_CROPPINGMODE, RESCAN_CROPPING},
    {DB_ID_AUTOMATICDESKEW, RESCAN_IMAGE}, {DB_ID_BACKGROUNDADJUSTAGGRESSIVENESS, RESCAN_IMAGE},
    {DB_ID_BACKGROUNDADJUSTAPPLYTO, RESCAN_IMAGE}, {DB_ID_BACKGROUNDADJUSTMODE, RESCAN_IMAGE},
    {DB_ID_BRIGHTNESS, RESCAN_IMAGE}, {DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS, RESCAN_IMAGE},
    {DB_ID_COLORBALANCEBLUE, RESCAN_IMAGE}, {DB_ID_COLORBALANCEGREEN, RESCAN_IMAGE},
    {DB_ID_COLORBALANCEMODE, RESCAN_IMAGE}, {DB_ID_COLORBALANCERED, RESCAN_IMAGE},
    {DB_ID_COLORBRIGHTNESSMODE, RESCAN_IMAGE}, {DB_ID_COLORSHARPEN, RESCAN_IMAGE},
    {DB_ID_CONTRAST, RESCAN_IMAGE}, {DB_ID_ECDOAGGRESSIVENESS, RESCAN_IMAGE},
    {DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS, RESCAN_IMAGE}, {DB_ID_FOREGROUNDBOLDNESSMODE, RESCAN_IMAGE},
    {DB_ID_HALFTONES, RESCAN_IMAGE}, {DB_ID_HOLEFILLENABLED, RESCAN_IMAGE},
    {DB_ID_IMAGEEDGEBOTTOM, RESCAN_IMAGE}, {DB_ID_IMAGEEDGEFILL, RESCAN_IMAGE},
    {DB_ID_IMAGEEDGEFILLALLSIDES, RESCAN_IMAGE}, {DB_ID_IMAGEEDGELEFT, RESCAN_IMAGE},
    {DB_ID_IMAGEEDGERIGHT, RESCAN_IMAGE}, {DB_ID_IMAGEEDGETOP, RESCAN_IMAGE},
    {DB_ID_IMAGEFILTER, RESCAN_IMAGE}, {DB_ID_NOISEFILTER, RESCAN_IMAGE},
    {DB_ID_PIXELFLAVOR, RESCAN_IMAGE}, {DB_ID_STAMPBORDERCOLORHEX, RESCAN_IMAGE},
    {DB_ID_STAMPBORDERTHICKNESS, RESCAN_IMAGE}, {DB_ID_STAMPOPACITY, RESCAN_IMAGE},
    {DB_ID_STAMPORIENTATION, RESCAN_IMAGE}, {DB_ID_STAMPPOSITIONX, RESCAN_IMAGE},
    {DB_ID_STAMPPOSITIONY, RESCAN_IMAGE}, {DB_ID_STREAKREMOVALAGGRESSIVENESS, RESCAN_IMAGE},
    {DB_ID_STREAKREMOVALENABLED, RESCAN_IMAGE}, {DB_ID_TEXTENHANCEMENT, RESCAN_IMAGE},
    {DB_ID_THINTHICKENAMOUNT, RESCAN_IMAGE}, {DB_ID_THRESHOLD, RESCAN_IMAGE},
    {DB_ID_ECDO, RESCAN_ASKWHENQUALITY}, {DB_ID_FORCEPREVIEWRESCAN, RESCAN_FORCE},
    {DB_ID_BACKGROUND, RESCAN_ALWAYS}, {DB_ID_DOCUMENTTYPE, RESCAN_ALWAYS},
    {DB_ID_INPUTDOCUMENT, RESCAN_ALWAYS}, {DB_ID_MEDIATYPE, RESCAN_ALWAYS},
    {DB_ID_PREVIEWQUALITY, RESCAN_ALWAYS}, {DB_ID_PREVIEWUPDATE, RESCAN_ALWAYS},
    {DB_ID_STAMPBORDER, RESCAN_ALWAYS}, {DB_ID_STAMPGRAPHIC, RESCAN_ALWAYS},
    {DB_ID_STAMPGRAPHICALIGNMENT, RESCAN_ALWAYS}, {DB_ID_STAMPGRAPHICFILENAME, RESCAN_ALWAYS},
    {DB_ID_STAMPSIDE, RESCAN_ALWAYS}, {DB_ID_STAMPTEXT, RESCAN_ALWAYS},
    {DB_ID_STAMPTEXTCOLORHEX, RESCAN_ALWAYS}, {DB_ID_STAMPTEXTSIZE, RESCAN_ALWAYS},
    {DB_ID_IMAGEFORMAT, RESCAN_FORMAT}, {DB_ID_WINDOWBIN, RESCAN_WINDOW},
};

ERescan RescanOf(int a_iId) {
  for (const auto& r : s_arescan)
    if (r.iId == a_iId) return r.erescan;
  return RESCAN_NONE;
}

// A preview flag (quality high, update true): the new value when it is the
// setting changed, else its current value when supported.
bool PreviewFlag(CDatabase* a_pdatabase, int a_iFlagId, int a_iId, int a_iNew) {
  if (a_iId == a_iFlagId) return a_iNew == 2;
  return a_pdatabase->IsIdSupported(a_iFlagId) && a_pdatabase->GetCurrentLongFromId(a_iFlagId) == 2;
}

}  // namespace

void CDrvGuiImpl::MarkPreviewRescan(int a_iId, int a_iNew, int a_iOld) {
  CDatabase* pdatabase = m_p->pdatabase;
  bool blQ = PreviewFlag(pdatabase, DB_ID_PREVIEWQUALITY, a_iId, a_iNew);
  bool blU = PreviewFlag(pdatabase, DB_ID_PREVIEWUPDATE, a_iId, a_iNew);
  bool& blR = m_p->blPreviewRescan;
  bool& blA = m_p->blPreviewRescanAsk;
  switch (RescanOf(a_iId)) {
    case RESCAN_WHENQUALITY:
      if (blQ) blR = blA = true;
      break;
    case RESCAN_BLANKPAGE:
      if (a_iNew == DB_ID_BLANKPAGEMODE_ENUM_CONTENT) blR = true;
      break;
    case RESCAN_CROPPING:
      if (pdatabase->GetCroppingForPreview(a_iNew) != pdatabase->GetCroppingForPreview(a_iOld)) {
        blR = true;
        if (!blU) blA = true;
      }
      break;
    case RESCAN_IMAGE:
      blR = true;
      if (!blU) blA = true;
      break;
    case RESCAN_ASKWHENQUALITY:
      blR = true;
      if (blQ) blA = true;
      break;
    case RESCAN_FORCE:
      if (a_iNew == DB_ID_FORCEPREVIEWRESCAN_ENUM_ON ||
          (a_iNew == DB_ID_FORCEPREVIEWRESCAN_ENUM_STAMP && m_p->pcstamp && m_p->pcstamp->CheckIfValuesChanged()))
        blR = blA = true;
      break;
    case RESCAN_ALWAYS:
      blR = blA = true;
      break;
    case RESCAN_FORMAT:
      blR = true;
      if (!blU || blQ) blA = true;
      break;
    case RESCAN_WINDOW: {
      blR = true;
      if (!blU) blA = true;
      int iBin = CDatabase::GetBinFromWindowBin(a_iNew);
      bool blRear = iBin == DB_BIN_BITONAL_REAR || iBin == DB_BIN_COLOR_REAR;
      if (!blQ && !blA && blRear && pdatabase->GetScanSource() == DB_SCANSOURCE_FLATBED) blA = true;
      break;
    }
    case RESCAN_NONE:
      break;
  }
  // An updating preview rescans only what it would ask about.
  if (!blU && !blA) blR = false;
}
