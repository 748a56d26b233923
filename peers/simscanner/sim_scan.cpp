// sim_scan.cpp: the scan commands of the simulated scanner.
//
// What a driver sends and gets:
// - "scanbegin" (imagebuffercount N, notificationonly) answers "success"
//   and starts the page thread (sim_pagethread.cpp), which makes the pages
//   ahead: per sheet one image per window of the last "setwindoworder"
//   (front windows first, then rear; a window without its "windowadd", or
//   no order at all, is a 200 dpi bitonal letter page), at most N images
//   not yet ended. With the scenario's lamp warm-up it answers
//   "lampswarming" with "reportlampstatus"/"lampwarmuptime" (the seconds
//   left) until the warm-up is over. "notificationonly" true begins a scan
//   without pages.
// - Each image made raises "imageavailable"; so does the last word when a
//   getoutput answered "noimageready" before it.
// - "getoutput" answers, in order: "success" with a "reportimage" (cameraid,
//   cameratype, windowid, imageid, imagefilename = the block's path,
//   compressionmode none|jpeg, imageformat, imageresolutionx, the frame in
//   1/1200 inch, imagesize, pagenumber/sheetnumber, blankimagecontent,
//   autocoloramount, autocolorthreshold, multifeed, endofsheet true on a
//   sheet's last image); "endofsheet" after each sheet; at the end the last
//   word again and again: "endofoutput", or "paperjam"/"multifeed" as the
//   scenario says. While the next image is being made it waits for it; when
//   none can come yet (rate, all N images not ended) it answers
//   "noimageready". Outside a scan: "invalidstate".
// - "imageend" (imagefilename, CDATA or not) gives the block back: its file
//   is removed and a new page may be made; a name that is not a delivered
//   image answers "fail".
// - "scanrequeststop" feeds no further sheet: the sheet in the making is
//   finished, then "endofoutput". "scanend" stops the thread, drops the
//   images not handed out and answers "reportscanend".
// The blocks are files in QVM_SIMSCANNER_BLOCKS, else in a folder the
// library makes under TMPDIR (or /tmp) and removes when it is unloaded.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "peer_blocks.h"
#include "sim_state.h"

namespace {

// The images of one sheet: the windows of the order (or the default one),
// front side first.
void PlanSheet(SimState& a_s) {
  SimScan& scan = a_s.m_scan;
  const SimPlan& plan = a_s.m_plan;
  scan.m_sizetWindows = scan.m_sizetImages = 0;
  const char* szDefaultCamera = plan.m_blFlatbed ? "flatbed" : "front";
  const size_t sizetOrder = a_s.m_sizetOrder ? a_s.m_sizetOrder : 1;
  for (size_t i = 0; i < sizetOrder && scan.m_sizetWindows < sizeof(scan.m_awindows) / sizeof(scan.m_awindows[0]); i++) {
    SimWindow& window = scan.m_awindows[scan.m_sizetWindows];
    const char* szId = a_s.m_sizetOrder ? a_s.m_aszOrder[i] : "window_002";
    SimWindowDefault(window, szId, szDefaultCamera);
    for (size_t j = 0; j < a_s.m_sizetWindowDefs; j++)
      if (strcmp(a_s.m_awindowdefs[j].m_szId, szId) == 0) window = a_s.m_awindowdefs[j];
    if (plan.m_blOverride) {
      SimWindow override = plan.m_override;
      memcpy(override.m_szId, window.m_szId, sizeof(override.m_szId));
      memcpy(override.m_szCamera, window.m_szCamera, sizeof(override.m_szCamera));
      window = override;
    }
    // A flatbed has one side, whatever the window says.
    if (plan.m_blFlatbed) {
      if (strcmp(window.m_szCamera, "rear") == 0) continue;
      snprintf(window.m_szCamera, sizeof(window.m_szCamera), "flatbed");
    }
    scan.m_sizetWindows++;
  }
  for (int iSide = 0; iSide < 2; iSide++)
    for (size_t i = 0; i < scan.m_sizetWindows; i++)
      if ((strcmp(scan.m_awindows[i].m_szCamera, "rear") == 0) == (iSide == 1))
        scan.m_aimages[scan.m_sizetImages++] = SimSheetImage{(int)i, iSide};
}

// Lamp warm-up: the seconds left (0: warm).
int LampSecondsLeft(SimState& a_s) {
  SimScan& scan = a_s.m_scan;
  if (a_s.m_plan.m_iLampSeconds <= 0 || scan.m_blLampWarm) return 0;
  const unsigned long long u64Now = SimNowMs();
  if (!scan.m_u64LampStartMs) scan.m_u64LampStartMs = u64Now;
  const unsigned long long u64Done = scan.m_u64LampStartMs + (unsigned long long)a_s.m_plan.m_iLampSeconds * 1000ULL;
  if (u64Now >= u64Done) {
    scan.m_blLampWarm = true;
    return 0;
  }
  return (int)((u64Done - u64Now + 999) / 1000);
}

SimBlock* FindDelivered(SimScan& a_scan, const char* a_szName) {
  for (SimBlock& block : a_scan.m_ablocks)
    if (block.m_iState == SIM_BLOCK_DELIVERED && strcmp(block.m_szName, a_szName) == 0) return &block;
  return nullptr;
}

// Ends the running scan's thread (a_lock held): a new generation, the
// thread kept for SimScanJoin. A thread stopped earlier and not yet joined
// is joined first, without the lock.
void StopThread(SimState& a_s, std::unique_lock<std::mutex>& a_lock) {
  SimScan& scan = a_s.m_scan;
  scan.m_u32Generation++;
  scan.m_blBusy = false;
  a_s.m_cv.notify_all();
  while (scan.m_threadJoin.joinable()) {
    std::thread thread = std::move(scan.m_threadJoin);
    a_lock.unlock();
    thread.join();
    a_lock.lock();
  }
  if (scan.m_thread.joinable()) scan.m_threadJoin = std::move(scan.m_thread);
}

// Something the page thread may be waiting for happened: it is busy again
// until it has looked (getoutput then waits for it rather than answering
// "noimageready" too early).
void Wake(SimState& a_s) {
  if (!a_s.m_scan.m_blDone && a_s.m_scan.m_thread.joinable()) a_s.m_scan.m_blBusy = true;
  a_s.m_cv.notify_all();
}

}  // namespace

