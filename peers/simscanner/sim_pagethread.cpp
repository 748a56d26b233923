// sim_pagethread.cpp: the thread that feeds a scan's sheets and makes their
// images ahead of getoutput.
//
// It feeds sheet after sheet (at the scenario's rate), makes one image per
// sheet image of the scan (the configured windows, front side first) into
// a free block, queues it as an output and announces it with
// "imageavailable" (when a procedure of that name is registered); after a
// sheet it queues "endofsheet" (unless the plan says not to), and at the
// end the last word: "endofoutput" when the feeder is empty or feeding was
// stopped, "paperjam" in place of the jam sheet, "multifeed" after the
// multifeed sheet's images (an interactive multifeed is shown and held
// instead, HoldSheet), "fail" when an image cannot be written. The
// last word is announced when a getoutput found nothing before it, so a
// driver waiting for images learns of the end. At most imagebuffercount images exist that "imageend" has not
// returned; the thread waits for one to be ended. The images themselves are
// written without the lock; a new generation (scanend, a new scanbegin)
// makes the thread drop what it was making and end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "sim_state.h"

namespace {

enum { METER_PAGECOUNT = 2, METER_TRANSPORT = 5 };

bool Current(const SimState& a_s, unsigned int a_u32Generation) { return a_s.m_scan.m_u32Generation == a_u32Generation; }

void Announce(SimState& a_s) {
  if (!SimCallbackRegistered(a_s, "imageavailable")) return;
  SimEvent event = {};
  snprintf(event.m_szCallback, sizeof(event.m_szCallback), "imageavailable");
  if (!SimEventQueue(a_s, event)) a_s.m_u32Dropped++;
}

void Push(SimState& a_s, int a_iKind, int a_iBlock, const char* a_szWord) {
  SimScan& scan = a_s.m_scan;
  if (scan.m_sizetOutputs >= SIM_MAX_OUTPUTS) {
    a_s.m_u32Dropped++;
    return;
  }
  SimOutput& output = scan.m_aoutputs[(scan.m_sizetHead + scan.m_sizetOutputs++) % SIM_MAX_OUTPUTS];
  output.m_iKind = a_iKind;
  output.m_iBlock = a_iBlock;
  snprintf(output.m_szWord, sizeof(output.m_szWord), "%s", a_szWord ? a_szWord : "");
  // An image (shown or not) and a proposal are always announced; the last
  // word when getoutput found nothing since the last announcement (the
  // driver may be waiting for it).
  if ((a_iKind != SIM_OUTPUT_ENDOFSHEET && a_iKind != SIM_OUTPUT_FINAL) || (a_iKind == SIM_OUTPUT_FINAL && scan.m_blWaiting)) {
    scan.m_blWaiting = false;
    Announce(a_s);
  }
  a_s.m_cv.notify_all();
}

// What a page shows, as a text: a reused page is linked only for the same
// key. False when it does not fit (such a page is never reused).
bool TemplateKey(const SimPage& a_page, char* a_szKey, size_t a_sizetKey) {
  const SimWindow& w = a_page.m_window;
  const int i = snprintf(a_szKey, a_sizetKey, "%s|%s|%d|%d|%ld|%ld|%ld|%ld|%d|%d|%d|%d|%d", w.m_szId, w.m_szCamera,
                         w.m_iFormat, w.m_iDpi, w.m_lX, w.m_lY, w.m_lWidth, w.m_lHeight, (int)w.m_blJpeg, w.m_iQuality,
                         a_page.m_iPatternSheet, a_page.m_iSide, (int)a_page.m_blBlank);
  return i > 0 && (size_t)i < a_sizetKey;
}

int FreeBlock(const SimScan& a_scan) {
  int iUsed = 0, iFree = -1;
  for (size_t i = 0; i < SIM_MAX_BLOCKS; i++) {
    if (a_scan.m_ablocks[i].m_iState != SIM_BLOCK_FREE)
      iUsed++;
    else if (iFree < 0)
      iFree = (int)i;
  }
  return iUsed >= a_scan.m_iBufferCount ? -1 : iFree;
}

// Waits (lock held through a_lock) while the thread can do nothing; false
// when the scan is no longer this thread's.
template <typename Pred>
bool WaitFor(SimState& a_s, std::unique_lock<std::mutex>& a_lock, unsigned int a_u32Generation,
             unsigned long long a_u64UntilMs, Pred a_pred) {
  SimScan& scan = a_s.m_scan;
  while (Current(a_s, a_u32Generation) && !a_pred()) {
    scan.m_blBusy = false;
    a_s.m_cv.notify_all();
    if (a_u64UntilMs) {
      const unsigned long long u64Now = SimNowMs();
      if (u64Now >= a_u64UntilMs) break;
      a_s.m_cv.wait_for(a_lock, std::chrono::milliseconds(a_u64UntilMs - u64Now));
    } else {
      a_s.m_cv.wait(a_lock);
    }
  }
  if (!Current(a_s, a_u32Generation)) return false;
  scan.m_blBusy = true;
  return true;
}

// Makes image a_iIndex of sheet a_iSheet as an output of a_iKind (an image,
// or one shown to the operator); false when the thread is to end.
bool MakeImage(SimState& a_s, std::unique_lock<std::mutex>& a_lock, unsigned int a_u32Generation, int a_iSheet,
               size_t a_sizetIndex, int a_iKind = SIM_OUTPUT_IMAGE) {
  SimScan& scan = a_s.m_scan;
  int iBlock = -1;
  if (!WaitFor(a_s, a_lock, a_u32Generation, 0, [&] { return (iBlock = FreeBlock(scan)) >= 0; })) return false;
  const SimSheetImage& image = scan.m_aimages[a_sizetIndex];
  SimPage page = {};
  page.m_iSheet = a_iSheet;
  page.m_iPatternSheet = a_s.m_plan.m_blReuse ? 1 : a_iSheet;
  page.m_iSide = image.m_iSide;
  page.m_blBlank = (a_s.m_plan.m_iBlankSides & (1 << image.m_iSide)) &&
                   (a_s.m_plan.m_iBlankSheet == 0 || a_s.m_plan.m_iBlankSheet == a_iSheet);
  page.m_blMultifeed = a_s.m_plan.m_iMultifeedSheet == a_iSheet;
  page.m_blLastOfSheet = a_sizetIndex + 1 == scan.m_sizetImages;
  page.m_u64ImageId = ++scan.m_u64Images;
  page.m_window = scan.m_awindows[image.m_iWindow];
  SimBlock& block = scan.m_ablocks[iBlock];
  block.m_iState = SIM_BLOCK_MAKING;
  // The flatbed's library may share the folder: its names differ.
  const int iName = snprintf(block.m_szName, sizeof(block.m_szName), "%s/%s%d_%08llu.img", scan.m_szBlockDir,
                             g_blSimFlatbedLibrary ? "simfb" : "sim", (int)getpid(), page.m_u64ImageId);
  if (iName < 0 || (size_t)iName >= sizeof(block.m_szName)) {
    Push(a_s, SIM_OUTPUT_FINAL, -1, "fail");
    return false;
  }
  char szName[SIM_PATH], szLinkFrom[SIM_PATH], szKey[SIM_TEMPLATEKEY];
  memcpy(szName, block.m_szName, sizeof(szName));
  // The scenario may be reread while the lock is down.
  const bool blReuse = a_s.m_plan.m_blReuse && TemplateKey(page, szKey, sizeof(szKey));
  char* szTemplateNow = scan.m_aszTemplate[a_sizetIndex];
  if (szTemplateNow[0] && (!blReuse || strcmp(scan.m_aszTemplateKey[a_sizetIndex], szKey) != 0)) {
    // Another page now (or none reused): made afresh.
    unlink(szTemplateNow);
    szTemplateNow[0] = 0;
  }
  memcpy(szLinkFrom, szTemplateNow, sizeof(szLinkFrom));
  simpattern::Measure measure = scan.m_ameasureTemplate[a_sizetIndex];
  static thread_local char t_szReport[SIM_REPORT];
  a_lock.unlock();
  bool blOk = SimPageMake(page, szName, szLinkFrom, &measure, t_szReport, sizeof(t_szReport));
  // With reuse sheet 1's image keeps a second name the later sheets link to.
  char szTemplate[SIM_PATH] = "";
  if (blOk && blReuse && !szLinkFrom[0]) {
    // A name too long for the second name keeps none (no link to a cut name).
    const int iLength = snprintf(szTemplate, sizeof(szTemplate), "%s.template", szName);
    if (iLength < 0 || (size_t)iLength >= sizeof(szTemplate) || link(szName, szTemplate) != 0) szTemplate[0] = 0;
  }
  a_lock.lock();
  if (szTemplate[0]) {
    if (Current(a_s, a_u32Generation)) {
      memcpy(scan.m_aszTemplate[a_sizetIndex], szTemplate, sizeof(szTemplate));
      memcpy(scan.m_aszTemplateKey[a_sizetIndex], szKey, sizeof(szKey));
      scan.m_ameasureTemplate[a_sizetIndex] = measure;
    } else {
      unlink(szTemplate);
    }
  }
  if (!Current(a_s, a_u32Generation)) {
    // The scan ended meanwhile and freed the block; the image is nobody's.
    if (blOk) unlink(szName);
    return false;
  }
  if (!blOk) {
    block.m_iState = SIM_BLOCK_FREE;
    Push(a_s, SIM_OUTPUT_FINAL, -1, "fail");
    return false;
  }
  memcpy(block.m_szReport, t_szReport, sizeof(block.m_szReport));
  block.m_iState = SIM_BLOCK_READY;
  Push(a_s, a_iKind, iBlock, nullptr);
  return true;
}

// An interactive multifeed: the sheet's images shown (each its own output),
// the end of the sheet and the scanner's proposal; then the paper is held
// until the operator's answer arrives. True when the answer is "continue"
// (the sheet is then made again as normal images); otherwise the job ends
// with "endofoutput" (false, as when the scan is no longer this thread's).
bool HoldSheet(SimState& a_s, std::unique_lock<std::mutex>& a_lock, unsigned int a_u32Generation, int a_iSheet) {
  SimScan& scan = a_s.m_scan;
  for (size_t i = 0; i < scan.m_sizetImages; i++)
    if (!MakeImage(a_s, a_lock, a_u32Generation, a_iSheet, i, SIM_OUTPUT_SHOW)) return false;
  Push(a_s, SIM_OUTPUT_ENDOFSHEET, -1, nullptr);
  scan.m_szUserInput[0] = 0;
  scan.m_blHolding = true;
  Push(a_s, SIM_OUTPUT_PROPOSAL, -1, a_s.m_plan.m_szMultifeedProposal[0] ? a_s.m_plan.m_szMultifeedProposal : "continue");
  const bool blAnswered = WaitFor(a_s, a_lock, a_u32Generation, 0, [&] { return scan.m_szUserInput[0] != 0; });
  scan.m_blHolding = false;
  if (!blAnswered) return false;
  if (strcmp(scan.m_szUserInput, "continue") == 0) return true;
  Push(a_s, SIM_OUTPUT_FINAL, -1, "endofoutput");
  return false;
}

// Takes the next sheet from the feeder; false (the last word queued) when
// there is none.
bool FeedSheet(SimState& a_s, std::unique_lock<std::mutex>& a_lock, unsigned int a_u32Generation, int* a_piSheet) {
  SimScan& scan = a_s.m_scan;
  const SimPlan& plan = a_s.m_plan;
  const int iSheet = scan.m_iSheetFed + 1;
  // A flatbed holds one page per scan.
  const int iSheets = plan.m_blFlatbed ? 1 : plan.m_iSheets;
  const auto Empty = [&] { return scan.m_blStopFeeding || iSheet > iSheets || scan.m_sizetImages == 0; };
  if (plan.m_iRate > 0 && !Empty()) {
    const unsigned long long u64Due =
        scan.m_u64StartMs + (unsigned long long)(iSheet - 1) * 60000ULL / (unsigned)plan.m_iRate;
    if (!WaitFor(a_s, a_lock, a_u32Generation, u64Due, [&] { return scan.m_blStopFeeding || SimNowMs() >= u64Due; }))
      return false;
  }
  if (Empty()) {
    Push(a_s, SIM_OUTPUT_FINAL, -1, "endofoutput");
    return false;
  }
  if (plan.m_iJamSheet == iSheet) {
    Push(a_s, SIM_OUTPUT_FINAL, -1, "paperjam");
    return false;
  }
  scan.m_iSheetFed = iSheet;
  a_s.m_au64Meters[METER_PAGECOUNT]++;
  a_s.m_au64Meters[METER_TRANSPORT]++;
  *a_piSheet = iSheet;
  return true;
}

}  // namespace

