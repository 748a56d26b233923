// os_cosfile_console.cpp: console operations of COsFile for interactive
// tools: reading a line with editing and history when the line-editing
// library loads (plain standard input otherwise), pushing a line back as if
// typed, writing to the console, playing a sound file through a player
// program, and the key press this platform does not offer.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_fs.h"

namespace {


// ---- The parts of the line-editing library's interface used here ----------
// Its history object and the event record its history call fills in.
struct OsEditHistory;
struct OsEditHistEvent {
  int iNum;
  const char* szStr;
};
typedef editline* (*PFNELINIT)(const char*, FILE*, FILE*, FILE*);
typedef void (*PFNELEND)(editline*);
typedef const char* (*PFNELGETS)(editline*, int*);
typedef void (*PFNELPUSH)(editline*, const char*);
typedef int (*PFNELSET)(editline*, int, ...);
typedef OsEditHistory* (*PFNHISTORYINIT)();
typedef void (*PFNHISTORYEND)(OsEditHistory*);
typedef int (*PFNHISTORY)(OsEditHistory*, OsEditHistEvent*, int, ...);

// Operation codes of el_set and history.
constexpr int EL_OP_PROMPT = 0;
constexpr int EL_OP_EDITOR = 2;
constexpr int EL_OP_HIST = 10;
constexpr int HISTORY_OP_SETSIZE = 1;
constexpr int HISTORY_OP_ENTER = 10;
constexpr int HISTORY_OP_SETUNIQUE = 20;
constexpr int HISTORY_LINES = 800;

// The symbols looked up, in the order of OsFileEditState::apvProc.
enum EOSEDITPROC : int {
  EDITPROC_ELINIT,
  EDITPROC_ELEND,
  EDITPROC_ELGETS,
  EDITPROC_ELPUSH,
  EDITPROC_ELSET,
  EDITPROC_HISTORYINIT,
  EDITPROC_HISTORYEND,
  EDITPROC_HISTORY,
  EDITPROC_COUNT,
};
const char* const s_aszEditProc[EDITPROC_COUNT] = {"el_init",      "el_end",      "el_gets", "el_push",
                                                   "el_set",       "history_init", "history_end", "history"};

// Line-editing state behind OsFileState::pvEdit; all null or 0 while
// editing is off (the pushed-line flag also serves plain standard input).
struct OsFileEditState {
  void* pvTermcap;                // terminal-capability library
  void* pvLibrary;                // line-editing library
  editline* peditline;            // the editor
  OsEditHistory* poshistory;      // its history
  OsEditHistEvent oshistevent;    // event record of history calls
  void* apvProc[EDITPROC_COUNT];  // addresses of s_aszEditProc
  uint8_t u8Pushed;               // a line was pushed back onto standard input
};

template <class T>
T Proc(const OsFileEditState* a_pstate, EOSEDITPROC a_eoseditproc) {
  return reinterpret_cast<T>(a_pstate->apvProc[a_eoseditproc]);
}

// The first library of the null-ended list that loads.
void* LoadFirst(const char* const* a_ppszNames, int a_iFlags) {
  for (; a_ppszNames && *a_ppszNames; a_ppszNames++) {
    void* pvHandle = dlopen(*a_ppszNames, a_iFlags);
    if (pvHandle) {
      OSLOG(OS_LOG_DEBUG, "dlopen succeeded...<%s>", *a_ppszNames);
      return pvHandle;
    }
  }
  return nullptr;
}

const char* const s_aszTermcapLibraries[] = {"/usr/lib/x86_64-linux-gnu/libtermcap.so", "/usr/lib64/libtermcap.so",
                                             "/usr/i386-linux-gnu/libtermcap.so", "libtermcap.so", nullptr};
// The development names first, then the runtime name every installation has.
const char* const s_aszEditLibraries[] = {"/usr/x86_64-linux-gnu/libedit.so",
                                          "/usr/lib/mips64el-linux-gnu/libedit.so",
                                          "/usr/lib64/libedit.so",
                                          "/usr/i386-linux-gnu/libedit.so",
                                          "libedit.so",
                                          "libedit.so.2",
                                          nullptr};

// Process-wide prompt texts (one reader at a time).
char s_szEditColour[32];
char s_szEditPrompt[64];
char s_szEditPromptShown[128];

// The state block, created on demand; null when it cannot be.
OsFileEditState* EditState(OsFileState* a_pstate, bool a_blCreate) {
  if (!a_pstate->pvEdit && a_blCreate) {
    a_pstate->pvEdit = calloc(1, sizeof(OsFileEditState));
    if (!a_pstate->pvEdit) OSLOG(OS_LOG_ERROR, "%s", OSLOGTXT_ALLOC_FAILED);
  }
  return static_cast<OsFileEditState*>(a_pstate->pvEdit);
}

// Ends the history and the editor and unloads both libraries; the pushed-line
// flag stays.
void EditTeardown(OsFileEditState* a_p) {
  if (a_p->poshistory) Proc<PFNHISTORYEND>(a_p, EDITPROC_HISTORYEND)(a_p->poshistory);
  if (a_p->peditline) Proc<PFNELEND>(a_p, EDITPROC_ELEND)(a_p->peditline);
  if (a_p->pvLibrary) dlclose(a_p->pvLibrary);
  if (a_p->pvTermcap) dlclose(a_p->pvTermcap);
  uint8_t u8Pushed = a_p->u8Pushed;
  memset(a_p, 0, sizeof(*a_p));
  a_p->u8Pushed = u8Pushed;
}

// ---- Sound -------------------------------------------------------------------

constexpr size_t SOUND_NAMESIZE = 512;
constexpr int SOUND_MAXPARTS = 6;  // the program and at most 5 arguments
constexpr int SOUND_DEFAULTWAIT = 60000;
constexpr int SOUND_STOPGRACE = 5000;
const char* const AUDIO_DEVICE = "/dev/audio";

struct OsSoundPlayer {
  const char* szProgram;
  const char* szCommand;
};
const OsSoundPlayer s_aossoundplayer[] = {
    {"/usr/bin/esdplay", "$/usr/bin/esdplay$%s"},
    {"/usr/bin/aplay", "$/usr/bin/aplay$--quiet$%s"},
};

bool IsFile(const char* a_szPath) {
  if (!a_szPath[0]) return false;
  // Looked at through its folder (a final link followed where the chain
  // allows it; a folder whose chain fails looked into all the same).
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir) != 0) return false;
  struct stat st;
  const bool blFile = OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && !S_ISDIR(st.st_mode);
  close(dir.iDir);
  return blFile;
}

