// Log collector load test: one server and 64 client processes that start
// together, each sending its own lines and its end marker. Every stream must
// arrive whole in its file, and every Start and Send must answer 0. Prints
// per round the time until every client has stopped and until every file is
// complete, and the bytes carried. The folders lie below the install root,
// as in a real installation.
// Usage: logcollector_bench [clients] [lines per client] [rounds]
// (default 64 2000 3).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_coslogcollector.h"
#include "os_coslogcollector_seam.h"
#include "os_cosmem.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string FreePort() {
  int iFd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(iFd, (struct sockaddr*)&sin, sizeof sin);
  socklen_t len = sizeof sin;
  getsockname(iFd, (struct sockaddr*)&sin, &len);
  close(iFd);
  return std::to_string(ntohs(sin.sin_port));
}

std::string ReadFile(const std::string& a_str) {
  std::ifstream in(a_str, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Line(int a_iClient, int a_iLine) {
  char sz[160];
  snprintf(sz, sizeof sz, "2026-12-13 01:02:03.456 [%05d] os_cosfile  <%d> line %06d of client %d: some text\n",
           a_iClient * 7 + 1000, a_iClient % 5, a_iLine, a_iClient);
  return sz;
}

std::string FileOf(const std::string& a_strRoot, int a_iRound, int a_iClient) {
  return a_strRoot + "/r" + std::to_string(a_iRound) + "/c" + std::to_string(a_iClient) + ".log";
}

// One client process: waits for the start signal, then starts, sends its
// lines (a few per Send) and stops. Exit 0, 1 Start failed, 2 Send failed.
[[noreturn]] void RunClient(int a_iFdGo, const std::string& a_strFile, int a_iClient, int a_iLines) {
  char c;
  if (read(a_iFdGo, &c, 1) != 1) _exit(3);
  COsLogCollector client(a_strFile.c_str());
  if (client.Start() != OS_STS_SUCCESS) _exit(1);
  std::string strChunk;
  for (int i = 0; i < a_iLines; i++) {
    strChunk += Line(a_iClient, i);
    if (i % 4 == 3 || i == a_iLines - 1) {
      if (client.Send(a_strFile.c_str(), strChunk.data(), strChunk.size()) != OS_STS_SUCCESS) _exit(2);
      strChunk.clear();
    }
  }
  client.Stop();
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const int iClients = argc > 1 ? atoi(argv[1]) : 64;
  const int iLines = argc > 2 ? atoi(argv[2]) : 2000;
  const int iRounds = argc > 3 ? atoi(argv[3]) : 3;
  if (iClients <= 0 || iLines <= 0 || iRounds <= 0) {
    fprintf(stderr, "usage: logcollector_bench [clients] [lines] [rounds]\n");
    return 2;
  }
  char szTemplate[] = "/tmp/qvmbench.XXXXXX";
  if (!mkdtemp(szTemplate)) return 2;
  const std::string strDir = szTemplate;
  const std::string strRendezvous = strDir + "/rv";
  const std::string strRoot = strDir + "/logs";
  mkdir(strRendezvous.c_str(), 0755);
  mkdir(strRoot.c_str(), 0755);
  if (!g_posmem) new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);  // becomes g_posmem
  BareCfg cfg;
  cfg.Set(1, 12, strDir.c_str());  // RootPath: the install root holds everything
  const std::string strPort = FreePort();
  OsLogCollectorSetTestSettings(strPort.c_str(), strRendezvous.c_str(), strRoot.c_str());

  int iFailures = 0;
  for (int iRound = 0; iRound < iRounds; iRound++) {
    // The clients exist before the server's threads do.
    int aiGo[2];
    if (pipe(aiGo) != 0) return 2;
    std::vector<pid_t> vpid;
    for (int i = 0; i < iClients; i++) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(aiGo[1]);
        RunClient(aiGo[0], FileOf(strRoot, iRound, i), i, iLines);
      }
      vpid.push_back(pid);
    }
    close(aiGo[0]);
    COsLogCollector server(nullptr);
    if (server.Start() != OS_STS_SUCCESS) return 2;
    // Waits for the rendezvous file by its size: opening it here and closing
    // it again would drop the lock the server holds for this process.
    struct stat stRendezvous;
    for (int i = 0; i < 500 && (stat((strRendezvous + "/logcollector.txt").c_str(), &stRendezvous) != 0 ||
                                stRendezvous.st_size == 0);
         i++)
      usleep(10000);

    const Clock::time_point tpStart = Clock::now();
    std::string strGo((size_t)iClients, 'g');
    if (write(aiGo[1], strGo.data(), strGo.size()) != (ssize_t)strGo.size()) return 2;
    close(aiGo[1]);
    int aiExit[4] = {};
    for (pid_t pid : vpid) {
      int iStatus = 0;
      waitpid(pid, &iStatus, 0);
      const int iExit = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 3;
      aiExit[iExit > 3 ? 3 : iExit]++;
    }
    const double dStopped = std::chrono::duration<double>(Clock::now() - tpStart).count();

    // Every file whole, in at most 30 s.
    size_t sizetBytes = 0;
    int iComplete = 0;
    std::vector<std::string> vstrExpect((size_t)iClients);
    for (int i = 0; i < iClients; i++)
      for (int iLine = 0; iLine < iLines; iLine++) vstrExpect[(size_t)i] += Line(i, iLine);
    std::vector<bool> vblDone((size_t)iClients, false);
    while (iComplete < iClients && Clock::now() - tpStart < std::chrono::seconds(30)) {
      for (int i = 0; i < iClients; i++) {
        // The size first: reading every file on every pass would slow the server.
        struct stat stFile;
        if (vblDone[(size_t)i] || stat(FileOf(strRoot, iRound, i).c_str(), &stFile) != 0 ||
            (size_t)stFile.st_size < vstrExpect[(size_t)i].size() ||
            ReadFile(FileOf(strRoot, iRound, i)) != vstrExpect[(size_t)i])
          continue;
        vblDone[(size_t)i] = true;
        sizetBytes += vstrExpect[(size_t)i].size();
        iComplete++;
      }
      if (iComplete < iClients) usleep(5000);
    }
    const double dComplete = std::chrono::duration<double>(Clock::now() - tpStart).count();
    server.Stop();
    struct stat st;
    const bool blModeKept = stat((strRendezvous + "/logcollector.txt").c_str(), &st) != 0 || (st.st_mode & 022) == 0;
    printf("round %d: %d clients, %d lines each: stopped %.3f s, complete %.3f s, %d/%d files whole, %.1f MB, "
           "%.1f MB/s; Start failed %d, Send failed %d, other %d%s\n",
           iRound + 1, iClients, iLines, dStopped, dComplete, iComplete, iClients, (double)sizetBytes / 1e6,
           (double)sizetBytes / 1e6 / dComplete, aiExit[1], aiExit[2], aiExit[3],
           blModeKept ? "" : ", rendezvous file widened");
    if (iComplete != iClients || aiExit[0] != iClients) iFailures++;
  }
  OsLogCollectorSetTestSettings(nullptr, nullptr, nullptr);
  std::string strCmd = "rm -rf '" + strDir + "'";
  if (system(strCmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", strDir.c_str());
  printf("%s\n", iFailures ? "FAILED: streams lost or refused" : "nothing lost");
  return iFailures ? 1 : 0;
}
