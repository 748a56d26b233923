// Diagnostic-log package benchmark: packs a generated folder (about 50 MB of
// log-like text, small binaries, and an images folder that becomes a nested
// archive) into the zip form, side by side with "zip -9 -r" on the same
// folder. Runs alternate between the two; prints the median and best wall
// and CPU times of each, their ratios and the sizes.
// Usage: dzlog_bench [runs] (default 5).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"

namespace {

// The fixed start value makes every run draw the same sequence. LogText and Binary share this
// state, so adding, dropping or reordering calls changes all data generated afterwards.
uint32_t s_u32Seed = 12345;
// Linear congruential step modulo 2^32. The low eight bits are shifted out because they repeat
// with very short periods, which the small remainders taken by LogText would expose. Results stay
// below 2^24.
uint32_t Next() {
  s_u32Seed = s_u32Seed * 1103515245u + 12345u;
  return s_u32Seed >> 8;
}

// Lines as a scanner driver writes them: time, thread, source, level, text
// with numbers and addresses.
std::string LogText(size_t a_sizetBytes) {
  static const char* const s_aszSource[] = {"os_cosusb", "dev_scan", "dev_feeder", "img_pipeline", "cfg_load",
                                            "twain_ds", "ui_status", "net_collector"};
  // The call below always passes three unsigned arguments and formats that need fewer ignore the
  // rest, so a new text may use at most three conversions, all unsigned. Both tables are indexed
  // with % 8 and must keep eight entries.
  static const char* const s_aszText[] = {
      "transfer complete bytes=%u elapsed=%ums",   "feeder state change %u -> %u",
      "mem>>> addr:0x%08x  size:%7u  new buffer",  "command 0x%02x sent, status %u",
      "page %u side %u: %u lines received",        "retrying open of device %u (attempt %u)",
      "image ready: %ux%u pixels, 300 dpi",        "config key %u read as %u"};
  std::string s;
  // The loop stops after the line that passes the target, so the spare 256 bytes hold that
  // overshoot without a reallocation.
  s.reserve(a_sizetBytes + 256);
  char szLine[256];
  uint32_t u32Ms = 0;
  while (s.size() < a_sizetBytes) {
    u32Ms += Next() % 50;
    // Splits the running milliseconds into clock fields: 61234 gives 00:01:01.234.
    int n = snprintf(szLine, sizeof(szLine), "2026-12-12 %02u:%02u:%02u.%03u %5u %-14s %-5s ", (u32Ms / 3600000) % 24,
                     (u32Ms / 60000) % 60, (u32Ms / 1000) % 60, u32Ms % 1000, 1000 + Next() % 8,
                     s_aszSource[Next() % 8], (Next() % 10) ? "info" : "debug");
    // snprintf returns the untruncated length, so using n as the byte count is right only while
    // each piece fits in szLine.
    s.append(szLine, (size_t)n);
    n = snprintf(szLine, sizeof(szLine), s_aszText[Next() % 8], Next() % 100000, Next() % 1000, Next() % 5000);
    s.append(szLine, (size_t)n);
    s += '\n';
  }
  return s;
}

std::string Binary(size_t a_sizetBytes) {
  std::string s(a_sizetBytes, '\0');
  // Every seventh byte is zero and the others are pseudo-random, so these files compress far less
  // than the logs.
  for (size_t i = 0; i < a_sizetBytes; i++) s[i] = (char)(i % 7 == 0 ? 0 : Next());
  return s;
}

bool Write(const std::string& a_path, const std::string& a_data) {
  FILE* pfile = fopen(a_path.c_str(), "wb");
  if (!pfile) return false;
  bool bl = fwrite(a_data.data(), 1, a_data.size(), pfile) == a_data.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // can also report a failed flush of buffered data.
  return fclose(pfile) == 0 && bl;
}

// The source tree; total bytes written.
size_t MakeTree(const std::string& a_root) {
  size_t sizetTotal = 0;
  // mkdir creates one level only, so parents precede children; the empty entry makes the root
  // itself.
  for (const char* dir : {"", "/logs", "/logs/old", "/images", "/data"}) mkdir((a_root + dir).c_str(), 0755);
  for (int i = 0; i < 40; i++) {
    std::string text = LogText(1200000);
    Write(a_root + (i < 30 ? "/logs/" : "/logs/old/") + "driver" + std::to_string(i) + ".log", text);
    sizetTotal += text.size();
  }
  // Sizes climb from 40000 to 59000 bytes, 990000 in all, beside roughly 48 MB of logs.
  for (int i = 0; i < 20; i++) {
    std::string bin = Binary(40000 + 1000 * i);
    Write(a_root + "/data/dump" + std::to_string(i) + ".bin", bin);
    sizetTotal += bin.size();
  }
  for (int i = 0; i < 8; i++) {
    std::string bin = Binary(150000);
    Write(a_root + "/images/page" + std::to_string(i) + ".raw", bin);
    sizetTotal += bin.size();
  }
  return sizetTotal;
}

double Seconds(std::chrono::steady_clock::time_point a_start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a_start).count();
}

