// driverdll_impl.h: the state of CDriverDll (private to scanprobe/).
#pragma once

#include <cstdint>

#include "os_cosfile.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

typedef const char* (*DriverDllEntry)(const char*);

// One argument of a task: outside text (file names, the comment) goes in a
// CDATA section.
struct DriverDllArgument {
  const char* szName;
  const char* szValue;
  bool blSafe;
};

// The values kept from the replies, each cut to its field.
struct DriverDllReply {
  int iLastStatus;                 // 0 success, 1 failure, or the dispatcher's error
  char szStatus[64];               // the last reportstatus/status word
  char szDataFileId[64];
  char szDataFileName[256];
  int iDataSize;
  char szVersionDriver[32];
  char szVersionDriverSimple[32];
  char szStringId[64];
  char szSerialNumber[32];
  char szProgressStatus[64];
  char szProgressStep[64];
  uint64_t au64Progress[6];        // steps total, steps so far, item count total/so far, item size total/so far
  char szProgressFileName[512];
};

// Indexes of the six progress counters.
enum EDRIVERDLLPROGRESS : int {
  DRIVERDLL_STEPSTOTAL = 0,
  DRIVERDLL_STEPSSOFAR = 1,
  DRIVERDLL_ITEMCOUNTTOTAL = 2,
  DRIVERDLL_ITEMCOUNTSOFAR = 3,
  DRIVERDLL_ITEMSIZETOTAL = 4,
  DRIVERDLL_ITEMSIZESOFAR = 5,
};

class CDriverDllImpl {
 public:
  CDriverDllImpl();
  ~CDriverDllImpl();
  CDriverDllImpl(const CDriverDllImpl&) = delete;
  CDriverDllImpl& operator=(const CDriverDllImpl&) = delete;

  COsXml osxml;                    // the reply dispatcher
  COsXmlTask osxmltask;            // the task builder, reused for every task
  COsFile* posfile = nullptr;      // the loaded library
  DriverDllEntry pfnDriverEntry = nullptr;
  unsigned long u64TaskCounter = 0;
  DriverDllReply reply;
  char szExportPath[512];
  char szProgressLine[128];
  char szBlankLine[128];
  int64_t i64SpinnerTick = 0;      // when the spinner last moved (0: never)
  bool blDispatchReady = false;    // the reply template is loaded
};
