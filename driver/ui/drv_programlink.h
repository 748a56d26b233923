// drv_programlink.h: what the links to the programs the driver starts (the
// UI program, the driver assistant) have in common: the variables handed to
// the program's spawn, the <uisockets> text that tells it where to connect,
// the kinds of the two channels, and writing one task with its id and
// length filled in.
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