// CPU seconds (user and system) of this process or of its waited-for children.
double Cpu(bool a_blChildren) {
  struct rusage ru;
  // The totals are cumulative, so callers subtract two readings. A child counts only once it has
  // been waited for, which RunZip does before returning.
  getrusage(a_blChildren ? RUSAGE_CHILDREN : RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

uint64_t FileSize(const std::string& a_path) {
  struct stat st;
  return stat(a_path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

// zip -9 -r -q out src, run in a_dir by argument vector; the exit status.
int RunZip(const std::string& a_dir, const std::string& a_out, const std::string& a_src) {
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, so it neither flushes stdio output inherited from the parent
    // a second time nor runs exit handlers.
    if (chdir(a_dir.c_str()) != 0) _exit(126);
    const char* argv[] = {"zip", "-9", "-r", "-q", a_out.c_str(), a_src.c_str(), nullptr};
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int iStatus = 0;
  // A failed fork is tested first, because waitpid with -1 would wait for any child.
  if (pid < 0 || waitpid(pid, &iStatus, 0) != pid) return -1;
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

// Takes a copy because sorting reorders it. The list must not be empty; {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> a_v) {
  std::sort(a_v.begin(), a_v.end());
  size_t n = a_v.size();
  return n % 2 ? a_v[n / 2] : (a_v[n / 2 - 1] + a_v[n / 2]) / 2;
}

double Best(const std::vector<double>& a_v) { return *std::min_element(a_v.begin(), a_v.end()); }

EOSSTS Package(const std::string& a_src, const std::string& a_pkg) {
  COsFile osfile;
  OsFilePackageDetails details;
  memset(&details, 0, sizeof(details));
  // Must follow the memset, which would otherwise clear the size again.
  details.u64Size = sizeof(details);
  EOSSTS eossts = osfile.PackageBegin(&details, false, nullptr, nullptr);
  if (eossts == OS_STS_SUCCESS) eossts = osfile.PackageAdd(&details, a_src.c_str(), nullptr, true, false);
  if (eossts == OS_STS_SUCCESS) eossts = osfile.PackageCreate(&details, a_pkg.c_str(), true);
  // Runs whichever step failed, while eossts keeps the first failure.
  osfile.PackageEnd(&details);
  return eossts;
}

}  // namespace

int main(int argc, char** argv) {
  int iRuns = argc > 1 ? atoi(argv[1]) : 5;
  if (iRuns < 1) iRuns = 1;
  const char* szTmp = getenv("TMPDIR");
  std::string strTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/dzlogbench.XXXXXX";
  // mkdtemp replaces the X characters in place, so root can only be copied from the template
  // afterwards.
  if (!mkdtemp(&strTemplate[0])) {
    perror("mkdtemp");
    return 1;
  }
  const std::string root = strTemplate;
  // Stays null when a global memory object already exists, so the delete at the end releases only
  // what was created here.
  COsMem* posmem = g_posmem ? nullptr : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  BareCfg cfg;
  const std::string log = root + "/log";
  mkdir(log.c_str(), 0755);
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, log.c_str());
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, "1");
  // A brand, so the nested archive is encrypted as in the field.
  cfg.SetBrand("<brand><companynameshort>Acme</companynameshort></brand>");

  // The log folder and both archives lie beside this folder, not in it, so neither packer picks
  // them up.
  const std::string src = root + "/site";
  size_t sizetInput = MakeTree(src);
  printf("input: %.1f MB in %s\n", sizetInput / 1e6, src.c_str());

  const std::string pkg = root + "/out.dzlog.zip", ref = root + "/ref.zip";
  std::vector<double> vOurs, vZip, vOursCpu, vZipCpu;
  int iRc = 0;
  for (int i = 0; i < iRuns && iRc == 0; i++) {
    // Packaging runs in this process, so its own CPU time is read; zip runs as a child and is
    // measured through the children's total.
    double dCpu = Cpu(false);
    auto start = std::chrono::steady_clock::now();
    EOSSTS eossts = Package(src, pkg);
    double d = Seconds(start);
    dCpu = Cpu(false) - dCpu;
    if (eossts != OS_STS_SUCCESS) {
      fprintf(stderr, "package failed: %d\n", (int)eossts);
      iRc = 1;
      break;
    }
    vOurs.push_back(d);
    vOursCpu.push_back(dCpu);
    // zip updates an archive that already exists, so a leftover from the previous run would change
    // the work being timed.
    unlink(ref.c_str());
    dCpu = Cpu(true);
    start = std::chrono::steady_clock::now();
    int iZip = RunZip(root, ref, "site");
    d = Seconds(start);
    dCpu = Cpu(true) - dCpu;
    if (iZip != 0) {
      fprintf(stderr, "zip failed: %d\n", iZip);
      iRc = 1;
      break;
    }
    vZip.push_back(d);
    vZipCpu.push_back(dCpu);
  }
  // Reaching this with iRc 0 means that every list holds iRuns entries, at least one, as Median
  // and Best require.
  if (iRc == 0) {
    printf("dzlog package: wall median %.3f s best %.3f s  cpu median %.3f s best %.3f s  %llu bytes\n", Median(vOurs),
           Best(vOurs), Median(vOursCpu), Best(vOursCpu), (unsigned long long)FileSize(pkg));
    printf("zip -9 -r:     wall median %.3f s best %.3f s  cpu median %.3f s best %.3f s  %llu bytes\n", Median(vZip),
           Best(vZip), Median(vZipCpu), Best(vZipCpu), (unsigned long long)FileSize(ref));
    // Each figure divides two summaries rather than averaging ratios per run; 1.5 s against 3.0 s
    // prints 0.50.
    printf("ratio (dzlog / zip), %d runs: wall median %.2f best %.2f  cpu median %.2f best %.2f\n", iRuns,
           Median(vOurs) / Median(vZip), Best(vOurs) / Best(vZip), Median(vOursCpu) / Median(vZipCpu),
           Best(vOursCpu) / Best(vZipCpu));
  }
  // Failed runs break out of the loop and reach this cleanup too. Without a shell, special
  // characters in the path need no quoting.
  const char* rm[] = {"rm", "-rf", root.c_str(), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    execvp(rm[0], const_cast<char* const*>(rm));
    _exit(127);
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
  delete posmem;
  return iRc;
}
