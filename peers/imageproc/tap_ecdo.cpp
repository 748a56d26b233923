// tap_ecdo.cpp: the custom colour-dropout entries the component keeps, by
// name ("<name>" of the command). "ecdocustomnew" adds one ("fail" when it
// exists or the list is full), "ecdocustomrename" renames "name" to
// "newname", "ecdocustomdelete" removes one ("fail" for an unknown name),
// "ecdocustomreset" empties the list, "getecdocustom" lists them as
// "reportecdocustom" with one "ecdocustom" per entry. "ecdocustombegin",
// "ecdocustomend", "ecdocustomsave", "ecdocustomimport",
// "ecdocustomexport", "ecdocustomsettingssingle" and
// "ecdocustomsettingsmultiple" are accepted.
#include <cstdio>
#include <cstring>

#include "tap_state.h"

namespace {

int Find(const TapState& a_s, const char* a_szName) {
  for (size_t i = 0; i < a_s.m_sizetEcdo; i++)
    if (strcmp(a_s.m_aszEcdo[i], a_szName) == 0) return (int)i;
  return -1;
}

// Letters, digits, blanks, '-' and '_': names that need no escaping.
bool PlainName(const char* a_sz) {
  if (!*a_sz) return false;
  for (; *a_sz; a_sz++)
    if (!((*a_sz >= '0' && *a_sz <= '9') || (*a_sz >= 'a' && *a_sz <= 'z') || (*a_sz >= 'A' && *a_sz <= 'Z') ||
          *a_sz == ' ' || *a_sz == '-' || *a_sz == '_'))
      return false;
  return true;
}

const char* const s_aszAccepted[] = {"ecdocustombegin",  "ecdocustomend",           "ecdocustomsave",
                                     "ecdocustomimport", "ecdocustomexport",        "ecdocustomsettingssingle",
                                     "ecdocustomsettingsmultiple"};

}  // namespace

bool TapEcdoCustom(TapState& a_s, const char* a_szTask, const char* a_szCommand, peer::Reply& a_reply) {
  char szName[TAP_NAME] = "", szNew[TAP_NAME] = "";
  peer::Element(a_szTask, "name", szName, sizeof(szName));
  peer::Element(a_szTask, "newname", szNew, sizeof(szNew));
  const int i = Find(a_s, szName);
  if (strcmp(a_szCommand, "ecdocustomnew") == 0) {
    const bool blOk = PlainName(szName) && i < 0 && a_s.m_sizetEcdo < TAP_MAX_ECDO;
    if (blOk) snprintf(a_s.m_aszEcdo[a_s.m_sizetEcdo++], TAP_NAME, "%s", szName);
    a_reply.Status(blOk ? "success" : "fail");
  } else if (strcmp(a_szCommand, "ecdocustomrename") == 0) {
    const bool blOk = i >= 0 && PlainName(szNew) && Find(a_s, szNew) < 0;
    if (blOk) snprintf(a_s.m_aszEcdo[i], TAP_NAME, "%s", szNew);
    a_reply.Status(blOk ? "success" : "fail");
  } else if (strcmp(a_szCommand, "ecdocustomdelete") == 0) {
    if (i >= 0) {
      memmove(a_s.m_aszEcdo[i], a_s.m_aszEcdo[i + 1], (a_s.m_sizetEcdo - (size_t)i - 1) * TAP_NAME);
      a_s.m_sizetEcdo--;
    }
    a_reply.Status(i >= 0 ? "success" : "fail");
  } else if (strcmp(a_szCommand, "ecdocustomreset") == 0) {
    a_s.m_sizetEcdo = 0;
    a_reply.Status("success");
  } else if (strcmp(a_szCommand, "getecdocustom") == 0) {
    a_reply.Status("success");
    a_reply.Append("\t<reportecdocustom>\n");
    for (size_t j = 0; j < a_s.m_sizetEcdo; j++)
      a_reply.Append("\t\t<ecdocustom>%s</ecdocustom>\n", a_s.m_aszEcdo[j]);
    a_reply.Append("\t</reportecdocustom>\n");
  } else {
    bool blAccepted = false;
    for (const char* sz : s_aszAccepted) blAccepted = blAccepted || strcmp(sz, a_szCommand) == 0;
    if (!blAccepted) return false;
    a_reply.Status("success");
  }
  return true;
}
