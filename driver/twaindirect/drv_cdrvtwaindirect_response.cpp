// drv_cdrvtwaindirect_response.cpp: the JSON reply writer: pieces in the
// compact or the pretty form, the first error, growth, and publishing the
// reply file.
#include "drv_cdrvtwaindirect_response.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_arena.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

enum EESCAPE : int { ESCAPE_NONE = 0, ESCAPE_TASK, ESCAPE_WHOLE };

// A writer's text: in the region of the task's nodes where it fits, so the
// texts of a task lie together with its tree in memory kept from task to
// task, whatever the heap holds; else a block of the heap.
char* TakeReplyText(size_t a_sizet, bool* a_pblInRegion) {
  void* pv = swordarena::Take(a_sizet);
  *a_pblInRegion = pv != nullptr;
  return static_cast<char*>(pv ? pv : OSMEMALLOC(a_sizet, "CSwordTaskResponse"));
}
void GiveReplyText(char* a_sz, bool a_blInRegion) {
  if (a_blInRegion) swordarena::Give(a_sz);
  else OSMEMFREE(a_sz);
}

// A valid escape sequence starts at a_sz (a backslash): its length, else 0.
size_t EscapeLength(const char* a_sz) {
  if (a_sz[1] && strchr("\"/\\bfnrt", a_sz[1])) return 2;
  if (a_sz[1] != 'u') return 0;
  for (int i = 2; i < 6; i++)
    if (!isxdigit((unsigned char)a_sz[i])) return 0;
  return 6;
}

// a_szText as the body of a JSON string: with ESCAPE_TASK the valid escape
// sequences of a task's undecoded text stay as they are.
std::string Quoted(const char* a_szText, int a_iEscape) {
  std::string str = "\"";
  for (const char* p = a_szText ? a_szText : ""; *p; p++) {
    const unsigned char uch = (unsigned char)*p;
    size_t sizet = 0;
    if (uch == '\\' && a_iEscape == ESCAPE_TASK && (sizet = EscapeLength(p)) != 0) {
      str.append(p, sizet);
      p += sizet - 1;
    } else if (uch == '"' || uch == '\\') {
      str += '\\';
      str += (char)uch;
    } else if (uch < 0x20) {
      char sz[8];
      snprintf(sz, sizeof(sz), "\\u%04x", uch);
      str += sz;
    } else {
      str += (char)uch;
    }
  }
  return str + "\"";
}

// The reply file: whole under a fresh temporary name, then renamed, so a
// reader never sees it cut. Neither flushed to the disk nor renamed over
// the last reply: it answers this command and the next one replaces it (a
// crash may lose it), and the file system writes a file renamed over
// another out first (either wait took most of a small task's time). The
// old reply goes first, through the held log folder like the new one.
bool WriteReply(int a_iFolder, const char* a_szText, size_t a_sizet) {
  static const char s_szName[] = "twaindirect.json";
  COsFsReplace replace(a_iFolder, s_szName, OS_FSREPLACE_NOSYNC);
  if (replace.Write(a_szText, a_sizet) != 0) return false;
  OsFsRemoveAt(a_iFolder, s_szName);
  return replace.Commit() == 0;
}

// The log folder a_szFolder held (through the session's held log folder
// where it is that) when it is this user's own, which group and others
// cannot write; else -1. The session's held folder itself, where the reply
// goes as a rule, is a duplicate of its descriptor checked here: a walk
// from it would look at it twice more (three system calls a task, each
// dearer after the host has had the core for a while).
int OwnLogFolder(const char* a_szFolder) {
  if (!a_szFolder || !a_szFolder[0]) return -1;
  char szRest[2];
  const bool blHeld = OsLogFolderBelow(a_szFolder, szRest, sizeof(szRest)) && !szRest[0];
  const int iFd = blHeld ? OsLogFolderDup() : OsLogFolderOpenDir(a_szFolder, 0, 0);
  struct stat st;
  if (iFd >= 0 && OsFsStatAt(iFd, nullptr, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 022) == 0)
    return iFd;
  if (iFd >= 0) close(iFd);
  return -1;
}

}  // namespace

// The text is taken at the first write: every action of a task has a
// writer, and most never write.
CSwordTaskResponse::CSwordTaskResponse(CProcessSwordTask* a_pprocess)
    : CSwordTaskResponse(a_pprocess, IsCompactConfigured()) {}

