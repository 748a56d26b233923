// sim_page.h: the pages of the simulated scanner: the windows it was
// configured with, the scenario's plan of a scan, the blocks that hold the
// images and the outputs that getoutput hands out in order.
#pragma once

#include <cstddef>
#include <thread>

#include "sim_pattern.h"

enum : size_t {
  SIM_MAX_BLOCKS = 256,   // images made and not yet ended (imagebuffercount is bounded by it; a
                          // driver's own queues of about a hundred images can fill)
  SIM_MAX_OUTPUTS = 256,  // outputs waiting for getoutput (images, sheet ends, the last word)
  SIM_WINDOW_ID = 64,
  SIM_REPORT = 2048,      // one "reportimage"
  SIM_PATH = 512,
  SIM_TEMPLATEKEY = 192,
};

// One window as the scanner makes it: from its windowadd (or the defaults).
// Lengths in 1/1200 inch.
struct SimWindow {
  char m_szId[SIM_WINDOW_ID];
  char m_szCamera[16];  // "front", "rear" or "flatbed"
  int m_iFormat;        // simpattern::Format
  int m_iDpi;
  long m_lX, m_lY, m_lWidth, m_lHeight;
  bool m_blJpeg;
  int m_iQuality;
};

// The scenario's plan of a scan (see sim_scenario.cpp).
struct SimPlan {
  int m_iSheets;          // sheets in the feeder
  bool m_blNoEndOfSheet;  // no "endofsheet" between sheets
  int m_iRate;            // sheets per minute; 0: as fast as they can be made
  int m_iBlankSides;      // bit 0 front, bit 1 rear
  int m_iBlankSheet;      // the sheet whose sides are blank; 0: every sheet
  int m_iJamSheet;        // "paperjam" instead of this sheet; 0: none
  int m_iMultifeedSheet;  // this sheet's images, then "multifeed"; 0: none
  // An interactive multifeed (sim_multifeed.cpp): the action the scanner
  // proposes for the multifeed sheet.
  char m_szMultifeedProposal[32];
  int m_iLampSeconds;     // lamp warm-up at scanbegin
  bool m_blOverride;      // every window made as m_override (its id kept)
  bool m_blReuse;         // every sheet carries sheet 1's images (linked, not made again)
  SimWindow m_override;
  bool m_blFlatbed;       // the library serves a flatbed: one side, "flatbed"
};

enum SimBlockState { SIM_BLOCK_FREE = 0, SIM_BLOCK_MAKING, SIM_BLOCK_READY, SIM_BLOCK_DELIVERED };

// A named file-backed block holding one image; the scanner owns it until
// "imageend" names it.
struct SimBlock {
  int m_iState;
  char m_szName[SIM_PATH];
  char m_szReport[SIM_REPORT];
};

// An interactive multifeed adds: an image shown to the operator
// (SIM_OUTPUT_SHOW) and the scanner's proposal (SIM_OUTPUT_PROPOSAL, the
// word in m_szWord).
enum SimOutputKind {
  SIM_OUTPUT_IMAGE = 0,
  SIM_OUTPUT_ENDOFSHEET,
  SIM_OUTPUT_FINAL,
  SIM_OUTPUT_SHOW,
  SIM_OUTPUT_PROPOSAL
};

struct SimOutput {
  int m_iKind;
  int m_iBlock;        // SIM_OUTPUT_IMAGE
  char m_szWord[32];   // SIM_OUTPUT_FINAL: answered to every later getoutput
};

// One image of a sheet: the window and the side it comes from.
struct SimSheetImage {
  int m_iWindow;  // index into SimScan::m_awindows
  int m_iSide;    // 0 front (or flatbed), 1 rear
};

// The running scan (guarded by the state's lock). The page thread works on
// a copy of the windows taken at scanbegin; a new generation tells an old
// thread to give up.
struct SimScan {
  unsigned int m_u32Generation;
  int m_iBufferCount;
  bool m_blBusy;          // the page thread can make progress now (not waiting)
  bool m_blDone;          // the page thread has queued the last word (or gave up)
  bool m_blStopFeeding;   // scanrequeststop: no further sheet
  bool m_blWaiting;       // getoutput answered "noimageready" since the last announcement
  int m_iSheetFed;        // the last sheet taken from the feeder
  unsigned long long m_u64StartMs;
  SimWindow m_awindows[64];
  size_t m_sizetWindows;
  SimSheetImage m_aimages[128];  // the images of one sheet, in order
  size_t m_sizetImages;
  // With reuse: sheet 1's image of each sheet image (empty: none yet), kept
  // from scan to scan while the page it shows stays the same (its key).
  char m_aszTemplate[128][SIM_PATH];
  char m_aszTemplateKey[128][SIM_TEMPLATEKEY];
  simpattern::Measure m_ameasureTemplate[128];  // what the report says of the template's page
  SimBlock m_ablocks[SIM_MAX_BLOCKS];
  SimOutput m_aoutputs[SIM_MAX_OUTPUTS];
  size_t m_sizetHead, m_sizetOutputs;
  std::thread m_thread;
  std::thread m_threadJoin;  // a stopped thread, joined without the lock
  unsigned long long m_u64Images;  // images made since the library was loaded
  unsigned long long m_u64LampStartMs;  // lamp warm-up began (0: cold)
  bool m_blLampWarm;
  // An interactive multifeed: the page thread holds the sheet until the
  // operator's answer (userinput) arrives.
  bool m_blHolding;
  char m_szUserInput[32];
  char m_szBlockDir[SIM_PATH];
  bool m_blOwnBlockDir;  // made by the library, removed when it is unloaded
};

// One image to make.
struct SimPage {
  int m_iSheet;
  int m_iPatternSheet;  // the sheet whose pattern and label it carries (m_iSheet, or 1 with "reuse")
  int m_iSide;
  bool m_blBlank;
  bool m_blMultifeed;
  bool m_blLastOfSheet;
  unsigned long long m_u64ImageId;
  SimWindow m_window;
};

// sim_page.cpp: makes the image of a_page into a new file a_szName (with
// a_szLinkFrom, a file of the same image: a second name of it) and writes
// its "reportimage" element into a_szReport; false (nothing left behind)
// when the file cannot be written or the report does not fit. a_pmeasure
// (may be null): with a_szLinkFrom, the measure of that same page, taken as
// it is; otherwise set to the measure of the page made.
bool SimPageMake(const SimPage& a_page, const char* a_szName, const char* a_szLinkFrom, simpattern::Measure* a_pmeasure,
                 char* a_szReport, size_t a_sizetReport);
// The window made when the driver configured none.
void SimWindowDefault(SimWindow& a_window, const char* a_szId, const char* a_szCamera);
unsigned long long SimNowMs();