void SimScanFreeBlocks(SimState& a_s, bool a_blDelivered, bool a_blTemplates) {
  for (SimBlock& block : a_s.m_scan.m_ablocks) {
    if (block.m_iState == SIM_BLOCK_FREE || (block.m_iState == SIM_BLOCK_DELIVERED && !a_blDelivered)) continue;
    // A block in the making is the (stopped) thread's to remove.
    if (block.m_iState != SIM_BLOCK_MAKING) unlink(block.m_szName);
    block.m_iState = SIM_BLOCK_FREE;
  }
  a_s.m_scan.m_sizetHead = a_s.m_scan.m_sizetOutputs = 0;
  if (!a_blTemplates) return;
  for (char* szTemplate : a_s.m_scan.m_aszTemplate) {
    if (szTemplate[0]) unlink(szTemplate);
    szTemplate[0] = 0;
  }
}

void SimScanBegin(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  if (!a_s.m_blSession) {
    a_reply.Status("invalidstate");
    return;
  }
  SimScan& scan = a_s.m_scan;
  char szNotify[16], szCount[16];
  peer::Element(a_szTask, "notificationonly", szNotify, sizeof(szNotify));
  const bool blNotify = strcmp(szNotify, "true") == 0;
  const int iLeft = blNotify ? 0 : LampSecondsLeft(a_s);
  if (iLeft > 0) {
    a_reply.Status("lampswarming");
    a_reply.Append("\t<reportlampstatus>\n\t\t<lampwarmuptime>%d</lampwarmuptime>\n\t</reportlampstatus>\n", iLeft);
    return;
  }
  if (!peer::PrepareBlockDir(scan.m_szBlockDir, sizeof(scan.m_szBlockDir), &scan.m_blOwnBlockDir,
                             "QVM_SIMSCANNER_BLOCKS", "qvmsim")) {
    a_reply.Status("fail");
    return;
  }
  StopThread(a_s, SimEntryLock());
  // The reused pages stay: the next scan of the same pages links them.
  SimScanFreeBlocks(a_s, true, false);
  a_s.m_blScanning = true;
  int iCount = peer::Element(a_szTask, "imagebuffercount", szCount, sizeof(szCount)) ? atoi(szCount) : 4;
  scan.m_iBufferCount = iCount < 1 ? 1 : iCount > (int)SIM_MAX_BLOCKS ? (int)SIM_MAX_BLOCKS : iCount;
  scan.m_blStopFeeding = scan.m_blWaiting = scan.m_blDone = scan.m_blHolding = false;
  scan.m_iSheetFed = 0;
  scan.m_u64StartMs = SimNowMs();
  PlanSheet(a_s);
  if (blNotify || !a_s.m_blPaper) scan.m_blStopFeeding = true;
  scan.m_blBusy = true;
  scan.m_thread = std::thread(SimPageThread, &a_s, scan.m_u32Generation);
  a_reply.Status("success");
}

