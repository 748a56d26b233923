// Fuzz target: stores into the settings that the rules of the cameras, the
// input document, the windows, cropping and image merge react to, on a
// model of the input's choosing; after each store the rule invariants must
// hold (db_ruleinvariants.h).
// Input: byte 0 chooses the model (bit 0 no duplex, bit 1 no bitonal, bit 2
// no colour, bits 3-4 the windows beyond the first; bit 5 the feeder with a
// flatbed instead, bits 3-4 still its windows); then records of five
// bytes: what (store, reset, now and then a profile replay),
// setting, bin, window, value.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "db_ruleinvariants.h"
#include "db_rulesmodel.h"
#include "db_rulesmodel_inquiry.h"
#include "db_testdb.h"

namespace {

const int s_aiId[] = {DB_ID_CAMERAENABLE,  DB_ID_INPUTDOCUMENT,    DB_ID_WINDOW,      DB_ID_WINDOWBIN,
                      DB_ID_PAPERSOURCE,   DB_ID_SLEEVEDOCUMENT,   DB_ID_IMAGEFORMAT, DB_ID_AUTOCOLORCONTENT,
                      DB_ID_PREVIEWMODE,   DB_ID_PRINTONIMAGEFRONT,
                      DB_ID_IMAGEEDGEFILL, DB_ID_IMAGEEDGEFILLALLSIDES, DB_ID_IMAGEEDGETOP, DB_ID_IMAGEEDGELEFT,
                      DB_ID_CROPPINGMODE,  DB_ID_AUTOMATICDESKEW, DB_ID_ORIENTATION, DB_ID_ORTHOGONALROTATE,
                      DB_ID_IMAGESKEWANGLE, DB_ID_SUPPORTEDSIZES, DB_ID_PHYSICALHEIGHTADJUST, DB_ID_ADDBORDER,
                      // cropping and multi-document location
                      DB_ID_FLATBEDMULTIDOCLOCATE, DB_ID_PAGECOUNT, DB_ID_XFERCOUNT, DB_ID_TOGGLEPATCH,
                      // image merge, sides and images different
                      DB_ID_IMAGEMERGE, DB_ID_SIDESDIFFERENT, DB_ID_IMAGESDIFFERENT, DB_ID_SPLITDOCUMENTCOUNT,
                      DB_ID_SLEEVEMULTIDOCLOCATE,
                      // paper source and feeder
                      DB_ID_FEEDERMODE, DB_ID_ADFACTIVEFEED, DB_ID_ADFSEPARATION, DB_ID_PAPERDESTINATION,
                      DB_ID_PREVIEWUPDATE, DB_ID_INTELLIGENTDOCUMENTPROTECTION,
                      // frames, presets and snap to size
                      DB_ID_WINDOWSIZE, DB_ID_FRAMEWIDTH, DB_ID_FRAMEYOFFSET, DB_ID_SNAPTOSIZEENABLED,
                      // image format and compression
                      DB_ID_COMPRESSION, DB_ID_PIXELFLAVORCODES,
                      // automatic colour
                      DB_ID_AUTOCOLORAMOUNT, DB_ID_AUTOCOLORIGNOREBACKGROUND,
                      // bitonal conversion and filters
                      DB_ID_HALFTONES, DB_ID_FOREGROUNDBOLDNESSMODE, DB_ID_STREAKREMOVALENABLED,
                      // background and blank page
                      DB_ID_BACKGROUND, DB_ID_BACKGROUNDADJUSTMODE, DB_ID_BLANKPAGEMODE, DB_ID_BLANKPAGESIZE,
                      // patch actions
                      DB_ID_PATCHTYPE10, DB_ID_PATCHTYPE12};
constexpr size_t IDS = sizeof s_aiId / sizeof s_aiId[0];

// The ids whose rules are built: their values must stay in their lists.
const int s_aiRuled[] = {DB_ID_CAMERAENABLE,
                         DB_ID_INPUTDOCUMENT,
                         DB_ID_WINDOW,
                         DB_ID_WINDOWBIN,
                         DB_ID_ADDBORDER,
                         DB_ID_AUTOMATICDESKEW,
                         DB_ID_IMAGEEDGEBOTTOM,
                         DB_ID_IMAGEEDGEFILL,
                         DB_ID_IMAGEEDGEFILLALLSIDES,
                         DB_ID_IMAGEEDGEFILLALLSIZE,
                         DB_ID_IMAGEEDGELEFT,
                         DB_ID_IMAGEEDGERIGHT,
                         DB_ID_IMAGEEDGETOP,
                         DB_ID_IMAGEROTATEORTHOGONALCHARSET,
                         DB_ID_IMAGESKEWANGLE,
                         DB_ID_ORIENTATION,
                         DB_ID_ORTHOGONALROTATE,
                         DB_ID_CROPPINGMODE,
                         DB_ID_FLATBEDMULTIDOCLOCATE,
                         DB_ID_IMAGEMERGE,
                         DB_ID_SIDESDIFFERENT,
                         DB_ID_IMAGESDIFFERENT,
                         DB_ID_PAPERSOURCE,
                         DB_ID_FEEDERMODE,
                         DB_ID_ADFACTIVEFEED,
                         DB_ID_ADFSEPARATION,
                         DB_ID_PAPERDESTINATION,
                         DB_ID_PREVIEWUPDATE,
                         DB_ID_INTELLIGENTDOCUMENTPROTECTION,
                         DB_ID_FRAMEHEIGHT,
                         DB_ID_FRAMEWIDTH,
                         DB_ID_FRAMEXOFFSET,
                         DB_ID_FRAMEYOFFSET,
                         DB_ID_SUPPORTEDSIZES,
                         DB_ID_WINDOWSIZE,
                         DB_ID_PHYSICALWIDTH,
                         DB_ID_SNAPTOSIZE,
                         DB_ID_SNAPTOSIZEENABLED,
                         DB_ID_IMAGEFORMAT,
                         DB_ID_COMPRESSION,
                         DB_ID_JPEGQUALITY,
                         DB_ID_PIXELFLAVOR,
                         DB_ID_PIXELFLAVORCODES,
                         DB_ID_AUTOCOLORAMOUNT,
                         DB_ID_AUTOCOLORCONTENT,
                         DB_ID_AUTOCOLORIGNOREBACKGROUND,
                         DB_ID_AUTOCOLORTHRESHOLD,
                         DB_ID_MAGNIFICATIONFRONTX,
                         DB_ID_MAGNIFICATIONFRONTY,
                         DB_ID_MAGNIFICATIONREARX,
                         DB_ID_MAGNIFICATIONREARY,
                         DB_ID_UNITS,
                         DB_ID_XRESOLUTION,
                         DB_ID_HALFTONES,
                         DB_ID_THRESHOLD,
                         DB_ID_NOISEFILTER,
                         DB_ID_IMAGEFILTER,
                         DB_ID_TEXTENHANCEMENT,
                         DB_ID_THINTHICKENAMOUNT,
                         DB_ID_FOREGROUNDBOLDNESSMODE,
                         DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS,
                         DB_ID_STREAKREMOVALAGGRESSIVENESS,
                         DB_ID_BACKGROUND,
                         DB_ID_BACKGROUNDPLATEN,
                         DB_ID_BACKGROUNDADJUSTMODE,
                         DB_ID_BACKGROUNDADJUSTAGGRESSIVENESS,
                         DB_ID_BACKGROUNDADJUSTAPPLYTO,
                         DB_ID_BLANKPAGEMODE,
                         DB_ID_BLANKPAGESIZE,
                         DB_ID_BLANKPAGECONTENT,
                         DB_ID_PATCHTYPE10,
                         DB_ID_PATCHTYPE11,
                         DB_ID_PATCHTYPE12,
                         DB_ID_PATCHTYPE13,
                         DB_ID_PATCHTYPE14,
                         DB_ID_PATCHTYPE15,
                         DB_ID_TOGGLEPATCH};

// The services live for the run; the database is made again when the
// model changes (one database per process at a time).
struct Fixture {
  Fixture() : poslog(nullptr) {}
  ~Fixture() {
    pdatabase.reset();
    if (poslog) g_poslog = poslog;
  }
  bool Model(uint8_t a_u8) {
    if (pdatabase && a_u8 == u8Model) return true;
    pdatabase.reset();
    if (poslog) g_poslog = poslog;
    pdatabase.reset(new CDatabase());
    u8Model = a_u8;
    if (pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, services.Driver(), false) != OS_STS_SUCCESS)
      return false;
    DbRulesModel model;
    model.blDuplex = !(a_u8 & 1);
    model.blBitonal = !(a_u8 & 2);
    model.blColour = !(a_u8 & 4) || !model.blBitonal;
    model.iWindows = 1 + ((a_u8 >> 3) & 3);
    DbInquiryModel flatbed = inquirymodel::FeederFlatbed();
    flatbed.iWindows = model.iWindows;
    const bool blConfigured =
        a_u8 & 0x20 ? DbInquiryModelConfigure(*pdatabase, flatbed) : DbRulesConfigure(*pdatabase, model);
    if (!blConfigured) return false;
    // Refusals and unexpected values write log lines, which would take
    // nearly all the run.
    poslog = g_poslog;
    g_poslog = nullptr;
    return true;
  }
  DbTestServices services;
  std::unique_ptr<CDatabase> pdatabase;
  uint8_t u8Model = 0;
  COsLog* poslog;
};

