// tap_logs.cpp: the image-processing stand-in's debug log: getdebuglog
// names its log file (the one TAPIR_LOGDEBUG and TAPIR_LOGPATH switch on;
// "fail" without one) and clearlog "debug" empties it.
#include <cstdio>
#include <cstring>

#include "tap_state.h"

void TapGetDebugLog(TapState& a_s, const char*, peer::Reply& a_reply) {
  if (!a_s.m_szLogPath[0] || !peer::PlainPath(a_s.m_szLogPath)) {
    a_reply.Status("fail");
    return;
  }
  a_reply.Status("success");
  a_reply.Append("\t<reportdebuglog>\n\t\t<logfilename>%s</logfilename>\n\t</reportdebuglog>\n", a_s.m_szLogPath);
}

void TapClearLog(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szType[64] = "";
  peer::Element(a_szTask, "logtype", szType, sizeof(szType));
  if (strcmp(szType, "debug") != 0) {
    a_reply.Status("fail");
    return;
  }
  if (a_s.m_szLogPath[0]) {
    FILE* pfile = fopen(a_s.m_szLogPath, "w");
    if (!pfile) {
      a_reply.Status("fail");
      return;
    }
    fclose(pfile);
  }
  a_reply.Status("success");
}