void SimScanOutput(SimState& a_s, peer::Reply& a_reply) {
  SimScan& scan = a_s.m_scan;
  if (!a_s.m_blScanning) {
    a_reply.Status("invalidstate");
    return;
  }
  // The image in the making is as good as there: wait for it (bounded, a
  // guard only; a page takes milliseconds).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (scan.m_sizetOutputs == 0 && scan.m_blBusy && a_s.m_blScanning &&
         std::chrono::steady_clock::now() < deadline)
    a_s.m_cv.wait_until(SimEntryLock(), deadline);
  if (scan.m_sizetOutputs == 0 || !a_s.m_blScanning) {
    scan.m_blWaiting = a_s.m_blScanning;
    a_reply.Status(a_s.m_blScanning ? "noimageready" : "invalidstate");
    return;
  }
  SimOutput& output = scan.m_aoutputs[scan.m_sizetHead];
  if (output.m_iKind == SIM_OUTPUT_FINAL) {
    a_reply.Status(output.m_szWord);
    return;
  }
  scan.m_sizetHead = (scan.m_sizetHead + 1) % SIM_MAX_OUTPUTS;
  scan.m_sizetOutputs--;
  if (output.m_iKind == SIM_OUTPUT_ENDOFSHEET) {
    a_reply.Status("endofsheet");
    return;
  }
  if (SimMultifeedOutput(a_s, output, a_reply)) return;
  SimBlock& block = scan.m_ablocks[output.m_iBlock];
  block.m_iState = SIM_BLOCK_DELIVERED;
  a_reply.Status("success");
  a_reply.Append("%s", block.m_szReport);
}

void SimScanImageEnd(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szName[SIM_PATH];
  SimBlock* pblock = peer::Element(a_szTask, "imagefilename", szName, sizeof(szName))
                         ? FindDelivered(a_s.m_scan, szName)
                         : nullptr;
  if (!pblock) {
    a_reply.Status("fail");
    return;
  }
  unlink(pblock->m_szName);
  pblock->m_iState = SIM_BLOCK_FREE;
  Wake(a_s);
  a_reply.Status("success");
}

void SimScanWake(SimState& a_s) { Wake(a_s); }

void SimScanStop(SimState& a_s) {
  a_s.m_scan.m_blStopFeeding = true;
  Wake(a_s);
}

void SimScanHalt(SimState& a_s) {
  StopThread(a_s, SimEntryLock());
  // Images handed out stay until they are ended or the next scan begins.
  SimScanFreeBlocks(a_s, false, false);
  a_s.m_blScanning = false;
}

void SimScanEnd(SimState& a_s, peer::Reply& a_reply) {
  const bool blWas = a_s.m_blScanning;
  SimScanHalt(a_s);
  a_reply.Status("success");
  if (blWas)
    a_reply.Append("\t<reportscanend>\n\t\t<multifeedcount>%d</multifeedcount>\n\t\t<patchcountfront>0</patchcountfront>\n"
                   "\t\t<patchcountrear>0</patchcountrear>\n\t</reportscanend>\n",
                   a_s.m_plan.m_iMultifeedSheet > 0 && a_s.m_scan.m_iSheetFed >= a_s.m_plan.m_iMultifeedSheet ? 1 : 0);
}

void SimScanJoin(SimState& a_s) {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(a_s.m_mutex);
    thread = std::move(a_s.m_scan.m_threadJoin);
  }
  if (thread.joinable()) thread.join();
}

void SimScanUnload(SimState& a_s) {
  std::unique_lock<std::mutex> lock(a_s.m_mutex);
  StopThread(a_s, lock);
  std::thread thread = std::move(a_s.m_scan.m_threadJoin);
  lock.unlock();
  if (thread.joinable()) thread.join();
  lock.lock();
  SimScanFreeBlocks(a_s, true, true);
  if (a_s.m_scan.m_blOwnBlockDir) rmdir(a_s.m_scan.m_szBlockDir);
  a_s.m_scan.m_szBlockDir[0] = 0;
}
