// Fuzz target: stores into the settings that the rules of the cameras, the
// input document, the windows, cropping and image merge react to, on a
// model of the input's choosing; after each store the rule invariants must
// hold (db_ruleinvariants.h).
// Input: byte 0 chooses the model (bit 0 no duplex, bit 1 no bitonal, bit 2
// no colour, bits 3-4 the windows beyond the first; bit 5 the feeder with a
// flatbed instead, bits 3-4 still its windows); bytes 1 and 2 the number
// of dropouts and custom dropouts the device reports (to the table sizes),
// whose names, texts and kinds take the input's bytes, before a default
// pass; then records of five bytes: what (store, reset, now and then a
// profile replay), setting, bin, window, value.
// A new model (a new database, about a tenth of a second) and a new default
// pass (as much again) cost some hundred inputs' work, and nearly every input
// of a run came from a seed of another model or tables (seven inputs a
// second). So the target holds the model and tables (their bytes, the key)
// for kRunsPerKey inputs: an input of another key is dropped unsent until
// that many have run on the held one, and the next input of another key
// then becomes the held one. Its mutator puts the held key in front of the
// records of most mutated inputs (LLVMFuzzerCustomMutator, below), so that
// the records of every seed and find run on the held key rather than being
// dropped. Every input that runs does so on its own model and tables, as
// when it runs alone (a crash reproduces); the seeds of the corpus the run
// starts from (the files named on its command line) all run, whatever their
// keys. The trade-off: a run explores the records on one model and tables
// at a time, and the models and tables change only between those spells.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db_cdbsnapshot.h"
#include "db_deviceheaders.h"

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
                      DB_ID_PATCHTYPE10, DB_ID_PATCHTYPE12,
                      // colour dropouts
                      DB_ID_ECDO, DB_ID_ECDOCUSTOM, DB_ID_FILTERPROCESSING,
                      // colour tables and colour adjustment
                      DB_ID_COLORTABLE, DB_ID_DOCUMENTTYPE, DB_ID_COLORBALANCEMODE, DB_ID_COLORBRIGHTNESSMODE};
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
                         DB_ID_TOGGLEPATCH,
                         DB_ID_ECDO,
                         DB_ID_ECDOAGGRESSIVENESS,
                         DB_ID_ECDOCUSTOM,
                         DB_ID_ECDOINCLUDENONDROPPED,
                         DB_ID_ECDOTREATASCOLOR,
                         DB_ID_FILTERBACKGROUND,
                         DB_ID_FILTERPROCESSING,
                         DB_ID_FILTERTHRESHOLD,
                         DB_ID_COLORTABLE,
                         DB_ID_DOCUMENTTYPE,
                         DB_ID_MEDIATYPE,
                         DB_ID_COLORBALANCEMODE,
                         DB_ID_COLORBALANCERED,
                         DB_ID_COLORBALANCEGREEN,
                         DB_ID_COLORBALANCEBLUE,
                         DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS,
                         DB_ID_COLORBRIGHTNESSMODE,
                         DB_ID_BRIGHTNESS,
                         DB_ID_CONTRAST};

// Inputs run on the held key before another key's input may run.
constexpr size_t kRunsPerKey = 256;

// The model an input's first byte chooses (the bits Model reads: with the
// flatbed bit, the windows alone).
uint8_t ModelOf(uint8_t a_u8) { return a_u8 & 0x20 ? (uint8_t)(a_u8 & 0x38) : (uint8_t)(a_u8 & 0x1f); }

// The key of an input: its model and the bytes of its dropout tables (the
// bytes FillDropouts reads, three a record while there are bytes).
std::string KeyOf(const uint8_t* a_pu8, size_t a_sizet) {
  std::string str(1, (char)ModelOf(a_pu8[0]));
  if (a_sizet < 3) return str;
  const size_t sizetTables = 3 * (size_t)(a_pu8[1] % DB_ECDO_HEADERS + a_pu8[2] % DB_ECDOCUSTOM_HEADERS);
  const size_t sizetAt = 3 + (a_sizet - 3 < sizetTables ? a_sizet - 3 : sizetTables);
  return str.append((const char*)a_pu8 + 1, sizetAt - 1);
}

