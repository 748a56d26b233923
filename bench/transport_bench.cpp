// Transport benchmarks: a 26 MB page read from the stand-in USB library in
// chunk-size bulk-in requests, with the 16 KB request limit on and off.
// Aims: at most 10 us of driver time per request, at least 1 GB/s with the
// limit off. Prints the requests made per page (from the stand-in's trace
// when QVM_OPENUSB_TRACE is set by the caller; off here). Over the network
// stand-in (a process on 127.0.0.1): a 26 MB page streamed on the image pipe
// (aim at least 400 MB/s), the open with its lock handshake and pipe
// connections (aim at most 10 ms) and a 10-byte round trip (aim at most 50
// us wall, median), timed beside a plain TCP echo of 10 bytes to a process of
// its own on 127.0.0.1 in the same run: the counters give both medians, their
// ratio and this process's processor time per round trip. Given two cores
// or more, the bench runs on the first and its peers on the last.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb.h"

namespace {

constexpr size_t kPage = 26u * 1024u * 1024u;

// A stand-in bus with one scanner below a temporary folder, the binding in
// HomeDirectory/openusb.
struct Bench {
  std::string strTop, strHome, strDevice;  // the store keeps the pointers
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  Bench() {
    char sz[] = "/tmp/qvmtransportbench.XXXXXX";
    strTop = mkdtemp(sz) ? sz : "/tmp";
    std::filesystem::create_directories(strTop + "/home/openusb");
    std::filesystem::create_directories(strTop + "/device");
    std::filesystem::copy_file(QVM_PEER_OPENUSB, strTop + "/home/openusb/libopenusb.so");
    chmod((strTop + "/home/openusb").c_str(), 0755);
    FILE* pfile = fopen((strTop + "/bus").c_str(), "w");
    if (pfile) {
      fputs("device 7a50 5d01 BENCH1\nmaxbulk 1 4194304\n", pfile);
      fclose(pfile);
    }
    setenv("QVM_OPENUSB_DEVICES", (strTop + "/bus").c_str(), 1);
    unsetenv("QVM_OPENUSB_TRACE");
    strHome = strTop + "/home";
    strDevice = strTop + "/device";
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, strHome.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYLEGACY, strDevice.c_str());
  }
  ~Bench() { std::filesystem::remove_all(strTop); }
};

void BM_UsbPage(benchmark::State& a_state) {
  static Bench s_bench;
  s_bench.cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_OPENUSB16K, a_state.range(0) ? "1" : "0");
  COsUsb osusb;
  OsUsbFind find{};
  OsUsbOpen open{};
  if (osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr) != OS_STS_SUCCESS ||
      osusb.FindFirstConnected(&find, "models") != OS_STS_SUCCESS ||
      osusb.LoadOsUsbOpen("<osusbopen><configuration>1</configuration><interface>0</interface>"
                          "<alternate>0</alternate><pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
                          "</osusbopen>",
                          &open) != OS_STS_SUCCESS) {
    a_state.SkipWithError("stand-in bus not ready");
    return;
  }
  open.pvHandle = &find;
  if (osusb.OpenAndLock(&open, true) != OS_STS_SUCCESS) {
    a_state.SkipWithError("open failed");
    return;
  }
  uint64_t u64Chunk = 0;
  osusb.Ioctl(OS_USBIOCTL_GETCHUNKSIZEBULKIN, nullptr, 0, (unsigned char*)&u64Chunk, 8, nullptr, 0);
  std::vector<unsigned char> v(kPage);
  size_t sizetRequests = 0;
  const auto tStart = std::chrono::steady_clock::now();
  for (auto _ : a_state) {
    for (size_t sizetDone = 0; sizetDone < kPage;) {
      unsigned long ulGot = 0;
      const unsigned long ulAsk = (unsigned long)std::min<uint64_t>(u64Chunk, kPage - sizetDone);
      if (osusb.Ioctl(OS_USBIOCTL_BULKIN, nullptr, 0, v.data() + sizetDone, ulAsk, &ulGot, 0) != OS_STS_SUCCESS ||
          ulGot == 0)
        break;
      sizetDone += ulGot;
      sizetRequests++;
    }
  }
  a_state.SetBytesProcessed((int64_t)(a_state.iterations() * kPage));
  a_state.counters["chunk"] = (double)u64Chunk;
  a_state.counters["ioctls/page"] = (double)sizetRequests / (double)a_state.iterations();
  // Requests the transport made of the library (16 KB each with the limit).
  const double dRequests = std::ceil((double)kPage / (a_state.range(0) ? 16384.0 : (double)u64Chunk));
  const double dMicroseconds =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tStart).count();
  a_state.counters["us/request"] = dMicroseconds / (dRequests * (double)a_state.iterations());
  osusb.Close(false, "bench", __LINE__);
}
BENCHMARK(BM_UsbPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// With two or more cores allowed, this process runs on the first and every
// peer (the network stand-in, the echo) on the last, so that both round
// trips cross the same two cores: left to the scheduler, a peer shared this
// process's core in some runs and not in others, and its median moved by
// half. a_pid 0 pins the caller.
void PinToCore(pid_t a_pid, bool a_blPeer) {
  // The cores the run was given, before any pinning here.
  static const cpu_set_t s_set = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) CPU_ZERO(&set);
    return set;
  }();
  const cpu_set_t& set = s_set;
  if (CPU_COUNT(&set) < 2) return;
  int iFirst = -1, iLast = -1;
  for (int i = 0; i < CPU_SETSIZE; i++) {
    if (!CPU_ISSET(i, &set)) continue;
    if (iFirst < 0) iFirst = i;
    iLast = i;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(a_blPeer ? iLast : iFirst, &one);
  sched_setaffinity(a_pid, sizeof(one), &one);
}