// The name with the extension of its last component replaced by ".au";
// false for a name without one (a '.' in a folder name is no extension).
bool AuSibling(const char* a_szFile, char* a_szAu, size_t a_sizetAu) {
  a_szAu[0] = 0;
  COsString::SStrCpy(a_szAu, a_sizetAu, a_szFile);
  const char* szSlash = strrchr(a_szAu, '/');
  const char* szDot = strrchr(szSlash ? szSlash : a_szAu, '.');
  if (!a_szAu[0] || !szDot) return false;
  size_t sizetDot = (size_t)(szDot - a_szAu);
  if (a_sizetAu - sizetDot < 4) return false;
  memcpy(a_szAu + sizetDot, ".au", 4);
  return true;
}

// Copies the sound file to the audio device. The device is only opened,
// never created: without one, nothing appears in /dev.
void PlayAu(const char* a_szAu) {
  // The sound file through its folder held by the chain of trust (a final
  // link followed where the chain allows it), a regular file only.
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szAu, OS_FSDIR_LASTLINK, &dir) != 0) return;
  const int iIn = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, 0);
  close(dir.iDir);
  FILE* pfileIn = iIn >= 0 ? fdopen(iIn, "rb") : nullptr;
  if (!pfileIn) {
    if (iIn >= 0) close(iIn);
    return;
  }
  const int iFd = OsFsOpenSystem(AUDIO_DEVICE, O_WRONLY);
  FILE* pfileOut = iFd >= 0 ? fdopen(iFd, "wb") : nullptr;
  if (!pfileOut) {
    if (iFd >= 0) close(iFd);
    fclose(pfileIn);
    return;
  }
  char achBuffer[16384];
  size_t sizetRead;
  while ((sizetRead = fread(achBuffer, 1, sizeof(achBuffer), pfileIn)) > 0) {
    if (fwrite(achBuffer, 1, sizetRead, pfileOut) != sizetRead) {
      OSLOG(OS_LOG_DEBUG, "fwrite sound failed...");
      break;
    }
  }
  fclose(pfileOut);
  fclose(pfileIn);
}

