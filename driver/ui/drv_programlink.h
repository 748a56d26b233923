// drv_programlink.h: what the links to the programs the driver starts (the
// UI program, the driver assistant) have in common: the variables handed to
// the program's spawn, the <uisockets> text that tells it where to connect,
// the kinds of the two channels, writing one task with its id and length
// filled in, and the loops of the reading side (reader and dispatcher).
#pragma once

#include <cstddef>

#include "os_cossocket.h"

// The size of one variable's text, and how many a program gets at most.
constexpr size_t DRV_PROGRAMLINK_ENVTEXT = 4096;
constexpr int DRV_PROGRAMLINK_ENVMAX = 6;

// The variables a program gets: "NAME=value" texts, ended by a null entry,
// for COsThread::SpawnSetEnvironment. Never put into this process's own
// environment (two links' variables would mix). Entries past the last are
// dropped; values are cut to DRV_PROGRAMLINK_ENVTEXT.
struct DrvProgramEnv {
  char aszEntry[DRV_PROGRAMLINK_ENVMAX][DRV_PROGRAMLINK_ENVTEXT + 32];
  const char* apsz[DRV_PROGRAMLINK_ENVMAX + 1];
  int iCount;
  void Add(const char* a_szName, const char* a_szValue);
};

// The kinds of the driver-to-program and program-to-driver channels for the
// preferred local link kind (TCP both ways, or one-direction shared-memory
// rings, or one-direction message queues).
void DrvProgramLinkSocketTypes(EOSSOCKETTYPE* a_peossockettypeWrite, EOSSOCKETTYPE* a_peossockettypeRead);

// The <uisockets> text of the two listening channels (the program reads
// drv2gui and writes gui2drv); false when an address cannot be had.
bool DrvProgramLinkSocketsText(COsSocket* a_possocketDrv2Gui, COsSocket* a_possocketGui2Drv, char* a_szText,
                               size_t a_sizet);

// Fills the task's 20-character id ("@1...") and length ("@2...")
// placeholders of its start tag, in place, and writes it whole. The log
// lines carry a_szPrefix (e.g. "drv2g") and the task within <a_szTag>.
// False when the link is lost (nothing or not all was written).
bool DrvProgramLinkWriteTask(COsSocket* a_possocket, char* a_szTask, long long a_llId, const char* a_szFile,
                             int a_iLine, const char* a_szPrefix, const char* a_szTag);

// ---- The reading side: the reader's loop and the dispatcher's loop ------------------

struct CDrvTaskMgr;
class COsThread;
class COsXml;

// Offered every task the reader cuts from the stream before it goes into the
// ring: true when the link has taken it itself (its slot is then marked
// skipped); *a_pblFailed set ends the reader.
typedef bool (*PFNDRVPROGRAMLINKTAKE)(void* a_pvUser, const char* a_pchTask, size_t a_sizetTask, bool* a_pblFailed);

// What a link's reader loop works with and how its log lines read.
struct DrvProgramLinkReader {
  CDrvTaskMgr* ptaskmgr;           // the reading link: its thread, socket and ring
  COsThread* posthreadDispatcher;  // woken for every task put into the ring
  const char* szPrefix;            // of every log line, e.g. "g2drv"
  const char* szTag;               // around the task in the protocol log, e.g. "GUI2DRV"
  const char* szProgram;           // the program in log lines, e.g. "GUI"
  const char* szMemTag;            // the allocation tag of a grown buffer
  PFNDRVPROGRAMLINKTAKE pfnTake;   // may be null
  void* pvUser;
};

// Reads the program's tasks (framed by their bytes='N' length) into the
// ring's free slots in order, until the reader's thread gets a command, the
// channel fails or a task is bad or cannot be loaded. Blocks on the channel
// and on full slots. *a_ppchBuffer (*a_psizetBuffer bytes from OSMEMALLOC)
// may be replaced by a larger buffer; the caller frees it. Answers the
// failed read's status, or OS_STS_SUCCESS when the loop ended otherwise.
EOSSTS DrvProgramLinkReadTasks(const DrvProgramLinkReader& a_reader, char** a_ppchBuffer, size_t* a_psizetBuffer);

// Runs one loaded task of the ring; false ends the dispatcher.
typedef bool (*PFNDRVPROGRAMLINKRUN)(void* a_pvUser, COsXml* a_posxml);

// The dispatcher's loop: takes the reader's documents from a_aposxml in ring
// order (waiting on a_posthread's event up to 1 s at a time), frees a
// skipped one, runs a loaded one with a_pfnRun, frees it and wakes
// a_posthreadReader. Returns when a_posthread is told to halt (or to end a
// calibration), at any other command, at a failed wait or when a_pfnRun
// answers false.
void DrvProgramLinkDispatch(COsThread* a_posthread, COsXml* const* a_aposxml, COsThread* a_posthreadReader,
                            PFNDRVPROGRAMLINKRUN a_pfnRun, void* a_pvUser);