void Check(CDatabase& a_db, bool a_blStored) {
  for (int iId : s_aiRuled)
    if (!DbRuleInvariants(a_db, iId, iId).empty()) __builtin_trap();
  if (a_blStored && !DbRuleCameraInvariant().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Fixture* s_pfixture = new Fixture();
  if (a_sizetData < 1 || !s_pfixture->Model(a_pu8Data[0])) return 0;
  CDatabase& db = *s_pfixture->pdatabase;
  for (size_t i = 1; i + 5 <= a_sizetData; i += 5) {
    const uint8_t* pu8 = a_pu8Data + i;
    const int iId = s_aiId[pu8[1] % IDS];
    const int iBin = 1 + pu8[2] % 5;
    const int iWindow = pu8[3] % DB_WINDOWS;
    const int iValue = (int8_t)pu8[4];
    CDbDatum* p = CDbDatum::Slot(0, iId, DB_BIN_MACHINE) ? CDbDatum::Slot(0, iId, DB_BIN_MACHINE)
                                                           : CDbDatum::Slot(iWindow, iId, iBin);
    bool blStored = false;
    // No forced stores: they run only the setting's own reaction, so the
    // settings that follow it (WINDOW after WINDOWBIN, ...) do not, by design.
    switch (pu8[0] % 16) {
      case 13:
        if (p) db.ResetCurrent(p);
        break;
      case 15:
        db.ProfileReset(false);
        break;
      default:
        if (p) blStored = db.SetCurrentLong(p, iValue, false) == DB_STS_SUCCESS;
        break;
    }
    Check(db, blStored);
  }
  return 0;
}