// Copies a_sizetLength characters of the command, each "%s" replaced by the
// file name and "%%" by '%'; any other '%' stays as it is (the configured
// command is never used as a format). False when it does not fit.
bool ExpandCommand(char* a_szDst, size_t a_sizetDst, const char* a_szCommand, size_t a_sizetLength,
                   const char* a_szFile) {
  size_t sizetOut = 0;
  size_t sizetFile = strlen(a_szFile);
  for (size_t i = 0; i < a_sizetLength; i++) {
    const char* szPiece = a_szCommand + i;
    size_t sizetPiece = 1;
    if (a_szCommand[i] == '%' && i + 1 < a_sizetLength && a_szCommand[i + 1] == 's') {
      szPiece = a_szFile;
      sizetPiece = sizetFile;
      i++;
    } else if (a_szCommand[i] == '%' && i + 1 < a_sizetLength && a_szCommand[i + 1] == '%') {
      i++;
    }
    if (sizetOut + sizetPiece >= a_sizetDst) return false;
    memcpy(a_szDst + sizetOut, szPiece, sizetPiece);
    sizetOut += sizetPiece;
  }
  a_szDst[sizetOut] = 0;
  return true;
}

}  // namespace

const char* const* COsFileImpl::s_ppszEditLibraries = s_aszEditLibraries;

char* EditLinePrompt(editline* /*a_peditline*/) {
  COsString::SStrPrintf(s_szEditPromptShown, sizeof(s_szEditPromptShown), "%s ", s_szEditPrompt);
  return s_szEditPromptShown;
}

// ---------------------------------------------------------------------------
// Line editing
// ---------------------------------------------------------------------------

void COsFile::EditLineInit() {
  FILE_IMPL_OR(OS_LOG_ASSERT, );
  OsFileEditState* p = EditState(m_posfileimpl->m_pstate, true);
  if (!p) return;
  // A second editor would leak the first one and its libraries.
  if (p->peditline) return;

  p->pvTermcap = LoadFirst(s_aszTermcapLibraries, RTLD_LAZY | RTLD_GLOBAL);
  p->pvLibrary = LoadFirst(COsFileImpl::s_ppszEditLibraries, RTLD_LAZY);
  if (!p->pvLibrary) {
    EditTeardown(p);
    OSLOG(OS_LOG_DEBUG, "dlopen failed...libedit.so");
    return;
  }
  for (int i = 0; i < EDITPROC_COUNT; i++) {
    p->apvProc[i] = dlsym(p->pvLibrary, s_aszEditProc[i]);
    if (!p->apvProc[i]) {
      OSLOG(OS_LOG_ERROR, "dlsym failed...");
      EditTeardown(p);
      return;
    }
  }

  const char* szApplication = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION) : "";
  p->peditline = Proc<PFNELINIT>(p, EDITPROC_ELINIT)(szApplication ? szApplication : "", stdin, stdout, stderr);
  if (!p->peditline) {
    OSLOG(OS_LOG_ERROR, "el_init failed...");
    EditTeardown(p);
    return;
  }
  PFNELSET pfnelset = Proc<PFNELSET>(p, EDITPROC_ELSET);
  pfnelset(p->peditline, EL_OP_PROMPT, &EditLinePrompt);
  pfnelset(p->peditline, EL_OP_EDITOR, "emacs");

  p->poshistory = Proc<PFNHISTORYINIT>(p, EDITPROC_HISTORYINIT)();
  if (!p->poshistory) {
    OSLOG(OS_LOG_ERROR, "history_init failed...");
    EditTeardown(p);
    return;
  }
  PFNHISTORY pfnhistory = Proc<PFNHISTORY>(p, EDITPROC_HISTORY);
  pfnhistory(p->poshistory, &p->oshistevent, HISTORY_OP_SETSIZE, HISTORY_LINES);
  pfnhistory(p->poshistory, &p->oshistevent, HISTORY_OP_SETUNIQUE, 1);
  pfnelset(p->peditline, EL_OP_HIST, pfnhistory, p->poshistory);
}

