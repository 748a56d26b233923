// Stand-in crash-report library: answers the interface open with the names
// of its report functions and the interface close with success.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kReplyOpen[] =
    "<task><reportstatus><status>success</status></reportstatus>"
    "<crashhook><reportfunctions>CrashhookReport</reportfunctions></crashhook></task>";
const char kReplyClose[] = "<task><reportstatus><status>success</status></reportstatus></task>";
const char kReplyFail[] = "<task><reportstatus><status>fail</status></reportstatus></task>";

void Trace(const char* a_szTask) {
  const char* szFile = getenv("QVM_CRASHHOOK_TRACE");
  if (!szFile || !*szFile) return;
  FILE* pfile = fopen(szFile, "a");
  if (!pfile) return;
  fprintf(pfile, "%s\n", a_szTask);
  fclose(pfile);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* CrashhookEntry(const char* a_szTask) {
  if (!a_szTask) return kReplyFail;
  Trace(a_szTask);
  if (strstr(a_szTask, "<interfaceopen>")) return kReplyOpen;
  if (strstr(a_szTask, "<interfaceclose>")) return kReplyClose;
  return kReplyFail;
}
