// Stand-in crash-report library: answers the interface open with the names
// of its report functions and its function list (the image decoder), and the
// interface close with success.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crashhook_trace.h"

extern "C" int OsImageDecompress(void*, const char*, unsigned int, int, int, unsigned int, unsigned int, const char*,
                                 unsigned int*);

namespace {

const char kReplyClose[] = "<task><reportstatus><status>success</status></reportstatus></task>";
const char kReplyFail[] = "<task><reportstatus><status>fail</status></reportstatus></task>";

// The open reply: the function list carries each function's name and, as the
// real library does, its address (callers resolve the name themselves).
const char* ReplyOpen() {
  static char s_szReply[512];
  snprintf(s_szReply, sizeof(s_szReply),
           "<task><reportstatus><status>success</status></reportstatus>"
           "<crashhook><reportfunctions>CrashhookReport</reportfunctions>"
           "<functionlist><function><functionname>OsImageDecompress</functionname>"
           "<functionptr>%p</functionptr></function></functionlist></crashhook></task>",
           reinterpret_cast<void*>(&OsImageDecompress));
  return s_szReply;
}

}  // namespace

void CrashhookTrace(const char* a_szLine) {
  const char* szFile = getenv("QVM_CRASHHOOK_TRACE");
  if (!szFile || !*szFile) return;
  FILE* pfile = fopen(szFile, "a");
  if (!pfile) return;
  fprintf(pfile, "%s\n", a_szLine);
  fclose(pfile);
}

extern "C" __attribute__((visibility("default"))) const char* CrashhookEntry(const char* a_szTask) {
  if (!a_szTask) return kReplyFail;
  CrashhookTrace(a_szTask);
  if (strstr(a_szTask, "<interfaceopen>")) return ReplyOpen();
  if (strstr(a_szTask, "<interfaceclose>")) return kReplyClose;
  return kReplyFail;
}