void COsFile::EditLineRead(const char* a_szColour, const char* a_szPrompt, char* a_szBuffer,
                           size_t a_sizetBuffer) {
  FILE_IMPL_OR(OS_LOG_ASSERT, );
  if (!a_szBuffer || !a_sizetBuffer) {
    OSLOG(OS_LOG_ASSERT, "a_szBuffer is null...");
    return;
  }
  // Cut to their texts' sizes rather than refused, so a long prompt never
  // leaves the previous one showing.
  COsString::SStrPrintf(s_szEditColour, sizeof(s_szEditColour), "%.31s", a_szColour ? a_szColour : "");
  COsString::SStrPrintf(s_szEditPrompt, sizeof(s_szEditPrompt), "%.63s", a_szPrompt ? a_szPrompt : "");
  a_szBuffer[0] = 0;

  OsFileEditState* p = EditState(m_posfileimpl->m_pstate, false);
  bool blEditor = p && p->peditline;
  if (blEditor && !p->u8Pushed) {
    int iCount = 0;
    const char* szLine = Proc<PFNELGETS>(p, EDITPROC_ELGETS)(p->peditline, &iCount);
    if (!szLine || iCount < 2) return;
    Proc<PFNHISTORY>(p, EDITPROC_HISTORY)(p->poshistory, &p->oshistevent, HISTORY_OP_ENTER, szLine);
    COsString::SStrCpy(a_szBuffer, a_sizetBuffer, szLine);
    return;
  }

  fputs(EditLinePrompt(nullptr), stdout);
  fflush(stdout);
  if (a_sizetBuffer >= 2) {
    // fgets keeps one byte for the terminator: at most size - 2 characters.
    int iRead = a_sizetBuffer - 1 > (size_t)INT_MAX ? INT_MAX : (int)(a_sizetBuffer - 1);
    if (!fgets(a_szBuffer, iRead, stdin)) a_szBuffer[0] = 0;
  }
  if (p && p->u8Pushed) {
    p->u8Pushed = 0;
    fputs(a_szBuffer, stdout);
    fflush(stdout);
  }
  // A pushed line read past an editor is still an editor line.
  if (blEditor) {
    if (strlen(a_szBuffer) < 2)
      a_szBuffer[0] = 0;
    else
      Proc<PFNHISTORY>(p, EDITPROC_HISTORY)(p->poshistory, &p->oshistevent, HISTORY_OP_ENTER, a_szBuffer);
  }
}

void COsFile::EditLinePush(const char* a_szText) {
  FILE_IMPL_OR(OS_LOG_ASSERT, );
  if (!a_szText) {
    OSLOG(OS_LOG_ASSERT, "a_szText is null...");
    return;
  }
  OsFileEditState* p = EditState(m_posfileimpl->m_pstate, true);
  // Off a terminal the editor reads its input directly and never sees pushed
  // text: such a line goes back onto standard input, where the next read
  // takes it.
  if (p && p->peditline && isatty(fileno(stdin))) {
    PFNELPUSH pfnelpush = Proc<PFNELPUSH>(p, EDITPROC_ELPUSH);
    pfnelpush(p->peditline, a_szText);
    pfnelpush(p->peditline, "\n");
    return;
  }
  // Pushed back last character first, so the next read sees the text in order.
  if (ungetc('\n', stdin) == EOF) {
    OSLOG(OS_LOG_ERROR, "ungetc failed...");
    return;
  }
  for (size_t i = strlen(a_szText); i > 0; i--) {
    if (ungetc((unsigned char)a_szText[i - 1], stdin) == EOF) {
      OSLOG(OS_LOG_ERROR, "ungetc failed...");
      break;
    }
  }
  if (p) p->u8Pushed = 1;
}

void COsFile::EditLineDisplay(const char* a_szText) {
  FILE_IMPL_OR(OS_LOG_ASSERT, );
  if (!a_szText) return;
  fputs(a_szText, stdout);
  fflush(stdout);
}

void COsFile::EditLineCleanup() {
  FILE_IMPL_OR(OS_LOG_ASSERT, );
  OsFileState* pstate = m_posfileimpl->m_pstate;
  OsFileEditState* p = EditState(pstate, false);
  if (!p) return;
  EditTeardown(p);
  free(p);
  pstate->pvEdit = nullptr;
}

