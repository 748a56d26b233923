// Scanning through the DriverEntry of the built driver.so with the
// simulated scanner beside it: duplex A4 sheets at 300 dpi in 24-bit colour
// (the scanner's pages made once and linked for every sheet, so that the
// scanner's own work does not hide the driver's). Each iteration is one scan
// of QVM_SCAN_BENCH_SHEETS sheets (10 by default): scanbegin, getoutput and
// imageend for every image, scanend. Counters: images per second of whole
// scans (per scan: its begin and end included) and within a scan (per image:
// from the first image to the last), the time from scanbegin to the first
// image, the time of the scanend, and the bytes of report text the driver
// handles per image (the image data itself stays in the scanner's block:
// the driver copies none of it). Every reply is checked: a scan that
// answers other than success, delivers another number of images than its
// sheets hold, or hands out an image whose file is not there with the
// reported size and the scanner's label, fails (and the program exits 1).
// BM_PlainPageCopy is the peer: a plain copy of a page of the same size,
// file to new file as the image-processing stand-in copies every image, 20
// an iteration (/1: one page over and over; /2: two pages by turns, as the
// scan's front and rear); the aim is at least 0.8 times its pages per
// second within a scan, with the stand-in in process and in its host. Everything the scan
// and the copy write (the installed model's folders, the driver's files,
// the scanner's and the stand-in's image blocks, the copy) lies in one
// folder: QVM_SCAN_BENCH_DIR, else /dev/shm, a memory-backed folder, so
// that both write to the same place; the label names that folder's file
// system. Run both in one process, interleaved in short repetitions
// (--benchmark_repetitions=10 --benchmark_min_time=0.5
// --benchmark_enable_random_interleaving=true): a copy's speed on a loaded
// machine moves by half from one second to the next. Where the time went,
// per image, from the scheduler's own counts: the processor time of the
// whole scan (cpu_ms_per_image: the driver's, the scanner's and the
// stand-in's threads and the host program), of the host program alone, and
// of the scan thread, with its waits for a core and the rest, when it was
// blocked (waiting for the scanner or the host); the copy's processor time
// and waits beside them.
// QVM_SCAN_BENCH_TAPIR=1 puts the image-processing stand-in beside the
// scanner, so every image also passes through it, loaded into this process;
// QVM_SCAN_BENCH_TAPIR=rimexe also installs its host program, and the driver
// runs the stand-in there, every task crossing processes over the local link
// QVM_SCAN_BENCH_SOCKETS picks (the value of ForceGuiSockets: message queues
// by default, 1 TCP, 5 the shared-memory rings).
// QVM_SCAN_BENCH_GUIDEPOST=1 installs the driver-assistant stand-in beside
// driver.so (not started: the response to a multifeed is not the
// interactive one); QVM_SCAN_BENCH_GUIDEPOST=interactive also sets that
// response, so that the program runs through every scan (started at the scan
// begin, asked to leave at the scan end) although no sheet is a multifeed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "drv_siminstall.h"