// The files below a_str (itself, when it is one); the seeds a run replays
// before it fuzzes.
size_t CountFiles(const std::string& a_str, int a_iDepth) {
  struct stat st;
  if (lstat(a_str.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return 1;
  DIR* pdir = S_ISDIR(st.st_mode) && a_iDepth < 8 ? opendir(a_str.c_str()) : nullptr;
  if (!pdir) return 0;
  size_t n = 0;
  while (const dirent* p = readdir(pdir))
    if (strcmp(p->d_name, ".") != 0 && strcmp(p->d_name, "..") != 0)
      n += CountFiles(a_str + "/" + p->d_name, a_iDepth + 1);
  closedir(pdir);
  return n;
}

size_t s_sizetSeeds = 0;  // the inputs of the replay, which all run
std::string s_strHeld;    // the key held, empty before the first input

// One mutation in this many keeps its input's own key.
constexpr unsigned int kOwnKeyEvery = 8;
// One input in this many replays the profile at its records of that kind.
constexpr uint32_t kReplayEvery = 32;

// The services live for the run; the database is made again when the
// model changes (one database per process at a time).
struct Fixture {
  Fixture() : poslog(nullptr) {}
  ~Fixture() {
    psnapshot.reset();
    pdatabase.reset();
    if (poslog) g_poslog = poslog;
  }
  bool Model(uint8_t a_u8) {
    if (pdatabase && ModelOf(a_u8) == ModelOf(u8Model)) return true;
    psnapshot.reset();
    strPassKey.clear();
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
  // The default pass replays the profile over every setting, nearly all of
  // an input's work (some ten inputs a second), and what it reaches depends
  // on the model and the dropout tables alone: after a pass the table is
  // copied as it is stored, as the product's own resets do, and an input
  // with the same model and tables (a_strKey) puts back what the inputs
  // since stored instead of passing again.
  void DefaultPass(const std::string& a_strKey) {
    if (a_strKey == strPassKey && psnapshot && psnapshot->Restorable()) {
      psnapshot->RestoreKeeping();
      return;
    }
    pdatabase->FixDefaultAll();
    if (!psnapshot) psnapshot.reset(new CDbSnapshot());
    strPassKey = psnapshot->TakeOnStore() ? a_strKey : std::string();
  }
  DbTestServices services;
  std::unique_ptr<CDatabase> pdatabase;
  std::unique_ptr<CDbSnapshot> psnapshot;
  std::string strPassKey;  // the model and tables of the last pass
  uint8_t u8Model = 0;
  COsLog* poslog;
};

// Fills one of the device's dropout tables as the device layer does, with
// up to a_iCount records whose names and texts are input bytes (markup
// included) and whose kinds the input chooses; the bytes used.
size_t FillDropouts(CDatabase& a_db, bool a_blCustom, int a_iCount, const uint8_t* a_pu8, size_t a_sizet) {
  static const char* const s_aszKind[] = {"normal", "normalformdata", "zmcdo", "discovery"};
  DbEcdoHeader* p = (DbEcdoHeader*)(a_blCustom ? a_db.DeviceGetEcdoCustomHeader() : a_db.DeviceGetEcdoHeader());
  const int iRecords = a_blCustom ? DB_ECDOCUSTOM_HEADERS : DB_ECDO_HEADERS;
  memset(p, 0, sizeof(DbEcdoHeader) * iRecords);
  p[0].i32Value = 2;
  for (char* sz : {p[0].szEcdo, p[0].szFlatbed, p[0].szText}) strcpy(sz, "(none)");
  strcpy(p[0].szAlgorithm, a_blCustom ? "discovery" : "normal");
  size_t sizetUsed = 0;
  for (int i = 1; i <= a_iCount && i < iRecords; i++) {
    char szName[4] = "d";
    for (int k = 1; k < 3; k++) {
      const uint8_t u8 = sizetUsed < a_sizet ? a_pu8[sizetUsed++] : (uint8_t)('a' + i);
      szName[k] = (char)(0x20 + u8 % 0x5f);
    }
    snprintf(p[i].szEcdo, sizeof p[i].szEcdo, "%s%d", szName, i);
    snprintf(p[i].szFlatbed, sizeof p[i].szFlatbed, "%s", p[i].szEcdo);
    snprintf(p[i].szText, sizeof p[i].szText, "T%s", szName);
    const uint8_t u8Kind = sizetUsed < a_sizet ? a_pu8[sizetUsed++] : 0;
    snprintf(p[i].szAlgorithm, sizeof p[i].szAlgorithm, "%s", s_aszKind[u8Kind % 4]);
  }
  if (a_iCount > 0) a_db.ConfigSetNumber("gotecdovalues", 1, DB_CONFIGTARGET_COMMON);
  return sizetUsed;
}

void Check(CDatabase& a_db, bool a_blStored) {
  for (int iId : s_aiRuled)
    if (!DbRuleInvariants(a_db, iId, iId).empty()) __builtin_trap();
  if (!DbRuleEcdoInvariant(a_db).empty()) __builtin_trap();
  if (a_blStored && !DbRuleCameraInvariant().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* a_piArgc, char*** a_pppszArgv) {
  // The seeds: every file of the corpus folders and files named (options
  // start with '-'), and the empty input run when there are none.
  for (int i = 1; i < *a_piArgc; i++)
    if ((*a_pppszArgv)[i][0] != '-') s_sizetSeeds += CountFiles((*a_pppszArgv)[i], 0);
  s_sizetSeeds++;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Fixture* s_pfixture = new Fixture();
  static size_t s_sizetInputs = 0, s_sizetHeldRuns = 0;
  if (a_sizetData < 1) return 0;
  const std::string strKey = KeyOf(a_pu8Data, a_sizetData);
  const bool blReplay = ++s_sizetInputs <= s_sizetSeeds;
  if (s_strHeld.empty() || strKey != s_strHeld) {
    if (!blReplay && !s_strHeld.empty() && s_sizetHeldRuns < kRunsPerKey) return 0;
    s_strHeld = strKey;
    s_sizetHeldRuns = 0;
  }
  s_sizetHeldRuns++;
  if (!s_pfixture->Model(a_pu8Data[0])) return 0;
  CDatabase& db = *s_pfixture->pdatabase;
  size_t sizetAt = 1;
  if (a_sizetData >= 3) {
    const int iDropouts = a_pu8Data[1] % DB_ECDO_HEADERS, iCustoms = a_pu8Data[2] % DB_ECDOCUSTOM_HEADERS;
    sizetAt = 3;
    // Three bytes per record at most, the rest of the input when it is short.
    const size_t sizetTables = 3 * (size_t)(iDropouts + iCustoms);
    const size_t sizetHave = a_sizetData - sizetAt < sizetTables ? a_sizetData - sizetAt : sizetTables;
    size_t sizetUsed = FillDropouts(db, false, iDropouts, a_pu8Data + sizetAt, sizetHave);
    sizetUsed += FillDropouts(db, true, iCustoms, a_pu8Data + sizetAt + sizetUsed, sizetHave - sizetUsed);
    sizetAt += sizetUsed;
    s_pfixture->DefaultPass(strKey);
    Check(db, false);
  }
  uint32_t u32Hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < a_sizetData; i++) u32Hash = (u32Hash ^ a_pu8Data[i]) * 16777619u;
  const bool blReplays = u32Hash % kReplayEvery == 0;
  for (size_t i = sizetAt; i + 5 <= a_sizetData; i += 5) {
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
    // A record of kind 15 replays the profile (as long as a default pass) in
    // one input in kReplayEvery, by a hash of the input, which the fuzzer
    // does not steer as it would a byte's value; elsewhere it stores. In
    // every input the replays were most of the run.
    const int iKind = pu8[0] % 16;
    if (iKind == 15 && blReplays) {
      db.ProfileReset(false);
    } else if (iKind == 13) {
      if (p) db.ResetCurrent(p);
    } else if (p) {
      blStored = db.SetCurrentLong(p, iValue, false) == DB_STS_SUCCESS;
    }
    Check(db, blStored);
  }
  return 0;
}

// libFuzzer's own mutation of an input.
extern "C" size_t LLVMFuzzerMutate(uint8_t* a_pu8Data, size_t a_sizetData, size_t a_sizetMax);

// The input mutated as libFuzzer does, then, but for one in kOwnKeyEvery, its
// records behind the held key instead of its own (when the result has that
// key). A mutation grows an input by kGrowth bytes at most: libFuzzer, given
// a mutator, no longer lets the inputs' lengths grow slowly of itself, and
// inputs of thousands of records (each checked whole) took most of the run.
constexpr size_t kGrowth = 16;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* a_pu8Data, size_t a_sizetData, size_t a_sizetMax,
                                          unsigned int a_uSeed) {
  if (a_sizetMax > a_sizetData + kGrowth) a_sizetMax = a_sizetData + kGrowth;
  a_sizetData = LLVMFuzzerMutate(a_pu8Data, a_sizetData, a_sizetMax);
  if (s_strHeld.empty() || a_sizetData == 0 || a_uSeed % kOwnKeyEvery == 0) return a_sizetData;
  const size_t sizetOwn = KeyOf(a_pu8Data, a_sizetData).size();
  std::string str = s_strHeld;
  str.append((const char*)a_pu8Data + sizetOwn, a_sizetData - sizetOwn);
  if (str.size() > a_sizetMax || KeyOf((const uint8_t*)str.data(), str.size()) != s_strHeld) return a_sizetData;
  memcpy(a_pu8Data, str.data(), str.size());
  return str.size();
}