// The network stand-in on 127.0.0.1, its ports and a found-device record.
struct NetBench {
  std::string strTop, strHome, strDevice;  // the store keeps the pointers
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  pid_t pid = -1;
  bool blReady = false;
  int aiIn[2] = {-1, -1};
  OsUsbFind find{};
  NetBench() {
    char sz[] = "/tmp/qvmnetbench.XXXXXX";
    strTop = mkdtemp(sz) ? sz : "/tmp";
    std::filesystem::create_directories(strTop + "/home/openusb");
    std::filesystem::create_directories(strTop + "/device");
    std::filesystem::copy_file(QVM_PEER_OPENUSB, strTop + "/home/openusb/libopenusb.so");
    chmod((strTop + "/home/openusb").c_str(), 0755);
    strHome = strTop + "/home";
    strDevice = strTop + "/device";
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, strHome.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYLEGACY, strDevice.c_str());
    FILE* pfile = fopen((strTop + "/script").c_str(), "w");
    if (pfile) {
      fputs("pipes bulkin bulkout imagefront\n", pfile);
      fclose(pfile);
    }
    // The scanner runs until its standard input ends.
    if (pipe(aiIn) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, aiIn[0], 0);
    // The child must not hold the write end: its input ends when ours closes.
    posix_spawn_file_actions_addclose(&actions, aiIn[1]);
    const std::string strScript = strTop + "/script", strPorts = strTop + "/ports", strTrace = "/dev/null";
    char* apsz[] = {const_cast<char*>(QVM_PEER_NETSCANNER), const_cast<char*>(strScript.c_str()),
                    const_cast<char*>(strPorts.c_str()), const_cast<char*>(strTrace.c_str()), nullptr};
    if (posix_spawn(&pid, QVM_PEER_NETSCANNER, &actions, nullptr, apsz, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) PinToCore(pid, true);
    PinToCore(0, false);
    close(aiIn[0]);
    int iOut = 0, iIn = 0;
    for (int i = 0; i < 5000 && !std::filesystem::exists(strPorts); i++) usleep(1000);
    pfile = fopen(strPorts.c_str(), "r");
    blReady = pid > 0 && pfile && fscanf(pfile, "lockout %d\nlockin %d", &iOut, &iIn) == 2;
    if (pfile) fclose(pfile);
    find.eosusbwire = OS_USBWIRE_ETHER;
    find.lVid = 0x7a50;
    find.lPid = 0x5d01;
    find.eosusbconnection = OS_USBCONNECTION_CONNECTED;
    snprintf(find.szGroup, sizeof(find.szGroup), "models");
    snprintf(find.szSerialNumber, sizeof(find.szSerialNumber), "NETBENCH1");
    snprintf(find.szAddress, sizeof(find.szAddress), "127.0.0.1");
    snprintf(find.szLockPortOut, sizeof(find.szLockPortOut), "%d", iOut);
    snprintf(find.szLockPortIn, sizeof(find.szLockPortIn), "%d", iIn);
  }
  ~NetBench() {
    if (aiIn[1] >= 0) close(aiIn[1]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(strTop);
  }
  bool Open(COsUsb* a_posusb, OsUsbOpen* a_posusbopen) {
    if (!blReady || a_posusb->Init(OS_USBWIRE_ETHER, nullptr, nullptr, nullptr) != OS_STS_SUCCESS ||
        a_posusb->LoadOsUsbOpen("<osusbopen><pipe><eosusbpipe>8</eosusbpipe></pipe><pipe><eosusbpipe>9</eosusbpipe>"
                                "</pipe><pipe><eosusbpipe>1</eosusbpipe></pipe><pipe><eosusbpipe>2</eosusbpipe>"
                                "</pipe><pipe><eosusbpipe>4</eosusbpipe></pipe></osusbopen>",
                                a_posusbopen) != OS_STS_SUCCESS)
      return false;
    a_posusbopen->pvHandle = &find;
    return a_posusb->OpenAndLock(a_posusbopen, true) == OS_STS_SUCCESS;
  }
};

NetBench& Net() {
  static NetBench s_net;
  return s_net;
}

EOSSTS Write(COsUsb& a_osusb, const std::string& a_str) {
  return a_osusb.Ioctl(OS_USBIOCTL_BULKOUT, nullptr, 0, (unsigned char*)const_cast<char*>(a_str.data()), a_str.size(),
                       nullptr, 0);
}

void BM_NetPage(benchmark::State& a_state) {
  COsUsb osusb;
  OsUsbOpen open{};
  if (!Net().Open(&osusb, &open)) {
    a_state.SkipWithError("network stand-in not ready");
    return;
  }
  uint64_t u64Chunk = 0;
  osusb.Ioctl(OS_USBIOCTL_GETCHUNKSIZEIMAGEFRONT, nullptr, 0, (unsigned char*)&u64Chunk, 8, nullptr, 0);
  std::vector<unsigned char> v(kPage);
  for (auto _ : a_state) {
    Write(osusb, "!image front " + std::to_string(kPage) + " " + std::to_string(u64Chunk));
    for (size_t sizetDone = 0; sizetDone < kPage;) {
      unsigned long ulGot = 0;
      const unsigned long ulAsk = (unsigned long)std::min<uint64_t>(u64Chunk, kPage - sizetDone);
      if (osusb.Ioctl(OS_USBIOCTL_IMAGEFRONT, nullptr, 0, v.data() + sizetDone, ulAsk, &ulGot, 0) != OS_STS_SUCCESS ||
          ulGot == 0) {
        a_state.SkipWithError("image read failed");
        break;
      }
      sizetDone += ulGot;
    }
  }
  a_state.SetBytesProcessed((int64_t)(a_state.iterations() * kPage));
  a_state.counters["chunk"] = (double)u64Chunk;
  osusb.Close(false, "bench", __LINE__);
}
BENCHMARK(BM_NetPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetOpen(benchmark::State& a_state) {
  for (auto _ : a_state) {
    COsUsb osusb;
    OsUsbOpen open{};
    if (!Net().Open(&osusb, &open)) {
      a_state.SkipWithError("network open failed");
      break;
    }
    a_state.PauseTiming();
    osusb.Close(false, "bench", __LINE__);
    a_state.ResumeTiming();
  }
}
BENCHMARK(BM_NetOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetRoundTrip(benchmark::State& a_state) {
  COsUsb osusb;
  OsUsbOpen open{};
  if (!Net().Open(&osusb, &open)) {
    a_state.SkipWithError("network stand-in not ready");
    return;
  }
  unsigned char au8[64];
  for (auto _ : a_state) {
    unsigned long ulGot = 0;
    if (Write(osusb, "0123456789") != OS_STS_SUCCESS ||
        osusb.Ioctl(OS_USBIOCTL_BULKIN, nullptr, 0, au8, sizeof(au8), &ulGot, 0) != OS_STS_SUCCESS || ulGot != 10) {
      a_state.SkipWithError("round trip failed");
      break;
    }
  }
  osusb.Close(false, "bench", __LINE__);
}
BENCHMARK(BM_NetRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A plain TCP echo in a process of its own (port chosen by the system): the
// connected client socket, or -1.
struct Echo {
  pid_t pid = -1;
  int iFd = -1;
  Echo() {
    // Close-on-exec: a scanner started later must not hold the client's end
    // open, or the echo never sees it end.
    const int iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (iListen < 0 || bind(iListen, (sockaddr*)&sa, sizeof(sa)) != 0 || listen(iListen, 1) != 0 ||
        getsockname(iListen, (sockaddr*)&sa, &len) != 0)
      return;
    pid = fork();
    if (pid == 0) {
      PinToCore(0, true);
      const int iConn = accept(iListen, nullptr, nullptr);
      const int iOn = 1;
      setsockopt(iConn, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn));
      char au8[256];
      for (ssize_t n; (n = read(iConn, au8, sizeof(au8))) > 0;)
        if (write(iConn, au8, (size_t)n) != n) break;
      _exit(0);
    }
    close(iListen);
    iFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int iOn = 1;
    setsockopt(iFd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn));
    if (connect(iFd, (sockaddr*)&sa, sizeof(sa)) != 0) {
      close(iFd);
      iFd = -1;
    }
  }
  ~Echo() {
    if (iFd >= 0) close(iFd);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
  bool RoundTrip() {
    char au8[16];
    if (write(iFd, "0123456789", 10) != 10) return false;
    for (ssize_t got = 0; got < 10;) {
      const ssize_t n = read(iFd, au8 + got, sizeof(au8) - (size_t)got);
      if (n <= 0) return false;
      got += n;
    }
    return true;
  }
};

double Median(std::vector<double>& a_v) {
  if (a_v.empty()) return 0;
  std::nth_element(a_v.begin(), a_v.begin() + (long)(a_v.size() / 2), a_v.end());
  return a_v[a_v.size() / 2];
}

double CpuMicroseconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 + (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// The transport's round trip and the plain echo's, alternated round by round
// so that both see the same machine; medians of each in microseconds.
void BM_NetRoundTripBesideTcpEcho(benchmark::State& a_state) {
  COsUsb osusb;
  OsUsbOpen open{};
  Echo echo;
  if (!Net().Open(&osusb, &open) || echo.iFd < 0) {
    a_state.SkipWithError("network stand-in or echo not ready");
    return;
  }
  unsigned char au8[64];
  std::vector<double> vTransport, vEcho;
  double dCpu = 0;
  for (auto _ : a_state) {
    const double dCpu0 = CpuMicroseconds();
    const auto t0 = std::chrono::steady_clock::now();
    unsigned long ulGot = 0;
    if (Write(osusb, "0123456789") != OS_STS_SUCCESS ||
        osusb.Ioctl(OS_USBIOCTL_BULKIN, nullptr, 0, au8, sizeof(au8), &ulGot, 0) != OS_STS_SUCCESS || ulGot != 10) {
      a_state.SkipWithError("round trip failed");
      break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    dCpu += CpuMicroseconds() - dCpu0;
    if (!echo.RoundTrip()) {
      a_state.SkipWithError("echo failed");
      break;
    }
    const auto t2 = std::chrono::steady_clock::now();
    vTransport.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    vEcho.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  const double dTransport = Median(vTransport), dEcho = Median(vEcho);
  a_state.counters["transport_us_median"] = dTransport;
  a_state.counters["tcp_echo_us_median"] = dEcho;
  a_state.counters["ratio"] = dEcho > 0 ? dTransport / dEcho : 0;
  a_state.counters["transport_cpu_us"] = vTransport.empty() ? 0 : dCpu / (double)vTransport.size();
  osusb.Close(false, "bench", __LINE__);
}
BENCHMARK(BM_NetRoundTripBesideTcpEcho)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
