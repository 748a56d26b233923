// os_taskcommand.cpp: reading a task's command element.
#include "os_taskcommand.h"

#include <cstring>

namespace {

// The end of a markup item that starts at a_psz and ends with a_szEnd; null
// when it never ends.
const char* SkipPast(const char* a_psz, const char* a_szEnd) {
  const char* psz = strstr(a_psz, a_szEnd);
  return psz ? psz + strlen(a_szEnd) : nullptr;
}

// The '>' that ends a tag, stepping over quoted attribute values.
const char* TagEnd(const char* a_psz) {
  char cQuote = 0;
  for (; *a_psz; a_psz++) {
    if (cQuote) {
      if (*a_psz == cQuote) cQuote = 0;
    } else if (*a_psz == '"' || *a_psz == '\'') {
      cQuote = *a_psz;
    } else if (*a_psz == '>') {
      return a_psz;
    }
  }
  return nullptr;
}

bool IsNameEnd(char a_c) {
  return !a_c || a_c == '>' || a_c == '/' || a_c == ' ' || a_c == '\t' || a_c == '\r' || a_c == '\n';
}

size_t NameLength(const char* a_pszName) {
  size_t sizet = 0;
  while (!IsNameEnd(a_pszName[sizet])) sizet++;
  return sizet;
}

bool NameIs(const char* a_pszName, size_t a_sizetName, const char* a_szWanted) {
  return a_sizetName == strlen(a_szWanted) && !strncmp(a_pszName, a_szWanted, a_sizetName);
}

// Steps over a comment, CDATA section, processing instruction or
// declaration at a_psz: *a_ppsz is moved past it (null when it never ends).
// False when a_psz starts none of them.
bool SkipMarkup(const char* a_psz, const char** a_ppsz) {
  static const struct {
    const char* szStart;
    const char* szEnd;
  } s_askip[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
  // Each of them starts "<!" or "<?": a tag is told apart at its second character.
  if (a_psz[0] != '<' || (a_psz[1] != '!' && a_psz[1] != '?')) return false;
  for (const auto& skip : s_askip) {
    size_t sizetStart = strlen(skip.szStart);
    if (strncmp(a_psz, skip.szStart, sizetStart) != 0) continue;
    *a_ppsz = SkipPast(a_psz + sizetStart, skip.szEnd);
    return true;
  }
  return false;
}

// The text of an id child (the handlers keep the last one); plain when it
// is all text up to its end tag.
void ReadId(const char* a_pszText, bool a_blEmpty, OsTaskCommand* a_p) {
  a_p->iIdCount++;
  a_p->szLastId[0] = 0;
  const size_t sizetText = a_blEmpty ? 0 : strcspn(a_pszText, "<&");
  a_p->blLastIdPlain = (a_blEmpty || !strncmp(a_pszText + sizetText, "</", 2)) && sizetText < sizeof(a_p->szLastId);
  if (!a_p->blLastIdPlain) return;
  memcpy(a_p->szLastId, a_pszText, sizetText);
  a_p->szLastId[sizetText] = 0;
}

// Reads elements from a_psz; offsets are taken from a_pszBase.
void ReadContent(const char* a_pszBase, const char* a_psz, OsTaskCommand* a_p) {
  int iDepth = 0;
  const char* psz = a_psz;
  while ((psz = strchr(psz, '<')) != nullptr) {
    const char* pszSkipped = nullptr;
    if (SkipMarkup(psz, &pszSkipped)) {
      if (!pszSkipped) {
        a_p->blUnreadable = true;
        return;
      }
      psz = pszSkipped;
      continue;
    }
    const char* pszEnd = TagEnd(psz);
    if (!pszEnd) {
      a_p->blUnreadable = true;
      return;
    }
    if (psz[1] == '/') {
      // The end of the content (the task's own end tag).
      if (iDepth == 0) return;
      iDepth--;
      psz = pszEnd + 1;
      continue;
    }
    const char* pszName = psz + 1;
    const size_t sizetName = NameLength(pszName);
    const bool blEmpty = pszEnd[-1] == '/';
    if (iDepth == 0) {
      if (a_p->iCount++ == 0) {
        if (sizetName < sizeof(a_p->szName)) {
          memcpy(a_p->szName, pszName, sizetName);
          a_p->szName[sizetName] = 0;
        }
        a_p->sizetTagEnd = (size_t)(pszEnd + 1 - a_pszBase);
      }
    } else if (iDepth == 1 && a_p->iCount == 1) {
      if (NameIs(pszName, sizetName, "set")) a_p->blHasSetChild = true;
      if (NameIs(pszName, sizetName, "id")) ReadId(blEmpty ? "" : pszEnd + 1, blEmpty, a_p);
    }
    if (!blEmpty) iDepth++;
    psz = pszEnd + 1;
  }
}

}  // namespace

void OsTaskCommandReadContent(const char* a_szContent, OsTaskCommand* a_p) {
  memset(a_p, 0, sizeof(*a_p));
  if (a_szContent) ReadContent(a_szContent, a_szContent, a_p);
}

bool OsTaskCommandReadTask(const char* a_szTask, OsTaskCommand* a_p) {
  memset(a_p, 0, sizeof(*a_p));
  if (!a_szTask) return false;
  const char* psz = a_szTask;
  for (;;) {
    psz += strspn(psz, " \t\r\n");
    if (*psz != '<') return false;
    const char* pszSkipped = nullptr;
    if (!SkipMarkup(psz, &pszSkipped)) break;
    if (!pszSkipped) return false;
    psz = pszSkipped;
  }
  if (!NameIs(psz + 1, NameLength(psz + 1), "task")) return false;
  const char* pszEnd = TagEnd(psz);
  if (!pszEnd) {
    a_p->blUnreadable = true;
    return true;
  }
  if (pszEnd[-1] != '/') ReadContent(a_szTask, pszEnd + 1, a_p);
  return true;
}

void OsTaskCommandRead(const char* a_szText, OsTaskCommand* a_p) {
  if (!OsTaskCommandReadTask(a_szText, a_p)) OsTaskCommandReadContent(a_szText, a_p);
}

bool OsTaskCommandIdIs(const OsTaskCommand& a_ostaskcommand, const char* a_szId) {
  return a_ostaskcommand.iIdCount > 0 && a_ostaskcommand.blLastIdPlain && !strcmp(a_ostaskcommand.szLastId, a_szId);
}

bool OsTaskCommandIs(const OsTaskCommand& a_ostaskcommand, const char* a_szName, size_t a_sizetSpan) {
  return a_ostaskcommand.iCount > 0 && a_ostaskcommand.sizetTagEnd <= a_sizetSpan &&
         !strcmp(a_ostaskcommand.szName, a_szName);
}

bool OsTaskCommandHolds(const char* a_szText, const char* a_szName) {
  OsTaskCommand ostaskcommand;
  OsTaskCommandRead(a_szText, &ostaskcommand);
  return OsTaskCommandIs(ostaskcommand, a_szName, OS_TASKCOMMAND_SPAN);
}