EOSSTS COsFile::PressKey(EOSFILEKEY /*a_eosfilekey*/, bool /*a_blShift*/, bool /*a_blControl*/,
                         bool /*a_blAlt*/) {
  FILE_IMPL_OR(OS_LOG_ASSERT, OS_STS_FAIL);
  OSLOG(OS_LOG_ASSERT, "PressKey() not implemented for Linux or Mac...");
  return OS_STS_FAIL;
}

// ---------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------

void COsFileImpl::SoundCleanup() {
  if (m_pstate) OSMEMDELETE(m_pstate->posthreadSound);
}

EOSSTS COsFile::Sound(const char* a_szFile, int a_iWait) {
  FILE_IMPL_OR(OS_LOG_ASSERT, OS_STS_FAIL);
  OsFileState* pstate = m_posfileimpl->m_pstate;
  if (!a_szFile) {
    OSLOG(OS_LOG_ASSERT, "a_szFile is null...");
    return OS_STS_FILENOTFOUND;
  }
  char szFile[SOUND_NAMESIZE];
  PathSet(szFile, sizeof(szFile), a_szFile);

  char szAu[SOUND_NAMESIZE];
  if (AuSibling(szFile, szAu, sizeof(szAu)) && IsFile(szAu)) {
    PlayAu(szAu);
    return OS_STS_SUCCESS;
  }
  if (!IsFile(szFile)) return OS_STS_FILENOTFOUND;

  const char* szCommand = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PLAYSOUND) : "";
  if (!szCommand) szCommand = "";
  if (!szCommand[0]) {
    for (const OsSoundPlayer& ossoundplayer : s_aossoundplayer) {
      if (IsFile(ossoundplayer.szProgram)) {
        szCommand = ossoundplayer.szCommand;
        if (g_poscfg) g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PLAYSOUND, szCommand);
        break;
      }
    }
  }

  // The whole command for the log; a name that makes it too long is refused
  // rather than handed on cut.
  char szShown[SOUND_NAMESIZE];
  if (!ExpandCommand(szShown, sizeof(szShown), szCommand, strlen(szCommand), szFile)) {
    OSLOG(OS_LOG_ASSERT, "command overflow...");
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "Sound: <%s>", szShown);
  if (!szShown[0]) return OS_STS_SUCCESS;

  // Split the configured command at its separator first and put the file
  // name into the parts afterwards: the name is always one whole argument,
  // whatever separators, blanks or quotes it holds.
  char aszPart[SOUND_MAXPARTS][SOUND_NAMESIZE];
  const char* apszPart[SOUND_MAXPARTS] = {};
  char cSeparator = szCommand[0];
  const char* szRest = szCommand + 1;
  int iParts = 0;
  for (;;) {
    const char* szEnd = strchr(szRest, cSeparator);
    size_t sizetPart = szEnd ? (size_t)(szEnd - szRest) : strlen(szRest);
    if (iParts == SOUND_MAXPARTS) {
      OSLOG(OS_LOG_ASSERT, "command overflow...");
      return OS_STS_FAIL;
    }
    if (!ExpandCommand(aszPart[iParts], sizeof(aszPart[iParts]), szRest, sizetPart, szFile)) {
      OSLOG(OS_LOG_ASSERT, "command overflow...");
      return OS_STS_FAIL;
    }
    apszPart[iParts] = aszPart[iParts];
    iParts++;
    if (!szEnd) break;
    szRest = szEnd + 1;
  }

  if (!pstate->posthreadSound) {
    pstate->posthreadSound = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
    if (!pstate->posthreadSound) return OS_STS_FAIL;
  }
  COsThread* posthread = pstate->posthreadSound;
  if (posthread->Spawn(0, apszPart[0], apszPart[0], apszPart[1], apszPart[2], apszPart[3], apszPart[4],
                       apszPart[5], nullptr) == OS_STS_SUCCESS) {
    if (posthread->SpawnWait(a_iWait > 0 ? a_iWait : SOUND_DEFAULTWAIT) == OS_STS_TIMEOUT)
      posthread->SpawnStop(SOUND_STOPGRACE);
  }
  return OS_STS_SUCCESS;
}