void SimPageThread(SimState* a_ps, unsigned int a_u32Generation) {
  SimState& s = *a_ps;
  std::unique_lock<std::mutex> lock(s.m_mutex);
  int iSheet = 0;
  while (Current(s, a_u32Generation) && FeedSheet(s, lock, a_u32Generation, &iSheet)) {
    const bool blMultifeed = s.m_plan.m_iMultifeedSheet == iSheet;
    const bool blInteractive = blMultifeed && SimMultifeedInteractive(s);
    if (blInteractive && !HoldSheet(s, lock, a_u32Generation, iSheet)) break;
    bool blMade = true;
    for (size_t i = 0; i < s.m_scan.m_sizetImages && blMade; i++) blMade = MakeImage(s, lock, a_u32Generation, iSheet, i);
    if (!blMade) break;
    if (blMultifeed && !blInteractive) {
      Push(s, SIM_OUTPUT_FINAL, -1, "multifeed");
      break;
    }
    if (!s.m_plan.m_blNoEndOfSheet) Push(s, SIM_OUTPUT_ENDOFSHEET, -1, nullptr);
  }
  if (Current(s, a_u32Generation)) {
    s.m_scan.m_blBusy = false;
    s.m_scan.m_blDone = true;
  }
  s.m_cv.notify_all();
}
