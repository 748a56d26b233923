// rimexe: the host program of the image-processing component.
//
// What the driver expects of it: the driver starts it from the model's lib
// folder with the arguments
//   dll:<library path without extension>  entry:TapEntry  addr:<address>
//   port:<port>  pid:<driver's process id, 16 hex digits>  maxmemory:<bytes>
// and the component's TAPIR_LOGDEBUG and TAPIR_LOGPATH in its environment.
// It loads the library, connects to the driver over the project's socket
// (the address tells the transport: TCP, message queues or shared-memory
// rings; message queues come as two inherited descriptors, the port then
// reading "fd:<read>,<write>"), then answers task after task: it writes the library's reply text
// for each task text that ends in "</task>". "passthroughrimexe" tasks are
// its own: "getfreememory" answers "reportfreememory" with "freememory"
// values in bytes. After "interfaceclose", when the driver goes away or the
// link breaks, it exits.
//
// With the driver's services-arguments block in its environment it starts
// the OS services as the driver's utility, before any socket: the
// shared-memory rings' named events live in the driver's folders.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_cossocket.h"
#include "peer_services.h"
#include "peer_task.h"

namespace {

typedef const char* (*TapEntryProc)(const char*);

enum : size_t { TASK_BYTES = 1024 * 1024 };

struct Arguments {
  char m_szDll[1024];
  char m_szEntry[128];
  char m_szAddr[256];
  char m_szPort[1100];
  char m_szPid[32];
  char m_szMaxMemory[32];
};

// "name:value" into its field; false for an argument too long to keep.
bool ReadArgument(Arguments& a_args, const char* a_szArg) {
  struct Field {
    const char* m_szPrefix;
    char* m_sz;
    size_t m_sizet;
  };
  const Field afields[] = {
      {"dll:", a_args.m_szDll, sizeof(a_args.m_szDll)},
      {"entry:", a_args.m_szEntry, sizeof(a_args.m_szEntry)},
      {"addr:", a_args.m_szAddr, sizeof(a_args.m_szAddr)},
      {"port:", a_args.m_szPort, sizeof(a_args.m_szPort)},
      {"pid:", a_args.m_szPid, sizeof(a_args.m_szPid)},
      {"maxmemory:", a_args.m_szMaxMemory, sizeof(a_args.m_szMaxMemory)},
  };
  for (const Field& field : afields) {
    size_t sizetPrefix = strlen(field.m_szPrefix);
    if (strncmp(a_szArg, field.m_szPrefix, sizetPrefix) != 0) continue;
    if (strlen(a_szArg + sizetPrefix) >= field.m_sizet) return false;
    strcpy(field.m_sz, a_szArg + sizetPrefix);
    return true;
  }
  return true;  // arguments of other versions are ignored
}

TapEntryProc LoadLibrary(const char* a_szDll, const char* a_szEntry) {
  void* pvLibrary = dlopen(a_szDll, RTLD_NOW | RTLD_LOCAL);
  // Only the file name says whether ".so" is there already: folders above it
  // may hold the text in their names.
  const char* szFile = strrchr(a_szDll, '/');
  if (!pvLibrary && !strstr(szFile ? szFile + 1 : a_szDll, ".so")) {
    std::string strPath = std::string(a_szDll) + ".so";
    pvLibrary = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!pvLibrary) {
    fprintf(stderr, "rimexe: cannot load %s: %s\n", a_szDll, dlerror());
    return nullptr;
  }
  TapEntryProc pfn = (TapEntryProc)dlsym(pvLibrary, a_szEntry);
  if (!pfn) fprintf(stderr, "rimexe: no %s in %s\n", a_szEntry, a_szDll);
  return pfn;
}

// Bytes the system can still give, as /proc/meminfo counts them, capped by
// the driver's maximum.
unsigned long long FreeMemory(unsigned long long a_u64Max) {
  unsigned long long u64Free = 0;
  FILE* pfile = fopen("/proc/meminfo", "r");
  if (pfile) {
    char szLine[256];
    while (fgets(szLine, sizeof(szLine), pfile))
      if (sscanf(szLine, "MemAvailable: %llu kB", &u64Free) == 1) break;
    fclose(pfile);
  }
  u64Free *= 1024;
  return a_u64Max && u64Free > a_u64Max ? a_u64Max : u64Free;
}

// The host's own commands, wrapped in "passthroughrimexe".
const char* AnswerOwnTask(const char* a_szTask, unsigned long long a_u64Max, char* a_szReply, size_t a_sizetReply) {
  peer::Reply reply(a_szReply, a_sizetReply);
  reply.Begin(0, peer::HeadValue(a_szTask, "id"));
  if (strstr(a_szTask, "<getfreememory")) {
    reply.Status("success");
    reply.Append("\t<reportfreememory>\n\t\t<freememory>%llu</freememory>\n\t</reportfreememory>\n",
                 FreeMemory(a_u64Max));
  } else {
    reply.Status("fail");
  }
  reply.End();
  return a_szReply;
}

// Whether the process has ended: gone, or a zombie (or dying) that its
// parent has not reaped yet. A zombie still answers kill(pid, 0).
bool ProcessEnded(pid_t a_pid) {
  char szPath[64];
  snprintf(szPath, sizeof(szPath), "/proc/%d/stat", (int)a_pid);
  FILE* pfile = fopen(szPath, "r");
  if (!pfile) return kill(a_pid, 0) != 0 && errno == ESRCH;
  char szStat[512];
  size_t sizet = fread(szStat, 1, sizeof(szStat) - 1, pfile);
  fclose(pfile);
  szStat[sizet] = 0;
  // "pid (name) S ...": the name may hold anything, so the state follows
  // the last ')'.
  const char* szClose = strrchr(szStat, ')');
  const char chState = szClose && szClose[1] == ' ' ? szClose[2] : '?';
  return chState == 'Z' || chState == 'X' || chState == 'x';
}

// The driver that started this host is its parent: once the driver ends,
// even before it is reaped, this process belongs to another parent. A
// driver that is not the parent is checked by its own state.
bool DriverAlive(pid_t a_pid, pid_t a_pidParentAtStart) {
  if (a_pid <= 0) return true;
  if (a_pid == a_pidParentAtStart) return getppid() == a_pid;
  return !ProcessEnded(a_pid);
}

// Connects to the driver and answers its tasks until the link ends: the
// exit status.
int Serve(const Arguments& a_args, TapEntryProc a_pfnEntry) {
  const pid_t pidParentAtStart = getppid();
  pid_t pidDriver = (pid_t)strtoull(a_args.m_szPid, nullptr, 16);
  unsigned long long u64Max = strtoull(a_args.m_szMaxMemory, nullptr, 10);
  COsSocket ossocket;
  if (ossocket.Connect(a_args.m_szAddr[0] ? a_args.m_szAddr : nullptr, a_args.m_szPort, "RimexeTapir",
                       (uint64_t)pidDriver, false, 0, true, false, OS_SOCKETTLS_NOTSET) != OS_STS_SUCCESS) {
    fprintf(stderr, "rimexe: cannot connect\n");
    return 1;
  }
  static char s_szTask[TASK_BYTES];
  static char s_szOwnReply[4096];
  size_t sizetFill = 0;
  for (;;) {
    if (sizetFill >= TASK_BYTES - 1) {
      fprintf(stderr, "rimexe: task larger than %zu bytes\n", (size_t)TASK_BYTES);
      return 1;
    }
    size_t sizetRead = 0;
    EOSSTS eossts = ossocket.Read(s_szTask + sizetFill, TASK_BYTES - 1 - sizetFill, &sizetRead, 1000, 0, nullptr,
                                  nullptr, true);
    if (eossts == OS_STS_TIMEOUT || eossts == OS_STS_READTIMEOUT) {
      if (!DriverAlive(pidDriver, pidParentAtStart)) return 0;
      continue;
    }
    if (eossts != OS_STS_SUCCESS) return 0;  // the driver closed the link
    sizetFill += sizetRead;
    s_szTask[sizetFill] = 0;
    char* szEnd = strstr(s_szTask, "</task>");
    if (!szEnd) continue;
    szEnd += strlen("</task>");
    if (*szEnd == '\n') szEnd++;
    char chKept = *szEnd;
    *szEnd = 0;
    char szCommand[64] = "";
    peer::Command(s_szTask, szCommand, sizeof(szCommand));
    const char* szReply = strstr(s_szTask, "<passthroughrimexe>")
                              ? AnswerOwnTask(s_szTask, u64Max, s_szOwnReply, sizeof(s_szOwnReply))
                              : a_pfnEntry(s_szTask);
    if (!szReply) szReply = "<task bytes='00000000000000000101' id='00000000000000000000' "
                            "reply='00000000000000000000'>\n\t<reportstatus>\n\t\t<status>fail</status>\n"
                            "\t</reportstatus>\n</task>\n";
    if (ossocket.Write(szReply, strlen(szReply), nullptr, 10000, 0, true) != OS_STS_SUCCESS) return 1;
    *szEnd = chKept;
    size_t sizetUsed = (size_t)(szEnd - s_szTask);
    memmove(s_szTask, szEnd, sizetFill - sizetUsed + 1);
    sizetFill -= sizetUsed;
    if (strcmp(szCommand, "interfaceclose") == 0) return 0;
  }
}

}  // namespace

// A utility of the driver that started it.
const char* g_szOsXml = "<arguments><uniquename>rimexe</uniquename><entity>utility</entity></arguments>";

int main(int argc, char** argv) {
  static Arguments s_args;
  for (int i = 1; i < argc; i++)
    if (!ReadArgument(s_args, argv[i])) {
      fprintf(stderr, "rimexe: argument too long: %.40s...\n", argv[i]);
      return 2;
    }
  if (!s_args.m_szDll[0] || !s_args.m_szEntry[0] || !s_args.m_szPort[0]) {
    fprintf(stderr, "rimexe: dll:, entry: and port: are needed\n");
    return 2;
  }
  TapEntryProc pfnEntry = LoadLibrary(s_args.m_szDll, s_args.m_szEntry);
  if (!pfnEntry) return 1;
  const bool blServices = peer::ServicesStart();
  const int iExit = Serve(s_args, pfnEntry);
  peer::ServicesStop(blServices);
  return iExit;
}