bool CSwordTaskResponse::IsCompactConfigured() {
  return g_poscfg &&
         strtol(g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCETWAINDIRECTPACKJSON), nullptr, 0) != 0;
}

CSwordTaskResponse::CSwordTaskResponse(CProcessSwordTask* a_pprocess, const CSwordTaskResponse* a_pform)
    : CSwordTaskResponse(a_pprocess, a_pform ? a_pform->m_blCompact : IsCompactConfigured()) {}

CSwordTaskResponse::CSwordTaskResponse(CProcessSwordTask* a_pprocess, bool a_blCompact)
    : m_pprocess(a_pprocess),
      m_blAcceptError(true),
      m_lCharacterOffset(-1),
      m_szText(nullptr),
      m_iLength(0),
      m_iSize(0),
      m_blInRegion(false),
      m_blCompact(a_blCompact),
      m_iLineEnd(1) {}

CSwordTaskResponse::~CSwordTaskResponse() { GiveReplyText(m_szText, m_blInRegion); }

void CSwordTaskResponse::Clear() {
  m_blAcceptError = true;
  m_lCharacterOffset = -1;
  m_iLength = 0;
  if (m_szText) m_szText[0] = 0;
}

const char* CSwordTaskResponse::GetTaskResponse() const { return m_szText ? m_szText : ""; }
int CSwordTaskResponse::GetTaskLength() const { return m_iLength; }
int CSwordTaskResponse::GetTaskSize() const { return m_iSize; }
bool CSwordTaskResponse::IsCompact() const { return m_blCompact; }
bool CSwordTaskResponse::HasError() const { return !m_blAcceptError; }

void CSwordTaskResponse::Grow(size_t a_sizetNeed) {
  // The first text holds the first piece with room to spare; then it at
  // least doubles, so a reply of many values costs a few copies. A small
  // first text: every action of a task has a writer, and a large zeroed
  // block each would cost a task of many actions more than its running.
  size_t sizetNew = (size_t)m_iSize * 2;
  if (sizetNew < SWORD_RESPONSE_FIRST) sizetNew = SWORD_RESPONSE_FIRST;
  if (sizetNew < (size_t)m_iLength + a_sizetNeed + 1) sizetNew = ((size_t)m_iLength + a_sizetNeed + 1) * 2;
  bool blInRegion = false;
  char* sz = sizetNew < (size_t)0x7fffffff ? TakeReplyText(sizetNew, &blInRegion) : nullptr;
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return;
  }
  if (m_szText) memcpy(sz, m_szText, (size_t)m_iLength + 1);
  GiveReplyText(m_szText, m_blInRegion);
  m_szText = sz;
  m_blInRegion = blInRegion;
  m_iSize = (int)sizetNew;
}

void CSwordTaskResponse::AppendTaskResponse(const char* a_szText) {
  if (!a_szText) return;
  const size_t sizet = strlen(a_szText);
  if ((size_t)m_iLength + sizet >= (size_t)m_iSize) Grow(sizet);
  if ((size_t)m_iLength + sizet >= (size_t)m_iSize) return;
  memcpy(m_szText + m_iLength, a_szText, sizet + 1);
  m_iLength += (int)sizet;
}

void CSwordTaskResponse::Piece(int a_iDepth, const char* const* a_asz, int a_iCount) {
  // Written in place, whole or not at all (a piece the text has no room
  // for is dropped): a reply of many actions is a few thousand pieces.
  size_t asizet[8];
  const size_t sizetTabs = m_blCompact || a_iDepth < 0 ? 0 : (size_t)a_iDepth;
  size_t sizetAll = sizetTabs + (m_blCompact ? 0 : 1);
  for (int i = 0; i < a_iCount; i++) sizetAll += (asizet[i] = strlen(a_asz[i]));
  if ((size_t)m_iLength + sizetAll >= (size_t)m_iSize) Grow(sizetAll);
  if ((size_t)m_iLength + sizetAll >= (size_t)m_iSize) return;
  char* sz = m_szText + m_iLength;
  memset(sz, '\t', sizetTabs);
  sz += sizetTabs;
  for (int i = 0; i < a_iCount; i++) {
    memcpy(sz, a_asz[i], asizet[i]);
    sz += asizet[i];
  }
  if (!m_blCompact) *sz++ = '\n';
  *sz = 0;
  m_iLength += (int)sizetAll;
}