namespace {

// A4 in 1/1200 inch, 300 dpi colour, sheet 1's images linked for every sheet.
int Sheets() {
  const char* sz = getenv("QVM_SCAN_BENCH_SHEETS");
  const int i = sz ? atoi(sz) : 0;
  return i > 0 ? i : 10;
}
std::string Scenario() {
  return "online\nsheets " + std::to_string(Sheets()) + "\npage rgb_24 300 9921 14031 reuse\n";
}
bool s_blFailed = false;
void Fail(benchmark::State& a_state, const std::string& a_str) {
  fprintf(stderr, "%s\n", a_str.c_str());
  a_state.SkipWithError(a_str.c_str());
  s_blFailed = true;
}

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>bench</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
const char kScanBegin[] = "<task id='00000000000000000010' reply='00000000000000000000'><scanbegin></scanbegin></task>";
const char kGetOutput[] = "<task id='00000000000000000011' reply='00000000000000000000'><getoutput></getoutput></task>";
const char kInteractive[] =
    "<task id='00000000000000000003' reply='00000000000000000000'><setmany>"
    "<set><id>multifeedlengthenabled</id><valuecurrent>true</valuecurrent></set>"
    "<set><id>multifeedresponse</id><valuecurrent>interactiveholdpaperatexit</valuecurrent></set>"
    "</setmany></task>";
const char kScanEnd[] = "<task id='00000000000000000012' reply='00000000000000000000'><scanend></scanend></task>";

std::string s_strTop;
DrvEntryProc s_pfnDriverEntry;

void RemoveTop() { DrvRemoveTree(s_strTop); }

// The folder of the whole run (made once, removed at exit unless
// QVM_BENCH_KEEP is set): a new folder in QVM_SCAN_BENCH_DIR, else in
// /dev/shm; "" when none could be made.
const std::string& Top() {
  static const std::string s_str = [] {
    const char* szDir = getenv("QVM_SCAN_BENCH_DIR");
    std::string strTemplate = std::string(szDir && *szDir ? szDir : "/dev/shm") + "/qvmscanbench.XXXXXX";
    if (!mkdtemp(&strTemplate[0])) return std::string();
    s_strTop = strTemplate;
    if (!getenv("QVM_BENCH_KEEP")) atexit(RemoveTop);
    return strTemplate;
  }();
  return s_str;
}

// The file system the run writes to, as the label says it.
std::string FileSystem() {
  struct statfs st {};
  if (Top().empty() || statfs(Top().c_str(), &st) != 0) return "unknown";
  if (st.f_type == TMPFS_MAGIC) return "tmpfs";
  if (st.f_type == RAMFS_MAGIC) return "ramfs";
  if (st.f_type == EXT4_SUPER_MAGIC) return "ext4 (not memory-backed)";
  return "other (not memory-backed)";
}

std::string Element(const char* a_szReply, const char* a_szName) {
  const std::string str = a_szReply ? a_szReply : "";
  const std::string strOpen = std::string("<") + a_szName + ">";
  size_t at = str.find(strOpen);
  if (at == std::string::npos) return "";
  at += strOpen.size();
  return str.substr(at, str.find('<', at + (str.compare(at, 9, "<![CDATA[") == 0 ? 9 : 0)) - at);
}

// Places the image-processing stand-in beside the scanner and says how the
// driver calls it: in this process, or through its host program (which must
// then lie beside it too). False when a file could not be placed.
bool InstallTapir(bool a_blRimexe) {
  const std::string strLib = s_strTop + "/root/opt/zunar/simduplex1/lib";
  const std::string strConst = s_strTop + "/root/var/zunar/simduplex1/driver";
  std::error_code ec;
  std::filesystem::create_directories(strLib, ec);
  std::filesystem::create_directories(strConst, ec);
  if (symlink(QVM_PEER_IMAGEPROC, (strLib + "/tapir.so").c_str()) != 0) return false;
  if (a_blRimexe && symlink(QVM_PEER_RIMEXE, (strLib + "/rimexe").c_str()) != 0) return false;
  std::ofstream out(strConst + "/const.ini", std::ios::binary | std::ios::trunc);
  out << "[dsIdentity]\nForceTapirCall=" << (a_blRimexe ? "3" : "1") << "\n";
  const char* szSockets = getenv("QVM_SCAN_BENCH_SOCKETS");
  if (szSockets && *szSockets) out << "ForceGuiSockets=" << szSockets << "\n";
  out.close();
  // Read only when no one else may write it.
  std::filesystem::permissions(strConst + "/const.ini",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  return out && !ec;
}

// Installs the scanner (and the stand-in when asked), scripts the pages and
// begins the session once; false when it cannot.
bool Session() {
  static const bool s_bl = [] {
    if (Top().empty()) return false;
    // The scanner's and the stand-in's image blocks beside the rest.
    setenv("QVM_SIMSCANNER_BLOCKS", (s_strTop + "/simblocks").c_str(), 1);
    setenv("QVM_TAPIR_BLOCKS", (s_strTop + "/tapblocks").c_str(), 1);
    const char* szTapir = getenv("QVM_SCAN_BENCH_TAPIR");
    if (szTapir && (strcmp(szTapir, "1") == 0 || strcmp(szTapir, "rimexe") == 0) &&
        !InstallTapir(strcmp(szTapir, "rimexe") == 0))
      return false;
    const char* szGuidepost = getenv("QVM_SCAN_BENCH_GUIDEPOST");
    const bool blGuidepost = szGuidepost && szGuidepost[0] && strcmp(szGuidepost, "0") != 0;
    if (blGuidepost) {
      const std::string strLib = s_strTop + "/root/opt/zunar/simduplex1/lib";
      std::error_code ec;
      std::filesystem::create_directories(strLib, ec);
      if (!std::filesystem::copy_file(QVM_PEER_GUIDEPOST, strLib + "/guidepost", ec)) return false;
      std::filesystem::permissions(strLib + "/guidepost", std::filesystem::perms::owner_all, ec);
    }
    s_pfnDriverEntry = DrvLoadInstalledDriver(s_strTop, QVM_DRIVER_SO, QVM_PEER_SIMSCANNER);
    if (!s_pfnDriverEntry) return false;
    {
      const std::string strScenario = s_strTop + "/simscanner.scenario";
      std::ofstream out(strScenario + ".new", std::ios::binary | std::ios::trunc);
      out << Scenario();
      out.close();
      if (!out || rename((strScenario + ".new").c_str(), strScenario.c_str()) != 0) return false;
    }
    return Element(s_pfnDriverEntry(kOpen), "status") == "success" &&
           Element(s_pfnDriverEntry(kBegin), "status") == "success" &&
           (!blGuidepost || strcmp(szGuidepost, "interactive") != 0 ||
            Element(s_pfnDriverEntry(kInteractive), "status") == "success");
  }();
  return s_bl;
}

// Whether the image a getoutput handed out is there as the user reads it:
// its file holds the reported number of bytes and begins with the
// scanner's label.
bool ImageThere(const char* a_szReply) {
  const std::string strName = Element(a_szReply, "imagefilename");
  const int iFd = open(strName.c_str(), O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return false;
  struct stat st {};
  char sz[7] = "";
  const bool bl = fstat(iFd, &st) == 0 && std::to_string(st.st_size) == Element(a_szReply, "imagesize") &&
                  pread(iFd, sz, 6, 0) == 6 && memcmp(sz, "QVMSIM", 6) == 0;
  close(iFd);
  return bl;
}

// A thread's (or a process's main thread's) time from the scheduler's own
// count, in ms: on a core, and waiting for one.
struct Sched {
  double dRunMs = 0, dWaitMs = 0;
};
Sched ReadSched(const std::string& a_strPath) {
  Sched sched;
  FILE* pfile = fopen(a_strPath.c_str(), "r");
  unsigned long long u64Run = 0, u64Wait = 0;
  if (pfile && fscanf(pfile, "%llu %llu", &u64Run, &u64Wait) == 2) sched = Sched{(double)u64Run / 1e6, (double)u64Wait / 1e6};
  if (pfile) fclose(pfile);
  return sched;
}

// The threads of this process by id, and the processes it started (the
// stand-in's host program) as the sum of their threads, by negative id.
std::map<long, Sched> Threads() {
  std::map<long, Sched> map;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const std::string strTask = entry.path().string();
    map[atol(entry.path().filename().c_str())] = ReadSched(strTask + "/schedstat");
    std::ifstream in(strTask + "/children");
    for (long lChild; in >> lChild;)
      for (const auto& child : std::filesystem::directory_iterator("/proc/" + std::to_string(lChild) + "/task", ec)) {
        const Sched sched = ReadSched(child.path().string() + "/schedstat");
        map[-lChild].dRunMs += sched.dRunMs;
        map[-lChild].dWaitMs += sched.dWaitMs;
      }
  }
  return map;
}

// Where a scan's time went between its begin and its last image: the
// processor time of all its threads (ended ones too) and of the host
// program, the host program's alone, and of the busiest thread that the
// scan started (the scan thread), with that thread's wait for a core and
// the rest of the window, when it was blocked.
double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}
struct ScanTimes {
  double dCpuMs = 0, dHostMs = 0, dThreadMs = 0, dThreadWaitMs = 0, dThreadBlockedMs = 0;
  // The counts at the scan's begin and at its last image (a_dWindowMs apart).
  void Add(const std::map<long, Sched>& a_mapBefore, double a_dCpuBefore, const std::map<long, Sched>& a_mapAt,
           double a_dCpuAt, double a_dWindowMs) {
    dCpuMs += a_dCpuAt - a_dCpuBefore;
    Sched schedThread;
    for (const auto& [lId, sched] : a_mapAt) {
      const auto it = a_mapBefore.find(lId);
      if (lId < 0) {
        const double dHost = sched.dRunMs - (it == a_mapBefore.end() ? 0 : it->second.dRunMs);
        dCpuMs += dHost;
        dHostMs += dHost;
      } else if (it == a_mapBefore.end() && sched.dRunMs > schedThread.dRunMs) {
        schedThread = sched;
      }
    }
    dThreadMs += schedThread.dRunMs;
    dThreadWaitMs += schedThread.dWaitMs;
    dThreadBlockedMs += a_dWindowMs - schedThread.dRunMs - schedThread.dWaitMs;
  }
};

void BM_ScanDuplexA4Rgb300(benchmark::State& a_state) {
  if (!Session()) {
    Fail(a_state, "no session");
    return;
  }
  const long lPerScan = 2L * Sheets();
  long lImages = 0;
  double dFirstMs = 0, dEndMs = 0, dReportBytes = 0, dWithinMs = 0;
  ScanTimes scantimes;
  // The scheduler's counts are read at every image (the scan thread ends
  // with the scan; a read is some 50 us, left in the timed time).
  const auto Now = [] { return std::chrono::steady_clock::now(); };
  std::map<long, Sched> mapBefore, mapAt;
  double dCpuBefore = 0, dCpuAt = 0;
  const auto Count = [](std::map<long, Sched>* a_pmap, double* a_pdCpu) {
    *a_pmap = Threads();
    *a_pdCpu = ProcessCpuMs();
  };
  for (auto _ : a_state) {
    Count(&mapBefore, &dCpuBefore);
    const auto start = Now();
    const std::string strBegin = Element(s_pfnDriverEntry(kScanBegin), "status");
    if (strBegin != "success") {
      Fail(a_state, "scanbegin: " + strBegin);
      return;
    }
    bool blFirst = true;
    long lScan = 0;
    std::chrono::steady_clock::time_point first, last;
    for (;;) {
      const char* szReply = s_pfnDriverEntry(kGetOutput);
      const std::string strStatus = Element(szReply, "status");
      if (strStatus == "noimageready") continue;
      if (strStatus != "success") {
        // The scan's end: the word that says no image is left.
        if (strStatus != "endofoutput") {
          Fail(a_state, "getoutput: " + strStatus);
          return;
        }
        break;
      }
      last = Now();
      Count(&mapAt, &dCpuAt);
      if (blFirst) {
        first = last;
        dFirstMs += std::chrono::duration<double, std::milli>(first - start).count();
        blFirst = false;
      }
      dReportBytes += (double)strlen(szReply);
      if (!ImageThere(szReply)) {
        Fail(a_state, "getoutput: the image is not there as reported: " + Element(szReply, "imagefilename"));
        return;
      }
      lScan++;
      const std::string strEnd = "<task id='00000000000000000013' reply='00000000000000000000'><imageend>"
                                 "<imagefilename>" + Element(szReply, "imagefilename") + "</imagefilename>"
                                 "</imageend></task>";
      const std::string strEndStatus = Element(s_pfnDriverEntry(strEnd.c_str()), "status");
      if (strEndStatus != "success") {
        Fail(a_state, "imageend: " + strEndStatus);
        return;
      }
    }
    scantimes.Add(mapBefore, dCpuBefore, mapAt, dCpuAt, std::chrono::duration<double, std::milli>(last - start).count());
    const auto end = Now();
    const std::string strScanEnd = Element(s_pfnDriverEntry(kScanEnd), "status");
    dEndMs += std::chrono::duration<double, std::milli>(Now() - end).count();
    if (strScanEnd != "success" || lScan != lPerScan) {
      Fail(a_state, "scanend: " + strScanEnd + ", " + std::to_string(lScan) + " images of " + std::to_string(lPerScan));
      return;
    }
    if (lScan > 1) dWithinMs += std::chrono::duration<double, std::milli>(last - first).count() * (double)lScan / (double)(lScan - 1);
    lImages += lScan;
  }
  a_state.counters["images_per_s_per_scan"] = benchmark::Counter((double)lImages, benchmark::Counter::kIsRate);
  a_state.counters["images_per_s_per_image"] = dWithinMs > 0 ? (double)lImages * 1e3 / dWithinMs : 0;
  a_state.counters["first_image_ms"] = dFirstMs / (double)a_state.iterations();
  a_state.counters["scanend_ms"] = dEndMs / (double)a_state.iterations();
  a_state.counters["report_bytes_per_image"] = dReportBytes / (double)lImages;
  a_state.counters["images_per_scan"] = (double)lImages / (double)a_state.iterations();
  a_state.counters["cpu_ms_per_image"] = scantimes.dCpuMs / (double)lImages;
  a_state.counters["host_ms_per_image"] = scantimes.dHostMs / (double)lImages;
  a_state.counters["scanthread_ms_per_image"] = scantimes.dThreadMs / (double)lImages;
  a_state.counters["scanthread_runq_ms_per_image"] = scantimes.dThreadWaitMs / (double)lImages;
  a_state.counters["scanthread_blocked_ms_per_image"] = scantimes.dThreadBlockedMs / (double)lImages;
  a_state.SetLabel(FileSystem());
}
BENCHMARK(BM_ScanDuplexA4Rgb300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: a plain copy of one page of the scan's size, the least the
// image-processing stand-in does with every image (its input file read in
// pieces into a new file of the same folder, removed again), 20 pages an
// iteration, as a scan's images. Counter images_per_s beside the scan's.
// BM_PlainPageCopy/1 copies one page twenty times (its input stays in the
// processor's caches as far as they hold it); /2 copies two pages of other
// bytes by turns, as a duplex scan's front and rear images come.
void BM_PlainPageCopy(benchmark::State& a_state) {
  // 2480 x 3508 pixels of 3 bytes: A4 at 300 dpi in colour.
  constexpr size_t kPage = (size_t)2480 * 3508 * 3;
  constexpr size_t kPiece = 24 * 32768;
  const int iInputs = (int)a_state.range(0);
  const std::string strFolder = Top() + "/copy";
  if (Top().empty() || (mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST)) {
    Fail(a_state, "no folder");
    return;
  }
  const std::string strOut = strFolder + "/copy.img";
  std::vector<uint8_t> vecPiece(kPiece);
  std::vector<int> vecIn;
  bool blOk = true;
  for (int k = 0; k < iInputs; k++) {
    const std::string strIn = strFolder + "/page" + std::to_string(k) + ".img";
    {
      std::ofstream out(strIn, std::ios::binary | std::ios::trunc);
      for (size_t i = 0; i < kPiece; i++) vecPiece[i] = (uint8_t)(i * 7 + 200 + k);
      for (size_t sizet = 0; sizet < kPage; sizet += kPiece)
        out.write((const char*)vecPiece.data(), (std::streamsize)std::min(kPiece, kPage - sizet));
    }
    vecIn.push_back(open(strIn.c_str(), O_RDONLY | O_CLOEXEC));
    blOk = blOk && vecIn.back() >= 0;
    unlink(strIn.c_str());
  }
  long lPages = 0;
  const Sched schedBefore = ReadSched("/proc/thread-self/schedstat");
  for (auto _ : a_state) {
    for (int k = 0; blOk && k < 20; k++, lPages++) {
      const int iIn = vecIn[(size_t)k % vecIn.size()];
      const int iOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      for (size_t sizet = 0; blOk && sizet < kPage; sizet += kPiece) {
        const size_t sizetPiece = std::min(kPiece, kPage - sizet);
        blOk = iOut >= 0 && pread(iIn, vecPiece.data(), sizetPiece, (off_t)sizet) == (ssize_t)sizetPiece &&
               write(iOut, vecPiece.data(), sizetPiece) == (ssize_t)sizetPiece;
      }
      blOk = iOut >= 0 && close(iOut) == 0 && unlink(strOut.c_str()) == 0 && blOk;
    }
    if (!blOk) break;
  }
  const Sched schedAfter = ReadSched("/proc/thread-self/schedstat");
  for (const int iIn : vecIn)
    if (iIn >= 0) close(iIn);
  rmdir(strFolder.c_str());
  if (!blOk) {
    Fail(a_state, "page copy failed");
    return;
  }
  a_state.counters["images_per_s"] = benchmark::Counter((double)lPages, benchmark::Counter::kIsRate);
  a_state.counters["cpu_ms_per_image"] = (schedAfter.dRunMs - schedBefore.dRunMs) / (double)(lPages ? lPages : 1);
  a_state.counters["runq_ms_per_image"] = (schedAfter.dWaitMs - schedBefore.dWaitMs) / (double)(lPages ? lPages : 1);
  a_state.SetLabel(FileSystem());
}
BENCHMARK(BM_PlainPageCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