namespace {

// Whether a text goes into a JSON string as it is.
bool Plain(const char* a_sz) {
  for (const unsigned char* p = (const unsigned char*)a_sz; *p; p++)
    if (*p == '"' || *p == '\\' || *p < 0x20) return false;
  return true;
}

}  // namespace

void CSwordTaskResponse::Member(int a_iDepth, const char* a_szName, const char* a_szValue, const char* a_szSuffix,
                                int a_iEscape) {
  if (!a_szName || !a_szName[0]) {
    OSLOG(OS_LOG_ASSERT, "missing name...");
    return;
  }
  const char* szSuffix = a_szSuffix ? a_szSuffix : "";
  if (a_iEscape == ESCAPE_NONE) {
    const char* const asz[] = {"\"", a_szName, "\":", a_szValue ? a_szValue : "null", szSuffix};
    Piece(a_iDepth, asz, 5);
  } else if (Plain(a_szValue ? a_szValue : "")) {
    const char* const asz[] = {"\"", a_szName, "\":\"", a_szValue ? a_szValue : "", "\"", szSuffix};
    Piece(a_iDepth, asz, 6);
  } else {
    const std::string strValue = Quoted(a_szValue, a_iEscape);
    const char* const asz[] = {"\"", a_szName, "\":", strValue.c_str(), szSuffix};
    Piece(a_iDepth, asz, 5);
  }
}

void CSwordTaskResponse::Close(int a_iDepth, char a_c, const char* a_szSuffix) {
  // The comma after the last member goes (the pretty form keeps its line end).
  if (m_blCompact && m_iLength > 0 && m_szText[m_iLength - 1] == ',') {
    m_szText[--m_iLength] = 0;
  } else if (!m_blCompact && m_iLength > m_iLineEnd && m_szText[m_iLength - 1] == '\n' &&
             m_szText[m_iLength - 1 - m_iLineEnd] == ',') {
    m_szText[m_iLength - 1 - m_iLineEnd] = '\n';
    m_szText[--m_iLength] = 0;
  }
  const char sz[2] = {a_c, 0};
  const char* const asz[] = {sz, a_szSuffix ? a_szSuffix : ""};
  Piece(a_iDepth, asz, 2);
}

void CSwordTaskResponse::Open(int a_iDepth, const char* a_szName, const char* a_szBracket) {
  if (a_szName && a_szName[0]) {
    const char* const asz[] = {"\"", a_szName, "\":", a_szBracket};
    Piece(a_iDepth, asz, 4);
  } else {
    Piece(a_iDepth, &a_szBracket, 1);
  }
}

void CSwordTaskResponse::JSON_OBJ_BGN(int a_iDepth, const char* a_szName) { Open(a_iDepth, a_szName, "{"); }
void CSwordTaskResponse::JSON_ARR_BGN(int a_iDepth, const char* a_szName) { Open(a_iDepth, a_szName, "["); }
void CSwordTaskResponse::JSON_OBJ_END(int a_iDepth, const char* a_szSuffix) { Close(a_iDepth, '}', a_szSuffix); }
void CSwordTaskResponse::JSON_ARR_END(int a_iDepth, const char* a_szSuffix) { Close(a_iDepth, ']', a_szSuffix); }
void CSwordTaskResponse::JSON_STR_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix,
                                      const char* a_szValue) {
  Member(a_iDepth, a_szName, a_szValue, a_szSuffix, ESCAPE_TASK);
}
void CSwordTaskResponse::JSON_TXT_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix,
                                      const char* a_szValue) {
  Member(a_iDepth, a_szName, a_szValue, a_szSuffix, ESCAPE_WHOLE);
}
void CSwordTaskResponse::JSON_TOK_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix,
                                      const char* a_szToken) {
  Member(a_iDepth, a_szName, a_szToken, a_szSuffix, ESCAPE_NONE);
}
void CSwordTaskResponse::JSON_NUM_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix, long a_lNumber) {
  char sz[24];
  snprintf(sz, sizeof(sz), "%ld", a_lNumber);
  Member(a_iDepth, a_szName, sz, a_szSuffix, ESCAPE_NONE);
}

void CSwordTaskResponse::SetError(const char* a_szException, const char* a_szJsonKey, const char* a_szCode,
                                  long a_lCharacterOffset, bool a_blWholeReply) {
  (void)a_szException;
  if (!m_blAcceptError) return;
  Clear();
  m_blAcceptError = false;
  m_lCharacterOffset = a_lCharacterOffset;
  const char* szKey = a_szJsonKey ? a_szJsonKey : "";
  const char* szCode = a_szCode ? a_szCode : "";
  // The action's name: the key up to its first point, then ".action".
  char szAction[512] = "";
  COsJson* posjson = m_pprocess ? m_pprocess->GetJsonTask() : nullptr;
  if (posjson && szKey[0]) {
    char szPath[SWORD_JSONKEYSIZE + 16];
    snprintf(szPath, sizeof(szPath), "%.*s.action", (int)strcspn(szKey, "."), szKey);
    EPROPERTYTYPE e = PROPERTYTYPE_NONE;
    if (!posjson->Get(szPath, nullptr, 0, &e, false, nullptr) || e != PROPERTYTYPE_STRING ||
        !posjson->Get(szPath, szAction, sizeof(szAction), &e, false, nullptr))
      szAction[0] = 0;
  }
  if (a_blWholeReply) {
    JSON_OBJ_BGN(0, "");
    JSON_ARR_BGN(1, "actions");
  }
  JSON_OBJ_BGN(2, "");
  JSON_STR_SET(3, "action", ",", szAction);
  JSON_OBJ_BGN(3, "results");
  JSON_TOK_SET(4, "success", ",", "false");
  if (!szCode[0] || !strcmp(szCode, "invalidJson")) {
    JSON_TXT_SET(4, "code", ",", "invalidJson");
    JSON_NUM_SET(4, "characterOffset", "", a_lCharacterOffset);
  } else if (!strcmp(szCode, "invalidTask") || !strcmp(szCode, "invalidValue")) {
    JSON_TXT_SET(4, "code", ",", szCode);
    JSON_TXT_SET(4, "jsonKey", "", szKey);
  } else {
    JSON_TXT_SET(4, "code", "", szCode);
  }
  JSON_OBJ_END(3, "");
  JSON_OBJ_END(2, ",");
  if (a_blWholeReply) {
    JSON_ARR_END(1, "");
    JSON_OBJ_END(0, "");
  }
}

void CSwordTaskResponse::BuildLexiconTaskReply(CDatabase* a_pdatabase) {
  char szPath[512] = "";
  COsFile::PathSet(szPath, sizeof(szPath), g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "");
  COsFile::PathAppend(szPath, sizeof(szPath), "twaindirect.json");
  // The reply goes only into a folder where no other user can make names
  // (the session's own log folder, held by its descriptor: it is reached
  // through that, wherever its name went), so nobody can plant a link or a
  // file of his there for it; it is written whole under a fresh temporary
  // name and renamed, so a reader never sees half a reply. The file holds the reply's
  // text exactly: a JSON reader takes the whole file, so nothing (no zero
  // padding up to the writer's capacity) follows it.
  const char* szFolder = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "";
  const int iFolder = OwnLogFolder(szFolder);
  if (iFolder < 0) OSLOG(OS_LOG_ERROR, "not this user's own folder, twaindirect.json not written there...<%s>", szFolder);
  const bool blWritten = iFolder >= 0 && m_iLength > 0 && WriteReply(iFolder, m_szText, (size_t)m_iLength);
  if (iFolder >= 0) close(iFolder);
  if (!a_pdatabase) return;
  if (!blWritten) {
    OSLOG(OS_LOG_ERROR, "twaindirect.json cannot be written...");
    a_pdatabase->CreateTaskReportStatus("fail", nullptr, true);
    return;
  }
  COsXmlTask* posxmltask = a_pdatabase->GetXmlTask();
  if (!posxmltask) return;
  posxmltask->StartTask(a_pdatabase->GetTaskId(), a_pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reportdatafile", 1);
  posxmltask->AddArgument("id", "twaindirect", false);
  posxmltask->AddArgumentSafe("filename", szPath);
  posxmltask->AddArgument("datasize", (long)m_iLength, false);
  posxmltask->FinalizeCommand("reportdatafile");
  posxmltask->FinalizeTask(false);
}
